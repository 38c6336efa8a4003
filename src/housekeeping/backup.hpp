#pragma once
// The backup of an installation: its four central databases, backed up online through
// Firebird's services interface (db/backup.hpp), with Polling.ini, Register.ini and
// Database.ini and the key folder Keys/ (the store's signing key, its stations' keys), in
// a dated folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace polling::housekeeping {

// True when Database.ini puts all four central databases on a Firebird server: a backup
// then runs beside the schedule; embedded ones need the installation's lock.
bool centralDatabasesOnServer();

// One file of the backup, told as it is written.
struct BackedUpFile {
  std::string name;
  std::uintmax_t bytes = 0;
};

// A backup is whole or absent: it is written into <directory>/<yyyy-mm-dd_HHMMSS>.incomplete/
// (owner-only: the ini files hold passwords; "-2", "-3"... added when two backups fall in
// one second) and renamed to <directory>/<yyyy-mm-dd_HHMMSS>/ when every file is in it:
// <alias>.fbk for ZorvSys, ZorvApp, ZorvStk and ZorvHis, each as its own user, the
// settings files that exist and the key folder (owner-only, told as Keys/<file>). A
// failure removes the incomplete folder; one left by a backup that was killed is removed
// by the next backup into the same directory (a folder that a running backup writes is
// locked and stays). Calls `removed` for each folder it removes so, `told` after each
// file. Returns the folder. Throws DbError or std::runtime_error.
std::filesystem::path backupInstallation(const std::filesystem::path& directory,
                                         std::chrono::system_clock::time_point now,
                                         const std::function<void(const BackedUpFile&)>& told,
                                         const std::function<void(const std::filesystem::path&)>& removed);

}  // namespace polling::housekeeping
