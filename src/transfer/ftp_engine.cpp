#include "transfer/ftp_engine.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/program_dir.hpp"
#include "transfer/engine/ftpe_api.hpp"

namespace polling::transfer {
namespace {

struct Unload {
  void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, Unload>;

template <class Proc>
Proc lookUp(const Library& library, const char* name) {
  return reinterpret_cast<Proc>(dlsym(library.get(), name));
}

std::vector<EngineFailure> parseFailures(const char* text) {
  std::vector<EngineFailure> out;
  std::stringstream lines(text ? text : "");
  std::string line;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) out.push_back({"", line});
    else out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

std::vector<EngineFile> parseFiles(const char* text) {
  std::vector<EngineFile> out;
  std::stringstream lines(text ? text : "");
  std::string line;
  while (std::getline(lines, line)) {
    EngineFile file;
    std::stringstream fields(line);
    std::getline(fields, file.store, '\t');
    std::getline(fields, file.outcome, '\t');
    std::getline(fields, file.name, '\t');
    std::getline(fields, file.remark);
    if (!file.outcome.empty()) out.push_back(std::move(file));
  }
  return out;
}

// Names the program directory in ZORVAN_POLLING_HOME for the length of the call, and
// puts back what was there before.
class ProgramDirForEngine {
 public:
  ProgramDirForEngine() {
    if (const char* old = std::getenv(kVariable)) previous_ = old;
    if (setenv(kVariable, programDir().c_str(), 1) != 0)
      throw std::runtime_error("Cannot name the program directory to the FTP engine");
  }
  ~ProgramDirForEngine() {
    if (previous_) setenv(kVariable, previous_->c_str(), 1);
    else unsetenv(kVariable);
  }
  ProgramDirForEngine(const ProgramDirForEngine&) = delete;
  ProgramDirForEngine& operator=(const ProgramDirForEngine&) = delete;

 private:
  static constexpr const char* kVariable = "ZORVAN_POLLING_HOME";
  std::optional<std::string> previous_;
};

void tellProgress(void* context, const char* store, const char* name, long long done, long long total) {
  (*static_cast<const EngineProgress*>(context))(store, name, done, total);
}

std::vector<EngineCheckStep> parseCheck(const char* text) {
  std::vector<EngineCheckStep> out;
  std::stringstream lines(text ? text : "");
  std::string line;
  while (std::getline(lines, line)) {
    EngineCheckStep step;
    std::string outcome;
    std::stringstream fields(line);
    std::getline(fields, step.step, '\t');
    std::getline(fields, outcome, '\t');
    std::getline(fields, step.text);
    step.ok = outcome == "OK";
    if (!step.step.empty()) out.push_back(std::move(step));
  }
  return out;
}

Library load(const std::string& path) {
  Library library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) throw EngineError("Load Library Failed");
  return library;
}

}  // namespace

std::string defaultEnginePath() { return (executableDir() / "libFtpE.so").string(); }

EngineRun runFtpEngine(const std::string& path, const EngineProgress& progress) {
  const Library library = load(path);
  const auto exec = lookUp<ftpe::ExecFtpEProc>(library, ftpe::kExecFtpE);
  if (!exec) throw EngineError("GetProcAddress Failed");
  const auto setProgress = lookUp<ftpe::FtpESetProgressProc>(library, ftpe::kFtpESetProgress);
  if (setProgress && progress) setProgress(tellProgress, const_cast<EngineProgress*>(&progress));
  {
    const ProgramDirForEngine home;
    exec();
  }
  if (setProgress) setProgress(nullptr, nullptr);
  EngineRun run;
  if (const auto result = lookUp<ftpe::FtpEResultProc>(library, ftpe::kFtpEResult)) run.failures = parseFailures(result());
  if (const auto report = lookUp<ftpe::FtpEReportProc>(library, ftpe::kFtpEReport)) run.files = parseFiles(report());
  return run;
}

std::vector<EngineCheckStep> checkWithFtpEngine(const std::string& path) {
  const Library library = load(path);
  const auto check = lookUp<ftpe::FtpECheckProc>(library, ftpe::kFtpECheck);
  if (!check) throw EngineError("GetProcAddress Failed");
  const ProgramDirForEngine home;
  return parseCheck(check());
}

}  // namespace polling::transfer
