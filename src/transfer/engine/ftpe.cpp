// libFtpE.so: the FTP engine. The program writes the job file FtpE.ini and calls
// ExecFtpE; the engine does what the job file asks, station by station:
//  - "S": puts each package (*.#ZV) of LOCAL_FILE into the server folder FTP_FILE,
//    creating missing folders, and keeps it in SENT_FILE once the server has all of it;
//  - "R": fetches each package of FTP_FILE into LOCAL_FILE under a temporary name,
//    renamed when complete; a local file of the same name is replaced only with
//    REPLACE_LOCAL_EXISTS_FILE "1" (otherwise both copies stay); with
//    DELETE_FTP_FILE_AFTER_RECEIVED "1" the server copy is deleted once the local copy
//    is complete.
// A package that fails stays where it was; the run goes on with the next package and
// station. FtpEResult tells the program what failed.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "engine_log.hpp"
#include "ftp_session.hpp"
#include "ftpe_api.hpp"
#include "job_file.hpp"

#define FTPE_EXPORT extern "C" __attribute__((visibility("default")))

FTPE_EXPORT void ExecFtpE();
FTPE_EXPORT const char* FtpEResult();

static_assert(std::is_same_v<decltype(&ExecFtpE), polling::ftpe::ExecFtpEProc>);
static_assert(std::is_same_v<decltype(&FtpEResult), polling::ftpe::FtpEResultProc>);

namespace ftpe {
namespace {

namespace fs = std::filesystem;

std::string gResult;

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

 private:
  void send(const Location& at) {
    for (const fs::path& package : packagesIn(at.localDir)) {
      const std::string name = package.filename().string();
      try {
        session_.put(package, at.remoteDir, name);
        fs::create_directories(at.sentDir);
        moveReplacing(package, fs::path(at.sentDir) / name);
        note(at.store, "Put " + package.string() + " to " + at.remoteDir + "   (Done)");
      } catch (const std::exception& e) {
        fail(at.store, name + ": " + e.what());
      }
    }
  }

  void receive(const Location& at) {
    std::vector<std::string> names;
    try {
      names = session_.list(at.remoteDir);
      fs::create_directories(at.localDir);
    } catch (const std::exception& e) {
      return fail(at.store, at.remoteDir + ": " + e.what());
    }
    for (const std::string& name : names) {
      if (!isPackage(name)) continue;
      const fs::path target = fs::path(at.localDir) / name;
      if (fs::exists(target) && !at.replaceLocal) {
        note(at.store, "Kept " + target.string() + ", the server copy stays   (Exists)");
        continue;
      }
      const fs::path part = target.string() + ".part";
      try {
        session_.get(at.remoteDir, name, part);
        moveReplacing(part, target);
        if (at.deleteAfterGet) session_.remove(at.remoteDir, name);
        note(at.store, "Get " + at.remoteDir + name + " to " + target.string() + "   (Done)");
      } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(part, ec);
        fail(at.store, name + ": " + e.what());
      }
    }
  }

  void note(const std::string& store, const std::string& text) {
    if (log_.line(store, text) || logFailed_) return;
    logFailed_ = true;
    record("", "Cannot write the engine log " + log_.file().string());
  }

  void fail(const std::string& store, const std::string& text) {
    record(store, text);
    note(store, text + "   (Error)");
  }

  void record(const std::string& store, std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    failures_ += store + "\t" + text + "\n";
  }

  FtpSession session_;
  EngineLog log_;
  std::string failures_;
  bool logFailed_ = false;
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
  try {
    const CurlGlobal curl;
    const fs::path dir = programDirectory();
    const JobFile job = readJobFile(dir / "FtpE.ini");
    Run run(job, dir / "FtpE.Log");
    for (const Location& at : job.locations) run.location(at);
    gResult = run.failures();
  } catch (const std::exception& e) {
    gResult = std::string("\t") + e.what() + "\n";
  } catch (...) {
    gResult = "\tThe FTP engine failed\n";
  }
}

const char* FtpEResult() { return ftpe::gResult.c_str(); }
