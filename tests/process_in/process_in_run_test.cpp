// Whole Process In runs on a real installation: packages found in In/<station>/Files,
// unpacked, merged job row by job row, stations stamped, logs and settings written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/statement.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/sha256.hpp"
#include "platform/zip_archive.hpp"
#include "process_in/merge_fixture.hpp"
#include "process_in/process_in_run.hpp"
#include "process_in/test_package.hpp"
#include "package/package_format.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/recording_view.hpp"
#include "support/store_identities.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class ProcessInRunTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    setClock(&clock_);
    root = home.file("DB/Polling");
  }
  void TearDown() override { setClock(nullptr); }

  ProcessIn::Result runProcessIn(const app::StoreIdentity& identity, app::PackageJournal* journal = nullptr) {
    settings::Settings settings(settings::Settings::fileIn(home.path().string()));
    stations::PollingData dm;
    NullProgressView progress;
    ProcessIn run(dm, settings, identity, view, progress, kFileDate);
    run.setJournal(journal);
    EXPECT_EQ(run.caption(), "Process In...[ Last Process Date : " + lastProcessIn() + " ]");
    return run.run();
  }
  std::string lastProcessIn() {
    const std::string last = settings::Settings(settings::Settings::fileIn(home.path().string())).read(settings::kLastProcessIn);
    return last.empty() ? "Nil" : last;
  }
  Lines centralRows(const std::string& alias, const std::string& sql) {
    db::Attachment att = db::Attachment::open(home.file("DB/" + alias + ".gdb"),
                                              alias == "ZorvHis" ? stations::kSysdba : stations::kDizera);
    return queryRows(att, sql);
  }
  void station(const std::string& code, const std::string& active, const std::string& status) {
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES (" + db::quote(code) + ", " +
                     db::quote(active) + ", " + db::quote(status) + ")"});
  }
  Lines pollingLog() { return logLines(home.path() / "Log/Polling/Polling.Log"); }
  Lines stationLog(const std::string& code) { return logLines(home.path() / ("Log/Polling/Polling-" + code + ".Log")); }
  std::string label(app::RunLabel l) {
    const auto texts = view.textsOf(l);
    return texts.empty() ? "" : texts.back();
  }

  // Sends as `station`, a main store, a package with brands and sales for store 0000.
  void sendSalesPackage(const std::string& station) {
    Package package(root);
    package.execute(1, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B1')",  //
                        "INSERT INTO MAS_BRAND (M_CODE) VALUES ('B2')"});
    package.execute(2, {kSale + "('0000', '1', '1', 'A', 2)", kSale + "('0000', '1', '2', 'A', 4)",
                        "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('Q1', 'Q', 2)"});
    package.execute(3, {"INSERT INTO POS_ATTENDANCE (S_DATE, S_STORE, S_SEQNO, S_PASSWORD, S_TIME_IN) "
                        "VALUES ('2024-03-05', '0000', 1, 'P', '2024-03-05 09:00')"});
    package.jobs("0000", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"},
                          {"SLSTRN", "POS", "POS_Sales", 21, "Sales Transaction", "C"}});
    package.send(root, station, '2', "0000");
  }

  struct RecordingJournal : app::PackageJournal {
    void packageDone(const app::PackageReport& report) override { reports.push_back(report); }
    std::vector<app::PackageReport> reports;
  };
  using Rows = std::vector<std::pair<std::string, long long>>;

  static inline const std::string kSale =
      "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_NETT) VALUES ";
  test::FixedClock clock_{test::localTime(2024, 3, 6, 9, 30)};
  std::string root;
  test::RecordingView view;
};

// A remote store, 0001, taking in its main store's package.
const app::StoreIdentity kRemote{.mainStore = "N", .informationCenter = false, .stockPost = "N", .defaultStore = "0001"};

TEST_F(ProcessInRunTest, RemoteStoreTakesInItsMainStoresPackageOnce) {
  station("0000", "T", "20000000000000000000");
  station("0005", "O", "00000000000000000000");  // not taken in: not even stamped
  exec("ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('OLD', 'gone')",
                   "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC) VALUES ('P1', 'L1', 'old')"});
  exec("ZorvStk", {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('Q1', 'Q', 1)"});
  std::ofstream(home.file("Setup.ini")) << "old";

  Package package(root);
  package.execute(0, {"INSERT INTO MAS_REGION (M_CODE, M_DESC) VALUES ('NORTH', 'North')"});
  package.execute(1, {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B1', 'Brand')",
                      "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC) VALUES ('P1', 'L1', 'new')",
                      "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_PRICE) VALUES ('P1', 'L1', 'RETAIL', 3)"});
  package.execute(2, {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('Q1', 'Q', 2)",
                      "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_DOCUMENT) VALUES ('Q1', 1, 'Q')",
                      "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID) VALUES ('0000', '1', '1', 'A')"});
  package.jobs("0001", {{"REGION", "SYS", "MAS_Region", 1, "Region Maintenance", "A"},
                        {"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"},
                        {"STOCKX", "APP", "MAS_Stock", 3, "Stock Maintenance", "C"},
                        {"QUOTAT", "STK", "STK_MLedger", 11, "Quotation Journal", "C"},
                        {"SLSTRN", "POS", "POS_Sales", 21, "Sales Transaction", "C"},
                        {"SETUPX", "STP", "Setup.ini", 0, "General Setup", "A"},
                        {"AUDROL", "HIS", "CTRAudit", 31, "Passed over at a remote store", "C"}});
  package.jobs("0009", {{"BRANDX", "APP", "MAS_Brand", 1, "For another store", "A"}});
  package.preference("Setup.ini", "[SETUP]\r\nX=2\r\n");
  const std::string archive = package.send(root, "0000", '2', "0001");
  EXPECT_EQ(fs::path(archive).filename(), "M-2024-03-05-0001.#ZV");

  ASSERT_EQ(runProcessIn(kRemote), ProcessIn::Result::Completed);

  EXPECT_EQ(centralRows("ZorvSys", "SELECT M_CODE FROM MAS_REGION"), Lines{"NORTH"});
  EXPECT_EQ(centralRows("ZorvApp", "SELECT M_CODE, M_DESC FROM MAS_BRAND"), Lines{"B1|Brand"});
  EXPECT_EQ(centralRows("ZorvApp", "SELECT M_PLULINKID, M_DESC FROM MAS_STOCK"), Lines{"L1|new"});
  EXPECT_EQ(centralRows("ZorvApp", "SELECT M_LEVEL, M_PRICE FROM MAS_STOCK_PRICE"), Lines{"RETAIL|3.0000"});
  EXPECT_EQ(centralRows("ZorvStk", "SELECT S_ID, S_TOTAL FROM STK_MLEDGER"), Lines{"Q1|2.0000"});
  EXPECT_EQ(centralRows("ZorvStk", "SELECT COUNT(*) FROM POS_SALES"), Lines{"0"});
  EXPECT_EQ(test::readFile(home.file("Setup.ini")), "[SETUP]\r\nX=2\r\n");
  // The schema upgrade gave the staging tables of this older central database their columns.
  EXPECT_EQ(centralRows("ZorvStk", "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TMP_MLEDGER' "
                                   "AND RDB$FIELD_NAME IN ('S_SUPP_DOC', 'S_ROUND_ADJ', 'S_INTERNAL_USE')"),
            Lines{"3"});
  const Lines formats = centralRows("ZorvStk", "SELECT RDB$FORMAT FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TMP_MLEDGER'");

  EXPECT_FALSE(fs::exists(archive));
  EXPECT_TRUE(fs::exists(root + "/In/0000/Updated/M-2024-03-05-0001.#ZV"));
  EXPECT_EQ(centralRows("ZorvStk", "SELECT P_STORE, COALESCE(CAST(P_PROCESS_IN AS VARCHAR(30)), '-') FROM POL_STATION ORDER BY 1"),
            (Lines{"0000|2024-03-06 09:30:00.0000", "0005|-"}));
  // A package of an older sender is not signed: it is taken in with a warning in both logs.
  const std::string unsignedLine = "#12 [0000] - " + archive +
                                   ": The package is not signed; taken in all the same, as REQUIRE_SIGNED_PACKAGES is 0"
                                   "   (Warning) ";
  EXPECT_EQ(pollingLog(), (Lines{"#1  [] - Process In   (Start) ", "#2  [0000] - De-Compressing   (Start) ", unsignedLine,
                                 "#2  [0000] - De-Compressing   (End) ", "#12 [0000] - Process In   (Start) ",
                                 "#12 [0000] - Process In   (End) ", "#1  [] - Process In   (End) "}));
  const Lines log = stationLog("0000");
  EXPECT_EQ(log.at(6), unsignedLine);
  EXPECT_EQ(Lines(log.begin() + 8, log.end()),
            (Lines{"#1  [0000] - Process In   (Start) ", "#12 [0000] - Brand Maintenance   (Done) ",
                   "#12 [0000] - Stock Maintenance   (Done) ", "#12 [0000] - Quotation Journal   (Done) ",
                   "#12 [0000] - General Setup   (Done) ", "#12 [0000] - Region Maintenance   (Done) ",
                   "#1  [0000] - Process In   (End) "}));
  EXPECT_EQ(view.trace.front(), "0000 [App3]");
  EXPECT_EQ(label(app::RunLabel::lblStation), "Done");
  EXPECT_EQ(label(app::RunLabel::lblFiles), "Done");
  EXPECT_EQ(label(app::RunLabel::lblStatus), "Completed");
  EXPECT_EQ(lastProcessIn(), "05/03/2024");
  EXPECT_EQ(view.positionsOf(app::RunGauge::Gauge1), (std::vector<int>{0, 100}));
  const auto jobs = view.positionsOf(app::RunGauge::Gauge2);
  EXPECT_EQ(std::vector<int>(jobs.end() - 8, jobs.end()), (std::vector<int>{0, 14, 29, 43, 57, 71, 86, 100}));

  // Nothing is left to take in: the run logs the missing archive and changes nothing.
  exec("ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('LOCAL')"});
  ASSERT_EQ(runProcessIn(kRemote), ProcessIn::Result::Completed);
  EXPECT_EQ(centralRows("ZorvApp", "SELECT M_CODE FROM MAS_BRAND ORDER BY 1"), (Lines{"B1", "LOCAL"}));
  EXPECT_EQ(centralRows("ZorvStk", "SELECT RDB$FORMAT FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TMP_MLEDGER'"), formats);
  const Lines again = stationLog("0000");
  EXPECT_EQ(Lines(again.begin() + 15, again.end()),
            (Lines{"#1  [0000] - De-Compressing   (Start) ",
                   "#12 [0000] - " + root + "/In/0000/Files/M-2024-03-05-0001.#ZV   (Not Found) ",
                   "#1  [0000] - De-Compressing   (End) ", "#1  [0000] - Process In   (Start) ",
                   "#1  [0000] - Process In   (End) "}));
}

// A fault of this machine's central database (the staging table of the serial numbers
// gone) ends the run: the package stays in Files/ for the next.
TEST_F(ProcessInRunTest, AFailingJobEndsTheRunAndLeavesItsCentralTablesAsTheyWere) {
  station("0000", "T", "20000000000000000000");
  exec("ZorvStk", {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('P1', 'P', 1)",
                   "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_DOCUMENT) VALUES ('P1', 1, 'P')",
                   "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_DOCUMENT) VALUES ('P1', 2, 'P')",
                   "DROP TABLE TMP_SLEDGER_SN"});
  Package package(root);
  package.execute(1, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B1')"});
  package.execute(0, {"INSERT INTO MAS_REGION (M_CODE) VALUES ('NORTH')"});
  // The central documents are deleted before the serial numbers are staged.
  package.execute(2, {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('P1', 'P', 2)"});
  package.jobs("0001", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"},
                        {"PURCHA", "STK", "STK_MLedger", 11, "Purchase Order Journal", "C"},
                        {"REGION", "SYS", "MAS_Region", 1, "Region Maintenance", "A"}});
  package.send(root, "0000", '2', "0001");

  EXPECT_THROW(runProcessIn(kRemote), db::DbError);
  // Nothing of the package is merged, not even the job rows before the failing one, and
  // the package waits in Files/ for the next run.
  EXPECT_EQ(centralRows("ZorvStk", "SELECT S_ID, S_TOTAL FROM STK_MLEDGER"), Lines{"P1|1.0000"});
  EXPECT_EQ(centralRows("ZorvStk", "SELECT S_ID, S_SEQNO FROM STK_SLEDGER ORDER BY 2"), (Lines{"P1|1", "P1|2"}));
  EXPECT_EQ(centralRows("ZorvApp", "SELECT COUNT(*) FROM MAS_BRAND"), Lines{"0"});
  EXPECT_EQ(centralRows("ZorvSys", "SELECT COUNT(*) FROM MAS_REGION"), Lines{"0"});  // not reached
  EXPECT_EQ(centralRows("ZorvStk", "SELECT COUNT(*) FROM POL_PACKAGE_IN"), Lines{"0"});
  EXPECT_TRUE(fs::exists(root + "/In/0000/Files/M-2024-03-05-0001.#ZV"));
  EXPECT_EQ(label(app::RunLabel::lblFiles), "STK_SLedger_SN");
  EXPECT_EQ(lastProcessIn(), "Nil");
  // The reason is in both logs, on one line.
  const std::string error = pollingLog().back();
  EXPECT_TRUE(error.starts_with("#12 [0000] - ") && error.ends_with("   (Error) ")) << error;
  EXPECT_NE(error.find("TMP_SLEDGER_SN"), std::string::npos) << error;
  // The job done before the failing one was rolled back with it, and the log says so.
  const Lines log = stationLog("0000");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"#12 [0000] - Brand Maintenance   (Done) ",
                   "#12 [0000] - M-2024-03-05-0001.#ZV rolled back: nothing of it was taken in ", error}));
}

// A package that lacks a table its job reads is the package's fault: it is rejected with
// the row named, nothing of it is merged, and the next station's package is taken in.
TEST_F(ProcessInRunTest, APackageWithoutATableItsJobReadsIsRejectedAndTheRunGoesOn) {
  station("0000", "T", "20000000000000000000");
  station("0002", "T", "20000000000000000000");
  exec("ZorvStk", {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('P1', 'P', 1)"});
  Package lacking(root);
  lacking.execute(1, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B1')"});
  lacking.execute(2, {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('P1', 'P', 2)",
                      "DROP TABLE STK_SLEDGER_SN"});
  lacking.jobs("0001", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"},
                        {"PURCHA", "STK", "STK_MLedger", 11, "Purchase Order Journal", "C"}});
  const std::string archive = lacking.send(root, "0000", '2', "0001");
  Package sound(root);
  sound.execute(0, {"INSERT INTO MAS_REGION (M_CODE) VALUES ('NORTH')"});
  sound.jobs("0001", {{"REGION", "SYS", "MAS_Region", 1, "Region Maintenance", "A"}});
  sound.send(root, "0002", '2', "0001");

  EXPECT_EQ(runProcessIn(kRemote), ProcessIn::Result::PackageRefused);

  EXPECT_EQ(centralRows("ZorvStk", "SELECT S_ID, S_TOTAL FROM STK_MLEDGER"), Lines{"P1|1.0000"});
  EXPECT_EQ(centralRows("ZorvApp", "SELECT COUNT(*) FROM MAS_BRAND"), Lines{"0"});
  EXPECT_EQ(centralRows("ZorvSys", "SELECT M_CODE FROM MAS_REGION"), Lines{"NORTH"});
  EXPECT_EQ(centralRows("ZorvStk", "SELECT P_STORE FROM POL_PACKAGE_IN"), Lines{"0002"});
  EXPECT_TRUE(fs::exists(root + "/In/0000/Rejected/M-2024-03-05-0001.#ZV"));
  EXPECT_TRUE(fs::exists(root + "/In/0002/Updated/M-2024-03-05-0001.#ZV"));
  const std::string rejected = "#12 [0000] - " + archive +
                               ": Job row of file PURCHA (type STK, table STK_MLedger, routine 11): the package has no "
                               "table STK_SLEDGER_SN   (Rejected) ";
  const Lines log = stationLog("0000");
  // The job done before the failing one was rolled back with it, and the log says so.
  const auto done = std::find(log.begin(), log.end(), "#12 [0000] - Brand Maintenance   (Done) ");
  ASSERT_LE(done + 3, log.end()) << testing::PrintToString(log);
  EXPECT_EQ(Lines(done + 1, done + 3),
            (Lines{"#12 [0000] - M-2024-03-05-0001.#ZV rolled back: nothing of it was taken in ", rejected}));
  EXPECT_EQ(lastProcessIn(), "05/03/2024");
  EXPECT_EQ(pollingLog().back(), "#1  [] - Process In   (End) ");
}

using test::kMain;

// Balances are added, not compared: a package taken in twice, whether it is still there
// or was downloaded again byte for byte, must add them once.
TEST_F(ProcessInRunTest, APackageIsTakenInOnceEvenWhenItArrivesAgain) {
  station("0001", "T", "00000000000000000000");
  exec("ZorvStk", {"INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT) VALUES ('C1', 50)"});
  Package package(root);
  package.execute(2, {"INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT) VALUES ('C1', 100)"});
  package.jobs("0000", {{"CUSLOG", "CUS", "SAL_CUSTOMER_LOG", 41, "Customer Sales Log", "C"}});
  const std::string archive = package.send(root, "0001", '0', "0000");
  const std::string copy = home.file("download.#ZV");
  fs::copy_file(archive, copy);

  ASSERT_EQ(runProcessIn(kMain), ProcessIn::Result::Completed);
  EXPECT_FALSE(fs::exists(archive));
  ASSERT_EQ(runProcessIn(kMain), ProcessIn::Result::Completed);  // nothing new in Files/
  fs::copy_file(copy, archive);                                  // the same package downloaded again
  ASSERT_EQ(runProcessIn(kMain), ProcessIn::Result::Completed);

  EXPECT_EQ(centralRows("ZorvStk", "SELECT CB_SALESAMT FROM SAL_CUSTOMER_BAL"), Lines{"150.0000"});
  EXPECT_EQ(centralRows("ZorvStk", "SELECT P_STORE, P_PACKAGE, P_FILE_DATE, P_PACKAGE_ID FROM POL_PACKAGE_IN"),
            Lines{"0001|R-2024-03-05-0001.#ZV|2024-03-05|NULL"});
  EXPECT_EQ(centralRows("ZorvStk", "SELECT P_SHA256 FROM POL_PACKAGE_IN"), Lines{sha256OfFile(copy)});
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_TRUE(fs::exists(root + "/In/0001/Updated/R-2024-03-05-0001.#ZV"));
  const Lines log = stationLog("0001");
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "#12 [0001] - " + archive + "   (Already Taken In) "),
            1);
}

// A part that unpacks into something that is no database: when a job row reads it, the
// package is rejected as a whole and nothing of it is merged.
TEST_F(ProcessInRunTest, APartThatIsNoDatabaseRejectsThePackage) {
  station("0000", "T", "20000000000000000000");
  Package package(root);
  package.execute(1, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B1')"});
  package.jobs("0001", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"}});
  package.replace("ZeroApp.gdb", "no database at all");
  const std::string archive = package.send(root, "0000", '2', "0001");

  EXPECT_EQ(runProcessIn(kRemote), ProcessIn::Result::PackageRefused);

  EXPECT_EQ(centralRows("ZorvApp", "SELECT COUNT(*) FROM MAS_BRAND"), Lines{"0"});
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_TRUE(fs::exists(root + "/In/0000/Rejected/M-2024-03-05-0001.#ZV"));
  const Lines polling = pollingLog();
  const auto found = std::find_if(polling.begin(), polling.end(), [](const std::string& l) { return l.ends_with("(Rejected) "); });
  ASSERT_NE(found, polling.end());
  const std::string rejected = *found;
  EXPECT_TRUE(rejected.starts_with("#12 [0000] - " + archive + ": ") && rejected.ends_with("   (Rejected) "))
      << rejected;
  const Lines log = stationLog("0000");
  EXPECT_NE(std::find(log.begin(), log.end(), rejected), log.end());
  EXPECT_EQ(lastProcessIn(), "05/03/2024");
}

// A package is opened only as far as its job rows reach (and the last package's did): a
// part that no job row reads is no concern, so a master-file package merges without its
// history database.
TEST_F(ProcessInRunTest, PartsThatNoJobReadsAreNoConcern) {
  station("0000", "T", "20000000000000000000");
  Package package(root);
  package.execute(1, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B1')"});
  package.jobs("0001", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"}});
  package.replace("ZeroHis.gdb", "no database at all");
  package.replace("ZeroSys.gdb", "no database at all");
  const std::string archive = package.send(root, "0000", '2', "0001");

  EXPECT_EQ(runProcessIn(kRemote), ProcessIn::Result::Completed);

  EXPECT_EQ(centralRows("ZorvApp", "SELECT M_CODE FROM MAS_BRAND"), Lines{"B1"});
  EXPECT_TRUE(fs::exists(root + "/In/0000/Updated/M-2024-03-05-0001.#ZV"));
}

TEST_F(ProcessInRunTest, InformationCentreComparesTheAdditionalStoresOfAMainStoreStation) {
  // Station 0002 is a main store whose package speaks for 0003 and 0004 as well.
  station("0002", "I", "20000000000000000000");
  station("0006", "T", "00000000000000000000");
  const std::string sale = "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_NETT) VALUES ";
  exec("ZorvStk", {sale + "('0003', '1', '1', 'A', 1)"});
  Package package(root);
  package.execute(1, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B1')"});
  package.execute(2, {sale + "('0003', '1', '1', 'A', 2)", sale + "('0004', '1', '1', 'A', 4)",
                      "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0000', '0003')",
                      "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0000', '0004')",
                      "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0009', '0005')"});
  package.jobs("0000", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"},
                        {"SLSTRN", "POS", "POS_Sales", 21, "Sales Transaction", "C"}});
  package.send(root, "0002", '2', "0000");
  // The package of station 0006 cannot be read: it is passed over and the run goes on.
  fs::create_directories(root + "/In/0006/Files");
  std::ofstream(root + "/In/0006/Files/R-2024-03-05-0006.#ZV") << "not an archive";

  RecordingJournal journal;
  EXPECT_EQ(runProcessIn(test::kInfoCenter, &journal), ProcessIn::Result::PackageRefused);
  EXPECT_EQ(centralRows("ZorvApp", "SELECT M_CODE FROM MAS_BRAND"), Lines{"B1"});
  EXPECT_EQ(centralRows("ZorvStk", "SELECT SALES_STORE, SALES_NETT FROM POS_SALES ORDER BY 1"),
            (Lines{"0003|1.0000", "0004|4.0000"}));
  ASSERT_FALSE(journal.reports.empty());
  EXPECT_EQ(journal.reports[0].rows,
            (Rows{{"MAS_BRAND", 1}, {"POL_STATION_ADD", 3}, {"POL_STATION_JOB", 2}, {"POS_SALES", 2}}));
  EXPECT_EQ(lastProcessIn(), "05/03/2024");
  EXPECT_EQ(pollingLog().back(), "#1  [] - Process In   (End) ");
}

// The journal gives the rows of each package table that the merge read: a table that
// holds rows but that no job reads at this store (the stock ledger here) is left out.
TEST_F(ProcessInRunTest, TheJournalCountsTheRowsOfEachTableTheMergeRead) {
  station("0002", "I", "20000000000000000000");
  sendSalesPackage("0002");
  RecordingJournal journal;

  EXPECT_EQ(runProcessIn(test::kInfoCenter, &journal), ProcessIn::Result::Completed);

  ASSERT_EQ(journal.reports.size(), 1u);
  EXPECT_EQ(journal.reports[0].outcome, "taken in");
  EXPECT_EQ(journal.reports[0].rows,
            (Rows{{"MAS_BRAND", 2}, {"POL_STATION_JOB", 2}, {"POS_SALES", 2}, {"POS_ATTENDANCE", 1}}));
}

// The history database of a sales package opens beside the merge of its stock tables,
// and the next package's ahead of its job rows: a package whose jobs do not read it is
// still taken in when its history part is no database.
TEST_F(ProcessInRunTest, AHistoryPartThatNoJobReadsIsNoConcernWhenTheLastPackageReadItsOwn) {
  station("0002", "I", "20000000000000000000");
  station("0003", "I", "20000000000000000000");
  sendSalesPackage("0002");
  Package brands(root);
  brands.execute(1, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B3')"});
  brands.jobs("0000", {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "C"}});
  brands.replace("ZeroHis.gdb", "no database at all");
  const std::string archive = brands.send(root, "0003", '2', "0000");

  EXPECT_EQ(runProcessIn(test::kInfoCenter), ProcessIn::Result::Completed);

  EXPECT_EQ(centralRows("ZorvApp", "SELECT M_CODE FROM MAS_BRAND WHERE M_CODE = 'B3'"), Lines{"B3"});
  EXPECT_EQ(centralRows("ZorvHis", "SELECT S_STORE FROM POS_ATTENDANCE"), Lines{"0000"});
  EXPECT_TRUE(fs::exists(root + "/In/0003/Updated/" + fs::path(archive).filename().string()));
}

}  // namespace
}  // namespace polling::process_in
