// The stock master and the promotions: the record-by-record merge over the stock fields,
// the staging in TMP_STOCK, CLEAR_CHILD, the marked records and the trace memo.
#include "process_in/merge_fixture.hpp"

namespace polling::process_in {
namespace {

class StockMasterMergeTest : public MergeFixture {
 protected:
  // Item P1/L1 in both, with a price row, a supplier and a barcode each side; item P2/L2
  // only centrally, with its price row.
  void SetUp() override {
    MergeFixture::SetUp();
    upgradeStaging();
    // A column of the central stock master that no package fills.
    central(Db::App, {"ALTER TABLE MAS_STOCK ADD M_LOCAL_NOTE VARCHAR(20)"});
    // MAS_PURCHASE_AMOUNT is filled only centrally, with no package rows, so each test can see
    // whether that table gets emptied.
    central(Db::App,
            {"INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_UNITCOST, M_LOCAL_NOTE) VALUES ('P1', 'L1', 'old', 1, 'shelf 4')",
             "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC) VALUES ('P2', 'L2', 'other')",
             "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY, M_PRICE) VALUES ('P1', 'L1', 'OLD', 1, 0, 9)",
             "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY, M_PRICE) VALUES ('P2', 'L2', 'RETAIL', 1, 0, 5)",
             "INSERT INTO MAS_STOCK_BARCODE (M_PLULINKID, M_BARCODE) VALUES ('L1', '111')",
             "INSERT INTO MAS_PURCHASE_AMOUNT (M_CODE) VALUES ('OLD')"});
    package(Db::App,
            {"INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_UNITCOST, M_SALES_TAX) VALUES ('P1', 'L1', 'new', 2, 'T1')",
             "INSERT INTO MAS_STOCK_PRICE (M_PLUCODE, M_PLULINKID, M_LEVEL, M_QTY, M_OFQTY, M_PRICE) VALUES ('P1', 'L1', 'RETAIL', 1, 0, 7)",
             "INSERT INTO MAS_STOCK_SUPP (M_PLUCODE, M_PLULINKID, M_SUPPLIER) VALUES ('P1', 'L1', 'S1')",
             "INSERT INTO MAS_STOCK_WEIGHT (M_PLULINKID, M_STATUS) VALUES ('L1', 'T')",
             "INSERT INTO MAS_STOCK_BARCODE (M_PLULINKID, M_BARCODE) VALUES ('L1', '222')"});
  }
  // Price rows are ordered by link and then level, which gives one "link|level|price" line per
  // row.
  Lines prices() {
    return centralRows(Db::App, "SELECT M_PLULINKID, M_LEVEL, M_PRICE FROM MAS_STOCK_PRICE ORDER BY 1, 2");
  }
};

TEST_F(StockMasterMergeTest, UpdateModeMergesTheStockFieldsAndKeepsOtherCentralColumns) {
  // merge must report success here before its results are checked.
  ASSERT_TRUE(merge("APP", 3, "MAS_Stock", "C", "STOCKX", "Stock Maintenance"));
  // L1 takes the description, unit cost and sales tax from the package but keeps the local note
  // 'shelf 4'. L2, which the package lacks, is not deleted.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_PLULINKID, M_DESC, M_UNITCOST, M_SALES_TAX, M_LOCAL_NOTE FROM MAS_STOCK ORDER BY 1"),
            (Lines{"L1|new|2.0000|T1|shelf 4", "L2|other|NULL||NULL"}));
  // TMP_STOCK ends holding just the received item, with its new description.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_PLULINKID, M_DESC FROM TMP_STOCK"), Lines{"L1|new"});
  // Without CLEAR_CHILD the item's old price level stays beside the new one.
  EXPECT_EQ(prices(), (Lines{"L1|OLD|9.0000", "L1|RETAIL|7.0000", "L2|RETAIL|5.0000"}));
  // Both barcodes of L1 are kept: central 111 and received 222.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_BARCODE FROM MAS_STOCK_BARCODE ORDER BY 1"), (Lines{"111", "222"}));
  EXPECT_EQ(centralRows(Db::App, "SELECT M_SUPPLIER FROM MAS_STOCK_SUPP"), Lines{"S1"});
  // The purchase amounts are replaced in every mode, also by an empty package table.
  EXPECT_EQ(centralRows(Db::App, "SELECT COUNT(*) FROM MAS_PURCHASE_AMOUNT"), Lines{"0"});
  // After the station header, each table gets a Begin/End pair in the order the job handles them.
  // MAS_PURCHASE_AMOUNT has no pair, although it was emptied.
  EXPECT_EQ(view.trace, (Lines{"0000 [App3]", "MAS_Stock [C] : Begin", "MAS_Stock [C] : End",
                               "TMP_Stock [C] : Begin", "TMP_Stock [C] : End",
                               "MAS_Stock_Price [C] : Begin", "MAS_Stock_Price [C] : End",
                               "MAS_Stock_Supp [C] : Begin", "MAS_Stock_Supp [C] : End",
                               "MAS_Stock_Weight [C] : Begin", "MAS_Stock_Weight [C] : End",
                               "MAS_Stock_Barcode [C] : Begin", "MAS_Stock_Barcode [C] : End"}));
  // Each handled table had one row, so each refresh reads "1 / 1 100".
  EXPECT_EQ(progress.refreshes, (Lines{"Database Table : MAS_STOCK 1 / 1 100", "Database Table : TMP_STOCK 1 / 1 100",
                                       "Database Table : MAS_STOCK_PRICE 1 / 1 100",
                                       "Database Table : MAS_STOCK_SUPP 1 / 1 100",
                                       "Database Table : MAS_STOCK_WEIGHT 1 / 1 100",
                                       "Database Table : MAS_STOCK_BARCODE 1 / 1 100"}));
  // Six opens and six closes, one for each table in the refresh list.
  EXPECT_EQ(progress.opened, 6);
  EXPECT_EQ(progress.closed, 6);
  EXPECT_EQ(stationLog(), Lines{"#12 [0000] - Stock Maintenance   (Done) "});
}

TEST_F(StockMasterMergeTest, ClearChildDeletesTheSubRowsOfTheReceivedItemsOnly) {
  // The setting is given in lowercase "y".
  settings->write(settings::kClearChild, "y");
  merge("APP", 3, "MAS_Stock", "I");
  // L1's OLD price row is deleted before the new RETAIL row goes in. L2 is not a received item, so
  // its price row stays.
  EXPECT_EQ(prices(), (Lines{"L1|RETAIL|7.0000", "L2|RETAIL|5.0000"}));
  // Barcode 111 goes with L1's other sub-rows, leaving only the received 222.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_BARCODE FROM MAS_STOCK_BARCODE"), Lines{"222"});
}

// Setting M_DESC to '#' in the package marks P1. With deleteMarked on, L1 leaves the master along
// with its price, supplier and weight rows.
TEST_F(StockMasterMergeTest, MarkedItemsGoWithTheirSubRowsButNotTheirBarcodes) {
  context.deleteMarked = true;
  package(Db::App, {"UPDATE MAS_STOCK SET M_DESC = '#'"});
  merge("APP", 3, "MAS_Stock", "C");
  EXPECT_EQ(centralRows(Db::App, "SELECT M_PLULINKID FROM MAS_STOCK"), Lines{"L2"});
  EXPECT_EQ(prices(), Lines{"L2|RETAIL|5.0000"});
  EXPECT_EQ(centralRows(Db::App, "SELECT COUNT(*) FROM MAS_STOCK_SUPP"), Lines{"0"});
  EXPECT_EQ(centralRows(Db::App, "SELECT COUNT(*) FROM MAS_STOCK_WEIGHT"), Lines{"0"});
  // Both barcodes survive the deletion of the marked item.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_BARCODE FROM MAS_STOCK_BARCODE ORDER BY 1"), (Lines{"111", "222"}));
}

TEST_F(StockMasterMergeTest, ModeAllReplacesEverythingAndAnEmptyPackageEmptiesIt) {
  context.deleteMarked = true;
  package(Db::App, {"UPDATE MAS_STOCK SET M_DESC = '#'"});
  // In mode "A" the marked item is not deleted. It replaces the master, so L2 goes.
  merge("APP", 3, "MAS_Stock", "A");
  // No marked deletion in mode "A"; the central column outside the package's is empty now.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_PLULINKID, M_DESC, M_LOCAL_NOTE FROM MAS_STOCK"), Lines{"L1|#|NULL"});
  EXPECT_EQ(prices(), Lines{"L1|RETAIL|7.0000"});
  // TMP_STOCK is empty after a mode "A" job, unlike after mode "C".
  EXPECT_EQ(centralRows(Db::App, "SELECT COUNT(*) FROM TMP_STOCK"), Lines{"0"});

  // Every package table of the stock job is emptied.
  for (const char* table : {"MAS_STOCK", "MAS_STOCK_PRICE", "MAS_STOCK_SUPP", "MAS_STOCK_WEIGHT", "MAS_STOCK_BARCODE"})
    package(Db::App, {std::string("DELETE FROM ") + table});
  merge("APP", 3, "MAS_Stock", "A");
  // The list includes tables the package never filled, such as MAS_STOCK_CS and MAS_STOCK_HM. Each
  // one is empty after an empty package in mode "A".
  for (const char* table : {"MAS_STOCK", "TMP_STOCK", "MAS_STOCK_CS", "MAS_STOCK_HM", "MAS_STOCK_PRICE",
                            "MAS_STOCK_SUPP", "MAS_PURCHASE_AMOUNT", "MAS_STOCK_PURC_AMT", "MAS_STOCK_WEIGHT",
                            "MAS_STOCK_BARCODE"})
    EXPECT_EQ(centralRows(Db::App, std::string("SELECT COUNT(*) FROM ") + table), Lines{"0"}) << table;
}

TEST_F(StockMasterMergeTest, AJobThatFailsMidwayLeavesTheCentralTablesAsTheyWere) {
  const Lines before = centralRows(Db::App, "SELECT M_PLULINKID, M_DESC FROM MAS_STOCK ORDER BY 1");
  package(Db::App, {"DROP TABLE MAS_STOCK_WEIGHT"});
  EXPECT_THROW(merge("APP", 3, "MAS_Stock", "A"), db::DbError);
  // The files label names MAS_Stock_Weight last, the table where the job stopped.
  EXPECT_EQ(view.textsOf(app::RunLabel::lblFiles).back(), "MAS_Stock_Weight");
  EXPECT_EQ(centralRows(Db::App, "SELECT M_PLULINKID, M_DESC FROM MAS_STOCK ORDER BY 1"), before);
  // The price rows and the purchase amount, both changed earlier in the job, are back as they were
  // before the merge.
  EXPECT_EQ(prices(), (Lines{"L1|OLD|9.0000", "L2|RETAIL|5.0000"}));
  EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE FROM MAS_PURCHASE_AMOUNT"), Lines{"OLD"});
  // A failed job leaves no line in the station log.
  EXPECT_TRUE(stationLog().empty());
}

// The central PR9 has an item row and a store row. The package brings a new PR1 with one item row
// and no store rows.
TEST_F(StockMasterMergeTest, PromotionChildrenAreEmptiedWholeByClearChild) {
  central(Db::App, {"INSERT INTO MAS_PROMOTION (M_CODE, M_DESC) VALUES ('PR1', 'old')",
                    "INSERT INTO MAS_PROMOTION (M_CODE, M_DESC) VALUES ('PR9', 'other')",
                    "INSERT INTO MAS_PROMOTION_ITEM (M_CODE, M_PLULINKID) VALUES ('PR9', 'L2')",
                    "INSERT INTO MAS_PROMOTION_STORE (M_CODE, M_STORE) VALUES ('PR9', '0001')"});
  package(Db::App, {"INSERT INTO MAS_PROMOTION (M_CODE, M_DESC) VALUES ('PR1', 'new')",
                    "INSERT INTO MAS_PROMOTION_ITEM (M_CODE, M_PLULINKID) VALUES ('PR1', 'L1')"});
  merge("APP", 3, "MAS_Promotion", "I");
  EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE, M_DESC FROM MAS_PROMOTION ORDER BY 1"), (Lines{"PR1|new", "PR9|other"}));
  // Without CLEAR_CHILD, PR1's item row is added and PR9's row stays.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE FROM MAS_PROMOTION_ITEM ORDER BY 1"), (Lines{"PR1", "PR9"}));

  settings->write(settings::kClearChild, "Y");
  merge("APP", 3, "MAS_Promotion", "I");
  // With CLEAR_CHILD, the item table is emptied whole before the copy, so PR9's row goes although
  // PR9 is not received.
  EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE FROM MAS_PROMOTION_ITEM"), Lines{"PR1"});
  // The store table ends empty too, because the package had no rows for it.
  EXPECT_EQ(centralRows(Db::App, "SELECT COUNT(*) FROM MAS_PROMOTION_STORE"), Lines{"0"});
  // The trace header for promotions ends in "P".
  EXPECT_EQ(view.trace.front(), "0000 [App3P]");
  // No job done line for the promotions.
  EXPECT_TRUE(stationLog().empty());
}

}  // namespace
}  // namespace polling::process_in
