// `backup DIR`: the central databases backed up online through the services interface,
// restored with `gbak -c`, hold the rows they came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/start_up.hpp"
#include "db/backup.hpp"
#include "package/store_keys.hpp"
#include "platform/instance_lock.hpp"
#include "process_in/merge_fixture.hpp"
#include "support/installation.hpp"
#include "support/tmpfs_mount.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using process_in::Lines;

// The four central databases. The backup tests expect exactly one `<alias>.fbk` per entry here and
// restore each one separately.
constexpr const char* kAliases[] = {"ZorvSys", "ZorvApp", "ZorvStk", "ZorvHis"};

// Each call opens its own attachment as that alias's central user, so a live database and its
// restored copy can be read by the same code.
Lines queryRows(const std::string& file, const std::string& alias, const std::string& sql) {
  db::Attachment att = db::Attachment::open(file, stations::centralUser(alias));
  return process_in::queryRows(att, sql);
}

// Every user table of a database with its number of rows, and the rows of MAS_STORE when
// the database has that table.
Lines tableCounts(const std::string& file, const std::string& alias) {
  Lines counts;
  // Non-system relations with no view BLR, i.e. user tables only, sorted by name so that two
  // databases compare line for line; each entry reads like "MAS_BRAND|1".
  for (const std::string& table :
       queryRows(file, alias,
                 "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND "
                 "RDB$VIEW_BLR IS NULL ORDER BY 1"))
    counts.push_back(table + "|" + queryRows(file, alias, "SELECT COUNT(*) FROM " + table).front());
  return counts;
}

// `home` holds the installation under test, while `target` is a separate temporary directory that
// receives the backups and the restored copies.
class BackupTest : public test::InstallationTest {
 protected:
  // The one dated folder below `dir`.
  static fs::path datedFolder(const fs::path& dir) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(dir)) folders.push_back(entry.path());
    // EXPECT rather than ASSERT, so an empty or crowded directory still lets the test continue:
    // when nothing is there, `dir` itself is returned and the checks that follow fail with
    // readable paths instead of reading `front()` of an empty vector.
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? dir : folders.front();
  }
  test::TempDir target;
};

TEST_F(BackupTest, ABackupRestoredWithGbakHoldsTheSameRows) {
  // The second store code contains a single quote, and it is expected back verbatim after the
  // restore.
  addStores({"0001", "002'"});
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '0')"});
  exec("ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B1', 'Brand')"});
  package::recordKey("0001", package::SigningKey::generate().publicKey());
  const auto result = test::runPolling(home.path(), "backup " + target.file("backups"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const fs::path folder = datedFolder(target.path() / "backups");
  // Four-digit year, two-digit month and day, an underscore, then six digits.
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"(\d{4}-\d\d-\d\d_\d{6})")))
      << folder;
  // Masking with `perms::all` drops everything but the permission bits, so owner_all means mode
  // 0700: no group or other access.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const char* file : {"Polling.ini", "Register.ini"})
    EXPECT_EQ(test::readFile(folder / file), test::readFile(home.path() / file)) << file;
  EXPECT_FALSE(fs::exists(folder / "Database.ini"));  // the installation has none
  // The store's signing key and its stations' keys, owner-only as at home.
  for (const char* file : {"Keys/Store.key", "Keys/Stations/0001.pem"}) {
    EXPECT_EQ(test::readFile(folder / file), test::readFile(home.path() / file)) << file;
    EXPECT_EQ(fs::status(folder / file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << file;
    // The command's output must name every key file it copied.
    EXPECT_NE(result.output.find(file), std::string::npos) << result.output;
  }
  for (const char* dir : {"Keys", "Keys/Stations"})
    EXPECT_EQ(fs::status(folder / dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;

  for (const char* alias : kAliases) {
    SCOPED_TRACE(alias);
    const fs::path backup = folder / (std::string(alias) + ".fbk");
    ASSERT_TRUE(fs::exists(backup)) << result.output;
    EXPECT_NE(result.output.find(std::string(alias) + ".fbk"), std::string::npos) << result.output;
    const std::string restored = target.file(std::string(alias) + "-restored.gdb");
    // The restore goes into `target`, never over the live file in `home`; the paths are
    // single-quoted for the shell, and stderr is merged so a failure shows gbak's message.
    const auto gbak = test::run("gbak -c -user SYSDBA '" + backup.string() + "' '" + restored + "' 2>&1");
    ASSERT_EQ(gbak.exitCode, 0) << gbak.output;
    const Lines original = tableCounts(home.file("DB/" + std::string(alias) + ".gdb"), alias);
    // Guards against a vacuous pass, where two empty lists would compare equal.
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(tableCounts(restored, alias), original);
  }
  // "0000" is not added by this test, so it comes from the installation itself; its row survives
  // the restore alongside both added stores.
  EXPECT_EQ(queryRows(target.file("ZorvSys-restored.gdb"), "ZorvSys", "SELECT M_CODE FROM MAS_STORE ORDER BY 1"),
            (Lines{"0000", "0001", "002'"}));
}

TEST_F(BackupTest, EmbeddedDatabasesHeldByTheScheduleAreNotBackedUp) {
  // While this lock is held, `backup` must refuse with exit code 1 and must not even create the
  // backups directory.
  const auto held = InstanceLock::acquire(home.path().string(), app::kInstanceName);
  ASSERT_TRUE(held);
  const auto result = test::runPolling(home.path(), "backup " + target.file("backups"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("holds the embedded databases"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(target.path() / "backups"));
}

// What a backup directory holds: each entry's name, "/" after a folder's.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

bool looksLikeABackup(const std::string& name) {
  // The trailing "/" matches how `entriesOf` marks folders; an optional "-digits" suffix after the
  // timestamp is also accepted.
  return std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d_\d{6}(-\d+)?/)"));
}

// A backup killed after its first database is an ".incomplete" folder, nothing that looks
// like a backup; the next backup removes it, says so, and is whole.
TEST_F(BackupTest, AKilledBackupLeavesNothingThatLooksLikeOneAndTheNextRemovesIt) {
  const fs::path dir = target.path() / "backups";
  // The environment variable makes the program kill itself at its "backing-up" point. The shell
  // reports a SIGKILL death as 128 + 9 = 137.
  const auto killed = test::run("ZORVAN_POLLING_KILL_AT=backing-up " + std::string(POLLING_EXE) + " --home '" +
                                home.path().string() + "' backup '" + dir.string() + "'");
  ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.output;
  const auto left = entriesOf(dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].ends_with(".incomplete/")) << left[0];
  EXPECT_FALSE(looksLikeABackup(left[0]));

  // A link named like an incomplete backup is no folder of a backup: neither it nor what
  // it leads to is removed.
  const test::TempDir elsewhere;
  std::ofstream(elsewhere.file("keep.txt")) << "keep\n";
  // The link's name has the same pattern as a leftover incomplete folder, but it must be treated
  // as a link and left alone.
  fs::create_directory_symlink(elsewhere.path(), dir / "1999-01-01_000000.incomplete");

  const auto again = test::runPolling(home.path(), "backup '" + dir.string() + "'");
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(test::readFile(elsewhere.file("keep.txt")), "keep\n");
  ASSERT_TRUE(fs::is_symlink(dir / "1999-01-01_000000.incomplete"));
  // Removing the link leaves only the new backup, so the count below is 1.
  fs::remove(dir / "1999-01-01_000000.incomplete");
  // `left[0]` ends in "/", so `dir / left[0]` has an empty filename; `parent_path()` strips it,
  // giving the folder path without a trailing slash, as the message prints it.
  EXPECT_NE(again.output.find("Removed " + (dir / left[0]).parent_path().string() +
                              ", left incomplete by a backup that did not end"),
            std::string::npos)
      << again.output;
  const auto whole = entriesOf(dir);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(looksLikeABackup(whole[0])) << whole[0];
  // A whole backup: the two ini files, the Keys folder and one .fbk per alias, with no
  // Database.ini because the installation has none.
  EXPECT_EQ(entriesOf(dir / whole[0]), (std::vector<std::string>{"Keys/", "Polling.ini", "Register.ini", "ZorvApp.fbk",
                                                                 "ZorvHis.fbk", "ZorvStk.fbk", "ZorvSys.fbk"}));
}

// A backup that does not fit on its disk fails with the reason and leaves nothing: no
// dated folder, no part of a file. A backup that runs meanwhile keeps its folder.
TEST_F(BackupTest, ABackupOnAFullDiskFailsAndLeavesNothing) {
  const fs::path disk = target.path() / "disk";
  // A 128 KiB tmpfs is too small to hold the database backups, so writing is bound to fail partway
  // through.
  const test::TmpfsMount full(disk, "size=128k");
  if (!full.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  fs::create_directories(disk / "backups" / "2020-01-01_000000.incomplete");
  // Holding the directory lock makes this folder look like a backup that is still running, so the
  // failing backup must not remove it as a stale leftover.
  const auto running = InstanceLock::acquireDirectory((disk / "backups" / "2020-01-01_000000.incomplete").string());
  ASSERT_TRUE(running);
  const auto result = test::runPolling(home.path(), "backup '" + (disk / "backups").string() + "'");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("Cannot write"), std::string::npos) << result.output;
  // Only the locked folder survives: the failed run left neither its own dated folder nor any
  // partial file.
  EXPECT_EQ(entriesOf(disk / "backups"), std::vector<std::string>{"2020-01-01_000000.incomplete/"});
}

TEST(ServiceTarget, NamesTheServiceManagerOfTheDatabasesEngine) {
  struct Case {
    const char* connection;
    const char* serviceManager;
    const char* database;
  };
  const Case cases[] = {
      {"/srv/store/DB/ZorvSys.gdb", "service_mgr", "/srv/store/DB/ZorvSys.gdb"},
      {"dbhost:/var/lib/firebird/ZorvSys.gdb", "dbhost:service_mgr", "/var/lib/firebird/ZorvSys.gdb"},
      {"127.0.0.1/3051:/data/ZorvStk.gdb", "127.0.0.1/3051:service_mgr", "/data/ZorvStk.gdb"},
      {"inet://dbhost//data/ZorvApp.gdb", "inet://dbhost/service_mgr", "/data/ZorvApp.gdb"},
      {"inet://dbhost:3051/data.gdb", "inet://dbhost:3051/service_mgr", "data.gdb"},
  };
  for (const Case& c : cases) {
    const db::ServiceTarget target = db::serviceTarget(c.connection);
    EXPECT_EQ(target.serviceManager, c.serviceManager) << c.connection;
    EXPECT_EQ(target.database, c.database) << c.connection;
  }
}

}  // namespace
}  // namespace polling
