// Two installations exchanging packages end to end through the program's commands: a
// main store (0000) and its remote store (0001).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process_in/two_homes_fixture.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;

// Puts a package where a receiving store looks for it: `to` is that store's installation and
// `station` is the code under which it knows the sender, so the archive lands in
// In/<station>/Files under its own file name. The plain copy_file throws if that file is already
// there, so one archive can be delivered only once to the same store and station.
class TwoHomesTest : public TwoHomes {
 protected:
  // The combined archive as the transfer leaves it at the receiving store.
  static void deliver(const std::string& archive, const test::TempDir& to, const std::string& station) {
    const fs::path files = to.file("DB/Polling/In/" + station + "/Files");
    fs::create_directories(files);
    fs::copy_file(archive, files / fs::path(archive).filename());
  }
};

// Runs a full round trip. The main store sends master files under the modes set for 0001, and the
// remote store takes them in under its own date. The remote then sends its transactions, and the
// main store takes them in twice: the second run must change nothing.
TEST_F(TwoHomesTest, MasterFilesGoOutAndTransactionsComeBack) {
  // The main store lists its remote store with the files it sends.
  runPollingOk(home, "station set 0001 --active T --role 0 --mode BRANDX=A --mode STOREX=A --mode STOCKX=C "
            "--mode QUOTAT=C --mode SETUPX=A");
  // These main store rows are what the assertions after the first exchange trace. The BRANDX and
  // STOREX dates fall inside the 01/03 to 05/03 process-out range. Ledger Q1 with total 2 replaces
  // the remote's Q1 with total 1. Sale 1 with nett 999 and CUST1's balance of 100 are what the
  // remote's later sale 1 (nett 100) and cust1 balance (25) meet on the way back.
  execOn(home, "ZorvStk", {"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', '2024-03-01 00:00:00')",
                         "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('STOREX', '2024-03-01 00:00:00')",
                         "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_DATE, S_STORE_FROM, S_STATUS, S_TOTAL) "
                         "VALUES ('Q1', 'Q', '2024-03-04', '0001', 'L', 2)",
                         "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_DOCUMENT) VALUES ('Q1', 1, 'Q')",
                         "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_NETT) "
                         "VALUES ('0001', '01', '1', 'A', 999)",
                         "INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT, CB_POINT) VALUES ('CUST1', 100, 5)"});
  // Brands B and D only, against the remote's A to D: after the exchange the remote holds exactly
  // B and D, so A and C go. Stock P1/L1 replaces the remote's 'old' P1, and its RETAIL price is
  // added beside the remote's OLD price.
  execOn(home, "ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B', 'new b')",
                         "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('D', 'new d')",
                         "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_UPDATE) VALUES ('P1', 'L1', 'new', '2024-03-05 10:00:00')",
                         "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY, M_PRICE) "
                         "VALUES ('P1', 'L1', 'RETAIL', 1, 0, 3)"});
  // Written with CRLF line ends and checked byte for byte at the remote after the exchange, where
  // it has replaced the remote's FROM=OUTLET file.
  std::ofstream(home.file("Setup.ini")) << "[SETUP]\r\nFROM=MAIN\r\n";

  // The remote store as it was before.
  execOn(remote, "ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('A', 'a')",
                           "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B', 'b')",
                           "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('C', 'c')",
                           "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('D', 'd')",
                           "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC) VALUES ('P1', 'L1', 'old')",
                           "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC) VALUES ('P2', 'L2', 'local')",
                           "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY, M_PRICE) "
                           "VALUES ('P1', 'L1', 'OLD', 1, 0, 9)"});
  execOn(remote, "ZorvStk", {"INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('Q1', 'Q', 1)",
                           "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_DOCUMENT) VALUES ('Q1', 7, 'Q')"});
  std::ofstream(remote.file("Setup.ini")) << "[SETUP]\r\nFROM=OUTLET\r\n";
  // A remote store's properties dialog offers no store role: its main store is given
  // the role "Main Store" directly.
  runPollingOk(remote, "station set 0000 --active T --mode SLSTRN=A --mode AUDROL=A --mode ACTLOG=A --mode CUSLOG=A");
  // The UPDATE only changes a POL_STATION row that already exists, so it must follow the `station
  // set 0000` above.
  execOn(remote, "ZorvStk", {"UPDATE POL_STATION SET P_STATUS = '20000000000000000000' WHERE P_STORE = '0000'"});

  // The archive is read from Out/0001/Files, the outbox of the station set up above. It is
  // delivered under In/0000 because the remote knows its main store as 0000.
  runPollingOk(home, "process-out --from 01/03/2024 --to 05/03/2024");
  deliver(home.file("DB/Polling/Out/0001/Files/M-2024-03-05-0001.#ZV"), remote, "0000");
  // Run without the Ok helper so that the output can be searched. The date given is the package's
  // own day, so the package does not wait.
  const auto takenIn = test::runPolling(remote.path(), "process-in --date 05/03/2024");
  ASSERT_EQ(takenIn.exitCode, 0) << takenIn.output;
  // On a pipe the stock merge's trace ("0000 [App3]", "MAS_Stock [C] : Begin") is left
  // out: the package's line and the summary say what happened.
  EXPECT_EQ(takenIn.output.find("[App3]"), std::string::npos) << takenIn.output;
  EXPECT_EQ(takenIn.output.find(" : Begin"), std::string::npos) << takenIn.output;
  EXPECT_NE(takenIn.output.find("  Station 0000: M-2024-03-05-0001.#ZV taken in ("), std::string::npos)
      << takenIn.output;

  // A and C have gone and B and D carry the main store's texts: the brand table ends up as the
  // package's, not as a merge with the remote's rows.
  EXPECT_EQ(rowsOf(remote, "ZorvApp", "SELECT M_CODE, M_DESC FROM MAS_BRAND ORDER BY 1"), (Lines{"B|new b", "D|new d"}));
  EXPECT_EQ(rowsOf(remote, "ZorvSys", "SELECT M_CODE, M_DESC FROM MAS_STORE ORDER BY 1"),
            (Lines{"0000|Head Office", "0001|Outlet"}));
  // Merged by key: L1 takes the package's description, and the remote's L2, which is absent from
  // the package, stays.
  EXPECT_EQ(rowsOf(remote, "ZorvApp", "SELECT M_PLULINKID, M_DESC FROM MAS_STOCK ORDER BY 1"), (Lines{"L1|new", "L2|local"}));
  EXPECT_EQ(rowsOf(remote, "ZorvApp", "SELECT M_LEVEL, M_PRICE FROM MAS_STOCK_PRICE ORDER BY 1"),
            (Lines{"OLD|9.0000", "RETAIL|3.0000"}));
  EXPECT_EQ(rowsOf(remote, "ZorvStk", "SELECT S_ID, S_TOTAL FROM STK_MLEDGER"), Lines{"Q1|2.0000"});
  EXPECT_EQ(rowsOf(remote, "ZorvStk", "SELECT S_ID, S_SEQNO FROM STK_SLEDGER"), Lines{"Q1|1"});
  EXPECT_EQ(test::readFile(remote.file("Setup.ini")), "[SETUP]\r\nFROM=MAIN\r\n");
  // A package taken in moves from Files to Updated, so the same file is not found again by a later
  // Process In.
  EXPECT_TRUE(fs::exists(remote.file("DB/Polling/In/0000/Updated/M-2024-03-05-0001.#ZV")));
  EXPECT_FALSE(fs::exists(remote.file("DB/Polling/In/0000/Files/M-2024-03-05-0001.#ZV")));

  // The remote store's transactions, back to the main store.
  execOn(remote, "ZorvStk", {"INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_NETT) "
                           "VALUES ('0001', '01', '1', 'A', 100)",
                           "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_NETT) "
                           "VALUES ('0001', '01', '2', 'A', 50)",
                           "INSERT INTO SAL_CUSTOMER_LOG (CB_STORE, CB_TRANSDATE, CB_CODE) VALUES ('0001', '2024-03-05 10:00:00', 'cust1')",
                           "INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT, CB_POINT) VALUES ('cust1', 25, NULL)"});
  execOn(remote, "ZorvHis", {"INSERT INTO CTRAUDIT (AUD_CLOSEDATE, AUD_STORE, AUD_CODE) VALUES ('2024-03-05', '0001', 'A1')",
                           "INSERT INTO POS_ACTIVITIES (OR_DATE, OR_STORE, OR_CODE, OR_DATETIME) "
                           "VALUES ('2024-03-05', '0001', 'SIGNON', '2024-03-05 08:00:00')"});
  IniFile(remote.file("Polling.ini")).writeString("SALES_TRANSACTION", "POS_SALES", "1");
  runPollingOk(remote, "process-out --from 01/03/2024 --to 05/03/2024");
  // The return trip mirrors the first one: the remote's outbox for 0000, delivered under In/0001
  // at the main store, where station 0001 has role 0.
  deliver(remote.file("DB/Polling/Out/0000/Files/R-2024-03-05-0001.#ZV"), home, "0001");
  runPollingOk(home, "process-in --date 05/03/2024");

  // Sale 1 keeps the main store's 999 against the package's 100, because a known key is passed
  // over; sale 2 is new and added.
  EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT SALES_TRANSNO, SALES_NETT FROM POS_SALES ORDER BY 1"),
            (Lines{"1|999.0000", "2|50.0000"}));
  EXPECT_EQ(rowsOf(home, "ZorvHis", "SELECT AUD_CODE FROM CTRAUDIT"), Lines{"A1"});
  EXPECT_EQ(rowsOf(home, "ZorvHis", "SELECT OR_CODE FROM POS_ACTIVITIES"), Lines{"SIGNON"});
  EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT CB_CODE FROM SAL_CUSTOMER_LOG"), Lines{"cust1"});
  // 125 is the main store's 100 plus the remote's 25. The code takes the package's lower-case
  // form, and the point stays NULL because the package's point is NULL.
  const Lines balances{"cust1|125.0000|NULL"};
  EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT CB_CODE, CB_SALESAMT, CB_POINT FROM SAL_CUSTOMER_BAL"), balances);

  // Nothing left to take in: the balances are not added twice.
  runPollingOk(home, "process-in --date 05/03/2024");
  EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT CB_CODE, CB_SALESAMT, CB_POINT FROM SAL_CUSTOMER_BAL"), balances);
  EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT COUNT(*) FROM POS_SALES"), Lines{"2"});
  const Lines log = logLines(home.path() / "Log/Polling/Polling-0001.Log");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "#12 [0001] - " + home.file("DB/Polling") + "/In/0001/Files/R-2024-03-05-0001.#ZV   (Not Found) "),
            log.end());
}

// Stores that share the chain's package key exchange encrypted packages; a store with
// another key, or with none, rejects them with the reason and merges nothing.
TEST_F(TwoHomesTest, AnEncryptedPackageOpensOnlyWithTheChainsKey) {
  runPollingOk(home, "station set 0001 --active T --role 0 --mode BRANDX=A");
  execOn(home, "ZorvStk", {"INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', '2024-03-01 00:00:00')"});
  execOn(home, "ZorvApp", {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B', 'new b')"});
  runPollingOk(remote, "station set 0000 --active T --mode SLSTRN=A");
  execOn(remote, "ZorvStk", {"UPDATE POL_STATION SET P_STATUS = '20000000000000000000' WHERE P_STORE = '0000'"});
  // Two more remote stores like the first: one was given another key, one none.
  const test::TempDir otherKey, noKey;
  // Both copies are made after the remote's station setup, so they receive packages the same way.
  // Each has POLLING_PATH rewritten, because the copied Polling.ini still points at the remote's
  // DB/Polling.
  for (const test::TempDir* h : {&otherKey, &noKey}) {
    fs::copy(remote.path(), h->path(), fs::copy_options::recursive);
    IniFile(h->file("Polling.ini")).writeString("GENERAL", "POLLING_PATH", h->file("DB/Polling"));
  }
  // The keys are written after the copies, so noKey gets no PACKAGE_KEY here, and otherKey's
  // copied settings take key 2.
  const std::pair<const test::TempDir*, const char*> keys[] = {
      {&home, "chain key 1"}, {&remote, "chain key 1"}, {&otherKey, "chain key 2"}};
  for (const auto& [h, key] : keys) IniFile(h->file("Polling.ini")).writeString("GENERAL", "PACKAGE_KEY", key);

  runPollingOk(home, "process-out --from 01/03/2024 --to 05/03/2024");
  const std::string archive = home.file("DB/Polling/Out/0001/Files/M-2024-03-05-0001.#ZV");
  // zipinfo's line of each entry: method 99, WinZip AES.
  const auto entries = test::zipEntryLines(archive);
  // Every entry must be encrypted, not just the first; the count of five pins that no entry goes
  // unchecked or is missed.
  for (const std::string& line : entries) EXPECT_NE(line.find(" u099 "), std::string::npos) << line;
  EXPECT_EQ(entries.size(), 5u);

  // The remote shares key 1 with the main store, so the package opens there and brand B arrives.
  deliver(archive, remote, "0000");
  runPollingOk(remote, "process-in --date 05/03/2024");
  EXPECT_EQ(rowsOf(remote, "ZorvApp", "SELECT M_CODE, M_DESC FROM MAS_BRAND ORDER BY 1"), Lines{"B|new b"});

  const struct {
    const test::TempDir& store;
    const char* reason;
  } refusing[] = {{otherKey, "The package key (PACKAGE_KEY) does not open this package"},
                  {noKey, "The package is encrypted and no package key (PACKAGE_KEY) is set"}};
  // Each refusing store gets the same archive. A separate installation per case keeps copy_file
  // from meeting an earlier delivery.
  for (const auto& r : refusing) {
    SCOPED_TRACE(r.reason);
    deliver(archive, r.store, "0000");
    const auto result = test::runPolling(r.store.path(), "process-in --date 05/03/2024");
    // Exit code 1 marks the rejection. The empty brand table, the file in Rejected and the log
    // line naming the reason together show that nothing was merged.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(rowsOf(r.store, "ZorvApp", "SELECT M_CODE FROM MAS_BRAND"), Lines{});
    EXPECT_TRUE(fs::exists(r.store.file("DB/Polling/In/0000/Rejected/M-2024-03-05-0001.#ZV")));
    const std::string line = r.store.file("DB/Polling") + "/In/0000/Files/M-2024-03-05-0001.#ZV: " + r.reason +
                             "   (Rejected) ";
    const Lines log = logLines(r.store.path() / "Log/Polling/Polling-0000.Log");
    EXPECT_NE(std::find(log.begin(), log.end(), "#12 [0000] - " + line), log.end()) << line;
  }
}

// 31 February passes a digit check but is not a calendar date. Exit code 2 keeps this usage
// failure apart from the 1 of a rejected package.
TEST_F(TwoHomesTest, CommandRefusesADateThatIsNoDate) {
  const auto result = test::runPolling(home.path(), "process-in --date 31/02/2024");
  EXPECT_EQ(result.exitCode, 2) << result.output;
}

}  // namespace
}  // namespace polling::process_in
