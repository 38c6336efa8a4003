/*
 * Loads the engine library for one call and unloads it when the call returns. Entry points are
 * found by name. Only ExecFtpE or FtpECheck is required; the others are optional. During the
 * engine call ZORVAN_POLLING_HOME names the program directory, and the caller's progress function
 * is reached through a plain C callback. The engine's tab-separated reply texts are parsed into
 * structs before the library is unloaded, because the texts stay valid only until then.
 */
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

// The deleter of Library; unique_ptr does not call it for a null handle.
struct Unload {
  void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, Unload>;

// Null when the library has no such symbol.
template <class Proc>
Proc lookUp(const Library& library, const char* name) {
  return reinterpret_cast<Proc>(dlsym(library.get(), name));
}

// A line without a tab gets an empty store and counts as a failure of the whole run.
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

// The lines of `text`, each split at tabs into `columns` fields: the last takes the rest
// of its line, and the fields a line lacks are empty.
std::vector<std::vector<std::string>> tabRows(const char* text, size_t columns) {
  // With 4 columns, "A\tSent\tx" gives "A", "Sent", "x" and "", and a fourth tab stays inside the
  // last field.
  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(text ? text : "");
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields(columns);
    std::stringstream in(line);
    for (size_t i = 0; i + 1 < columns; ++i) std::getline(in, fields[i], '\t');
    std::getline(in, fields.back());
    rows.push_back(std::move(fields));
  }
  return rows;
}

std::vector<EngineFile> parseFiles(const char* text) {
  std::vector<EngineFile> out;
  // Rows with no outcome, such as blank lines, are dropped.
  for (std::vector<std::string>& f : tabRows(text, 4))
    if (!f[1].empty()) out.push_back({std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3])});
  return out;
}

// Names the program directory in ZORVAN_POLLING_HOME for the length of the call, and
// puts back what was there before.
class ProgramDirForEngine {
 public:
  ProgramDirForEngine() {
    // The old value is kept so that the destructor can put it back.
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

// context is the address of runFtpEngine's progress argument, so it is valid only during that
// call.
void tellProgress(void* context, const char* store, const char* name, long long done, long long total) {
  (*static_cast<const EngineProgress*>(context))(store, name, done, total);
}

std::vector<EngineCheckStep> parseCheck(const char* text) {
  std::vector<EngineCheckStep> out;
  for (std::vector<std::string>& f : tabRows(text, 3))
    if (!f[0].empty()) out.push_back({std::move(f[0]), f[1] == "OK", std::move(f[2])});
  return out;
}

Library load(const std::string& path) {
  // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here as "Load
  // Library Failed".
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
  // The const_cast only fits the C signature; tellProgress reads the object back as const.
  if (setProgress && progress) setProgress(tellProgress, const_cast<EngineProgress*>(&progress));
  {
    const ProgramDirForEngine home;
    exec();
  }
  // The callback is cleared so the engine keeps no pointer to `progress` once this call ends.
  if (setProgress) setProgress(nullptr, nullptr);
  EngineRun run;
  // The texts are parsed now, before the library is unloaded when `library` goes out of scope.
  if (const auto result = lookUp<ftpe::FtpEResultProc>(library, ftpe::kFtpEResult)) run.failures = parseFailures(result());
  if (const auto report = lookUp<ftpe::FtpEReportProc>(library, ftpe::kFtpEReport)) run.files = parseFiles(report());
  return run;
}

std::vector<EngineCheckStep> checkWithFtpEngine(const std::string& path) {
  const Library library = load(path);
  const auto check = lookUp<ftpe::FtpECheckProc>(library, ftpe::kFtpECheck);
  if (!check) throw EngineError("GetProcAddress Failed");
  // The variable stays set while the check runs, so the engine finds FtpECheck.ini in the program
  // directory.
  const ProgramDirForEngine home;
  return parseCheck(check());
}

}  // namespace polling::transfer
