#pragma once
// Test helpers: a temporary directory removed at the end of the test, databases built
// from the program's schema, and running the real executable.
#include <filesystem>
#include <string>
#include <vector>

#include "db/attachment.hpp"
#include "db/schema.hpp"

namespace polling::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Creates a database at `file` from the schema of `kind` (or empty with no kind).
db::Attachment createDatabase(const std::string& file, db::DatabaseKind kind);
db::Attachment createEmptyDatabase(const std::string& file);

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};
// Runs a shell command line and collects its output.
RunResult run(const std::string& commandLine);
// Runs the program with `args` against the program directory `home`.
RunResult runPolling(const std::filesystem::path& home, const std::string& args);

std::string readFile(const std::filesystem::path& file);

// The entry lines of `unzip -Z` (zipinfo's short listing) of an archive. Throws
// std::runtime_error with unzip's output when it cannot list the archive.
std::vector<std::string> zipEntryLines(const std::filesystem::path& archive);

}  // namespace polling::test
