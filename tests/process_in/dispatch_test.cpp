// The dispatch of job rows, the preference files, and the progress dialog's refresh.
#include "process_in/merge_fixture.hpp"
#include "platform/program_dir.hpp"

namespace polling::process_in {
namespace {

class DispatchTest : public MergeFixture {};

// A row is taken only when type, routine number and table all match; the table name matches
// regardless of case, as mas_region shows. A row that is passed over makes merge() return false
// and writes neither the table nor the station log.
TEST_F(DispatchTest, RowsThatNoRoutineTakesArePassedOverSilently) {
  package(Db::Sys, {"INSERT INTO MAS_REGION (M_CODE) VALUES ('NORTH')"});
  EXPECT_FALSE(merge("Sys", 1, "MAS_Region", "A"));   // the type is compared exactly
  // Right type and table, but routine 2 instead of 1: still not taken.
  EXPECT_FALSE(merge("SYS", 2, "MAS_Region", "A"));
  EXPECT_FALSE(merge("STK", 15, "STK_Movement", "A"));
  EXPECT_EQ(centralRows(Db::Sys, "SELECT COUNT(*) FROM MAS_REGION"), Lines{"0"});
  EXPECT_TRUE(stationLog().empty());
  // A table name that is not a plain name reaches no SQL text.
  EXPECT_THROW(merge("APP", 3, "MAS_Customer Where 1=1 or M_Code", "A"), db::DbError);
  EXPECT_TRUE(merge("SYS", 1, "mas_region", "A"));
  EXPECT_EQ(centralRows(Db::Sys, "SELECT M_CODE FROM MAS_REGION"), Lines{"NORTH"});
}

// processDir holds the package's files and home is the program directory. A merge of type STP
// copies the named file from the first into the second.
TEST_F(DispatchTest, PreferenceFilesAreCopiedIntoTheProgramDirectoryUnderTheirOwnName) {
  std::ofstream(processDir + "Setup.ini") << "[SETUP]\r\nX=2\r\n";
  std::ofstream(home.file("Setup.ini")) << "[SETUP]\r\nX=1\r\n";
  std::ofstream(home.file("Scale.ini")) << "kept";
  EXPECT_TRUE(merge("STP", 0, "Setup.ini", "A", "SETUPX", "General Setup"));
  EXPECT_EQ(test::readFile(home.file("Setup.ini")), "[SETUP]\r\nX=2\r\n");
  // A file the package does not carry changes nothing and is not reported.
  merge("STP", 0, "Scale.ini", "A", "SCALEX", "Scale Setup");
  EXPECT_EQ(test::readFile(home.file("Scale.ini")), "kept");
  // Only the preference files travel: a package naming any other file of the program
  // directory (the store identity, the FTP engine) or one outside it changes nothing.
  std::ofstream(processDir + "../Odd.ini") << "outside";
  // Append mode creates Register.ini if it is absent without emptying it, so its content can be
  // saved and compared after the merges.
  std::ofstream(home.file("Register.ini"), std::ios::app);
  const std::string identity = test::readFile(home.file("Register.ini"));
  // Each name is first written into the package directory, so a refusal comes from the name and
  // not from a missing file. The name ../Odd.ini lands beside that directory.
  for (const char* name : {"../Odd.ini", "Register.ini", "libFtpE.so", "Polling.ini"}) {
    std::ofstream(processDir + name) << "from the package";
    merge("STP", 0, name, "A", "ODDXXX", "Odd Setup");
  }
  EXPECT_FALSE(std::filesystem::exists(home.path().parent_path() / "Odd.ini"));
  EXPECT_FALSE(std::filesystem::exists(home.file("Odd.ini")));
  EXPECT_FALSE(std::filesystem::exists(home.file("libFtpE.so")));
  EXPECT_EQ(test::readFile(home.file("Register.ini")), identity);
  EXPECT_NE(test::readFile(home.file("Polling.ini")), "from the package");
  // One log line per merge call, in call order: Done for the two preference files, and Error with
  // the name for each refused one.
  EXPECT_EQ(stationLog(), (Lines{"#12 [0000] - General Setup   (Done) ", "#12 [0000] - Scale Setup   (Done) ",
                                 "#12 [0000] - Not a preference file: ../Odd.ini   (Error) ",
                                 "#12 [0000] - Not a preference file: Register.ini   (Error) ",
                                 "#12 [0000] - Not a preference file: libFtpE.so   (Error) ",
                                 "#12 [0000] - Not a preference file: Polling.ini   (Error) "}));
  // The category label received one text per merge call, six in all.
  EXPECT_EQ(view.textsOf(app::RunLabel::lblCategory).size(), 6u);
}

// The percentage rounds halves to even. 1/3 is 33.3, giving 33; 1/8 is 12.5, giving 12; 3/8 is
// 37.5, giving 38. 0 of 0 gives 0 rather than a division by zero.
TEST(RefreshScreen, CounterAndBarRoundedHalvesToEven) {
  RecordingProgress progress;
  refreshScreen(progress, "Database Table : MAS_STOCK", 1, 3);
  refreshScreen(progress, "Database Table : MAS_STOCK", 3, 3);
  refreshScreen(progress, "x", 1, 8);
  refreshScreen(progress, "x", 3, 8);
  refreshScreen(progress, "x", 0, 0);
  EXPECT_EQ(progress.refreshes, (Lines{"Database Table : MAS_STOCK 1 / 3 33", "Database Table : MAS_STOCK 3 / 3 100",
                                       "x 1 / 8 12", "x 3 / 8 38", "x 0 / 0 0"}));
}

}  // namespace
}  // namespace polling::process_in

namespace polling::process_in {
namespace {

class StagingUpgradeTest : public MergeFixture {
 protected:
  // Table and column go straight into the SQL text and are compared as the catalogue stores them,
  // so they must be given in upper case.
  Lines columnCount(Db db, const std::string& table, const std::string& column) {
    return centralRows(db, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + table +
                               "' AND RDB$FIELD_NAME = '" + column + "'");
  }
};

TEST_F(StagingUpgradeTest, OlderStagingTablesGetTheirColumnsAndTheFirstErrorEndsTheUpgradeSilently) {
  // With TMP_MLEDGER gone, the upgrade stops without throwing. TMP_STOCK in the App database is
  // left without its new column, so the failed step ends the upgrade before that table is reached.
  central(Db::Stk, {"DROP TABLE TMP_MLEDGER"});
  EXPECT_NO_THROW(upgradeStaging());
  EXPECT_EQ(columnCount(Db::App, "TMP_STOCK", "M_PURCHASE_TAX"), Lines{"0"});

  // A bare TMP_MLEDGER lets the upgrade run through: it gets S_INTERNAL_USE with default F, and
  // TMP_STOCK gets its columns.
  central(Db::Stk, {"CREATE TABLE TMP_MLEDGER (S_ID VARCHAR(20) NOT NULL PRIMARY KEY)"});
  upgradeStaging();
  EXPECT_EQ(columnCount(Db::Stk, "TMP_MLEDGER", "S_INTERNAL_USE"), Lines{"1"});
  EXPECT_EQ(columnCount(Db::App, "TMP_STOCK", "M_SALES_TAX"), Lines{"1"});
  EXPECT_EQ(centralRows(Db::Stk, "SELECT RDB$DEFAULT_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                 "'TMP_MLEDGER' AND RDB$FIELD_NAME = 'S_INTERNAL_USE'"),
            Lines{"DEFAULT 'F'"});
}

}  // namespace
}  // namespace polling::process_in
