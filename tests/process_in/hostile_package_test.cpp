// Packages changed as a hostile sender would, taken in end to end through the program's
// commands. A package holding a job row that the catalogue refuses, or whose merge fails
// on what it holds, is rejected with the row named and leaves the central tables as they
// were; the run goes on with the next station.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/ini_file.hpp"
#include "process_in/two_homes_fixture.hpp"
#include "process_in/unpacked_package.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;

// The name process-out gives the package for 0001. deliver() always stores a copy under this name.
const std::string kArchive = "M-2024-03-05-0001.#ZV";
// Indexes of the package's database parts as Unpacked::edit takes them; the job rows live in part
// kStk.
constexpr size_t kSys = 0, kApp = 1, kStk = 2;

// What a hostile row may reach at the remote store, and what the package merges.
const std::pair<const char*, const char*> kCentralTables[] = {
    {"ZorvStk", "SELECT P_STORE, P_ACTIVE, P_STATUS FROM POL_STATION ORDER BY 1"},
    {"ZorvStk", "SELECT P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_STATUS FROM POL_STATION_JOB ORDER BY 1, 2"},
    {"ZorvStk", "SELECT P_STORE, P_PACKAGE FROM POL_PACKAGE_IN WHERE P_STORE = '0000'"},
    {"ZorvStk", "SELECT M_FILE, M_UPDATE FROM MAS_DATE_UPDATE ORDER BY 1"},
    {"ZorvSys", "SELECT M_CODE, M_DESC FROM MAS_STORE ORDER BY 1"},
    {"ZorvApp", "SELECT M_CODE, M_DESC FROM MAS_BRAND ORDER BY 1"},
    {"ZorvStk", "SELECT S_STORE, S_PLULINKID, S_OPENQTY FROM STK_MOVEMENT_LMTH ORDER BY 2"},
};
using Snapshot = std::map<std::string, Lines>;

// A job row of the stock movement routine added to the package's job rows for 0001.
std::string plantedRow(const std::string& file, const std::string& table) {
  // Store 0001, type STK and routine 12 match the real stock movement row, so only the file and
  // table names differ in a planted row.
  return "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
         "VALUES ('0001', '" + file + "', 'STK', '" + table + "', 12, 'Planted', 'C')";
}

// Directory order is unspecified, so the result is compared only where it holds no name or one.
Lines folder(const fs::path& dir) {
  Lines out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  return out;
}

// EXPECT_EQ does not stop the test; on an empty folder, at() then throws instead of reading past
// the end.
fs::path onlyFile(const fs::path& dir) {
  const Lines files = folder(dir);
  EXPECT_EQ(files.size(), 1u) << dir;
  return dir / files.at(0);
}

// The lines of station `station`'s log at `home` that hold `text`.
Lines logWith(const test::TempDir& home, const std::string& station, const std::string& text) {
  // Matching is by substring, so a reason that holds only the start of a message, with the
  // database's words following, still finds its line.
  Lines out;
  for (const std::string& line : logLines(home.path() / ("Log/Polling/Polling-" + station + ".Log")))
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

// The installation `home` as `saved` holds it.
void restore(const test::TempDir& home, const test::TempDir& saved) {
  // The directory is emptied rather than removed, so the path the fixture holds stays valid. The
  // recursive copy then refills it from the saved installation.
  for (const auto& entry : fs::directory_iterator(home.path())) fs::remove_all(entry.path());
  fs::copy(saved.path(), home.path(), fs::copy_options::recursive);
}

// Rejected ends the run with exit code 1 and the other two with 0. Only TakenIn changes the
// central tables.
enum class Outcome { TakenIn, AlreadyTakenIn, Rejected };

// The reason is checked only when it is not empty. It is looked up in the log of station 0000, and
// for a rejection it follows the package's path.
struct Hostile {
  const char* name;
  std::function<void(const Unpacked&)> change;  // empty: the package as sent
  bool takenInBefore;                           // the package as sent was taken in by an earlier run
  Outcome outcome;
  std::string reason;  // what the package's log line says
};

// A main store (0000) sends its remote store (0001) brands and last month's stock
// movements; the remote store takes in that package, changed.
class HostilePackageTest : public TwoHomes {
 protected:
  // Every case starts from the state this leaves, which is copied to remoteBefore at the end.
  void SetUp() override {
    TwoHomes::SetUp();
    // The main store sends brands and last month's stock movements to 0001.
    runPollingOk(home, "station set 0001 --active T --role 0 --mode BRANDX=A --mode LMMOVE=A");
    // The BRANDX stamp lies inside the --from/--to range of the process-out below, and the
    // movement row belongs to store 0001.
    execOn(home, "ZorvStk",
           {"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', '2024-03-01 00:00:00')",
            "INSERT INTO STK_MOVEMENT_LMTH (S_STORE, S_PLULINKID, S_OPENQTY) VALUES ('0001', 'L1', 5)"});
    execOn(home, "ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B', 'new b')"});
    runPollingOk(home, "process-out --from 01/03/2024 --to 05/03/2024");
    // The package that process-out wrote for 0001. It is the source both for unchanged deliveries
    // and for every changed copy.
    sent = home.file("DB/Polling/Out/0001/Files/" + kArchive);

    // The remote store has a brand of its own.
    execOn(remote, "ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('A', 'a')"});
    runPollingOk(remote, "station set 0000 --active T");
    execOn(remote, "ZorvStk", {"UPDATE POL_STATION SET P_STATUS = '20000000000000000000' WHERE P_STORE = '0000'"});
    runPollingOk(remote, "process-in --date 05/03/2024");  // nothing to take in yet
    fs::copy(remote.path(), remoteBefore.path(), fs::copy_options::recursive);
  }

  // Files, Updated and Rejected of station 0000 at the remote store lie under this folder.
  fs::path in() const { return remote.path() / "DB/Polling/In/0000"; }
  // The archive is stored as kArchive whatever its source name, replacing any copy already there.
  void deliver(const fs::path& archive) {
    fs::create_directories(in() / "Files");
    fs::copy_file(archive, in() / "Files" / kArchive, fs::copy_options::overwrite_existing);
  }
  // Keyed by the query text, so the expected entries are set through kCentralTables[i].second.
  Snapshot centralTables() {
    Snapshot tables;
    for (const auto& [alias, sql] : kCentralTables) tables[sql] = rowsOf(remote, alias, sql);
    return tables;
  }

  // The remote installation as SetUp leaves it; restore() brings it back before each case.
  test::TempDir remoteBefore;
  fs::path sent;
};

TEST_F(HostilePackageTest, EachChangedPackageHasItsOutcome) {
  // A rejection's log line starts with the package's path in Files and a colon.
  const std::string files = in().string() + "/Files/" + kArchive + ": ";
  const std::vector<Hostile> cases = {
      {"the package as sent", {}, false, Outcome::TakenIn, ""},
      {"the package as sent, once more", {}, true, Outcome::AlreadyTakenIn, "(Already Taken In)"},
      {"a job row naming POL_STATION (STK/12) and a changed station row",
       [](const Unpacked& u) {
         // A planted job row for POL_STATION, plus a row that would mark station 0000 inactive.
         // Because the package is rejected, the POL_STATION snapshot must stay as it was.
         u.edit(kStk, {plantedRow("POLSTA", "POL_STATION"), "INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) "
                                                             "VALUES ('0000', 'F', '20000000000000000000')"});
       },
       false, Outcome::Rejected,
       "Job row of file POLSTA (type STK, table POL_STATION, routine 12): POL_STATION is a table of the polling "
       "module, which no package writes"},
      {"a job row naming POL_STATION_JOB and a planted job row",
       [](const Unpacked& u) {
         u.edit(kStk, {plantedRow("POLJOB", "POL_STATION_JOB"),
                       "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
                       "VALUES ('0000', 'REGION', 'SYS', 'MAS_Region', 1, 'Planted', 'A')"});
       },
       false, Outcome::Rejected,
       "Job row of file POLJOB (type STK, table POL_STATION_JOB, routine 12): POL_STATION_JOB is a table of the "
       "polling module, which no package writes"},
      {"a job row naming POL_PACKAGE_IN and a planted intake record",
       [](const Unpacked& u) {
         // The package has no POL_PACKAGE_IN of its own, so this part is given one to hold the
         // planted intake record.
         u.edit(kStk, {plantedRow("POLPKG", "POL_PACKAGE_IN"),
                       "CREATE TABLE POL_PACKAGE_IN (P_SHA256 CHAR(64) NOT NULL PRIMARY KEY, P_STORE CHAR(4) NOT NULL, "
                       "P_PACKAGE VARCHAR(80) NOT NULL, P_FILE_DATE DATE, P_PACKAGE_ID VARCHAR(32), "
                       "P_TAKEN_IN TIMESTAMP NOT NULL)",
                       "INSERT INTO POL_PACKAGE_IN (P_SHA256, P_STORE, P_PACKAGE, P_TAKEN_IN) "
                       "VALUES ('0123', '0000', 'M-2024-03-06-0001.#ZV', '2024-03-05 10:00:00')"});
       },
       false, Outcome::Rejected,
       "Job row of file POLPKG (type STK, table POL_PACKAGE_IN, routine 12): POL_PACKAGE_IN is a table of the "
       "polling module, which no package writes"},
      {"a job row naming MAS_DATE_UPDATE and a planted update stamp",
       [](const Unpacked& u) {
         // Stamps the sales file far ahead; MAS_DATE_UPDATE must keep its own rows.
         u.edit(kStk, {plantedRow("STAMPS", "MAS_DATE_UPDATE"),
                       "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('SLSTRN', '2099-01-01 00:00:00')"});
       },
       false, Outcome::Rejected,
       "Job row of file STAMPS (type STK, table MAS_DATE_UPDATE, routine 12): MAS_DATE_UPDATE is the update stamps "
       "of the files, which no package writes"},
      {"a row with file REGION but table MAS_STORE",
       [](const Unpacked& u) {
         // A forged store, and a job row pairing file REGION with MAS_STORE. The catalogue
         // compares type, table and routine for the file, and its message quotes the catalogue's
         // own MAS_Region.
         u.edit(kSys, {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('9999', 'Forged')"});
         u.edit(kStk, {"INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
                       "VALUES ('0001', 'REGION', 'SYS', 'MAS_STORE', 1, 'Region Maintenance', 'A')"});
       },
       false, Outcome::Rejected,
       "Job row of file REGION (type SYS, table MAS_STORE, routine 1): the catalogue has file REGION (type SYS, "
       "table MAS_Region, routine 1)"},
      {"a job row naming a system table",
       [](const Unpacked& u) { u.edit(kStk, {plantedRow("SYSTAB", "RDB$RELATIONS")}); }, false, Outcome::Rejected,
       "Job row of file SYSTAB (type STK, table RDB$RELATIONS, routine 12): RDB$RELATIONS is a system table of the "
       "database, which no package writes"},
      {"a job row naming a table without the routine's key columns",
       [](const Unpacked& u) {
         // Points the real LMMOVE row at a table of another shape; the catalogue refuses it before
         // any column is looked at.
         u.edit(kStk, {"UPDATE POL_STATION_JOB SET P_TABLE = 'MAS_BRAND' WHERE P_FILE = 'LMMOVE'"});
       },
       false, Outcome::Rejected,
       "Job row of file LMMOVE (type STK, table MAS_BRAND, routine 12): the catalogue has file LMMOVE (type STK, "
       "table STK_Movement_LMth, routine 12)"},
      {"a job row with SQL in its table name",
       [](const Unpacked& u) {
         // The table name is compared as a whole, so the added WHERE makes it a name the catalogue
         // lacks. The message quotes it unchanged.
         u.edit(kStk, {"UPDATE POL_STATION_JOB SET P_TABLE = 'MAS_Brand WHERE 1=0' WHERE P_FILE = 'BRANDX'"});
       },
       false, Outcome::Rejected,
       "Job row of file BRANDX (type APP, table MAS_Brand WHERE 1=0, routine 1): the catalogue has file BRANDX "
       "(type APP, table MAS_Brand, routine 1)"},
      {"job rows without their routine numbers",
       [](const Unpacked& u) { u.edit(kStk, {"ALTER TABLE POL_STATION_JOB DROP P_FILENO"}); }, false,
       Outcome::Rejected, "The station tables of the package cannot be read: "},  // and the database's words
      {"a package table without the routine's key columns",
       [](const Unpacked& u) {
         // The table is rebuilt without S_STORE while its job row stays correct. The catalogue
         // therefore accepts the row, and the column check refuses the table.
         u.edit(kStk, {"DROP TABLE STK_MOVEMENT_LMTH",
                       "CREATE TABLE STK_MOVEMENT_LMTH (S_PLULINKID VARCHAR(20), S_OPENQTY NUMERIC(15,4))",
                       "INSERT INTO STK_MOVEMENT_LMTH (S_PLULINKID, S_OPENQTY) VALUES ('L9', 1)"});
       },
       false, Outcome::Rejected,
       "Job row of file LMMOVE (type STK, table STK_Movement_LMth, routine 12): table STK_MOVEMENT_LMTH of the "
       "package lacks the column S_STORE"},
      {"a package table with a column the central one lacks",
       [](const Unpacked& u) { u.edit(kApp, {"ALTER TABLE MAS_BRAND ADD M_PLANTED INTEGER"}); }, false,
       Outcome::Rejected,
       "Job row of file BRANDX (type APP, table MAS_Brand, routine 1): table MAS_BRAND of the package has a column "
       "M_PLANTED, which the central table lacks"},
      {"a package value the central column cannot hold",
       [](const Unpacked& u) {
         // The widened package column holds 80 characters, which the central M_DESC refuses during
         // the merge. The reason holds only the start of the message; the database's words follow.
         u.edit(kApp, {"ALTER TABLE MAS_BRAND ALTER COLUMN M_DESC TYPE VARCHAR(100)",
                       "UPDATE MAS_BRAND SET M_DESC = '" + std::string(80, 'x') + "'"});
       },
       false, Outcome::Rejected,
       "Job row of file BRANDX (type APP, table MAS_Brand, routine 1): the central database refuses a value of the "
       "package: "},  // and the database's words
  };
  // Each case first restores the remote installation, so no case sees what an earlier one left.
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    restore(remote, remoteBefore);
    // The unchanged package is taken in first, so Updated already holds it when the same package
    // arrives again.
    if (c.takenInBefore) {
      deliver(sent);
      runPollingOk(remote, "process-in --date 05/03/2024");
    }
    const test::TempDir work;
    if (c.change) {
      // The sent archive is unpacked, changed by the case, and packed again as kArchive in a
      // scratch folder.
      const Unpacked u(sent, "");
      c.change(u);
      u.pack(work.path() / kArchive, u.parts());
      deliver(work.path() / kArchive);
    } else {
      deliver(sent);
    }
    // Taken after delivery and after any earlier take-in, so the comparison covers only this run.
    const Snapshot before = centralTables();

    // runPolling rather than runPollingOk, since a rejection ends with exit code 1.
    const auto result = test::runPolling(remote.path(), "process-in --date 05/03/2024");

    EXPECT_EQ(result.exitCode, c.outcome == Outcome::Rejected ? 1 : 0) << result.output;
    Snapshot expected = before;
    // Only a fresh take-in changes the central tables: one intake record, the brands as the
    // package holds them (B only, with A gone) and the movement row. A rejection or a repeat
    // leaves every table as the snapshot holds it.
    if (c.outcome == Outcome::TakenIn) {
      expected[kCentralTables[2].second] = {"0000|" + kArchive};
      expected[kCentralTables[5].second] = {"B|new b"};
      expected[kCentralTables[6].second] = {"0001|L1|5.0000"};
    }
    EXPECT_EQ(centralTables(), expected);
    // Files is emptied whatever the outcome.
    EXPECT_EQ(folder(in() / "Files"), Lines{});
    const bool rejected = c.outcome == Outcome::Rejected;
    EXPECT_EQ(fs::exists(in() / "Rejected" / kArchive), rejected);
    // Updated holds kArchive after a take-in and after a repeat, the latter from the earlier run.
    // A rejected package goes to Rejected only.
    EXPECT_EQ(fs::exists(in() / "Updated" / kArchive), !rejected || c.takenInBefore);
    // Exactly one log line must carry the reason. It ends with the outcome in brackets, preceded
    // by three spaces and followed by one.
    if (!c.reason.empty()) {
      const Lines lines = logWith(remote, "0000", rejected ? files + c.reason : c.reason);
      EXPECT_EQ(lines.size(), 1u) << c.reason;
      for (const std::string& line : lines)
        EXPECT_TRUE(line.ends_with(rejected ? "   (Rejected) " : "   (Already Taken In) ")) << line;
    }
  }
}

// A main store (0000) takes in the sales of two remote stores in one run: the first
// store's package, changed, is rejected, and the second's is taken in all the same.
class NextStationTest : public TwoHomes {};

// The second installation is a copy of the remote store made after its station setup. It is then
// pointed at its own polling folder and made store 0002.
TEST_F(NextStationTest, AnotherStoresPackageAfterARejectedOneIsTakenIn) {
  const test::TempDir second;
  // Store 0002 is added here at the main store, and below at the copy as well.
  execOn(home, "ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0002', 'Second Outlet')"});
  for (const char* station : {"0001", "0002"})
    runPollingOk(home, std::string("station set ") + station + " --active T --role 0");
  runPollingOk(remote, "station set 0000 --active T --mode CUSLOG=A");
  execOn(remote, "ZorvStk", {"UPDATE POL_STATION SET P_STATUS = '20000000000000000000' WHERE P_STORE = '0000'"});
  fs::copy(remote.path(), second.path(), fs::copy_options::recursive);
  IniFile(second.file("Polling.ini")).writeString("GENERAL", "POLLING_PATH", second.file("DB/Polling"));
  IniFile(second.file("Register.ini")).writeString("STORE", "DEFAULT_STORE", "0002");
  execOn(second, "ZorvSys", {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0002', 'Second Outlet')"});
  // Balances of cust1: 100 at store 0001 and 25 at store 0002. Each store then sends its own
  // package to 0000.
  const std::pair<const test::TempDir*, const char*> balances[] = {{&remote, "100"}, {&second, "25"}};
  for (const auto& [store, amount] : balances) {
    execOn(*store, "ZorvStk", {std::string("INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT) VALUES ('cust1', ") +
                               amount + ")"});
    runPollingOk(*store, "process-out --from 01/03/2024 --to 05/03/2024");
  }
  // onlyFile fails the test unless process-out left exactly one package.
  const fs::path first = onlyFile(remote.file("DB/Polling/Out/0000/Files"));
  const fs::path next = onlyFile(second.file("DB/Polling/Out/0000/Files"));
  const fs::path in = home.path() / "DB/Polling/In";
  // The main store before any take-in; restore() brings it back for each case.
  const test::TempDir homeBefore;
  fs::copy(home.path(), homeBefore.path(), fs::copy_options::recursive);

  const struct {
    const char* name;
    std::vector<std::string> change;
    std::string reason;
  } cases[] = {
      {"a job row naming a system table",
       {"UPDATE POL_STATION_JOB SET P_TABLE = 'RDB$RELATIONS' WHERE P_FILE = 'CUSLOG'"},
       "Job row of file CUSLOG (type CUS, table RDB$RELATIONS, routine 41): RDB$RELATIONS is a system table of the "
       "database, which no package writes"},
      {"a package table without the routine's key columns",
       {"DROP TABLE SAL_CUSTOMER_LOG", "CREATE TABLE SAL_CUSTOMER_LOG (CB_CODE VARCHAR(20), CB_TRANSDATE TIMESTAMP)",
        "INSERT INTO SAL_CUSTOMER_LOG (CB_CODE, CB_TRANSDATE) VALUES ('cust1', '2024-03-05 10:00:00')"},
       "Job row of file CUSLOG (type CUS, table SAL_CUSTOMER_LOG, routine 41): table SAL_CUSTOMER_LOG of the "
       "package lacks the column CB_STORE"},
  };
  // Only the first store's package is changed; the second's is delivered as sent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restore(home, homeBefore);
    const test::TempDir work;
    const Unpacked u(first, "");
    u.edit(kStk, c.change);
    u.pack(work.path() / first.filename(), u.parts());
    fs::create_directories(in / "0001/Files");
    fs::create_directories(in / "0002/Files");
    fs::copy_file(work.path() / first.filename(), in / "0001/Files" / first.filename());
    fs::copy_file(next, in / "0002/Files" / next.filename());

    const auto result = test::runPolling(home.path(), "process-in --date 05/03/2024");

    // Exit code 1 because one station's package was rejected, even though the next one was taken
    // in.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(fs::exists(in / "0001/Rejected" / first.filename()));
    EXPECT_EQ(logWith(home, "0001", c.reason + "   (Rejected)").size(), 1u) << c.reason;
    EXPECT_EQ(folder(in / "0002/Updated"), Lines{next.filename().string()});
    // Only store 0002's balance of 25 reached the central table; the rejected 100 left no row.
    EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT CB_SALESAMT FROM SAL_CUSTOMER_BAL"), Lines{"25.0000"});
    // One intake record, for 0002; the rejected package is not recorded.
    EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT P_STORE FROM POL_PACKAGE_IN"), Lines{"0002"});
  }
}

}  // namespace
}  // namespace polling::process_in
