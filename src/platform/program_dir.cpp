/*
 * Works out the program directory, first from setProgramDir, then from ZORVAN_POLLING_HOME, then
 * from the executable's location. The fixed value is process-wide, so it holds from the call to
 * setProgramDir onwards.
 */
#include "platform/program_dir.hpp"

#include <cstdlib>
#include <optional>

namespace polling {
namespace {

std::optional<std::filesystem::path>& fixedDir() {
  static std::optional<std::filesystem::path> dir;
  return dir;
}

std::string withoutTrailingSeparator(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

void setProgramDir(const std::filesystem::path& dir) {
  fixedDir() = std::filesystem::absolute(dir).lexically_normal();
}

std::filesystem::path executableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Falls back to the current directory when /proc/self/exe cannot be read.
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::string programDir() {
  if (fixedDir()) return withoutTrailingSeparator(fixedDir()->string());
  // A variable set but empty counts as unset.
  if (const char* env = std::getenv("ZORVAN_POLLING_HOME"); env && *env)
    return withoutTrailingSeparator(std::filesystem::absolute(env).lexically_normal().string());
  return withoutTrailingSeparator(executableDir().string());
}

}  // namespace polling
