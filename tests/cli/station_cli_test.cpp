// The headless commands end to end: the real executable in a fresh program directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "db/attachment.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "logs/log_writer.hpp"
#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using test::runPolling;

// All tests share one installation through the static `home_`. SetUp puts back only the settings
// and rows that some test changes, so a test that changes anything else must undo it itself.
class StationCliTest : public ::testing::Test {
 protected:
  // One installation for the suite (main store 0000, MAS_STORE rows 0001 and 0002); each
  // test starts with no station and the settings as made by init.
  static void SetUpTestSuite() {
    home_ = std::make_unique<test::TempDir>();
    const auto init = runPolling(home_->path(), "init --store 0000 --role main");
    ASSERT_EQ(init.exitCode, 0) << init.output;
    // MAS_STORE rows go in directly, because `station set` refuses a code that is not in
    // MAS_STORE, as the 0009 case shows.
    db::Attachment sys = db::Attachment::open(file("DB/ZorvSys.gdb"), stations::kDizera);
    for (const char* code : {"0001", "0002"})
      sys.executeImmediate("INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES (" + db::quote(code) + ", " +
                           db::quote(std::string("Outlet ") + code) + ")");
  }
  // Resetting the pointer removes the temporary directory once the suite has run.
  static void TearDownTestSuite() { home_.reset(); }
  // Puts back a main store that is not an information centre, with removals unconfirmed. It also
  // deletes the station, job and additional-store rows. RemoteStoreListsOneStation,
  // ConfirmationsAnswerNoUnlessYes and the information-centre test rely on this to undo their ini
  // changes.
  void SetUp() override {
    IniFile(file("Register.ini")).writeString("STORE", "MAIN_STORE", "Y");
    IniFile(file("Register.ini")).writeString("STORE", "INFORMATION_CENTER", "0");
    IniFile(file("Polling.ini")).writeString("CONFIRMATION", "CONFIRM_REMOVE", "N");
    db::Attachment stk = db::Attachment::open(file("DB/ZorvStk.gdb"), stations::kDizera);
    for (const char* table : {"POL_STATION", "POL_STATION_JOB", "POL_STATION_ADD"})
      stk.executeImmediate(std::string("DELETE FROM ") + table);
  }
  static std::string file(const std::string& name) { return home_->file(name); }

  test::RunResult polling(const std::string& args) { return runPolling(home_->path(), args); }
  // Rows of a query on the stock database, each as its texts joined by "|".
  std::vector<std::string> stock(const std::string& sql) {
    // Opens a new attachment and transaction on each call, after the command has run, rather than
    // keeping one open across commands.
    db::Attachment stk = db::Attachment::open(file("DB/ZorvStk.gdb"), stations::kDizera);
    db::Transaction tra(stk);
    db::Statement stmt(tra, sql);
    db::Cursor c = stmt.open();
    std::vector<std::string> rows;
    while (c.fetch()) {
      std::string row;
      // Joins a row's columns with "|" and shows NULL as "<null>". For example, the values "0001",
      // "T" and NULL give "0001|T|<null>".
      for (const auto& v : c.row()) row += (row.empty() ? "" : "|") + v.value_or("<null>");
      rows.push_back(row);
    }
    return rows;
  }

  // Null until SetUpTestSuite makes the installation.
  static inline std::unique_ptr<test::TempDir> home_;
};

TEST_F(StationCliTest, SetListAndRemoveAStation) {
  const auto set = polling("station set 0001 --role 2 --price 3 --mode REGION=A --mode STOCKX=C");
  ASSERT_EQ(set.exitCode, 0) << set.output;
  // Of P_STATUS's twenty characters, the first two follow --role 2 and --price 3, and the rest are
  // 0.
  EXPECT_EQ(stock("SELECT P_STORE, P_ACTIVE, P_STATUS FROM POL_STATION"),
            std::vector<std::string>{"0001|T|23000000000000000000"});
  // One job row for each --mode, in the order given. Type, table, file number and description are
  // filled in from the file code.
  EXPECT_EQ(stock("SELECT P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS FROM POL_STATION_JOB "
                  "ORDER BY RDB$DB_KEY"),
            (std::vector<std::string>{"REGION|SYS|MAS_Region|1|Region Maintenance|A",
                                      "STOCKX|APP|MAS_Stock|3|Stock Maintenance|C"}));
  size_t dirs = 0;
  for (const auto& e : fs::recursive_directory_iterator(file("DB/Polling"))) dirs += e.is_directory();
  EXPECT_EQ(dirs, 2u + 2u + 8u);  // Out, In, Out/0001, In/0001 and the eight

  const auto list = polling("stations");
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("0001  Outlet 0001"), std::string::npos) << list.output;
  // The stations listing shows the "Out In Warning" columns.
  EXPECT_NE(list.output.find("Out In Warning"), std::string::npos) << list.output;

  // A file not named keeps its mode.
  // File codes and modes may be typed in any case.
  ASSERT_EQ(polling("station set 0001 --mode stockx=n --mode BrandX=I").exitCode, 0);
  // stockx=n drops STOCKX's row, REGION keeps A although it is not named, and BrandX is stored as
  // BRANDX with mode I.
  EXPECT_EQ(stock("SELECT P_FILE, P_STATUS FROM POL_STATION_JOB ORDER BY RDB$DB_KEY"),
            (std::vector<std::string>{"REGION|A", "BRANDX|I"}));

  const auto removed = polling("station remove 0001");
  ASSERT_EQ(removed.exitCode, 0) << removed.output;
  EXPECT_TRUE(stock("SELECT P_STORE FROM POL_STATION").empty());
  EXPECT_TRUE(stock("SELECT P_FILE FROM POL_STATION_JOB").empty());
  // Removing a station deletes its rows but leaves its folders on disk.
  EXPECT_TRUE(fs::is_directory(file("DB/Polling/Out/0001/Files")));  // directories stay
}

TEST_F(StationCliTest, AFailedApplyKeepsTheJobRowsItWouldReplace) {
  ASSERT_EQ(polling("station set 0001 --role 2 --mode BRANDX=A").exitCode, 0);
  {
    // The database refuses one of the new rows.
    db::Attachment stk = db::Attachment::open(file("DB/ZorvStk.gdb"), stations::kDizera);
    // A separate, scoped attachment adds a CHECK that refuses STOCKX and closes before the
    // executable runs.
    stk.executeImmediate("ALTER TABLE POL_STATION_JOB ADD CONSTRAINT CK_REFUSE CHECK (P_FILE <> 'STOCKX')");
  }
  // This set would replace BRANDX|A with REGION and STOCKX; inserting STOCKX fails.
  const auto refused = polling("station set 0001 --role 3 --mode REGION=A --mode STOCKX=C");
  {
    db::Attachment stk = db::Attachment::open(file("DB/ZorvStk.gdb"), stations::kDizera);
    // The constraint is dropped right after the run, before any check can stop the test, so later
    // tests in the shared database never meet it.
    stk.executeImmediate("ALTER TABLE POL_STATION_JOB DROP CONSTRAINT CK_REFUSE");
  }
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("CK_REFUSE"), std::string::npos) << refused.output;
  // The failed apply leaves the old job row as it was: nothing from the new set stays and the old
  // row is not lost.
  EXPECT_EQ(stock("SELECT P_FILE, P_STATUS FROM POL_STATION_JOB"), std::vector<std::string>{"BRANDX|A"});
}

TEST_F(StationCliTest, RefusalsAndUsageErrors) {
  // What a refusal at the main store names as settable for a station without a Store Status.
  const std::string kMainStoreOptions =
      "--active, --role, --price, --mode for the files of General, Store Setup, Terminal Setup, Security Level, "
      "Pos Maintenance, Data Entry, Customer Profile, Stock AR Entry, Stock AP Entry, Stock Movement, Sales "
      "Transaction, Preferences";
  struct Case {
    const char* args;
    int exitCode;
    std::optional<std::string> message;
  };
  // Refusals exit 1 with their exact text. Usage errors exit 2, and their text is not compared.
  // The role-1 case lists fewer file groups, because that Store Status disables Sales Transaction
  // and the stock groups.
  const std::vector<Case> cases = {
      {"station set 0009", 1,
       "Station Code Not Found ! Please key in the valid station code. 0009 is no store of MAS_STORE: add it first "
       "with stores add 0009 --desc TEXT.\n"},
      {"station set 0002 --mode REGION=C", 1,
       "REGION: mode C is not offered At this installation station set may set: " + kMainStoreOptions +
           ". Nothing applied.\n"},
      {"station set 0002 --role 1 --mode SLSTRN=A", 1,
       "SLSTRN: \"Sales Transaction\" is disabled for this Store Status At this installation station set may set: "
       "--active, --role, --price, --mode for the files of General, Store Setup, Terminal Setup, Security Level, "
       "Pos Maintenance, Data Entry, Customer Profile, Preferences. Nothing applied.\n"},
      {"station set 0002 --role 2 --add-store 0001", 1,
       "Additional stores need the Store Status \"Main Store - Information Centre\" At this installation station set "
       "may set: " + kMainStoreOptions + ". Nothing applied.\n"},
      {"station remove 0002", 1, "Please Specify Store At Station List!\n"},
      {"station set 0002 --mode NOPE=A", 2, std::nullopt},
      {"station set 0002 --role 5", 2, std::nullopt},
      {"station", 2, std::nullopt},
      // A code longer than the tables hold is refused before any SQL sees it.
      {"station set 00021", 2, std::nullopt},
      {"station set 0002 --add-store 00011", 2, std::nullopt},
      {"log --station 00021", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto result = polling(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args << "\n" << result.output;
    if (c.message) {
      EXPECT_EQ(result.output, *c.message) << c.args;
    }
    // Codes one character too long must fail as usage errors, never as a database truncation
    // error.
    EXPECT_EQ(result.output.find("truncation"), std::string::npos) << result.output;
  }
  // No case, refused or not, leaves a station row behind.
  EXPECT_TRUE(stock("SELECT P_STORE FROM POL_STATION").empty());
}

TEST_F(StationCliTest, InformationCentreRoleTakesAdditionalStores) {
  // The repeated --add-store 0001 is stored once.
  ASSERT_EQ(polling("station set 0002 --role 3 --add-store 0001 --add-store 0001").exitCode, 0);
  EXPECT_EQ(stock("SELECT P_STORE, P_STORE_ADD FROM POL_STATION_ADD"), std::vector<std::string>{"0002|0001"});
  // Role 3 with no price gives "39" followed by eighteen zeros.
  EXPECT_EQ(stock("SELECT P_STATUS FROM POL_STATION"), std::vector<std::string>{"39000000000000000000"});
  // Going back to role 2 deletes the additional stores, since only the information centre status
  // takes them.
  ASSERT_EQ(polling("station set 0002 --role 2").exitCode, 0);
  EXPECT_TRUE(stock("SELECT P_STORE_ADD FROM POL_STATION_ADD").empty());
}

TEST_F(StationCliTest, ConfirmationsAnswerNoUnlessYes) {
  // With CONFIRM_REMOVE Y and no --yes, the question is answered No, the command exits 1 and the
  // station stays.
  IniFile(file("Polling.ini")).writeString("CONFIRMATION", "CONFIRM_REMOVE", "Y");
  ASSERT_EQ(polling("station set 0002").exitCode, 0);
  const auto no = polling("station remove 0002");
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_EQ(no.output, "Are You Sure To Remove Station ? No\n");
  EXPECT_EQ(stock("SELECT P_STORE FROM POL_STATION"), std::vector<std::string>{"0002"});
  const auto yes = polling("--yes station remove 0002");
  EXPECT_EQ(yes.exitCode, 0) << yes.output;
  EXPECT_TRUE(stock("SELECT P_STORE FROM POL_STATION").empty());
}

TEST_F(StationCliTest, RemoteStoreListsOneStation) {
  // MAIN_STORE N makes a remote store, which may have only one station.
  IniFile(file("Register.ini")).writeString("STORE", "MAIN_STORE", "N");
  ASSERT_EQ(polling("station set 0001 --mode QUOTAT=C").exitCode, 0);
  const auto second = polling("station set 0002");
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.output, "Insert New Record Denied ! Maximum Store : 1\n");
  EXPECT_EQ(stock("SELECT P_STATUS FROM POL_STATION"), std::vector<std::string>{"99000000000000000000"});
  // Master files are not offered at a remote store; opening the station has already
  // turned its option string into twenty "9".
  const auto master = polling("station set 0001 --mode REGION=A");
  EXPECT_EQ(master.exitCode, 1);
  EXPECT_EQ(master.output,
            "REGION: \"Store Setup\" is not offered at this installation At this installation station set may set: "
            "--active, --mode for the files of General, Stock AR Entry, Stock AP Entry, Sales Transaction. Nothing "
            "applied.\n");
  // A control a remote store does not have names what it may set instead.
  const auto role = polling("station set 0001 --role 2");
  EXPECT_EQ(role.exitCode, 1);
  EXPECT_EQ(role.output,
            "Store Status cannot be changed at this installation At this installation station set may set: --active, "
            "--mode for the files of General, Stock AR Entry, Stock AP Entry, Sales Transaction. Nothing applied.\n");
  EXPECT_EQ(stock("SELECT P_STATUS FROM POL_STATION"), std::vector<std::string>{std::string(20, '9')});
}

// `log` only reads, whatever the size limit and --yes say; only --clear deletes.
TEST_F(StationCliTest, LogShowsTheTreeAndOnlyClearDeletes) {
  // Points the in-process log writers at the shared home, so the executable reads what they write
  // there.
  setProgramDir(home_->path());
  logs::writePollingLog("#1  ", "", "Process Out   (Start)");
  logs::writePollingLog("#12 ", "0001", "Process Out   (Start)");
  logs::writePollingLog("#13 ", "0001", "hidden");
  logs::writeStationLog("#1  ", "0001", "Process Out   (Start)");
  // --yes alone must not delete or complain about size: `log` only reads.
  const auto log = polling("--yes log");
  EXPECT_EQ(log.exitCode, 0);
  EXPECT_EQ(log.output.find("File Over Size"), std::string::npos);
  // The station's step is printed indented under its run.
  EXPECT_NE(log.output.find("\n  "), std::string::npos);  // the step under its run
  EXPECT_EQ(log.output.find("hidden"), std::string::npos);
  const auto station = polling("--yes log --station 0001");
  EXPECT_EQ(station.exitCode, 0);
  EXPECT_NE(station.output.find("[0001] - Process Out   (Start)"), std::string::npos);
  EXPECT_TRUE(fs::exists(logs::stationLogFile("0001")));
  EXPECT_TRUE(fs::exists(logs::pollingLogFile()));

  // --clear without --yes is answered No, exits 1 and keeps the file.
  const auto kept = polling("log --station 0001 --clear");
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(kept.output, "Are You Sure To Clear ? No\n");
  EXPECT_TRUE(fs::exists(logs::stationLogFile("0001")));
  // --yes with --clear deletes only the station log; the polling log stays.
  EXPECT_EQ(polling("--yes log --station 0001 --clear").exitCode, 0);
  EXPECT_FALSE(fs::exists(logs::stationLogFile("0001")));
  EXPECT_TRUE(fs::exists(logs::pollingLogFile()));
}

// Set-ups that leave data out without an error say so where they are made and where the
// data would travel: one line per file, in the output and in the logs.
TEST_F(StationCliTest, SetUpsThatSendNothingAreNamedWithTheWayOut) {
  // SLSTRN in mode C while every sales flag is 0 warns when the station is set.
  const auto sales = polling("station set 0002 --mode SLSTRN=C --mode REGION=A --mode BRANDX=I --mode STOCKX=C");
  ASSERT_EQ(sales.exitCode, 0) << sales.output;
  const std::string salesWarning =
      "Station 0002: Sales Transaction (SLSTRN) travels in mode C, but every [SALES_TRANSACTION] flag (POS_SALES, "
      "POS_SALESDTL, POS_PAYMENT, POS_PAYSUMM, POS_CLOSEINFO, POS_TRANSVOID, POS_TIME_ATTENDANCE) is 0: its "
      "packages carry no sales. Switch them on with preferences set SALES_TRANSACTION POS_SALES 1, and so on for each";
  EXPECT_NE(sales.output.find("Warning: " + salesWarning + "\n"), std::string::npos) << sales.output;

  // Process Out repeats the sales warning and adds one line each for REGION and BRANDX, which have
  // no MAS_DATE_UPDATE row.
  const auto out = polling("process-out");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  // Builds the warning for a file that has no MAS_DATE_UPDATE row.
  const auto updateRow = [](const std::string& desc, const std::string& file, const char* mode) {
    return "Station 0002: " + desc + " (" + file + ") in mode " + mode + " sends nothing: MAS_DATE_UPDATE has no row for " +
           file + " (insert one with M_FILE '" + file + "' and M_UPDATE the time of the last change, in the stock "
           "database)";
  };
  // The station log of 0002 holds each warning with "   (Warning)" after it.
  const std::string log = test::readFile(file("Log/Polling/Polling-0002.Log"));
  for (const std::string& warning :
       {salesWarning, updateRow("Region Maintenance", "REGION", "A"), updateRow("Brand Maintenance", "BRANDX", "I")}) {
    EXPECT_NE(out.output.find("Warning: " + warning), std::string::npos) << warning << "\n" << out.output;
    EXPECT_NE(log.find(warning + "   (Warning)"), std::string::npos) << warning << "\n" << log;
  }
  // Items travel by their own stamps.
  EXPECT_EQ(out.output.find("(STOCKX) in mode C sends nothing"), std::string::npos) << out.output;

  const auto status = polling("status");
  // status shows the sales warning indented under the station.
  EXPECT_NE(status.output.find("      warning: " + salesWarning), std::string::npos) << status.output;

  // Switching POS_SALES on and adding MAS_DATE_UPDATE rows should silence every warning.
  IniFile(file("Polling.ini")).writeString("SALES_TRANSACTION", "POS_SALES", "1");
  const auto updateRows = [](const std::vector<std::string>& statements) {
    db::Attachment stk = db::Attachment::open(file("DB/ZorvStk.gdb"), stations::kDizera);
    for (const std::string& sql : statements) stk.executeImmediate(sql);
  };
  updateRows({"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('REGION', CURRENT_TIMESTAMP)",
              "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', CURRENT_TIMESTAMP)"});
  const auto quiet = polling("process-out");
  // Both changes are undone before any check, because SetUp resets neither, and later tests share
  // the installation.
  updateRows({"DELETE FROM MAS_DATE_UPDATE"});
  IniFile(file("Polling.ini")).writeString("SALES_TRANSACTION", "POS_SALES", "0");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  EXPECT_EQ(quiet.output.find("Warning"), std::string::npos) << quiet.output;
}

// An information centre's own rules keep its sales flags off, and it sends no sales: a
// station whose sales file was set to travel while the store was a main store does not
// make it tell the user to switch the flags on.
TEST_F(StationCliTest, AnInformationCentreIsNotToldToSwitchItsSalesFlagsOn) {
  // As a plain main store, role 2 with SLSTRN=C gets the hint to switch the sales flags on.
  const auto asMain = polling("station set 0002 --role 2 --mode SLSTRN=C");
  ASSERT_EQ(asMain.exitCode, 0) << asMain.output;
  ASSERT_NE(asMain.output.find("Switch them on with preferences set SALES_TRANSACTION"), std::string::npos)
      << asMain.output;
  // Marks the store an information centre; SetUp sets this back to 0 for the next test.
  IniFile(file("Register.ini")).writeString("STORE", "INFORMATION_CENTER", "1");
  for (const char* args : {"status", "station set 0002 --role 2"}) {
    const auto r = polling(args);
    EXPECT_EQ(r.output.find("SALES_TRANSACTION"), std::string::npos) << args << "\n" << r.output;
  }
}

}  // namespace
}  // namespace polling
