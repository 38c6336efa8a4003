/*
 * Writes an installation backup into a fresh folder named with the .incomplete suffix, locked
 * while it is written, and gives it its dated name only when every file is in it.
 * backupInstallation first removes incomplete folders left by runs that were killed.
 * createBackupFolder then picks a free name and takes its lock, and writeBackup fills the folder
 * with the database backups, the settings files and the key folder, reporting each through `told`.
 * A rename that never replaces anything publishes the folder. Any throw after the folder exists
 * removes it and rethrows.
 */
#include "housekeeping/backup.hpp"

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "db/aliases.hpp"
#include "db/backup.hpp"
#include "package/store_keys.hpp"
#include "platform/instance_lock.hpp"
#include "platform/kill_point.hpp"
#include "platform/program_dir.hpp"
#include "stations/station_data.hpp"

namespace polling::housekeeping {
namespace {

namespace fs = std::filesystem;

// The same four aliases are backed up and checked by centralDatabasesOnServer.
constexpr const char* kCentralAliases[] = {db::kAliasSys, db::kAliasApp, db::kAliasStk, db::kAliasHis};
constexpr const char* kSettingsFiles[] = {"Polling.ini", "Register.ini", "Database.ini"};

constexpr std::string_view kIncomplete = ".incomplete";

// The folder a backup is written in, locked while it is written, and its name when whole.
struct BackupFolder {
  fs::path building;
  fs::path whole;
  // Kept in the struct so the folder stays locked for as long as backupInstallation holds it.
  InstanceLock lock;
};

// Removes the incomplete folders of backups that ended without renaming theirs (killed);
// one that a running backup holds locked stays.
void removeIncompleteBackups(const fs::path& directory, const std::function<void(const fs::path&)>& removed) {
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    // Only real directories ending in the suffix qualify; a symlink is skipped so remove_all never
    // reaches through it.
    if (!entry.path().filename().string().ends_with(kIncomplete) || !entry.is_directory() || entry.is_symlink())
      continue;
    // A folder that cannot be locked belongs to a running backup and is left as it is.
    if (!InstanceLock::acquireDirectory(entry.path().string())) continue;
    fs::remove_all(entry.path());
    removed(entry.path());
  }
}

BackupFolder createBackupFolder(const fs::path& directory, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const std::string stamp = fmt::format("{:%Y-%m-%d_%H%M%S}", fmt::localtime(seconds));
  // The first try uses the bare stamp; later ones add -2, -3 and so on until a name is free.
  for (int n = 1;; ++n) {
    const fs::path whole = directory / (n == 1 ? stamp : fmt::format("{}-{}", stamp, n));
    const fs::path building = whole.string() + std::string(kIncomplete);
    std::error_code ec;
    // A whole name already taken, even by a dangling link, moves on to the next suffix;
    // symlink_status does not follow the link.
    if (fs::exists(fs::symlink_status(whole, ec))) continue;
    // When the incomplete name already exists, create_directory returns false with no error code
    // set, and the loop tries the next n.
    if (fs::create_directory(building, ec)) {
      // Narrowed before anything is written into it.
      fs::permissions(building, fs::perms::owner_all);
      std::optional<InstanceLock> lock = InstanceLock::acquireDirectory(building.string());
      // The directory was just created here, so a failed lock means another process took it first.
      if (!lock) throw std::runtime_error("Cannot lock " + building.string() + ": another backup holds it");
      return {building, whole, std::move(*lock)};
    }
    // Only a real error ends the search, as an exception; a name that merely exists does not.
    if (ec) throw std::runtime_error("Cannot create " + building.string() + ": " + ec.message());
  }
}

// Copies the key folder `keys` into `target`, every folder and file readable by its owner
// alone: the store's own signing key is in it. Links are not followed.
void copyKeys(const fs::path& keys, const fs::path& target, const std::function<void(const BackedUpFile&)>& told) {
  fs::create_directory(target);
  fs::permissions(target, fs::perms::owner_all);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(keys)) {
    const fs::path copy = target / fs::relative(entry.path(), keys);
    // symlink_status makes a link neither a directory nor a regular file, so it is neither copied
    // nor followed.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      fs::create_directory(copy);
      fs::permissions(copy, fs::perms::owner_all);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(entry.path(), copy);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
      // Reported under Keys/ with the size of the copy, not of the source.
      told({(fs::path("Keys") / fs::relative(entry.path(), keys)).string(), fs::file_size(copy)});
    }
  }
}

void writeBackup(const fs::path& folder, const std::function<void(const BackedUpFile&)>& told) {
  for (const char* alias : kCentralAliases) {
    const std::string name = std::string(alias) + ".fbk";
    // Each database is backed up as its own central user; the byte count told is the value
    // backupDatabase returns.
    told({name, db::backupDatabase(db::resolveAlias(alias), stations::centralUser(alias), folder / name)});
    killPoint("backing-up");
  }
  for (const char* file : kSettingsFiles) {
    const fs::path source = fs::path(programDir()) / file;
    // A settings file that does not exist is skipped, not treated as an error.
    if (!fs::exists(source)) continue;
    fs::copy_file(source, folder / file);
    fs::permissions(folder / file, fs::perms::owner_read | fs::perms::owner_write);
    told({file, fs::file_size(folder / file)});
  }
  // Restored without its key, a store would have to be trusted anew by every station.
  if (fs::is_directory(package::keysFolder())) copyKeys(package::keysFolder(), folder / "Keys", told);
}

}  // namespace

bool centralDatabasesOnServer() {
  // A single alias that is not a server connection makes the whole answer false.
  for (const char* alias : kCentralAliases)
    if (!db::isServerConnection(db::resolveAlias(alias))) return false;
  return true;
}

fs::path backupInstallation(const fs::path& directory, std::chrono::system_clock::time_point now,
                            const std::function<void(const BackedUpFile&)>& told,
                            const std::function<void(const fs::path&)>& removed) {
  fs::create_directories(directory);
  // Leftovers are removed before the new folder is created, so the new one is never taken for a
  // leftover.
  removeIncompleteBackups(directory, removed);
  const BackupFolder folder = createBackupFolder(directory, now);
  try {
    writeBackup(folder.building, told);
    // A name taken meanwhile is not replaced.
    if (::renameat2(AT_FDCWD, folder.building.c_str(), AT_FDCWD, folder.whole.c_str(), RENAME_NOREPLACE) != 0)
      throw std::runtime_error("Cannot rename " + folder.building.string() + " to " + folder.whole.string() + ": " +
                               std::strerror(errno));
  } catch (...) {
    std::error_code ec;
    // The error_code overload keeps the cleanup from throwing over the original exception, which
    // is rethrown unchanged.
    fs::remove_all(folder.building, ec);
    throw;
  }
  // The folder's lock is released when `folder` is destroyed, after the returned path has been
  // copied out.
  return folder.whole;
}

}  // namespace polling::housekeeping
