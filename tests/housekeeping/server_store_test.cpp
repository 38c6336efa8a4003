// Stores on a Firebird server: the set-up script run again and for a second store, and
// the backup of databases on the server beside a running schedule.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/start_up.hpp"
#include "db/transaction.hpp"
#include "platform/ini_file.hpp"
#include "platform/instance_lock.hpp"
#include "stations/station_data.hpp"
#include "support/firebird_server.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;

// The administrator password for the test server, also passed to the set-up script.
constexpr const char* kAdminPassword = "server-admin-secret";
// Each store has one .gdb per alias, named <store>/<alias>.gdb.
constexpr const char* kAliases[] = {"ZorvSys", "ZorvApp", "ZorvStk", "ZorvHis"};
const fs::path kSetupScript = fs::path(POLLING_SOURCE_DIR) / "scripts/firebird-server-setup.sh";

class ServerStoreTest : public ::testing::Test {
 protected:
  // An empty string from unavailable() means a server can be run. Otherwise the test is skipped
  // with that reason before any server is made.
  void SetUp() override {
    if (const std::string why = test::FirebirdServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
    server = std::make_unique<test::FirebirdServer>(kAdminPassword);
  }
  // The script and the store path are single-quoted for the shell. 2>&1 puts the script's errors
  // into output for the assertions.
  test::RunResult setUpStore(const std::string& store) {
    return test::run("sh '" + kSetupScript.string() + "' --server " + server->host() + " --admin-password " +
                     kAdminPassword + " '" + (server->dataDir() / store).string() + "' 2>&1");
  }
  std::string connection(const std::string& store, const std::string& alias) const {
    return server->connection(store + "/" + alias + ".gdb");
  }

  std::unique_ptr<test::FirebirdServer> server;
};

// A second run on the same store must succeed and report its existing ZorvSys.gdb as "kept:". A
// new store's run must print one "alias=connection" line for each alias.
TEST_F(ServerStoreTest, TheSetUpRunsAgainAndForASecondStore) {
  const auto first = setUpStore("store0000");
  ASSERT_EQ(first.exitCode, 0) << first.output << server->diagnostics();
  // SYSDBA has the program's password now; the administrator's old one is given again.
  const auto again = setUpStore("store0000");
  ASSERT_EQ(again.exitCode, 0) << again.output << server->diagnostics();
  EXPECT_NE(again.output.find("kept:    " + (server->dataDir() / "store0000/ZorvSys.gdb").string()),
            std::string::npos)
      << again.output;
  const auto second = setUpStore("store0001");
  ASSERT_EQ(second.exitCode, 0) << second.output << server->diagnostics();
  for (const char* alias : kAliases)
    EXPECT_NE(second.output.find(std::string(alias) + "=" + connection("store0001", alias) + "\n"), std::string::npos)
        << second.output;
}

// Backup must succeed while the instance lock is held, as it is during a running schedule. It
// writes exactly one folder, holding a copy of Database.ini and a ZorvSys.fbk that gbak can
// restore.
TEST_F(ServerStoreTest, DatabasesOnTheServerAreBackedUpBesideTheSchedule) {
  const auto setup = setUpStore("store0000");
  ASSERT_EQ(setup.exitCode, 0) << setup.output << server->diagnostics();
  test::TempDir home, target;
  // Each alias in Database.ini is pointed at store0000 on the server, so init and backup work on
  // the server's databases.
  for (const char* alias : kAliases)
    IniFile(home.file("Database.ini")).writeString("ALIASES", alias, connection("store0000", alias));
  const auto init = test::runPolling(home.path(), "init --store 0000 --desc 'Head Office'");
  ASSERT_EQ(init.exitCode, 0) << init.output;

  // held keeps the lock for the rest of the test, so the backup runs against a held lock.
  const auto held = InstanceLock::acquire(home.path().string(), app::kInstanceName);
  ASSERT_TRUE(held);
  const auto result = test::runPolling(home.path(), "backup " + target.file("backups"));
  ASSERT_EQ(result.exitCode, 0) << result.output << server->diagnostics();
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(target.path() / "backups")) folders.push_back(entry.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(test::readFile(folders.front() / "Database.ini"), test::readFile(home.file("Database.ini")));

  const std::string restored = target.file("ZorvSys.gdb");
  // gbak -c creates a new database at restored from the backup file.
  const auto gbak = test::run("gbak -c -user SYSDBA '" + (folders.front() / "ZorvSys.fbk").string() + "' '" +
                              restored + "' 2>&1");
  ASSERT_EQ(gbak.exitCode, 0) << gbak.output;
  db::Attachment att = db::Attachment::open(restored, {"SYSDBA", ""});
  db::Transaction tra(att);
  // The store row written by init ("0000", "Head Office") must come back from the restored copy.
  EXPECT_EQ(tra.scalar("SELECT M_CODE || '|' || M_DESC FROM MAS_STORE"), db::Value("0000|Head Office"));
}

// The README's move: backup of the embedded databases, each restored into the server's
// folder by the embedded engine as its user (so that DIZERA owns what it owned), then the
// set-up script, which keeps them and checks that they open through the server.
TEST_F(ServerStoreTest, AnEmbeddedStoreMovesOntoTheServerWithBackupAndRestore) {
  test::TempDir home, target;
  ASSERT_EQ(test::runPolling(home.path(), "init --store 0000 --desc 'Head Office'").exitCode, 0);
  ASSERT_EQ(test::runPolling(home.path(), "stores add 0001 --desc Riverside").exitCode, 0);
  const auto backup = test::runPolling(home.path(), "backup " + target.path().string());
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  // 18 is the length of "Backup written to ". The folder is the text after it, up to the next
  // newline.
  const std::string folder = backup.output.substr(backup.output.find("Backup written to ") + 18);
  const fs::path backups = folder.substr(0, folder.find('\n'));

  const fs::path store = server->dataDir() / "store0000";
  fs::create_directories(store);
  for (const char* alias : kAliases) {
    const auto restore = test::run(std::string("gbak -c -user ") + stations::centralUser(alias).user + " '" +
                                   (backups / (std::string(alias) + ".fbk")).string() + "' '" +
                                   (store / (std::string(alias) + ".gdb")).string() + "' 2>&1");
    ASSERT_EQ(restore.exitCode, 0) << alias << "\n" << restore.output;
  }
  const auto setup = setUpStore("store0000");
  ASSERT_EQ(setup.exitCode, 0) << setup.output << server->diagnostics();
  for (const char* alias : kAliases) {
    EXPECT_NE(setup.output.find("kept:    " + (store / (std::string(alias) + ".gdb")).string()), std::string::npos)
        << setup.output;
    IniFile(home.file("Database.ini")).writeString("ALIASES", alias, connection("store0000", alias));
  }
  // With the local ZorvSys.gdb renamed away, the stores listing can only come from the server
  // through Database.ini.
  fs::rename(home.path() / "DB/ZorvSys.gdb", home.path() / "DB/ZorvSys.gdb.moved");
  const auto stores = test::runPolling(home.path(), "stores");
  ASSERT_EQ(stores.exitCode, 0) << stores.output;
  // Both stores made before the move, 0000 and 0001, must be listed.
  EXPECT_EQ(stores.output, "Store Description\n0000  Head Office\n0001  Riverside\n");
}

}  // namespace
}  // namespace polling
