// libFtpE.so: the FTP engine. The program writes the job file FtpE.ini and calls
// ExecFtpE; the engine does what the job file asks, station by station:
//  - "S": puts each package (*.#ZV) of LOCAL_FILE into the server folder FTP_FILE,
//    creating missing folders, and keeps it in SENT_FILE once the server has all of it;
//    a package that is a symbolic link, or whose name in SENT_FILE is one, stays;
//  - "R": fetches each package of FTP_FILE into LOCAL_FILE under a temporary name,
//    renamed when complete; a local file of the same name is replaced only with
//    REPLACE_LOCAL_EXISTS_FILE "1" (otherwise both copies stay); with
//    DELETE_FTP_FILE_AFTER_RECEIVED "1" the server copy is deleted once the local copy
//    is complete.
// A package that fails stays where it was; the run goes on with the next package and
// station. FtpEResult tells the program what failed, FtpEReport what became of each file.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "engine_log.hpp"
#include "ftp_session.hpp"
#include "ftpe_api.hpp"
#include "job_file.hpp"
#include "server_check.hpp"

#define FTPE_EXPORT extern "C" __attribute__((visibility("default")))

FTPE_EXPORT void ExecFtpE();
FTPE_EXPORT const char* FtpEResult();
FTPE_EXPORT const char* FtpEReport();
FTPE_EXPORT void FtpESetProgress(polling::ftpe::FtpEProgress progress, void* context);
FTPE_EXPORT const char* FtpECheck();

static_assert(std::is_same_v<decltype(&ExecFtpE), polling::ftpe::ExecFtpEProc>);
static_assert(std::is_same_v<decltype(&FtpEResult), polling::ftpe::FtpEResultProc>);
static_assert(std::is_same_v<decltype(&FtpEReport), polling::ftpe::FtpEReportProc>);
static_assert(std::is_same_v<decltype(&FtpESetProgress), polling::ftpe::FtpESetProgressProc>);
static_assert(std::is_same_v<decltype(&FtpECheck), polling::ftpe::FtpECheckProc>);

namespace ftpe {
namespace {

namespace fs = std::filesystem;

std::string gResult;
std::string gReport;
std::string gCheck;
polling::ftpe::FtpEProgress gProgress = nullptr;
void* gProgressContext = nullptr;

// The program directory, where the job file lies.
fs::path programDirectory() {
  if (const char* home = std::getenv("ZORVAN_POLLING_HOME"); home && *home) return home;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ExecFtpE), &info) && info.dli_fname)
    return fs::absolute(info.dli_fname).parent_path();
  return fs::current_path();
}

bool isPackage(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".#zv";
}

std::vector<fs::path> packagesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file(ec) && isPackage(entry.path().filename().string())) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Moves a file, replacing one of the same name at the target; the source goes only once
// the target is complete.
void moveReplacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::remove(from, ec);
  if (ec) throw TransferError("Cannot move " + from.string() + " to " + to.string() + ": " + ec.message());
}

class Run {
 public:
  Run(const JobFile& job, const fs::path& logFile) : session_(job.server), log_(logFile, job.server.log) {}

  void location(const Location& at) {
    if (at.job == "S") return send(at);
    if (at.job == "R") return receive(at);
    fail(at.store, "JOB '" + at.job + "' is neither S nor R");
  }

  const std::string& failures() const { return failures_; }
  const std::string& reported() const { return report_; }

 private:
  void send(const Location& at) {
    for (const fs::path& package : packagesIn(at.localDir)) {
      const std::string name = package.filename().string();
      try {
        // The package would replace the link, which may stand for a file elsewhere.
        const fs::path sent = fs::path(at.sentDir) / name;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(sent, ec)))
          throw TransferError(sent.string() + " is a symbolic link: the package is not sent; remove the link");
        session_.onProgress(progressOf(at.store, name));
        session_.put(package, at.remoteDir, name);
        fs::create_directories(at.sentDir);
        moveReplacing(package, fs::path(at.sentDir) / name);
        note(at.store, "Put " + package.string() + " to " + at.remoteDir + "   (Done)");
        report(at.store, polling::ftpe::kSent, name, at.remoteDir);
      } catch (const FolderDenied& e) {
        fail(at.store, name, name + ": " + e.what() + ". " + folderAdvice(at.remoteDir));
      } catch (const std::exception& e) {
        fail(at.store, name, name + ": " + e.what());
      }
    }
  }

  void receive(const Location& at) {
    std::vector<std::string> names;
    try {
      names = session_.list(at.remoteDir);
      fs::create_directories(at.localDir);
    } catch (const FolderDenied& e) {
      return fail(at.store, "", at.remoteDir + ": " + e.what() + ". " + folderAdvice(at.remoteDir));
    } catch (const std::exception& e) {
      return fail(at.store, "", at.remoteDir + ": " + e.what());
    }
    for (const std::string& name : names) {
      if (!isPackage(name)) {
        report(at.store, polling::ftpe::kSkipped, name, "Not a package");
        continue;
      }
      const fs::path target = fs::path(at.localDir) / name;
      if (fs::exists(target) && !at.replaceLocal) {
        note(at.store, "Kept " + target.string() + ", the server copy stays   (Exists)");
        report(at.store, polling::ftpe::kKept, name, "Exists");
        continue;
      }
      const fs::path part = target.string() + ".part";
      try {
        session_.onProgress(progressOf(at.store, name));
        session_.get(at.remoteDir, name, part);
        moveReplacing(part, target);
        if (at.deleteAfterGet) session_.remove(at.remoteDir, name);
        note(at.store, "Get " + at.remoteDir + name + " to " + target.string() + "   (Done)");
        report(at.store, polling::ftpe::kFetched, name, at.localDir);
      } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(part, ec);
        fail(at.store, name, name + ": " + e.what());
      }
    }
  }

  // Why a server folder could not be created or entered. Every folder of the exchange
  // lies below /Polling, named from the root of what the account sees: a server that
  // shows the account its whole file system (no chroot) puts that at the system's root,
  // where the account may create nothing.
  std::string folderAdvice(const std::string& remoteDir) {
    const size_t first = remoteDir.find_first_not_of('/');
    const std::string top =
        first == std::string::npos ? "/" : "/" + remoteDir.substr(first, remoteDir.find('/', first) - first);
    auto known = entered_.find(top);
    if (known == entered_.end()) known = entered_.emplace(top, enters(top)).first;
    if (!known->second) return rootFolderAdvice(top);
    return "Cannot create or enter " + remoteDir + ": the FTP account must be allowed to create folders in " + top;
  }

  bool enters(const std::string& dir) {
    try {
      return session_.enters(dir);
    } catch (const std::exception&) {
      return false;
    }
  }

  // Tells the program's callback how the package moves; nothing when it set none.
  static FtpSession::Progress progressOf(const std::string& store, const std::string& name) {
    if (!gProgress) return {};
    gProgress(gProgressContext, store.c_str(), name.c_str(), 0, 0);
    return [store, name](long long done, long long total) {
      gProgress(gProgressContext, store.c_str(), name.c_str(), done, total);
    };
  }

  void note(const std::string& store, const std::string& text) {
    if (log_.line(store, text) || logFailed_) return;
    logFailed_ = true;
    record("", "Cannot write the engine log " + log_.file().string());
  }

  void fail(const std::string& store, const std::string& text) { fail(store, "", text); }

  void fail(const std::string& store, const std::string& name, const std::string& text) {
    record(store, text);
    note(store, text + "   (Error)");
    report(store, polling::ftpe::kFailed, name, text);
  }

  void report(const std::string& store, const char* outcome, const std::string& name, const std::string& remark) {
    report_ += oneLine(store) + "\t" + outcome + "\t" + oneLine(name) + "\t" + oneLine(remark) + "\n";
  }

  static std::string oneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
  }

  void record(const std::string& store, const std::string& text) { failures_ += store + "\t" + oneLine(text) + "\n"; }

  FtpSession session_;
  EngineLog log_;
  std::string failures_;
  std::string report_;
  std::map<std::string, bool> entered_;  // top server folder: whether the account can enter it
  bool logFailed_ = false;
};

// The probe file of the connection check: a few bytes in a temporary file, removed
// with its owner.
class ProbeFile {
 public:
  ProbeFile() {
    std::error_code ec;
    dir_ = fs::temp_directory_path(ec) / ("ftpe-check-" + std::to_string(::getpid()));
    fs::create_directories(dir_, ec);
    path_ = dir_ / ("ftp-check-" + std::to_string(::getpid()) + ".tmp");
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f || std::fputs("FTP connection check\n", f) < 0 || std::fclose(f) != 0)
      throw TransferError("Cannot write the probe file " + path_.string());
  }
  ~ProbeFile() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path dir_;
  fs::path path_;
};

struct CurlGlobal {
  CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw TransferError("Cannot start the FTP client");
  }
  ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace
}  // namespace ftpe

void ExecFtpE() {
  using namespace ftpe;
  gResult.clear();
  gReport.clear();
  try {
    const CurlGlobal curl;
    const fs::path dir = programDirectory();
    const JobFile job = readJobFile(dir / "FtpE.ini");
    Run run(job, dir / "FtpE.Log");
    for (const Location& at : job.locations) run.location(at);
    gResult = run.failures();
    gReport = run.reported();
  } catch (const std::exception& e) {
    gResult = std::string("\t") + e.what() + "\n";
  } catch (...) {
    gResult = "\tThe FTP engine failed\n";
  }
}

const char* FtpEResult() { return ftpe::gResult.c_str(); }

const char* FtpEReport() { return ftpe::gReport.c_str(); }

void FtpESetProgress(polling::ftpe::FtpEProgress progress, void* context) {
  ftpe::gProgress = progress;
  ftpe::gProgressContext = context;
}

const char* FtpECheck() {
  using namespace ftpe;
  gCheck.clear();
  try {
    const CurlGlobal curl;
    const JobFile job = readJobFile(programDirectory() / polling::ftpe::kCheckJobFile);
    const ProbeFile probe;
    for (const CheckStep& step : checkServer(job.server, probe.path()))
      gCheck += step.step + "\t" + (step.ok ? "OK" : "FAILED") + "\t" + step.text + "\n";
  } catch (const std::exception& e) {
    gCheck += std::string("Job file\tFAILED\t") + e.what() + "\n";
  }
  return gCheck.c_str();
}
