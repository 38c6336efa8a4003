#include "housekeeping/backup.hpp"

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <ctime>
#include <stdexcept>

#include "db/aliases.hpp"
#include "db/backup.hpp"
#include "platform/program_dir.hpp"
#include "stations/station_data.hpp"

namespace polling::housekeeping {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCentralAliases[] = {db::kAliasSys, db::kAliasApp, db::kAliasStk, db::kAliasHis};
constexpr const char* kSettingsFiles[] = {"Polling.ini", "Register.ini", "Database.ini"};

fs::path createDatedFolder(const fs::path& directory, std::chrono::system_clock::time_point now) {
  fs::create_directories(directory);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const std::string stamp = fmt::format("{:%Y-%m-%d_%H%M%S}", fmt::localtime(seconds));
  for (int n = 1;; ++n) {
    const fs::path folder = directory / (n == 1 ? stamp : fmt::format("{}-{}", stamp, n));
    std::error_code ec;
    if (fs::create_directory(folder, ec)) {
      fs::permissions(folder, fs::perms::owner_all);
      return folder;
    }
    if (ec) throw std::runtime_error("Cannot create " + folder.string() + ": " + ec.message());
  }
}

}  // namespace

bool centralDatabasesOnServer() {
  for (const char* alias : kCentralAliases)
    if (!db::isServerConnection(db::resolveAlias(alias))) return false;
  return true;
}

fs::path backupInstallation(const fs::path& directory, std::chrono::system_clock::time_point now,
                            const std::function<void(const BackedUpFile&)>& told) {
  const fs::path folder = createDatedFolder(directory, now);
  for (const char* alias : kCentralAliases) {
    const std::string name = std::string(alias) + ".fbk";
    told({name, db::backupDatabase(db::resolveAlias(alias), stations::centralUser(alias), folder / name)});
  }
  for (const char* file : kSettingsFiles) {
    const fs::path source = fs::path(programDir()) / file;
    if (!fs::exists(source)) continue;
    fs::copy_file(source, folder / file);
    fs::permissions(folder / file, fs::perms::owner_read | fs::perms::owner_write);
    told({file, fs::file_size(folder / file)});
  }
  return folder;
}

}  // namespace polling::housekeeping
