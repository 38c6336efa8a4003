#include "housekeeping/backup.hpp"

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <ctime>
#include <stdexcept>

#include "db/aliases.hpp"
#include "db/backup.hpp"
#include "package/store_keys.hpp"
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

// Copies the key folder `keys` into `target`, every folder and file readable by its owner
// alone: the store's own signing key is in it. Links are not followed.
void copyKeys(const fs::path& keys, const fs::path& target, const std::function<void(const BackedUpFile&)>& told) {
  fs::create_directory(target);
  fs::permissions(target, fs::perms::owner_all);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(keys)) {
    const fs::path copy = target / fs::relative(entry.path(), keys);
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      fs::create_directory(copy);
      fs::permissions(copy, fs::perms::owner_all);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(entry.path(), copy);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
      told({(fs::path("Keys") / fs::relative(entry.path(), keys)).string(), fs::file_size(copy)});
    }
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
  // Restored without its key, a store would have to be trusted anew by every station.
  if (fs::is_directory(package::keysFolder())) copyKeys(package::keysFolder(), folder / "Keys", told);
  return folder;
}

}  // namespace polling::housekeeping
