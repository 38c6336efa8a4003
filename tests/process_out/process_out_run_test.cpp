// A whole Process Out on a real installation: central rows selected by the station's
// job rows into its package databases, packed into archives that `unzip` reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "platform/program_dir.hpp"
#include "package/manifest.hpp"
#include "process_out/process_out_run.hpp"
#include "support/recording_view.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/store_identities.hpp"
#include "support/temp_dir.hpp"

namespace polling::process_out {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Opens the file with the stations::kDizera credentials, reads every row of the query in one
// transaction, and returns the rows once the cursor is exhausted.
std::vector<std::vector<db::Value>> rows(const std::string& file, const std::string& sql) {
  db::Attachment att = db::Attachment::open(file, stations::kDizera);
  db::Transaction tra(att);
  db::Statement stmt(tra, sql);
  db::Cursor c = stmt.open();
  std::vector<std::vector<db::Value>> out;
  while (c.fetch()) out.push_back(c.row());
  return out;
}

std::vector<std::string> column(const std::string& file, const std::string& sql) {
  std::vector<std::string> out;
  // Takes the first value of each row as text, writing NULL as "NULL".
  for (const auto& r : rows(file, sql)) out.push_back(r[0].value_or("NULL"));
  return out;
}

// Log lines without their time stamps.
std::vector<std::string> logLines(const fs::path& file) {
  // The first group keeps the "#n" tag with its padding. The optional date and the time after it
  // are dropped, so "#12 05/03/2024 10:00:00 [0001]" becomes "#12 [0001]".
  static const std::regex stamp(R"(^(#\d+ +)(\d\d/\d\d/\d{4} )?\d\d:\d\d:\d\d )");
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) out.push_back(std::regex_replace(line, stamp, "$1"));
  return out;
}

// Seeds the central databases of a test installation with rows just inside and just outside the
// period. It also seeds station 0001's job rows, so each test can check exactly what was selected.
class ProcessOutRunTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    stk = home.file("DB/ZorvStk.gdb");
    // The polling root. Packages go under Out/<station>/, into the Process, Resume and Files
    // folders.
    root = home.file("DB/Polling");
    // The main store's default level is RETAIL and station 0001's is OUTLET. That is how the
    // package ends up with only OUTLET prices.
    exec("ZorvSys", {"UPDATE MAS_STORE SET M_DEFAULTPRICE = 'RETAIL' WHERE M_CODE = '0000'",
                  "INSERT INTO MAS_STORE (M_CODE, M_DESC, M_DEFAULTPRICE) VALUES ('0001', 'Outlet', 'OUTLET')",
                  "INSERT INTO MAS_REGION (M_CODE, M_DESC) VALUES ('NORTH', 'North')",
                  "INSERT INTO MAS_REGION (M_CODE, M_DESC) VALUES ('SOUTH', 'South')"});
    // Of these stock rows, L1 and L2 must travel: the bound '03/06/2024' admits midnight exactly.
    // L3 at 10:00 that day and L4 before From stay out, and with them their prices and barcodes.
    exec("ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B1', 'Brand one')",
                  // Changed on the To date, at midnight after it, the day after, and before From.
                  "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_UPDATE) VALUES ('P1', 'L1', 'one', '2024-03-05 23:00:00')",
                  "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_UPDATE) VALUES ('P2', 'L2', 'two', '2024-03-06 00:00:00')",
                  "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_UPDATE) VALUES ('P3', 'L3', 'three', '2024-03-06 10:00:00')",
                  "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_UPDATE) VALUES ('P4', 'L4', 'four', '2024-02-29 12:00:00')",
                  "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY) VALUES ('P1', 'L1', 'OUTLET', 1, 0)",
                  "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY) VALUES ('P1', 'L1', 'RETAIL', 1, 0)",
                  "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY) VALUES ('P3', 'L3', 'OUTLET', 1, 0)",
                  "INSERT INTO MAS_STOCK_BARCODE (M_PLULINKID, M_BARCODE) VALUES ('L1', '111')",
                  "INSERT INTO MAS_STOCK_BARCODE (M_PLULINKID, M_BARCODE) VALUES ('L4', '444')",
                  "INSERT INTO MAS_USER (M_CODE) VALUES ('U1')",
                  "INSERT INTO MAS_SP_SCHEMA (M_CODE) VALUES ('SP1')",
                  "INSERT INTO MAS_SP_SCHEMA (M_CODE) VALUES ('SP2')",
                  "INSERT INTO MAS_SP_SCHEMA_LINK (M_CODE, M_LINKCODE) VALUES ('SP1', 'X')"});
    // These update times lie before From, but the jobs they belong to run in mode "A", so the
    // files still go. In the ledger, only Q1 has both the station's store and a date in range.
    // Only sales transaction 1 and sub-detail D1 fall in the period. Station 0005 is not active
    // ('I').
    exec("ZorvStk", {"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('REGION', '2024-01-01 00:00:00')",
                  "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', '2024-01-01 00:00:00')",
                  "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('USERXX', '2024-01-01 00:00:00')",
                  "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_DATE, S_STORE_FROM, S_STATUS) VALUES ('Q1', 'Q', '2024-03-05', '0001', 'L')",
                  "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_DATE, S_STORE_FROM, S_STATUS) VALUES ('Q2', 'Q', '2024-03-06', '0001', 'L')",
                  "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_DATE, S_STORE_FROM, S_STATUS) VALUES ('Q3', 'Q', '2024-03-02', '0002', 'L')",
                  "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_PLUCODE) VALUES ('Q1', 1, 'P1')",
                  "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_PLUCODE) VALUES ('Q1', 2, 'P2')",
                  "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_PLUCODE) VALUES ('Q2', 1, 'P1')",
                  "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_CLOSEDATE) VALUES ('0000', '01', '1', 'A', '2024-03-01')",
                  "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_CLOSEDATE) VALUES ('0000', '01', '2', 'A', '2024-03-06')",
                  "INSERT INTO POS_SUBDTL (SD_DTLLINK, SD_DTLSEQNO, SD_CLOSEDATE) VALUES ('D1', 1, '2024-03-05')",
                  "INSERT INTO POS_SUBDTL (SD_DTLLINK, SD_DTLSEQNO, SD_CLOSEDATE) VALUES ('D2', 1, '2024-02-29')",
                  "INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '00000000000000000000')",
                  "INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0005', 'I', '00000000000000000000')"});
    // The columns are file, type, table, file number, description and mode. STOCKX has no update
    // row, and the stock export does not need one.
    const char* jobs[][6] = {
        {"REGION", "SYS", "MAS_Region", "1", "Region Maintenance", "A"},
        {"BRANDX", "APP", "MAS_Brand", "1", "Brand Maintenance", "A"},
        {"USERXX", "APP", "MAS_User", "1", "User Maintenance", "A"},
        {"STOCKX", "APP", "MAS_Stock", "3", "Stock Maintenance", "C"},
        {"QUOTAT", "STK", "STK_MLedger", "11", "Quotation Journal", "C"},
        {"SLSTRN", "POS", "POS_Sales", "21", "Sales Transaction", "C"},
        {"SETUPX", "STP", "Setup.ini", "0", "General Setup", "A"},
    };
    for (const auto& j : jobs)
      exec("ZorvStk", {std::string("INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) VALUES ('0001', '") +
                        j[0] + "', '" + j[1] + "', '" + j[2] + "', " + j[3] + ", '" + j[4] + "', '" + j[5] + "')"});
    // The preference file the STP job copies into the first part. Its lines end in CR LF.
    std::ofstream(home.path() / "Setup.ini") << "[SETUP]\r\nX=1\r\n";
  }

  ProcessOut::Result runProcessOut(const app::StoreIdentity& identity) {
    settings::Settings settings(settings::Settings::fileIn(home.path().string()));
    // Switches the sales export on, so POS_Sales rows are selected.
    settings.write(settings::kPosSales, "1");
    stations::PollingData dm;
    ProcessOut run(dm, settings, identity, view, prompter);
    run.setTo(2024y / March / 5);
    run.setFrom(2024y / March / 1);
    return run.run();
  }

  // Process folder of station 0001.
  std::string package(const std::string& file) const { return root + "/Out/0001/Process/" + file; }

  std::string stk, root;
  test::RecordingView view;
  test::RecordingPrompter prompter;
};

TEST_F(ProcessOutRunTest, MainStorePackageHoldsExactlyTheSelectedRows) {
  ASSERT_EQ(runProcessOut(test::kMain), ProcessOut::Result::Completed);

  // The archives, as the standard unzip sees them.
  const std::string combined = root + "/Out/0001/Files/M-2024-03-05-0001.#ZV";
  // The combined archive is named by role letter, To date and station. It holds four part archives
  // and a manifest.
  ASSERT_TRUE(fs::exists(combined));
  const auto listed = test::run("unzip -Z1 '" + combined + "'");
  EXPECT_EQ(listed.output, "M01-0001.#ZV\nM02-0001.#ZV\nM03-0001.#ZV\nM04-0001.#ZV\nManifest.txt\n");
  const auto part1 = test::run("unzip -Z1 '" + root + "/Out/0001/Resume/M01-0001.#ZV'");
  // The first part carries the preference file next to the system database.
  EXPECT_EQ(part1.output, "Setup.ini\nZeroSys.gdb\n");

  // The package databases: exactly the selected rows.
  EXPECT_EQ(column(package("ZeroSys.gdb"), "SELECT M_CODE FROM MAS_REGION ORDER BY 1"),
            (std::vector<std::string>{"NORTH", "SOUTH"}));
  // MAS_STORE is copied empty, since no job row selects it.
  EXPECT_EQ(column(package("ZeroSys.gdb"), "SELECT COUNT(*) FROM MAS_STORE"), std::vector<std::string>{"0"});
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_CODE FROM MAS_BRAND"), std::vector<std::string>{"B1"});
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_PLULINKID FROM MAS_STOCK ORDER BY 1"),
            (std::vector<std::string>{"L1", "L2"}));
  // Only the station's level, and only for changed links: L1 has both levels, L3's link did not
  // change.
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_PLULINKID || M_LEVEL FROM MAS_STOCK_PRICE"),
            std::vector<std::string>{"L1OUTLET"});
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_BARCODE FROM MAS_STOCK_BARCODE"), std::vector<std::string>{"111"});
  // Q2 lies past To and Q3 belongs to another store.
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT S_ID FROM STK_MLEDGER"), std::vector<std::string>{"Q1"});
  // Slave rows follow their master: both lines of Q1, neither line of Q2.
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT S_ID || S_SEQNO FROM STK_SLEDGER ORDER BY 1"),
            (std::vector<std::string>{"Q11", "Q12"}));
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT SALES_TRANSNO FROM POS_SALES"), std::vector<std::string>{"1"});
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT SD_DTLLINK FROM POS_SUBDTL"), std::vector<std::string>{"D1"});
  // Both station rows travel, active or not, and all seven job rows go with them.
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT P_STORE FROM POL_STATION ORDER BY 1"),
            (std::vector<std::string>{"0001", "0005"}));
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT COUNT(*) FROM POL_STATION_JOB"), std::vector<std::string>{"7"});
  // The second sp schema passes leave no duplicates behind.
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_CODE FROM MAS_SP_SCHEMA ORDER BY 1"),
            (std::vector<std::string>{"SP1", "SP2"}));
  // The link table has one row, so repeating the schema passes adds no duplicate.
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT COUNT(*) FROM MAS_SP_SCHEMA_LINK"), std::vector<std::string>{"1"});
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_CODE FROM MAS_USER"), std::vector<std::string>{"U1"});

  // Logs, stamps and the end of the run.
  EXPECT_EQ(logLines(home.path() / "Log/Polling/Polling.Log"),
            (std::vector<std::string>{
                "#1  [] - Process Out   (Start) \r", "#12 [0001] - Process Out   (Start) \r",
                "#12 [0001] - Process Out   (End) \r", "#2  [0001] - Compressing   (Start) \r",
                "#2  [0001] - Compressing   (End) \r", "#1  [] - Process Out   (End) \r"}));
  const auto station = logLines(home.path() / "Log/Polling/Polling-0001.Log");
  // The station log orders its steps by the export's own sequence, not by the job rows, and ends
  // with Region and Polling Job Status. The guarded Sp Schema copies log "(Error)" here while the
  // run still completes.
  EXPECT_EQ(std::vector<std::string>(station.begin(), station.begin() + 18),
            (std::vector<std::string>{
                "#1  [0001] - Process Out   (Start) \r", "#120 [0001] - [Process Out] Brand Maintenance   (Done) \r",
                "#12 [0001] - Brand Maintenance   (Done) \r",
                "#120 [0001] - [Process Out] User Maintenance   (Done) \r",
                "#121 [0001] - [Process Out] User Maintenance (User Link)   (Done) \r",
                "#122 [0001] - [Process Out] User Maintenance (User Price Level)   (Done) \r",
                "#121 [0001] - [Process Out] User Maintenance (Sp Schema)   (Done) \r",
                "#122 [0001] - [Process Out] User Maintenance (Sp Schema)   (Error) \r",
                "#121 [0001] - [Process Out] User Maintenance (Sp Schema)   (Done) \r",
                "#122 [0001] - [Process Out] User Maintenance (Sp Schema Link)   (Error) \r",
                "#12 [0001] - User Maintenance (Sp Schema Link)   (Done) \r",
                "#12 [0001] - Stock Maintenance   (Done) \r",
                "#12 [0001] - Time Attendance Report   (Done) \r", "#12 [0001] - Quotation Journal   (Done) \r",
                "#12 [0001] - General Setup   (Done) \r", "#12 [0001] - Region Maintenance   (Done) \r",
                "#12 [0001] - Polling Job Status   (Done) \r", "#1  [0001] - Process Out   (End) \r"}));
  // Only the active station gets P_PROCESS_OUT set to the To date. Station 0005 keeps NULL, shown
  // as "-".
  EXPECT_EQ(column(stk, "SELECT P_STORE || ' ' || COALESCE(CAST(P_PROCESS_OUT AS VARCHAR(30)), '-') FROM POL_STATION ORDER BY 1"),
            (std::vector<std::string>{"0001 2024-03-05 00:00:00.0000", "0005 -"}));
  // The settings file records the To date day first.
  EXPECT_NE(test::readFile(home.path() / "Polling.ini").find("LAST_PROCESS_OUT=05/03/2024"), std::string::npos);
  EXPECT_EQ(view.textsOf(app::RunLabel::lblStatus).back(), "Completed");
  // A window rests after each user and sp schema copy step: the brand, the user, its link
  // and price levels, and the four sp schema passes.
  EXPECT_EQ(view.pauses, std::vector<milliseconds>(8, milliseconds(250)));
}

// An update row whose M_UPDATE is NULL is still an update row: a file of mode "A" travels.
TEST_F(ProcessOutRunTest, UpdateRowWithoutATimeStillSendsAFileOfModeAll) {
  // The update row stays but its time becomes NULL.
  exec("ZorvStk", {"UPDATE MAS_DATE_UPDATE SET M_UPDATE = NULL WHERE M_FILE = 'BRANDX'"});
  ASSERT_EQ(runProcessOut(test::kMain), ProcessOut::Result::Completed);
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_CODE FROM MAS_BRAND"), std::vector<std::string>{"B1"});
  const auto station = logLines(home.path() / "Log/Polling/Polling-0001.Log");
  EXPECT_NE(std::find(station.begin(), station.end(), "#12 [0001] - Brand Maintenance   (Done) \r"), station.end());
}

TEST_F(ProcessOutRunTest, RemoteStoreSendsOnlyItsJournalsUnderItsOwnName) {
  // A remote identity: its archives carry the prefix R instead of M.
  ASSERT_EQ(runProcessOut({.mainStore = "N", .informationCenter = false, .stockPost = "N", .defaultStore = "0001"}),
            ProcessOut::Result::Completed);
  EXPECT_TRUE(fs::exists(root + "/Out/0001/Files/R-2024-03-05-0001.#ZV"));
  // No Setup.ini travels: the remote store sends no preferences.
  EXPECT_EQ(test::run("unzip -Z1 '" + root + "/Out/0001/Resume/R01-0001.#ZV'").output, "ZeroSys.gdb\n");
  // The master tables are present but empty.
  EXPECT_EQ(column(package("ZeroSys.gdb"), "SELECT COUNT(*) FROM MAS_REGION"), std::vector<std::string>{"0"});
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT COUNT(*) FROM MAS_STOCK"), std::vector<std::string>{"0"});
  // Journals whose S_Store_From is the own store.
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT S_ID FROM STK_MLEDGER"), std::vector<std::string>{"Q1"});
  EXPECT_FALSE(fs::exists(package("Setup.ini")));
}

// Preference files left in the Process folder under any spelling (a job row that named
// "SETUP.INI") are cleared before packing: a package carries only what its run copied.
TEST_F(ProcessOutRunTest, PreferenceFilesOfAnySpellingAreClearedBeforePacking) {
  // Without the setup job, no preference file is copied in this run, so any preference file found
  // after packing would be a leftover.
  exec("ZorvStk", {"DELETE FROM POL_STATION_JOB WHERE P_FILE = 'SETUPX'"});
  fs::create_directories(root + "/Out/0001/Process");
  // Stale copies in mixed spellings, written before the run.
  for (const char* name : {"SETUP.INI", "barcode.INI", "Scale.ini"}) std::ofstream(package(name)) << "[OLD]\r\n";
  // A file that is not a preference file is left in place.
  std::ofstream(package("Notes.txt")) << "kept";

  ASSERT_EQ(runProcessOut(test::kMain), ProcessOut::Result::Completed);

  EXPECT_EQ(test::run("unzip -Z1 '" + root + "/Out/0001/Resume/M01-0001.#ZV'").output, "ZeroSys.gdb\n");
  for (const char* name : {"SETUP.INI", "barcode.INI", "Scale.ini"}) EXPECT_FALSE(fs::exists(package(name))) << name;
  EXPECT_TRUE(fs::exists(package("Notes.txt")));
}

// From after To stops the run before it starts and shows the two-line error through the prompter.
TEST_F(ProcessOutRunTest, DateRangeErrorAndMissingTemplate) {
  {
    settings::Settings settings(settings::Settings::fileIn(home.path().string()));
    stations::PollingData dm;
    ProcessOut run(dm, settings, test::kMain, view, prompter);
    run.setTo(2024y / March / 5);
    run.setFrom(2024y / March / 6);
    EXPECT_EQ(run.run(), ProcessOut::Result::DateRangeError);
    EXPECT_EQ(prompter.errors, std::vector<std::string>{"Date Range Defined Error !\nPlease re-define the date range again."});
    EXPECT_FALSE(run.runStarted());
  }
  // With this database gone from the polling root, the run throws a DbError whose text names
  // ZeroHis1.gdb, and no combined archive is written.
  fs::remove(root + "/ZeroHis.gdb");
  try {
    runProcessOut(test::kMain);
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("ZeroHis1.gdb"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(root + "/Out/0001/Files/M-2024-03-05-0001.#ZV"));
  // The error that ended the run is in both logs, not only shown.
  for (const char* log : {"Log/Polling/Polling.Log", "Log/Polling/Polling-0001.Log"}) {
    const std::string text = test::readFile(home.path() / log);
    // The error must appear after the last "#12 " entry, and the log must end on an "(Error)"
    // line.
    const size_t last = text.rfind("#12 ");
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_NE(text.find("ZeroHis1.gdb", last), std::string::npos) << text.substr(last);
    EXPECT_TRUE(text.ends_with("   (Error) \r\n")) << text.substr(last);
  }
}

// Every row of every table of a package database, as text, sorted per table.
using Dump = std::map<std::string, std::vector<std::string>>;
// Lists user tables only (system flag 0, not views), with trimmed names. Each row becomes its
// values joined by "|", and each table's lines are sorted, so dumps compare regardless of row
// order. Tables in skip are left out.
Dump dumpDatabase(const std::string& file, const std::vector<std::string>& skip = {}) {
  Dump dump;
  for (const std::string& table : column(file, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                               "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL")) {
    if (std::find(skip.begin(), skip.end(), table) != skip.end()) continue;
    std::vector<std::string>& lines = dump[table];
    for (const auto& row : rows(file, "SELECT * FROM " + table)) {
      std::string line;
      for (const auto& value : row) line += value.value_or("NULL") + "|";
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
  }
  return dump;
}

// The order matches the part numbers M01 to M04 used by the manifest test: system, application,
// stock, history.
constexpr const char* kPackageDatabases[] = {"ZeroSys.gdb", "ZeroApp.gdb", "ZeroStk.gdb", "ZeroHis.gdb"};

// Stations that share one Process Out run: each station's package is what it would be
// alone, whether its package databases are built for it or shared with another station.
class SharedRunTest : public ProcessOutRunTest {
 protected:
  // Station 0002 with the job rows of 0001, its own MAS_STORE row and option string.
  void addStation(const std::string& status) {
    exec("ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC, M_DEFAULTPRICE) VALUES ('0002', 'Outlet 2', 'OUTLET')"});
    // Copies station 0001's job rows, so both stations differ only in store code and option
    // string.
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0002', 'T', " + db::quote(status) + ")",
                     "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
                     "SELECT '0002', P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS FROM POL_STATION_JOB "
                     "WHERE P_STORE = '0001'"});
  }
  void activate(const std::string& active) {
    // Marks the listed stations 'T' and every other station 'F'. The argument is an SQL list of
    // quoted codes.
    exec("ZorvStk", {"UPDATE POL_STATION SET P_ACTIVE = IIF(P_STORE IN (" + active + "), 'T', 'F')"});
  }
  // The package databases of `station` after the last run; POL_STATION left out, since
  // the tests switch its active flags between runs.
  std::vector<Dump> packageOf(const std::string& station) {
    std::vector<Dump> dumps;
    for (const char* file : kPackageDatabases)
      dumps.push_back(dumpDatabase(root + "/Out/" + station + "/Process/" + file, {"POL_STATION"}));
    return dumps;
  }
  // The station log's step lines of the last run, without the station code.
  std::vector<std::string> stepLines(const std::string& station) {
    // Searches from the end, so only the last run's lines are taken.
    const auto lines = logLines(home.path() / ("Log/Polling/Polling-" + station + ".Log"));
    const auto start = std::find(lines.rbegin(), lines.rend(), "#1  [" + station + "] - Process Out   (Start) \r");
    std::vector<std::string> out;
    EXPECT_NE(start, lines.rend()) << station;
    if (start == lines.rend()) return out;
    // The reverse iterator's base is one past its line, so stepping back gives a forward iterator
    // at the Start line.
    for (auto it = start.base() - 1; it != lines.end(); ++it) {
      std::string line = *it;
      // Replaces the first occurrence of the code, the one in brackets, so both stations' lines
      // compare equal.
      line.replace(line.find(station), station.size(), "st");
      if (line.find("#12 [st] - /") == std::string::npos) out.push_back(line);  // archive paths name the station
    }
    return out;
  }
};

// Each station is first run alone, then both are run together. Each shared-run package must equal
// its solo dump.
TEST_F(SharedRunTest, StationsWithTheSameSettingsGetTheRowsTheyGetAlone) {
  addStation("00000000000000000000");
  // Gives 0002 a second journal in range, next to Q3.
  exec("ZorvStk", {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_DATE, S_STORE_FROM, S_STATUS) VALUES ('Q4', 'Q', '2024-03-04', '0002', 'L')"});
  std::map<std::string, std::vector<Dump>> alone;
  for (const std::string station : {"0001", "0002"}) {
    activate(db::quote(station));
    ASSERT_EQ(runProcessOut(test::kMain), ProcessOut::Result::Completed);
    alone[station] = packageOf(station);
  }
  activate("'0001', '0002'");
  // Clears what the solo runs recorded on the view, so the label count below covers only the
  // shared run.
  view = test::RecordingView{};
  ASSERT_EQ(runProcessOut(test::kMain), ProcessOut::Result::Completed);

  for (const std::string station : {"0001", "0002"}) {
    SCOPED_TRACE(station);
    EXPECT_EQ(packageOf(station), alone[station]);
    EXPECT_TRUE(fs::exists(root + "/Out/" + station + "/Files/M-2024-03-05-" + station + ".#ZV"));
  }
  // The shared databases hold the master files; each station has its own journals.
  EXPECT_EQ(alone["0002"][1], alone["0001"][1]);
  // With equal settings the application databases are identical. The stock databases differ: 0001
  // gets Q1 only.
  EXPECT_EQ(column(package("ZeroStk.gdb"), "SELECT S_ID FROM STK_MLEDGER"), std::vector<std::string>{"Q1"});
  EXPECT_EQ(column(root + "/Out/0002/Process/ZeroStk.gdb", "SELECT S_ID FROM STK_MLEDGER ORDER BY 1"),
            (std::vector<std::string>{"Q3", "Q4"}));
  // Every station's log shows every step, with the outcome of the guarded passes too.
  EXPECT_EQ(stepLines("0002"), stepLines("0001"));
  // The guarded pass's "(Error)" outcome appears in the second station's log as well.
  const auto steps = stepLines("0002");
  EXPECT_NE(std::find(steps.begin(), steps.end(), "#122 [st] - [Process Out] User Maintenance (Sp Schema)   (Error) \r"),
            steps.end());
  // Across the shared run, the files label shows the price table exactly twice.
  EXPECT_EQ(std::count(view.texts.begin(), view.texts.end(),
                       std::pair{app::RunLabel::lblFiles, std::string("Mas_Stock_Price")}),
            2);
  // The part archives read back with unzip and hold the same entries.
  for (const std::string station : {"0001", "0002"})
    EXPECT_EQ(test::run("unzip -Z1 '" + root + "/Out/" + station + "/Resume/M02-" + station + ".#ZV'").output,
              "ZeroApp.gdb\n");
}

// A part shared by the stations of a run is read for its digest once; every station's
// manifest still names its own part files with the size and digest of the bytes that
// travel, as `sha256sum` reads them out of the combined archive.
TEST_F(SharedRunTest, EachManifestDescribesThePartsItsArchiveCarries) {
  addStation("00000000000000000000");
  ASSERT_EQ(runProcessOut(test::kMain), ProcessOut::Result::Completed);
  std::map<std::string, std::vector<std::string>> digests;  // by station, in part order
  for (const std::string station : {"0001", "0002"}) {
    SCOPED_TRACE(station);
    const std::string combined = root + "/Out/" + station + "/Files/M-2024-03-05-" + station + ".#ZV";
    // Streams the manifest entry out of the combined archive without extracting it.
    const test::RunResult text = test::run("unzip -p '" + combined + "' Manifest.txt");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    const package::PackageManifest manifest = package::parseManifest(text.output);
    // Each manifest names its own station as receiver.
    EXPECT_EQ(manifest.receiver, station);
    ASSERT_EQ(manifest.parts.size(), 4u);
    for (size_t k = 0; k < manifest.parts.size(); ++k) {
      const package::ManifestPart& part = manifest.parts[k];
      EXPECT_EQ(part.name, "M0" + std::to_string(k + 1) + "-" + station + ".#ZV");
      const std::string entry = "'" + combined + "' '" + part.name + "'";
      // Streams each part entry through sha256sum and keeps the 64 hex digits, which must equal
      // the manifest's digest. wc -c likewise checks the size.
      EXPECT_EQ(test::run("unzip -p " + entry + " | sha256sum | cut -c1-64").output, part.sha256 + "\n") << part.name;
      EXPECT_EQ(test::run("unzip -p " + entry + " | wc -c").output, std::to_string(part.size) + "\n") << part.name;
      digests[station].push_back(part.sha256);
    }
  }
  // The system, application and history parts are shared; each station has its own journals.
  for (size_t k : {0u, 1u, 3u}) EXPECT_EQ(digests["0002"][k], digests["0001"][k]) << k;
  // The stock part differs because each station carries its own journals.
  EXPECT_NE(digests["0002"][2], digests["0001"][2]);
}

// The two stations differ in the second option only.
TEST_F(SharedRunTest, StationsThatDifferInOneSettingGetTheirOwnRows) {
  // 0002 takes the main store's price level instead of its own.
  addStation("01000000000000000000");
  // Station 0001 ('0') gets its own OUTLET level. Station 0002 ('1') gets the main store's RETAIL
  // level, although its own default is OUTLET.
  ASSERT_EQ(runProcessOut(test::kMain), ProcessOut::Result::Completed);
  const std::string other = root + "/Out/0002/Process/";
  EXPECT_EQ(column(package("ZeroApp.gdb"), "SELECT M_PLULINKID || M_LEVEL FROM MAS_STOCK_PRICE"),
            std::vector<std::string>{"L1OUTLET"});
  EXPECT_EQ(column(other + "ZeroApp.gdb", "SELECT M_PLULINKID || M_LEVEL FROM MAS_STOCK_PRICE"),
            std::vector<std::string>{"L1RETAIL"});
  // What does not depend on the setting is the same for both.
  for (const char* file : {"ZeroSys.gdb", "ZeroHis.gdb"})
    EXPECT_EQ(dumpDatabase(other + file), dumpDatabase(package(file))) << file;
  // Stock rows do not depend on the price option, so 0002 gets L1 and L2 as well.
  EXPECT_EQ(column(other + "ZeroApp.gdb", "SELECT M_PLULINKID FROM MAS_STOCK ORDER BY 1"),
            (std::vector<std::string>{"L1", "L2"}));
  // The differing price rows change the application part's bytes.
  EXPECT_NE(test::readFile(root + "/Out/0002/Resume/M02-0002.#ZV"), test::readFile(root + "/Out/0001/Resume/M02-0001.#ZV"));
}

}  // namespace
}  // namespace polling::process_out

namespace polling::process_out {
namespace {

// A station whose Process/ folder is a link out of the polling root: the initiation would
// empty it and the export write its databases there. The station is skipped, its link
// named in the logs, and nothing outside changes.
TEST_F(ProcessOutRunTest, AStationWhoseFolderLeadsOutOfThePollingRootIsSkipped) {
  // Fills a temporary folder with files the run must not touch. The station's Process folder is
  // then replaced by a symbolic link to it.
  const test::TempDir outside;
  fs::create_directories(outside.path() / "Process");
  const char* files[] = {"ZeroSys.gdb", "ZeroSys1.gdb", "Setup.ini"};
  for (const char* file : files) std::ofstream(outside.path() / "Process" / file) << "outside " << file;
  fs::create_directories(root + "/Out/0001");
  fs::remove_all(root + "/Out/0001/Process");
  fs::create_directory_symlink(outside.path() / "Process", root + "/Out/0001/Process");

  // Runs the real executable. Command-line dates are day first.
  const auto r = test::runPolling(home.path(), "process-out --from 01/03/2024 --to 05/03/2024");
  // Exit code 1: the run ends with a failure.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> left;
  // Every outside file keeps its name and contents.
  for (const auto& entry : fs::directory_iterator(outside.path() / "Process"))
    left.push_back(entry.path().filename().string() + ": " + test::readFile(entry.path()));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Setup.ini: outside Setup.ini", "ZeroSys.gdb: outside ZeroSys.gdb",
                                            "ZeroSys1.gdb: outside ZeroSys1.gdb"}));
  EXPECT_FALSE(fs::exists(root + "/Out/0001/Files/M-2024-03-05-0001.#ZV"));
  const std::string log = test::readFile(home.file("Log/Polling/Polling-0001.Log"));
  // The log names the station's Process path and the polling root it leaves.
  EXPECT_NE(log.find(root + "/Out/0001/Process/ leads out of the polling root " + root + " through a symbolic link"),
            std::string::npos)
      << log;
}

// The command line, on the same installation: the real executable, checked with the
// standard unzip and Firebird's isql.
TEST_F(ProcessOutRunTest, CommandLineBuildsThePackage) {
  // The same run as the fixture's, through the executable and its command-line dates.
  const auto r = test::runPolling(home.path(), "process-out --from 01/03/2024 --to 05/03/2024");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Not on a terminal: one line for the package with its rows, and the summary.
  EXPECT_NE(r.output.find("  Station 0001: M-2024-03-05-0001.#ZV built ("), std::string::npos) << r.output;
  // Without a terminal, the output has a line per built package and a summary, with no progress
  // screen.
  EXPECT_NE(r.output.find("Process Out: 1 package built, 0 failed\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Status Of Progress"), std::string::npos) << r.output;
  const std::string combined = root + "/Out/0001/Files/M-2024-03-05-0001.#ZV";
  EXPECT_EQ(test::run("unzip -Z1 '" + combined + "'").output,
            "M01-0001.#ZV\nM02-0001.#ZV\nM03-0001.#ZV\nM04-0001.#ZV\nManifest.txt\n");
  // Reads the ledger lines with Firebird's isql. The header S_ID has no Q, so the two Q characters
  // are the two lines of Q1.
  const auto isql = test::run("echo 'SELECT S_ID FROM STK_SLEDGER ORDER BY S_ID, S_SEQNO;' | isql-fb -q -user DIZERA "
                              "-password plovertan '" + package("ZeroStk.gdb") + "'");
  EXPECT_EQ(isql.exitCode, 0) << isql.output;
  EXPECT_EQ(std::count(isql.output.begin(), isql.output.end(), 'Q'), 2) << isql.output;

  // A usage error and an inverted range.
  EXPECT_EQ(test::runPolling(home.path(), "process-out --from 2024-03-01").exitCode, 2);
  // A From date in ISO form with no To is a usage error, exit 2. An inverted range exits with 1
  // and prints the date-range message.
  const auto inverted = test::runPolling(home.path(), "process-out --from 06/03/2024 --to 05/03/2024");
  EXPECT_EQ(inverted.exitCode, 1);
  EXPECT_NE(inverted.output.find("Date Range Defined Error !"), std::string::npos) << inverted.output;
}

}  // namespace
}  // namespace polling::process_out
