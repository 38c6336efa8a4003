#pragma once
// The bridge to the FTP engine libFtpE.so: loaded for one call and unloaded after it.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace polling::transfer {

// A library that cannot be used: "Load Library Failed", "GetProcAddress Failed".
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the engine could not do: the station's store code (empty when it concerns the
// whole run) and the engine's text.
struct EngineFailure {
  std::string store;
  std::string text;
};

// What the engine did with one file: the station's store code, the outcome ("Sent",
// "Fetched", "Kept", "Skipped", "Failed"), the file's name (empty when the outcome
// concerns the station's folder) and the engine's remark ("Exists" for a kept file).
struct EngineFile {
  std::string store;
  std::string outcome;
  std::string name;
  std::string remark;
};

struct EngineRun {
  std::vector<EngineFailure> failures;
  std::vector<EngineFile> files;
};

// How a package moves while the engine runs: the station's store code, the package's
// name, the bytes moved and its size (0 while unknown). Called on the caller's thread.
using EngineProgress =
    std::function<void(const std::string& store, const std::string& name, long long done, long long total)>;

// libFtpE.so beside the executable.
std::string defaultEnginePath();

// Loads the library at `path` (a bare name is searched for as the dynamic loader does),
// calls ExecFtpE and waits for it, collects what failed and what became of each file,
// and unloads the library in every case. The engine finds FtpE.ini in the program
// directory, which it is given in ZORVAN_POLLING_HOME. An engine without FtpEResult
// (FtpEReport) reports no failures (no files); one without FtpESetProgress no progress.
// `progress` may be empty.
// Throws EngineError when the library cannot be loaded or has no ExecFtpE.
EngineRun runFtpEngine(const std::string& path, const EngineProgress& progress = {});

// One step of the engine's connection check.
struct EngineCheckStep {
  std::string step;
  bool ok = false;
  std::string text;  // a remark, or what failed and what to do
};

// Loads the library at `path`, runs its connection check on the server of the job file
// FtpE.ini (program directory) and unloads it. Throws EngineError when the library
// cannot be loaded or has no FtpECheck.
std::vector<EngineCheckStep> checkWithFtpEngine(const std::string& path);

}  // namespace polling::transfer
