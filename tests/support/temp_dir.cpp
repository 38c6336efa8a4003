/*
 * Backs the test helpers: a directory with a unique name under the system temp folder, removed
 * with its contents on destruction; databases created with stations::kDizera and optionally filled
 * from a schema script; and shell commands run through popen with stderr merged into stdout, which
 * runPolling and zipEntryLines both rely on.
 */
#include "support/temp_dir.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "stations/station_data.hpp"

namespace polling::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zpolling-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

db::Attachment createEmptyDatabase(const std::string& file) {
  return db::Attachment::create(file, stations::kDizera);
}

db::Attachment createDatabase(const std::string& file, db::DatabaseKind kind) {
  db::Attachment att = createEmptyDatabase(file);
  db::executeScript(att, db::schemaScript(kind));
  return att;
}

RunResult run(const std::string& commandLine) {
  RunResult result;
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  // A command ended by a signal reports -1 instead of a status.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult runPolling(const std::filesystem::path& home, const std::string& args) {
  // Single quotes keep a home path with spaces as one shell argument.
  return run(std::string(POLLING_EXE) + " --home '" + home.string() + "' " + args);
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> zipEntryLines(const std::filesystem::path& archive) {
  const RunResult listed = run("unzip -Z '" + archive.string() + "'");
  if (listed.exitCode != 0) throw std::runtime_error("unzip -Z " + archive.string() + ": " + listed.output);
  std::vector<std::string> lines;
  std::istringstream in(listed.output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("-")) lines.push_back(line);
  return lines;
}

}  // namespace polling::test
