// The master-file merges on real databases: replace whole, append-or-update with the
// mirror pass, the exact copy of the access rights, the marked-record deletion.
#include "process_in/merge_fixture.hpp"

namespace polling::process_in {
namespace {

// Gives these tests a suite name of their own. Every database, the context and each helper come
// from MergeFixture, which is set up afresh for each TEST_F as a remote store receiving master
// files.
class MasterMergeTest : public MergeFixture {};

// One table's append-or-update case: the rows seeded on each side, the job row that merges them,
// and the query whose rows (joined by "|") must equal expected afterwards.
struct MirrorCase {
  const char* name;
  // Chooses the database pair that seeding and the query use, while type is the database text
  // handed to merge for the job row.
  Db db;
  std::string type;
  long long fileNo;
  std::string table;
  std::vector<std::string> centralRows;
  std::vector<std::string> packageRows;
  std::string query;
  Lines expected;
};

// Each case merges in mode "A" and expects the central table to end as the package's rows under
// that table's own key. Matching rows are updated, new ones are added, and rows the package lacks
// are deleted, unless the package table is empty.
TEST_F(MasterMergeTest, AppendOrUpdateThenMirrorPassOnTheTablesKeys) {
  // The keys differ by table. Money notes match on M_DESC, so Ten's code 10 becomes X and Five
  // goes. Workstations match on store and code, so 0002/W1 goes. Measurement links match on M_CODE
  // with M_QTYCODE, so BOX/PCS goes from 12 to 10, BOX/KG is added, and BOX/DOZ and PCS/PCS are
  // deleted.
  const MirrorCase cases[] = {
      {"brand: B and D updated, A and C deleted",
       Db::App, "APP", 1, "MAS_Brand",
       {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('A', 'a')", "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B', 'b')",
        "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('C', 'c')", "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('D', 'd')"},
       {"INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('B', 'new b')", "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('D', 'new d')"},
       "SELECT M_CODE, M_DESC FROM MAS_BRAND ORDER BY 1",
       {"B|new b", "D|new d"}},
      {"money notes stay or go by their description, not their code",
       Db::App, "APP", 1, "MAS_MoneyNote",
       {"INSERT INTO MAS_MONEYNOTE (M_DESC, M_CODE) VALUES ('Ten', '10')", "INSERT INTO MAS_MONEYNOTE (M_DESC, M_CODE) VALUES ('Five', 'X')"},
       {"INSERT INTO MAS_MONEYNOTE (M_DESC, M_CODE) VALUES ('Ten', 'X')"},
       "SELECT M_DESC, M_CODE FROM MAS_MONEYNOTE ORDER BY 1",
       {"Ten|X"}},
      {"a workstation of the package's code in another store goes",
       Db::App, "APP", 1, "MAS_WORKSTATION",
       {"INSERT INTO MAS_WORKSTATION (M_STORE, M_CODE) VALUES ('0001', 'W1')", "INSERT INTO MAS_WORKSTATION (M_STORE, M_CODE) VALUES ('0002', 'W1')"},
       {"INSERT INTO MAS_WORKSTATION (M_STORE, M_CODE, M_DESC) VALUES ('0001', 'W1', 'till')"},
       "SELECT M_STORE, M_CODE, M_DESC FROM MAS_WORKSTATION ORDER BY 1",
       {"0001|W1|till"}},
      {"a measurement link stays only when code and quantity code come together",
       Db::App, "APP", 2, "MAS_Measurement",
       {"INSERT INTO MAS_MEASUREMENT (M_CODE) VALUES ('BOX')", "INSERT INTO MAS_MEASUREMENT (M_CODE) VALUES ('PCS')",
        "INSERT INTO MAS_MEASUREMENT_LINK (M_CODE, M_QTYCODE, M_QTY) VALUES ('BOX', 'PCS', 12)",
        "INSERT INTO MAS_MEASUREMENT_LINK (M_CODE, M_QTYCODE, M_QTY) VALUES ('BOX', 'DOZ', 1)",
        "INSERT INTO MAS_MEASUREMENT_LINK (M_CODE, M_QTYCODE, M_QTY) VALUES ('PCS', 'PCS', 1)"},
       {"INSERT INTO MAS_MEASUREMENT (M_CODE) VALUES ('BOX')", "INSERT INTO MAS_MEASUREMENT (M_CODE) VALUES ('PCS')",
        "INSERT INTO MAS_MEASUREMENT_LINK (M_CODE, M_QTYCODE, M_QTY) VALUES ('BOX', 'PCS', 10)",
        "INSERT INTO MAS_MEASUREMENT_LINK (M_CODE, M_QTYCODE, M_QTY) VALUES ('BOX', 'KG', 1)"},
       "SELECT M_CODE, M_QTYCODE, M_QTY FROM MAS_MEASUREMENT_LINK ORDER BY 1, 2",
       {"BOX|KG|1.0000", "BOX|PCS|10.0000"}},
      {"regions: an empty package table changes nothing",
       Db::Sys, "SYS", 1, "MAS_Region",
       {"INSERT INTO MAS_REGION (M_CODE) VALUES ('NORTH')"},
       {},
       "SELECT M_CODE FROM MAS_REGION",
       {"NORTH"}},
  };
  // All cases share one fixture and its databases, but each case seeds and queries a table of its
  // own, so earlier rows never reach a later query.
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is removed first, so stationLog holds only this case's lines. Each case, the empty
    // regions table included, must log exactly one Done line under the default description.
    clearLogs();
    for (const auto& sql : c.centralRows) central(c.db, {sql});
    for (const auto& sql : c.packageRows) package(c.db, {sql});
    EXPECT_TRUE(merge(c.type, c.fileNo, c.table, "A"));
    EXPECT_EQ(centralRows(c.db, c.query), c.expected);
    EXPECT_EQ(stationLog(), Lines{"#12 [0000] - Job Description   (Done) "});
  }
}

// With an empty package table, the first merge keeps all three central rows. Once the package has
// rows, the table becomes an exact copy: G1/M1 takes the package's Y, G3/M9 is added, and G1/M2
// and G2/M1 are removed.
TEST_F(MasterMergeTest, UserGroupAccessBecomesAnExactCopyOfAPackageThatHasRows) {
  central(Db::Sys, {"INSERT INTO MAS_USERGROUPACCESS (M_CODE, M_MENU, M_ACCESS) VALUES ('G1', 'M1', 'N')",
                    "INSERT INTO MAS_USERGROUPACCESS (M_CODE, M_MENU, M_ACCESS) VALUES ('G1', 'M2', 'Y')",
                    "INSERT INTO MAS_USERGROUPACCESS (M_CODE, M_MENU, M_ACCESS) VALUES ('G2', 'M1', 'Y')"});
  merge("SYS", 1, "MAS_UserGroupAccess", "A");
  EXPECT_EQ(centralRows(Db::Sys, "SELECT COUNT(*) FROM MAS_USERGROUPACCESS"), Lines{"3"});

  package(Db::Sys, {"INSERT INTO MAS_USERGROUPACCESS (M_CODE, M_MENU, M_ACCESS) VALUES ('G1', 'M1', 'Y')",
                    "INSERT INTO MAS_USERGROUPACCESS (M_CODE, M_MENU, M_ACCESS) VALUES ('G3', 'M9', 'Y')"});
  merge("SYS", 1, "MAS_UserGroupAccess", "A");
  EXPECT_EQ(centralRows(Db::Sys, "SELECT M_CODE, M_MENU, M_ACCESS FROM MAS_USERGROUPACCESS ORDER BY 1, 2"),
            (Lines{"G1|M1|Y", "G3|M9|Y"}));
}

// An empty package table leaves MAS_STORE as it was: the 0000 row already in the installation,
// beside the inserted 0001. Once the package holds 0009, the whole table is replaced by that one
// row.
TEST_F(MasterMergeTest, ReplaceWholeTakesANonEmptyPackageTable) {
  central(Db::Sys, {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0001', 'Outlet')"});
  merge("SYS", 1, "mas_store", "A");
  EXPECT_EQ(centralRows(Db::Sys, "SELECT M_CODE FROM MAS_STORE ORDER BY 1"), (Lines{"0000", "0001"}));

  package(Db::Sys, {"INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('0009', 'New')"});
  merge("SYS", 1, "MAS_Store", "A");
  EXPECT_EQ(centralRows(Db::Sys, "SELECT M_CODE, M_DESC FROM MAS_STORE"), Lines{"0009|New"});
}

TEST_F(MasterMergeTest, UsersAreReplacedWithTheirLinksAndSpSchemasEachLogged) {
  central(Db::App, {"INSERT INTO MAS_USER (M_CODE) VALUES ('OLD')",
                    "INSERT INTO MAS_USER_LINK (M_CODE, M_STORE) VALUES ('OLD', '0001')",
                    "INSERT INTO MAS_USER_PRICELEVEL (M_CODE, M_LEVEL) VALUES ('OLD', 'RETAIL')",
                    "INSERT INTO MAS_SP_SCHEMA (M_CODE) VALUES ('S0')"});
  package(Db::App, {"INSERT INTO MAS_USER (M_CODE) VALUES ('NEW')",
                    "INSERT INTO MAS_USER_PRICELEVEL (M_CODE, M_LEVEL) VALUES ('NEW', 'OUTLET')",
                    "INSERT INTO MAS_SP_SCHEMA (M_CODE) VALUES ('S1')",
                    "INSERT INTO MAS_SP_SCHEMA_LINK (M_CODE, M_LINKCODE) VALUES ('S1', 'L1')"});
  // The fifth argument is the job's file and the sixth its description, which names all five log
  // lines. There is one line for MAS_USER and one per linked table, User Link included, even
  // though that package table is empty and central keeps OLD.
  merge("APP", 1, "MAS_User", "A", "USERXX", "User");
  EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE FROM MAS_USER"), Lines{"NEW"});
  EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE FROM MAS_USER_LINK"), Lines{"OLD"});  // empty in the package
  EXPECT_EQ(centralRows(Db::App, "SELECT M_LEVEL FROM MAS_USER_PRICELEVEL"), Lines{"OUTLET"});
  EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE FROM MAS_SP_SCHEMA"), Lines{"S1"});
  EXPECT_EQ(centralRows(Db::App, "SELECT M_LINKCODE FROM MAS_SP_SCHEMA_LINK"), Lines{"L1"});
  EXPECT_EQ(stationLog(), (Lines{"#12 [0000] - [Process In] User   (Done) ",
                                 "#12 [0000] - [Process In] User (User Link)   (Done) ",
                                 "#12 [0000] - [Process In] User (User Price Level)   (Done) ",
                                 "#12 [0000] - [Process In] User (Sp Schema)   (Done) ",
                                 "#12 [0000] - [Process In] User (Sp Schema Link)   (Done) "}));
}

TEST_F(MasterMergeTest, CustomersAndSuppliersByModeWithTheMarkedDeletionOnlyInModeAll) {
  struct Case {
    std::string mode;
    bool deleteMarked;
    bool packageRows;
    Lines expected;
  };
  // Central starts with C1 and C5, and the package with C2, C3 and C4 when packageRows is set. The
  // rows marked with the fixture's marker "#" in M_DESC are C2, C4 and C5. "A" with deleteMarked
  // drops C2 and C4, leaving C3. "C" unites both sides, and "I" with an empty package leaves
  // central untouched.
  const Case cases[] = {
      // "A" empties the central table first, even for an empty package table.
      {"A", false, false, {}},
      {"A", false, true, {"C2|#", "C3|keep", "C4|#"}},
      {"A", true, true, {"C3|keep"}},
      // The update modes keep what the package does not carry, and delete no marked record.
      {"C", true, true, {"C1|central", "C2|#", "C3|keep", "C4|#", "C5|#"}},
      {"I", true, false, {"C1|central", "C5|#"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + (c.deleteMarked ? " deleting" : "") + (c.packageRows ? "" : " empty package"));
    // Both sides are emptied for each case because the cases share one fixture and the same table.
    central(Db::App, {"DELETE FROM MAS_CUSTOMER"});
    package(Db::App, {"DELETE FROM MAS_CUSTOMER"});
    // merge reads this shared context, so the flag must be set before the call.
    context.deleteMarked = c.deleteMarked;
    central(Db::App, {"INSERT INTO MAS_CUSTOMER (M_CODE, M_DESC) VALUES ('C1', 'central')",
                      "INSERT INTO MAS_CUSTOMER (M_CODE, M_DESC) VALUES ('C5', '#')"});
    if (c.packageRows)
      package(Db::App, {"INSERT INTO MAS_CUSTOMER (M_CODE, M_DESC) VALUES ('C2', '#')",
                        "INSERT INTO MAS_CUSTOMER (M_CODE, M_DESC) VALUES ('C3', 'keep')",
                        "INSERT INTO MAS_CUSTOMER (M_CODE, M_DESC) VALUES ('C4', '#')"});
    merge("APP", 3, "MAS_Customer", c.mode);
    EXPECT_EQ(centralRows(Db::App, "SELECT M_CODE, M_DESC FROM MAS_CUSTOMER ORDER BY 1"), c.expected);
  }
}

// atMainStore turns masterReceiving off, so merge returns false, writes no brand and logs nothing.
// The log of station 0001 was never created, and logLines reads a missing file as no lines.
TEST_F(MasterMergeTest, MasterFilesAreMergedOnlyAtAMasterReceivingStore) {
  atMainStore();
  package(Db::App, {"INSERT INTO MAS_BRAND (M_CODE) VALUES ('B')"});
  EXPECT_FALSE(merge("APP", 1, "MAS_Brand", "A"));
  EXPECT_EQ(centralRows(Db::App, "SELECT COUNT(*) FROM MAS_BRAND"), Lines{"0"});
  EXPECT_TRUE(stationLog().empty());
}

}  // namespace
}  // namespace polling::process_in
