// `backup DIR`: the installation's central databases and settings files in a dated folder.
#include <fmt/core.h>

#include <iostream>

#include "cli/commands.hpp"
#include "housekeeping/backup.hpp"
#include "platform/clock.hpp"

namespace polling::cli {

int runBackup(const std::string& directory) {
  const auto folder = housekeeping::BackupInstallation(directory, clock().now(), [](const auto& file) {
    fmt::print("{:<14} {:>14} bytes\n", file.name, file.bytes);
    std::cout.flush();
  });
  fmt::print("Backup written to {}\n", folder.string());
  return 0;
}

}  // namespace polling::cli
