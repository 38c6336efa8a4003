// `init` end to end: the real executable in an empty program directory, checked with
// Firebird's own isql and with the database layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "db/error.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"
#include "stations/station_data.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runPolling;

struct DatabaseTables {
  const char* file;
  std::vector<std::string> tables;
};

// Every table each database must hold.
const DatabaseTables kExpected[] = {
    {"ZorvSys.gdb",
     {"MAS_STORE", "MAS_REGION", "MAS_STORETYPE", "MAS_USERGROUP", "MAS_USERGROUPACCESS",
      "MAS_FILETYPE1", "MAS_FILETYPE2", "MAS_FILETYPE3"}},
    {"ZorvApp.gdb",
     {"MAS_USER", "MAS_USER_LINK", "MAS_USER_PRICELEVEL", "MAS_SP_SCHEMA", "MAS_SP_SCHEMA_LINK",
      "MAS_WSCLASS", "MAS_WORKSTATION", "MAS_SHIFT", "MAS_PAYMENT", "MAS_DISCOUNT", "MAS_PREMIUM",
      "MAS_MONEYNOTE", "MAS_EXCHANGE", "MAS_PRICELEVEL", "MAS_SUPPLIER", "MAS_BRAND", "MAS_CATEGORY",
      "MAS_GROUP", "MAS_DEPARTMENT", "MAS_COLORSIZE", "MAS_MEASUREMENT", "MAS_MEASUREMENT_LINK",
      "MAS_CLASS", "MAS_TYPE", "MAS_CUSTOMER", "MAS_SURVEY", "MAS_STOCK", "MAS_STOCK_CS",
      "MAS_STOCK_HM", "MAS_STOCK_PRICE", "MAS_STOCK_SUPP", "MAS_PURCHASE_AMOUNT",
      "MAS_STOCK_PURC_AMT", "MAS_STOCK_WEIGHT", "MAS_STOCK_BARCODE", "MAS_PROMOTION",
      "MAS_PROMOTION_GROUP", "MAS_PROMOTION_ITEM", "MAS_PROMOTION_QTY_PRICE",
      "MAS_PROMOTION_STORE", "TMP_STOCK"}},
    {"ZorvStk.gdb",
     {"POL_STATION", "POL_STATION_JOB", "POL_STATION_ADD", "MAS_DATE_UPDATE", "MAS_VOUCHER",
      "STK_MLEDGER", "STK_SLEDGER", "STK_SLEDGER_SN", "TMP_MLEDGER", "TMP_SLEDGER",
      "TMP_SLEDGER_SN", "STK_MOVEMENT", "STK_MOVEMENT_LMTH", "STK_MOVEMENT_LYR",
      "STK_MOVEMENT_SN", "STK_STOCK_SUPP", "POS_SALES", "POS_SALESDTL", "POS_PAYMENT",
      "POS_PAYSUMM", "POS_CLOSEINFO", "POS_TRANSVOID", "POS_SUBDTL", "SAL_CUSTOMER_LOG",
      "SAL_CUSTOMER_BAL"}},
    {"ZorvHis.gdb", {"CTRAUDIT", "POS_ACTIVITIES", "POS_ATTENDANCE"}},
};

const char* const kTemplates[] = {"ZeroSys.gdb", "ZeroApp.gdb", "ZeroStk.gdb", "ZeroHis.gdb"};

// A value of the column's type, for an insert that names only the key columns.
std::string sampleValue(int fieldType) {
  switch (fieldType) {
    case 12: return "2024-03-05";                // DATE
    case 13: return "10:20:30";                  // TIME
    case 35: return "2024-03-05 10:20:30";       // TIMESTAMP
    case 14: case 37: return "K";                // CHAR, VARCHAR
    default: return "7";                         // numbers
  }
}

class InitTest : public ::testing::Test {
 protected:
  test::TempDir home;
  fs::path db(const std::string& file) const { return home.path() / "DB" / file; }
};

TEST_F(InitTest, MainStoreGetsDatabasesTemplatesAndSettings) {
  const auto first = runPolling(home.path(), "init --store 0000 --role main");
  ASSERT_EQ(first.exitCode, 0) << first.output;

  for (const auto& expected : kExpected) {
    ASSERT_TRUE(fs::exists(db(expected.file))) << expected.file;
    // Firebird's own tool opens the database and lists the tables.
    const auto shown = test::run("echo 'SHOW TABLES;' | isql-fb -q -user DIZERA -password plovertan '" +
                                 db(expected.file).string() + "'");
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    for (const auto& table : expected.tables)
      EXPECT_NE(shown.output.find(table), std::string::npos) << table << " in " << expected.file;
  }
  for (const char* t : kTemplates) EXPECT_TRUE(fs::exists(db("Polling") / t)) << t;
  EXPECT_EQ(readFile(home.path() / "Register.ini"),
            "[STORE]\nMAIN_STORE=Y\nINFORMATION_CENTER=0\nSTOCK_POST=N\nDEFAULT_STORE=0000\n");
  EXPECT_EQ(readFile(home.path() / "Polling.ini"),
            "[GENERAL]\nPOLLING_PATH=" + home.path().string() + "/DB/Polling\n");
  EXPECT_EQ(fs::status(home.path() / "Polling.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The store's own signing key, readable by its owner alone, named with its fingerprint.
  const fs::path key = home.path() / "Keys/Store.key";
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(key.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(readFile(key).starts_with("-----BEGIN PRIVATE KEY-----")) << readFile(key);
  const std::string shown = runPolling(home.path(), "keys show").output;
  const auto fingerprint = shown.find("Fingerprint ");
  ASSERT_NE(fingerprint, std::string::npos) << shown;
  EXPECT_NE(first.output.find("created signing key: " + key.string() + " (fingerprint " +
                              shown.substr(fingerprint + 12, 39) + ")"),
            std::string::npos)
      << first.output << shown;
  const std::string keyBytes = readFile(key);

  // A row that names only the key columns goes into every table: all other columns are
  // nullable or defaulted.
  for (const auto& expected : kExpected) {
    db::Attachment att = db::Attachment::open(db(expected.file).string(), stations::kDizera);
    db::Transaction tra(att);
    for (const auto& table : expected.tables) {
      const db::TableInfo info = db::describeTable(tra, table);
      std::vector<db::Value> values;
      std::string marks;
      for (const auto& key : info.primaryKey) {
        const auto type = tra.scalar(
            "SELECT f.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f "
            "ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE WHERE r.RDB$RELATION_NAME = ? AND "
            "r.RDB$FIELD_NAME = ?",
            {table, key});
        values.push_back(sampleValue(std::stoi(type.value())));
        marks += marks.empty() ? "?" : ", ?";
      }
      ASSERT_FALSE(info.primaryKey.empty()) << table << " has no primary key";
      try {
        tra.execute("INSERT INTO " + table + " (" + db::joinNames(info.primaryKey) + ") VALUES (" +
                        marks + ")",
                    values);
      } catch (const db::DbError& e) {
        ADD_FAILURE() << table << ": " << e.what();
      }
    }
    // Keep the central store row only.
    tra.rollback();
  }

  // A second init changes nothing: no file replaced, the settings as they were.
  {
    db::Attachment stk = db::Attachment::open(db("ZorvStk.gdb").string(), stations::kDizera);
    stk.executeImmediate("INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')");
  }
  const std::string templateBytes = readFile(db("Polling") / "ZeroStk.gdb");
  const auto second = runPolling(home.path(), "init --store 0000 --role main");
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("nothing to do"), std::string::npos) << second.output;
  EXPECT_EQ(readFile(db("Polling") / "ZeroStk.gdb"), templateBytes);
  EXPECT_EQ(readFile(key), keyBytes);
  EXPECT_EQ(readFile(home.path() / "Register.ini"),
            "[STORE]\nMAIN_STORE=Y\nINFORMATION_CENTER=0\nSTOCK_POST=N\nDEFAULT_STORE=0000\n");
  db::Attachment stk = db::Attachment::open(db("ZorvStk.gdb").string(), stations::kDizera);
  db::Attachment sys = db::Attachment::open(db("ZorvSys.gdb").string(), stations::kDizera);
  db::Transaction stkTra(stk), sysTra(sys);
  EXPECT_EQ(stkTra.scalar("SELECT COUNT(*) FROM POL_STATION"), "1");
  EXPECT_EQ(sysTra.scalar("SELECT COUNT(*) || ' ' || MAX(M_CODE) FROM MAS_STORE"), "1 0000");
}

TEST_F(InitTest, RolesAndAliasesDecideIdentityAndPlaces) {
  struct Case {
    const char* args;
    const char* registerIni;
  };
  const Case cases[] = {
      {"--role remote --stock-post",
       "[STORE]\nMAIN_STORE=N\nINFORMATION_CENTER=0\nSTOCK_POST=Y\nDEFAULT_STORE=0007\n"},
      {"--role infocenter",
       "[STORE]\nMAIN_STORE=Y\nINFORMATION_CENTER=1\nSTOCK_POST=N\nDEFAULT_STORE=0007\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // Database.ini moves one central database elsewhere; the others stay in DB/.
    test::run("printf '[ALIASES]\\nZorvHis=" + dir.file("hist/His.gdb") + "\\n' > " +
              dir.file("Database.ini"));
    const auto r = runPolling(dir.path(), std::string("init --store 0007 --desc \"Mary's\" ") + c.args +
                                              " --polling-path " + dir.file("root/"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(dir.path() / "Register.ini"), c.registerIni) << c.args;
    EXPECT_TRUE(fs::exists(dir.path() / "hist/His.gdb"));
    EXPECT_FALSE(fs::exists(dir.path() / "DB/ZorvHis.gdb"));
    EXPECT_TRUE(fs::exists(dir.path() / "root/ZeroHis.gdb"));
    db::Attachment sys = db::Attachment::open(dir.file("DB/ZorvSys.gdb"), stations::kDizera);
    db::Transaction tra(sys);
    EXPECT_EQ(tra.scalar("SELECT M_DESC FROM MAS_STORE WHERE M_CODE = '0007'"), "Mary's");
  }
}

// A server that cannot be reached is said first, with what to mend; the advice for a
// database or user the server lacks is for a server that answered.
TEST_F(InitTest, AServerThatCannotBeReachedIsSaidFirstAndNothingIsMade) {
  const std::string closed = "127.0.0.1/" + std::to_string(test::closedPort()) + ":/srv/db/ZorvSys.gdb";
  const struct {
    std::string connection;
    std::string firstLine;
  } cases[] = {
      {closed, "ZorvSys is on a Firebird server (" + closed +
                   ") that cannot be reached: no Firebird server answers there (the connection was refused or timed "
                   "out, or what answers is no Firebird server): start the Firebird server on that host (systemctl "
                   "start firebird3.0), let its port (3050 unless the alias names one as host/port:path) through the "
                   "firewall, or mend the alias in Database.ini\n"},
      {"nohost.invalid:/srv/db/ZorvSys.gdb",
       "ZorvSys is on a Firebird server (nohost.invalid:/srv/db/ZorvSys.gdb) that cannot be reached: its host name is "
       "not known: mend the host of the alias in Database.ini, or make the name known (DNS or /etc/hosts)\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::run("printf '[ALIASES]\\nZorvSys=" + c.connection + "\\n' > " + dir.file("Database.ini"));
    const auto r = runPolling(dir.path(), "init --store 0007 --role main");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(r.output.starts_with(c.firstLine)) << r.output;
    EXPECT_FALSE(fs::exists(dir.path() / "Register.ini"));
    EXPECT_FALSE(fs::exists(dir.path() / "DB"));
  }
}

TEST_F(InitTest, UsageErrorsExitWithTwo) {
  EXPECT_EQ(runPolling(home.path(), "init").exitCode, 2);
  EXPECT_EQ(runPolling(home.path(), "init --store 0000 --role boss").exitCode, 2);
  const auto tooLong = runPolling(home.path(), "init --store 00000");
  EXPECT_EQ(tooLong.exitCode, 2);
  EXPECT_FALSE(fs::exists(home.path() / "DB"));
}

// A command needs an installation; init completes one but never changes its identity.
TEST_F(InitTest, IdentityIsKeptAndCommandsNeedAnInstallation) {
  const auto none = runPolling(home.path() / "nowhere", "stations");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.output, "No installation in " + (home.path() / "nowhere").string() + ": run init\n");
  EXPECT_FALSE(fs::exists(home.path() / "nowhere"));

  ASSERT_EQ(runPolling(home.path(), "init --store 0001 --role remote --polling-path '" +
                                        (home.path() / "root").string() + "//'")
                .exitCode,
            0);
  EXPECT_EQ(readFile(home.path() / "Polling.ini"), "[GENERAL]\nPOLLING_PATH=" + (home.path() / "root").string() + "\n");
  const std::string registered = readFile(home.path() / "Register.ini");
  for (const char* args : {"init --store 0002 --role remote", "init --store 0001", "init --store 0001 --role remote --stock-post"}) {
    const auto changed = runPolling(home.path(), args);
    EXPECT_EQ(changed.exitCode, 1) << args;
    EXPECT_EQ(changed.output, "This installation is store 0001 (remote store); init does not change it\n") << args;
  }
  EXPECT_EQ(readFile(home.path() / "Register.ini"), registered);
  {
    db::Attachment sys = db::Attachment::open(db("ZorvSys.gdb").string(), stations::kDizera);
    db::Transaction tra(sys);
    EXPECT_EQ(tra.scalar("SELECT COUNT(*) FROM MAS_STORE"), "1");
  }
  EXPECT_EQ(runPolling(home.path(), "init --store 0001 --role remote").exitCode, 0);
}

}  // namespace
}  // namespace polling
