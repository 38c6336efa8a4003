// The stock journals through the staging tables, their serial numbers, the movements
// and the vouchers.
#include "process_in/merge_fixture.hpp"

namespace polling::process_in {
namespace {

class StockLedgerMergeTest : public MergeFixture {
 protected:
  void SetUp() override {
    MergeFixture::SetUp();
    upgradeStaging();
  }
  // Only id and letter are quoted. The total goes into the SQL as written, so callers pass numeric
  // text such as "10".
  static std::string document(const std::string& id, const std::string& letter, const std::string& total) {
    return "INSERT INTO STK_MLEDGER (S_ID, S_DOCUMENT, S_TOTAL) VALUES ('" + id + "', '" + letter + "', " + total + ")";
  }
  // The sequence number goes in unquoted through std::to_string, and the letter repeats the
  // document's S_DOCUMENT.
  static std::string line(const std::string& id, int seq, const std::string& letter) {
    return "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_DOCUMENT) VALUES ('" + id + "', " + std::to_string(seq) +
           ", '" + letter + "')";
  }
  // S_SEQNO is fixed at 1 and the link at 'L1', so every serial number built here hangs on the
  // first line of its document, and only the document id and the number vary.
  static std::string serial(const std::string& id, const std::string& sn) {
    return "INSERT INTO STK_SLEDGER_SN (S_ID, S_SEQNO, S_PLULINKID, S_SN) VALUES ('" + id + "', 1, 'L1', '" + sn + "')";
  }
  // Rows read back as "id|letter|total" with the total shown to four decimals, so a total of 11
  // appears as "P1|P|11.0000".
  Lines documents() { return centralRows(Db::Stk, "SELECT S_ID, S_DOCUMENT, S_TOTAL FROM STK_MLEDGER ORDER BY 1"); }
  // Sorted by document id and then sequence, so the expected lists can be compared in order.
  Lines lines() { return centralRows(Db::Stk, "SELECT S_ID, S_SEQNO FROM STK_SLEDGER ORDER BY 1, 2"); }
};

// P1 arrives with total 11 and a single line, so its three central lines shrink to one. Q9 is
// packaged but never added, and central Q1 is untouched: this PURCHA job works only on the P
// documents.
TEST_F(StockLedgerMergeTest, AtAMasterReceivingStoreIncomingDocumentsReplaceTheCentralOnes) {
  central(Db::Stk, {document("P1", "P", "10"), line("P1", 1, "P"), line("P1", 2, "P"), line("P1", 3, "P"),
                    document("P2", "P", "20"), line("P2", 1, "P"), document("Q1", "Q", "30")});
  package(Db::Stk, {document("P1", "P", "11"), line("P1", 1, "P"), document("P3", "P", "33"), line("P3", 1, "P"),
                    document("Q9", "Q", "99")});
  merge("STK", 11, "STK_MLedger", "C", "PURCHA", "Purchase Order Journal");
  // In mode "C", central P2 stays although the package lacks it, and the new P3 is added.
  EXPECT_EQ(documents(), (Lines{"P1|P|11.0000", "P2|P|20.0000", "P3|P|33.0000", "Q1|Q|30.0000"}));
  EXPECT_EQ(lines(), (Lines{"P1|1", "P2|1", "P3|1"}));
  EXPECT_EQ(stationLog(), Lines{"#12 [0000] - Purchase Order Journal   (Done) "});

  // Mode "A": the type ends as the package has it.
  merge("STK", 11, "STK_MLedger", "A", "PURCHA");
  // Mode "A" drops P2 because the package has no such document. Q1, of another letter, still
  // stays.
  EXPECT_EQ(documents(), (Lines{"P1|P|11.0000", "P3|P|33.0000", "Q1|Q|30.0000"}));
  // P2's line goes with its document, which leaves one line each for P1 and P3.
  EXPECT_EQ(lines(), (Lines{"P1|1", "P3|1"}));
}

// Existing document A keeps its total of 10 and its single line, not the package's 99 and two
// lines. Document B is added whole.
TEST_F(StockLedgerMergeTest, AtAMainStoreOnlyNewDocumentsAreAddedWithTheirMissingSerialNumbers) {
  atMainStore();
  central(Db::Stk, {document("A", "R", "10"), line("A", 1, "R"), serial("A", "SN1")});
  package(Db::Stk, {document("A", "R", "99"), line("A", 1, "R"), line("A", 2, "R"), serial("A", "SN1"),
                    serial("A", "SN2"), document("B", "R", "20"), line("B", 1, "R"), serial("B", "SN3")});
  merge("STK", 11, "STK_MLedger", "C", "RECEIV");
  EXPECT_EQ(documents(), (Lines{"A|R|10.0000", "B|R|20.0000"}));
  EXPECT_EQ(lines(), (Lines{"A|1", "B|1"}));
  // SN2 is added to A although A's second line is not. SN1 is already central, so it appears once,
  // not twice.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT S_ID, S_SN FROM STK_SLEDGER_SN ORDER BY 1, 2"),
            (Lines{"A|SN1", "A|SN2", "B|SN3"}));
}

// A central database whose staging table lists the line columns in another order than
// the ledger (S_QTY before S_PACK): the lines reach the ledger column by column.
TEST_F(StockLedgerMergeTest, StagingTableWithColumnsInAnotherOrderKeepsEachValueInItsColumn) {
  // TMP_SLEDGER is rebuilt with S_QTY declared before S_PACK, the reverse of the ledger, so a copy
  // by column position would swap the two values.
  central(Db::Stk, {"DROP TABLE TMP_SLEDGER",
                    "CREATE TABLE TMP_SLEDGER (S_ID VARCHAR(20) NOT NULL, S_SEQNO INTEGER DEFAULT 0 NOT NULL, "
                    "S_DOCUMENT CHAR(1), S_DATE DATE, S_STORE CHAR(4), S_PLUCODE VARCHAR(20), S_PLULINKID VARCHAR(20), "
                    "S_LINKCODE VARCHAR(20), S_DESC VARCHAR(60), S_UNIT VARCHAR(10), S_QTY NUMERIC(15,4), "
                    "S_PACK NUMERIC(15,4), S_UNITCOST D_MONEY, S_PRICE D_MONEY, S_DISCOUNT D_MONEY, S_AMOUNT D_MONEY, "
                    "S_REMARK D_REMARK, PRIMARY KEY (S_ID, S_SEQNO))"});
  package(Db::Stk, {document("P1", "P", "10"),
                    "INSERT INTO STK_SLEDGER (S_ID, S_SEQNO, S_DOCUMENT, S_PACK, S_QTY) VALUES ('P1', 1, 'P', 12, 3)"});
  merge("STK", 11, "STK_MLedger", "C", "PURCHA");
  // The package sent pack 12 and quantity 3, and both land in their own columns.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT S_ID, S_PACK, S_QTY FROM STK_SLEDGER"), Lines{"P1|12.0000|3.0000"});
  EXPECT_EQ(documents(), Lines{"P1|P|10.0000"});
}

// The document of a TRFOUT job arrives, but its serial number is not copied into STK_SLEDGER_SN.
TEST_F(StockLedgerMergeTest, SerialNumbersOfOtherJournalsStayStaged) {
  package(Db::Stk, {document("T1", "O", "1"), serial("T1", "SN1")});
  merge("STK", 11, "STK_MLedger", "C", "TRFOUT");
  EXPECT_EQ(documents(), Lines{"T1|O|1.0000"});
  EXPECT_EQ(centralRows(Db::Stk, "SELECT COUNT(*) FROM STK_SLEDGER_SN"), Lines{"0"});
  // SN1 is still in TMP_SLEDGER_SN after the merge.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT S_SN FROM TMP_SLEDGER_SN"), Lines{"SN1"});
}

TEST_F(StockLedgerMergeTest, MovementsWithTheirSerialNumbersAndAToleratedSerialFailure) {
  const std::string movement = "INSERT INTO STK_MOVEMENT (S_STORE, S_PLULINKID, S_BALANCE) VALUES ";
  const std::string sn = "INSERT INTO STK_MOVEMENT_SN (S_STORE, S_PLULINKID, S_SN) VALUES ";
  // The central table has station 0000 rows for L1 and L2, a row of store 0007, and one old serial
  // number for 0000/L1.
  central(Db::Stk, {movement + "('0000', 'L1', 1)", movement + "('0000', 'L2', 2)", movement + "('0007', 'L1', 7)",
                    sn + "('0000', 'L1', 'OLD')"});
  package(Db::Stk, {movement + "('0000', 'L1', 5)", sn + "('0000', 'L1', 'NEW')"});
  merge("STK", 12, "STK_Movement", "A", "MYMOVE", "Stock Movement");
  // Mode "A" replaces the station's 0000 rows with the package's: L2 goes and L1 now shows balance
  // 5. The 0007 row is not touched.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT S_STORE, S_PLULINKID, S_BALANCE FROM STK_MOVEMENT ORDER BY 1, 2"),
            (Lines{"0000|L1|5.0000", "0007|L1|7.0000"}));
  // OLD is gone and NEW has taken its place.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT S_SN FROM STK_MOVEMENT_SN"), Lines{"NEW"});
  // This job writes two log lines, both labelled "(SN)".
  EXPECT_EQ(stationLog(), (Lines{"#12 [0000] - Stock Movement (SN)   (Done) ", "#12 [0000] - Stock Movement (SN)   (Done) "}));

  // A serial-number copy that fails is logged and passed over, and the deletion before
  // it is undone with it.
  clearLogs();
  package(Db::Stk, {"ALTER TABLE STK_MOVEMENT_SN ADD S_EXTRA1 INTEGER", "ALTER TABLE STK_MOVEMENT_SN ADD S_EXTRA2 INTEGER"});
  // The package's STK_MOVEMENT_SN now has two columns that the central table lacks, which makes
  // one serial-number copy fail.
  merge("STK", 12, "STK_Movement", "A", "MYMOVE", "Stock Movement");
  // NEW is still there, because the failed copy's deletion was rolled back.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT S_SN FROM STK_MOVEMENT_SN"), Lines{"NEW"});
  // One "(Fails)" line comes first, and the two "(Done)" lines still follow it.
  EXPECT_EQ(stationLog(), (Lines{"#12 [0000] - Stock Movement (SN)   (Fails) ", "#12 [0000] - Stock Movement (SN)   (Done) ",
                                 "#12 [0000] - Stock Movement (SN)   (Done) "}));

  clearLogs();
  // A last-month movement job writes one line with its own description and no "(SN)" mark.
  merge("STK", 12, "STK_Movement_LMth", "C", "LMMOVE", "Last Month");
  EXPECT_EQ(stationLog(), Lines{"#12 [0000] - Last Month   (Done) "});
}

TEST_F(StockLedgerMergeTest, VouchersOfStoreZeroSurviveModeAll) {
  const std::string voucher = "INSERT INTO MAS_VOUCHER (M_CODE, M_STORE) VALUES ";
  // V0 belongs to store '0' and V1 to store '0001'.
  central(Db::Stk, {voucher + "('V0', '0')", voucher + "('V1', '0001')"});
  package(Db::Stk, {voucher + "('V2', '0001')"});
  merge("STK", 14, "MAS_VOUCHER", "A");
  // V1 is replaced by the packaged V2, while V0 of store '0' is kept through mode "A".
  EXPECT_EQ(centralRows(Db::Stk, "SELECT M_CODE FROM MAS_VOUCHER ORDER BY 1"), (Lines{"V0", "V2"}));
}

TEST_F(StockLedgerMergeTest, SuppliersStockOfTheStationIsReplacedInModeAll) {
  const std::string row = "INSERT INTO STK_STOCK_SUPP (S_STORE, S_PLULINKID, S_SUPPLIER) VALUES ";
  // Central rows exist for stores 0000 and 0005. The package brings only a 0000 row, for another
  // item.
  central(Db::Stk, {row + "('0000', 'L1', 'S1')", row + "('0005', 'L1', 'S1')"});
  package(Db::Stk, {row + "('0000', 'L2', 'S1')"});
  merge("STK", 13, "STK_Stock_Supp", "A");
  // Only the station's 0000 rows are replaced, so L1 gives way to L2 there, and store 0005 keeps
  // L1.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT S_STORE, S_PLULINKID FROM STK_STOCK_SUPP ORDER BY 1, 2"),
            (Lines{"0000|L2", "0005|L1"}));
}

}  // namespace
}  // namespace polling::process_in
