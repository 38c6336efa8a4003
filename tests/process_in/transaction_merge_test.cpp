// The transactions a main store takes in: sales with the drop-known step over the store
// condition and the date range, the audit roll and activity log, the customer log and
// the additive customer balances.
#include <algorithm>

#include "process_in/merge_fixture.hpp"

namespace polling::process_in {
namespace {

class TransactionMergeTest : public MergeFixture {
 protected:
  void SetUp() override {
    MergeFixture::SetUp();
    atMainStore();
  }
};

TEST(StoreCondition, OfAStationAndOfAMainStoreWithAdditionalStores) {
  MergeContext context;
  context.station = "0001";
  context.storeRole = '0';
  context.ownStore = "0000";
  EXPECT_EQ(storeCondition("TV_STORE", stationStores(context)), "TV_STORE='0001'");
  context.station = "0002";
  context.storeRole = '2';
  context.additionalStores = {"0003", "0004"};
  EXPECT_EQ(storeCondition("TV_STORE", stationStores(context)),
            "TV_STORE='0000' or TV_STORE='0003' or TV_STORE='0004'");
}

TEST_F(TransactionMergeTest, SalesAreAddedWhereNewAndKnownOnesKeptWithinStoresAndDates) {
  const std::string sale = "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_NETT) VALUES ";
  const std::string detail = "INSERT INTO POS_SALESDTL (SDTL_STORE, SDTL_CTRNO, SDTL_TRANSNO, SDTL_SEQNO, SDTL_CLOSEDATE, SDTL_AMOUNT) VALUES ";
  const std::string sub = "INSERT INTO POS_SUBDTL (SD_DTLLINK, SD_DTLSEQNO, SD_STORE, SD_CLOSEDATE, SD_AMOUNT) VALUES ";
  const std::string attendance = "INSERT INTO POS_ATTENDANCE (S_DATE, S_STORE, S_PASSWORD, S_TIME_IN) VALUES ";
  central(Db::Stk, {sale + "('0001', '01', '1', 'A', 100)", detail + "('0001', '01', '1', 1, '2023-01-01', 100)",
                    // Same key as a package row: inside the store condition and the dates,
                    // of another store, and of the station but before the package's dates.
                    sub + "('D1', 1, '0001', '2024-03-13', 1)", sub + "('D2', 1, '0009', '2024-03-13', 1)",
                    sub + "('D3', 1, '0001', '2024-01-01', 1)",
                    "INSERT INTO POS_TRANSVOID (TV_STORE, TV_CTRNO, TV_TRANSNO, TV_SEQNO) VALUES ('0001', '01', '1', 1)"});
  package(Db::Stk, {sale + "('0001', '01', '1', 'A', 999)", sale + "('0001', '01', '2', 'A', 50)",
                    detail + "('0001', '01', '1', 1, '2024-03-03', 999)", detail + "('0001', '01', '2', 1, '2024-03-03', 50)",
                    sub + "('D1', 1, '0001', '2024-03-13', 9)", sub + "('D2', 1, '0001', '2024-03-15', 9)",
                    sub + "('D3', 1, '0001', '2024-03-14', 9)"});
  package(Db::His, {attendance + "('2024-03-04', '0001', 'PW', '2024-03-04 08:00:00')"});
  ASSERT_TRUE(merge("POS", 21, "POS_Sales", "C", "SLSTRN", "Sales Transaction"));

  EXPECT_EQ(centralRows(Db::Stk, "SELECT SALES_TRANSNO, SALES_NETT FROM POS_SALES ORDER BY 1"),
            (Lines{"1|100.0000", "2|50.0000"}));
  // Sales details are compared whatever their close date.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT SDTL_TRANSNO, SDTL_AMOUNT FROM POS_SALESDTL ORDER BY 1"),
            (Lines{"1|100.0000", "2|50.0000"}));
  // A known sub-detail stays; one outside the store condition or the dates is replaced.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT SD_DTLLINK, SD_STORE, SD_AMOUNT FROM POS_SUBDTL ORDER BY 1"),
            (Lines{"D1|0001|1.0000", "D2|0001|9.0000", "D3|0001|9.0000"}));
  EXPECT_EQ(centralRows(Db::Stk, "SELECT COUNT(*) FROM POS_TRANSVOID"), Lines{"1"});
  EXPECT_EQ(centralRows(Db::His, "SELECT S_STORE, S_PASSWORD FROM POS_ATTENDANCE"), Lines{"0001|PW"});
  EXPECT_EQ(stationLog(), Lines{"#12 [0001] - Time Attendance Report   (Done) "});
  EXPECT_EQ(view.textsOf(app::RunLabel::lblCategory).back(), "ZeroHis");

  // The same package again adds nothing.
  merge("POS", 21, "POS_Sales", "C", "SLSTRN", "Sales Transaction");
  EXPECT_EQ(centralRows(Db::Stk, "SELECT COUNT(*) FROM POS_SALES"), Lines{"2"});
  EXPECT_EQ(centralRows(Db::His, "SELECT COUNT(*) FROM POS_ATTENDANCE"), Lines{"1"});
}

// A package from another version of the database: POS_SALES lists its columns in another
// order and lacks some. Each value lands in the central column of its name; the missing
// ones take their defaults.
TEST_F(TransactionMergeTest, PackageSalesWithColumnsInAnotherOrderKeepEachValueInItsColumn) {
  package(Db::Stk, {"DROP TABLE POS_SALES",
                    "CREATE TABLE POS_SALES (SALES_DISCOUNT D_MONEY, SALES_GROSS D_MONEY, "
                    "SALES_OPERID VARCHAR(10) NOT NULL, SALES_TRANSNO VARCHAR(20) NOT NULL, "
                    "SALES_CTRNO VARCHAR(10) NOT NULL, SALES_STORE CHAR(4) NOT NULL, "
                    "PRIMARY KEY (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID))",
                    "INSERT INTO POS_SALES VALUES (7, 111, 'A', '1', '01', '0001')"});
  ASSERT_TRUE(merge("POS", 21, "POS_Sales", "C", "SLSTRN", "Sales Transaction"));
  EXPECT_EQ(centralRows(Db::Stk, "SELECT SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_GROSS, "
                                 "SALES_DISCOUNT, SALES_NETT FROM POS_SALES"),
            Lines{"0001|01|1|A|111.0000|7.0000|NULL"});
}

// Many rows of several stores and days, whose keys interleave in key order: texts of
// different lengths and cases, a trailing blank (equal to the text without it), negative
// numbers. A package row is passed over exactly when a central row of the station's
// stores within the package's dates has its key, as one look-up per row finds it.
TEST_F(TransactionMergeTest, ManyKnownAndNewSalesAcrossStoreAndDateBoundariesAreTakenInAsByKeyLookUp) {
  context.station = "0002";
  context.storeRole = '2';
  context.additionalStores = {"0003"};
  const char* stores[] = {"0000", "0003", "0005"};  // the condition holds the first two
  const auto inCondition = [](int j) { return j % 3 != 2; };
  const auto link = [](int j) {
    const std::string n = std::to_string(j);
    const std::string forms[] = {n, "a" + n, "B" + n, n + "x"};
    return forms[j % 4];
  };
  const auto day = [](int d) { return "2024-03-" + std::string(d < 9 ? "0" : "") + std::to_string(d + 1); };
  const int count = 900;
  const auto inCentral = [](int j) { return j % 4 != 1; };
  const auto inPackage = [](int j) { return j % 3 != 0; };
  // A package sale detail whose central twin is outside the store condition would end
  // the job with a key violation (the appended tables); those are left out.
  const auto detailInPackage = [&](int j) { return inPackage(j) && (inCondition(j) || !inCentral(j)); };

  Lines expectedSub, expectedDetail;
  {
    db::Transaction c(centralDb(Db::Stk)), p(packageDb(Db::Stk));
    const std::string sub = "INSERT INTO POS_SUBDTL (SD_DTLLINK, SD_DTLSEQNO, SD_STORE, SD_CLOSEDATE, SD_AMOUNT) "
                            "VALUES (?, ?, ?, ?, ?)";
    const std::string detail = "INSERT INTO POS_SALESDTL (SDTL_STORE, SDTL_CTRNO, SDTL_TRANSNO, SDTL_SEQNO, "
                               "SDTL_AMOUNT) VALUES (?, '01', ?, ?, ?)";
    db::Statement centralSub(c, sub), packageSub(p, sub), centralDetail(c, detail), packageDetail(p, detail);
    for (int j = 0; j < count; ++j) {
      const std::string seq = std::to_string(j % 3 - 1), store = stores[j % 3];
      // Central dates run past the package's last day (20 March).
      const std::string centralDay = day(j % 25), packageDay = day(j % 20);
      const std::string packageLink = link(j / 3) + (j % 7 == 0 ? " " : "");
      if (inCentral(j)) {
        centralSub.execute({link(j / 3), seq, store, centralDay, "1"});
        centralDetail.execute({store, link(j), seq, "1"});
      }
      if (inPackage(j)) packageSub.execute({packageLink, seq, "0000", packageDay, "9"});
      if (detailInPackage(j)) packageDetail.execute({store, link(j), seq, "9"});
      const bool subKnown = inCentral(j) && inCondition(j) && j % 25 < 20;
      if (inPackage(j) && !subKnown)
        expectedSub.push_back(packageLink + "|" + seq + "|0000|" + packageDay + "|9.0000");
      else if (inCentral(j))
        expectedSub.push_back(link(j / 3) + "|" + seq + "|" + store + "|" + centralDay + "|1.0000");
      if (inCentral(j))
        expectedDetail.push_back(store + "|" + link(j) + "|" + seq + "|1.0000");
      else if (detailInPackage(j))
        expectedDetail.push_back(store + "|" + link(j) + "|" + seq + "|9.0000");
    }
    c.commit();
    p.commit();
  }
  ASSERT_TRUE(merge("POS", 21, "POS_Sales", "C", "SLSTRN", "Sales Transaction"));

  Lines sub = centralRows(Db::Stk, "SELECT SD_DTLLINK || '|' || SD_DTLSEQNO || '|' || SD_STORE || '|' || "
                                   "SD_CLOSEDATE || '|' || SD_AMOUNT FROM POS_SUBDTL");
  Lines detail = centralRows(Db::Stk, "SELECT SDTL_STORE, SDTL_TRANSNO, SDTL_SEQNO, SDTL_AMOUNT FROM POS_SALESDTL");
  for (Lines* rows : {&sub, &detail, &expectedSub, &expectedDetail}) std::sort(rows->begin(), rows->end());
  EXPECT_EQ(sub, expectedSub);
  EXPECT_EQ(detail, expectedDetail);
}

TEST_F(TransactionMergeTest, APackageSaleWhoseTwinLiesOutsideTheStoreConditionEndsTheJobWhole) {
  context.station = "0002";
  context.storeRole = '2';
  context.additionalStores = {"0003"};
  const std::string sale = "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID) VALUES ";
  central(Db::Stk, {sale + "('0003', '01', '1', 'A')", sale + "('0005', '01', '1', 'A')"});
  package(Db::Stk, {sale + "('0003', '01', '1', 'A')", sale + "('0003', '01', '2', 'A')", sale + "('0005', '01', '1', 'A')"});
  EXPECT_THROW(merge("POS", 21, "POS_Sales", "C"), db::DbError);
  EXPECT_EQ(centralRows(Db::Stk, "SELECT SALES_STORE, SALES_TRANSNO FROM POS_SALES ORDER BY 1, 2"),
            (Lines{"0003|1", "0005|1"}));
}

TEST_F(TransactionMergeTest, ActivitiesAndAuditRollAreAddedWhereNew) {
  const std::string activity = "INSERT INTO POS_ACTIVITIES (OR_DATE, OR_STORE, OR_CODE, OR_DATETIME, OR_DESC) VALUES ";
  central(Db::His, {activity + "('2024-03-02', '0001', 'SIGNON', '2024-03-02 08:00:00', 'central')"});
  package(Db::His, {activity + "('2024-03-01', '0001', 'SIGNON', '2024-03-01 08:00:00', 'new')",
                    activity + "('2024-03-02', '0001', 'SIGNON', '2024-03-02 08:00:00', 'package')",
                    activity + "('2024-03-05', '0001', 'SIGNOFF', '2024-03-05 20:00:00', 'new')"});
  merge("HIS", 31, "POS_ACTIVITIES", "C", "ACTIVI", "POS Activities");
  EXPECT_EQ(centralRows(Db::His, "SELECT OR_DATE, OR_DESC FROM POS_ACTIVITIES ORDER BY 1"),
            (Lines{"2024-03-01|new", "2024-03-02|central", "2024-03-05|new"}));

  const std::string audit = "INSERT INTO CTRAUDIT (AUD_CLOSEDATE, AUD_STORE, AUD_CODE, AUD_TEXT) VALUES ";
  central(Db::His, {audit + "('2024-03-02', '0001', 'A1', 'central')"});
  package(Db::His, {audit + "('2024-03-02', '0001', 'A1', 'package')", audit + "('2024-03-02', '0001', 'A2', 'new')"});
  merge("HIS", 31, "CTRAudit", "C", "AUDITX", "Audit Roll");
  EXPECT_EQ(centralRows(Db::His, "SELECT AUD_CODE, AUD_TEXT FROM CTRAUDIT ORDER BY 1"), (Lines{"A1|central", "A2|new"}));
  EXPECT_EQ(stationLog(), (Lines{"#12 [0001] - POS Activities   (Done) ", "#12 [0001] - Audit Roll   (Done) "}));
}

TEST_F(TransactionMergeTest, CustomerLogAddedWhereNewAndBalancesAdded) {
  const std::string log = "INSERT INTO SAL_CUSTOMER_LOG (CB_STORE, CB_TRANSDATE, CB_CODE, CB_SALESAMT) VALUES ";
  const std::string balance =
      "INSERT INTO SAL_CUSTOMER_BAL (CB_CODE, CB_SALESAMT, CB_POINT, CB_TPOINT, CB_LASTTRANSDATE) VALUES ";
  central(Db::Stk, {log + "('0001', '2024-03-01 10:00:00', 'C1', 1)",
                    balance + "('CUST1', 100, NULL, 10, '2024-03-10 00:00:00')"});
  package(Db::Stk, {log + "('0001', '2024-03-01 10:00:00', 'C1', 2)", log + "('0001', '2024-03-02 10:00:00', 'C1', 3)",
                    balance + "('cust1', 25, 5, NULL, '2024-03-01 00:00:00')",
                    balance + "('NEW1', 10, 1, 1, '2024-03-02 00:00:00')"});
  merge("CUS", 41, "SAL_CUSTOMER_LOG", "C", "CUSLOG", "Customer Log");
  EXPECT_EQ(centralRows(Db::Stk, "SELECT CB_TRANSDATE, CB_SALESAMT FROM SAL_CUSTOMER_LOG ORDER BY 1"),
            (Lines{"2024-03-01 10:00:00.0000|1.0000", "2024-03-02 10:00:00.0000|3.0000"}));
  // Found without regard to case, taking the package's form of the code; a null on
  // either side of a sum stays null; the last transaction date is the package's.
  EXPECT_EQ(centralRows(Db::Stk, "SELECT CB_CODE, CB_SALESAMT, CB_POINT, CB_TPOINT, CB_LASTTRANSDATE FROM SAL_CUSTOMER_BAL ORDER BY 1"),
            (Lines{"NEW1|10.0000|1.0000|1.0000|2024-03-02 00:00:00.0000",
                   "cust1|125.0000|NULL|NULL|2024-03-01 00:00:00.0000"}));
  EXPECT_EQ(progress.refreshes, (Lines{"Database Table : SAL_CUSTOMER_BAL 1 / 2 50",
                                       "Database Table : SAL_CUSTOMER_BAL 2 / 2 100"}));
  EXPECT_EQ(stationLog(), (Lines{"#12 [0001] - Customer Log   (Done) ", "#13 [0001] - Customer Log   (Done) "}));
}

TEST_F(TransactionMergeTest, TransactionsAreTakenInOnlyAtAMainStore) {
  context.transactionReceiving = false;
  context.masterReceiving = true;
  package(Db::Stk, {"INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID) VALUES ('0001', '1', '1', 'A')"});
  EXPECT_FALSE(merge("POS", 21, "POS_Sales", "C"));
  EXPECT_FALSE(merge("HIS", 31, "CTRAudit", "C"));
  EXPECT_FALSE(merge("CUS", 41, "SAL_CUSTOMER_LOG", "C"));
  EXPECT_EQ(centralRows(Db::Stk, "SELECT COUNT(*) FROM POS_SALES"), Lines{"0"});
  EXPECT_TRUE(stationLog().empty());
}

}  // namespace
}  // namespace polling::process_in
