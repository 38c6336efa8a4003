// Connections by alias: Database.ini's connection strings, and databases on a real
// Firebird server (Debian's, started by the test on loopback with its own users).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/init_store.hpp"
#include "db/aliases.hpp"
#include "db/error.hpp"
#include "db/monitoring.hpp"
#include "db/schema.hpp"
#include "db/transaction.hpp"
#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"
#include "stations/station_data.hpp"
#include "support/firebird_server.hpp"
#include "support/temp_dir.hpp"

namespace polling::db {
namespace {

namespace fs = std::filesystem;

TEST(ConnectionString, ServerOrLocalFile) {
  struct Case {
    const char* connection;
    bool server;
  };
  const Case cases[] = {
      {"/srv/zorvan/DB/ZorvStk.gdb", false},
      {"DB/ZorvStk.gdb", false},
      {"ZorvStk.gdb", false},
      {"/srv/odd:name/ZorvStk.gdb", false},  // an absolute path, whatever it holds
      {"dbhost:/srv/zorvan/ZorvStk.gdb", true},
      {"dbhost/3051:/srv/zorvan/ZorvStk.gdb", true},
      {"127.0.0.1/3051:/srv/zorvan/ZorvStk.gdb", true},
      {"dbhost:zorvstk", true},  // an alias of the server's databases.conf
      {"inet://dbhost/srv/zorvan/ZorvStk.gdb", true},
      {"inet://dbhost:3051//srv/zorvan/ZorvStk.gdb", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isServerConnection(c.connection), c.server) << c.connection;
}

TEST(ConnectionString, DatabaseIniNamesTheAliasesItHolds) {
  test::TempDir home;
  setProgramDir(home.path());
  EXPECT_EQ(resolveAlias(kAliasStk), home.file("DB/ZorvStk.gdb"));
  std::ofstream(home.file("Database.ini")) << "[ALIASES]\r\nZorvStk=dbhost/3051:/srv/zorvan/ZorvStk.gdb\r\n";
  EXPECT_EQ(resolveAlias(kAliasStk), "dbhost/3051:/srv/zorvan/ZorvStk.gdb");
  EXPECT_EQ(resolveAlias(kAliasSys), home.file("DB/ZorvSys.gdb"));
}

// One server for the suite, with the program's two users; DIZERA may create databases.
class ServerConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::FirebirdServer::unavailable().empty()) return;
    server_ = std::make_unique<test::FirebirdServer>(stations::kSysdba.password,
                                                      std::vector<Credentials>{stations::kDizera});
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (const std::string why = test::FirebirdServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
    setProgramDir(home.path());
  }
  static std::string onServer(const std::string& name) { return server_->connection(name); }
  void aliases(const std::string& prefix) {
    for (const char* alias : {kAliasSys, kAliasApp, kAliasStk, kAliasHis})
      IniFile(home.file("Database.ini")).writeString("ALIASES", alias, onServer(prefix + alias + ".gdb"));
  }

  static inline std::unique_ptr<test::FirebirdServer> server_;
  test::TempDir home;
};

TEST_F(ServerConnectionTest, TheProgramsSchemaBuildsADatabaseOnTheServerThatEachUserOpens) {
  const std::string stock = onServer("Built.gdb");
  {
    Attachment att = Attachment::create(stock, stations::kDizera);
    executeScript(att, schemaScript(DatabaseKind::Stock));
    att.executeImmediate("INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')");
  }
  for (const Credentials& who : {stations::kDizera, stations::kSysdba}) {
    Attachment att = Attachment::open(stock, who);
    Transaction tra(att);
    EXPECT_EQ(tra.scalar("SELECT CURRENT_USER FROM RDB$DATABASE"), who.user);
    EXPECT_EQ(tra.scalar("SELECT P_ACTIVE FROM POL_STATION WHERE P_STORE = '0001'"), "T");
  }
  try {
    Attachment::open(stock, {stations::kDizera.user, "wrong"});
    ADD_FAILURE() << "a wrong password was let in";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Your user name and password are not defined"), std::string::npos)
        << e.what();
  }
}

TEST_F(ServerConnectionTest, InitMakesNothingWhenADatabaseOnTheServerDoesNotOpen) {
  aliases("Missing");
  try {
    app::initInstallation({.store = "0000", .desc = "Head Office", .pollingPath = ""});
    ADD_FAILURE() << "init went ahead without its databases";
  } catch (const std::runtime_error& e) {
    const std::string expected = "ZorvSys is on a Firebird server (" + onServer("MissingZorvSys.gdb") +
                                 ") and does not open as DIZERA: init creates only local databases; the server's "
                                 "administrator creates it and its users\n";
    EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
  }
  EXPECT_FALSE(fs::exists(home.file("Register.ini")));
  EXPECT_FALSE(fs::exists(home.file("DB")));
}

TEST_F(ServerConnectionTest, InitUsesTheServersDatabasesAndCreatesNoneThere) {
  aliases("Store");
  for (const auto& [alias, kind] : {std::pair{kAliasSys, DatabaseKind::System}, std::pair{kAliasApp, DatabaseKind::Application},
                                    std::pair{kAliasStk, DatabaseKind::Stock}, std::pair{kAliasHis, DatabaseKind::History}}) {
    Attachment att = Attachment::create(onServer(std::string("Store") + alias + ".gdb"), stations::kDizera);
    executeScript(att, schemaScript(kind));
  }
  const auto report = app::initInstallation({.store = "0000", .desc = "Head Office", .pollingPath = ""});
  for (const std::string& line : report) EXPECT_EQ(line.find("database:"), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(home.file("DB/ZorvSys.gdb")));
  EXPECT_TRUE(fs::exists(home.file("DB/Polling/ZeroSys.gdb")));
  Attachment sys = Attachment::open(onServer("StoreZorvSys.gdb"), stations::kDizera);
  Transaction tra(sys);
  EXPECT_EQ(tra.scalar("SELECT M_DESC FROM MAS_STORE WHERE M_CODE = '0000'"), "Head Office");
  // The program's data module opens all four through the server.
  EXPECT_NO_THROW(stations::PollingData());
}

// The back office holds a row; a writer that waits at most a second gives up on it, and
// the monitoring tables name the program that holds it.
TEST_F(ServerConnectionTest, AWriterWaitsAtMostItsLockTimeOutAndFindsWhoHoldsTheRow) {
  const std::string stock = onServer("Locks.gdb");
  {
    Attachment att = Attachment::create(stock, stations::kDizera);
    att.executeImmediate("CREATE TABLE BALANCE (CODE VARCHAR(8) NOT NULL PRIMARY KEY, AMOUNT INTEGER)");
    att.executeImmediate("INSERT INTO BALANCE VALUES ('C1', 100)");
  }
  Attachment backOffice = Attachment::open(stock, stations::kDizera);
  Attachment polling = Attachment::open(stock, stations::kDizera);
  Transaction holding(backOffice);
  holding.execute("UPDATE BALANCE SET AMOUNT = AMOUNT + 1 WHERE CODE = 'C1'");
  const std::string holder = holding.scalar("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE").value_or("");

  for (const int seconds : {1, 0}) {
    Transaction waiting = Transaction::waitingAtMost(polling, std::chrono::seconds(seconds));
    try {
      waiting.execute("UPDATE BALANCE SET AMOUNT = AMOUNT + 25 WHERE CODE = 'C1'");
      ADD_FAILURE() << "the row was written while another held it";
    } catch (const DbError& e) {
      EXPECT_TRUE(e.lockNotGranted()) << seconds << ": " << e.what();
      const auto number = e.lockHolder();
      ASSERT_TRUE(number) << e.what();
      EXPECT_EQ(std::to_string(*number), holder);
      const auto owner = transactionOwner(polling, *number);
      ASSERT_TRUE(owner);
      EXPECT_EQ(owner->user, stations::kDizera.user);
      EXPECT_EQ(owner->pid, getpid());
      EXPECT_NE(owner->describe().find("polling"), std::string::npos) << owner->describe();
    }
  }
  EXPECT_FALSE(transactionOwner(polling, 1));

  holding.commit();
  Transaction after = Transaction::waitingAtMost(polling, std::chrono::seconds(1));
  after.execute("UPDATE BALANCE SET AMOUNT = AMOUNT + 25 WHERE CODE = 'C1'");
  EXPECT_EQ(after.scalar("SELECT AMOUNT FROM BALANCE WHERE CODE = 'C1'"), "126");
}

}  // namespace
}  // namespace polling::db
