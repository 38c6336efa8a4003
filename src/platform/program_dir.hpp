#pragma once
// The program directory: where the settings files, the logs and the central databases
// live. It is the directory of the running executable unless `--home` or the environment
// variable ZORVAN_POLLING_HOME names another (tests, several stores on one machine).
#include <filesystem>
#include <string>

namespace polling {

// Fixes the program directory for the rest of the process (the `--home` option).
void setProgramDir(const std::filesystem::path& dir);
// The program directory, without a trailing separator.
std::string programDir();
// The directory of the running executable.
std::filesystem::path executableDir();

}  // namespace polling
