// `backup DIR`: the installation's central databases and settings files in a dated folder.
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/commands.hpp"
#include "housekeeping/backup.hpp"
#include "platform/clock.hpp"

namespace polling::cli {

int runBackup(const std::string& directory) {
  int code = 0;
  try {
    const auto folder = housekeeping::backupInstallation(
        directory, clock().now(),
        [](const auto& file) {
          fmt::print("{:<14} {:>14} bytes\n", file.name, file.bytes);
          std::cout.flush();
        },
        [](const auto& leftover) {
          fmt::print("Removed {}, left incomplete by a backup that did not end\n", leftover.string());
        });
    fmt::print("Backup written to {}\n", folder.string());
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    code = 1;
  }
  std::cout.flush();
  std::fflush(nullptr);
  // The embedded engine's service thread can still be ending when the last answer has
  // come, or when a backup stopped midway (a full disk), and unloading the engine under it
  // (as the client library does at exit) crashes the process. Everything is written and
  // closed, and the installation lock goes with the process: end here without unloading
  // the engine.
  std::_Exit(code);
}

}  // namespace polling::cli
