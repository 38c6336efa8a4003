// The two data modules on a real installation made by `init`.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/init_store.hpp"
#include "db/error.hpp"
#include "db/transaction.hpp"
#include "platform/program_dir.hpp"
#include "stations/group_access_data.hpp"
#include "stations/station_data.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/temp_dir.hpp"

namespace polling::stations {
namespace {

namespace fs = std::filesystem;

// Builds one installation with init for the whole suite and gives each test a fresh copy, so a
// test may drop tables, remove databases or change settings without touching the others.
class DataModulesTest : public ::testing::Test {
 protected:
  // One installation for the suite; each test works on its own copy.
  static void SetUpTestSuite() {
    // The pristine directory stays alive across all tests because every SetUp copies from it.
    pristine_ = std::make_unique<test::TempDir>();
    setProgramDir(pristine_->path());
    app::InitOptions options;
    options.store = "0000";
    // Store 0000 becomes the installation's own store, which later tests locate in the store table
    // and pass as the default store code.
    app::initInstallation(options);
  }
  static void TearDownTestSuite() { pristine_.reset(); }
  void SetUp() override {
    // overwrite_existing lets SetUp run again over a directory a test has already filled; it does
    // not delete files that the source lacks.
    fs::copy(pristine_->path(), home_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Points the program directory at the copy, so the data modules open its databases and not the
    // pristine ones.
    setProgramDir(home_.path());
  }
  void exec(const char* file, const std::string& sql) {
    // file is a name under DB/ with its .gdb extension.
    db::Attachment att = db::Attachment::open(home_.file(std::string("DB/") + file), kDizera);
    att.executeImmediate(sql);
  }
  static std::unique_ptr<test::TempDir> pristine_;
  test::TempDir home_;
};

std::unique_ptr<test::TempDir> DataModulesTest::pristine_;

TEST_F(DataModulesTest, DetailTablesFollowTheCurrentStationAndJobRow) {
  // Stations and job rows are inserted out of key order, so the checks below show that the tables
  // sort them rather than keep insertion order.
  for (const char* sql :
       {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0002', 'T')",
        "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'O')",
        "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE) VALUES ('0001', 'STOCKX', 'APP')",
        "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE) VALUES ('0001', 'REGION', 'SYS')",
        "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE) VALUES ('0002', 'BRANDX', 'APP')",
        "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0002', '0009')",
        "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('STOCKX', '2024-03-01 10:00:00')"})
    exec("ZorvStk.gdb", sql);
  GroupAccessData menu;
  PollingData dm;
  // The store table holds the store that init created.
  EXPECT_TRUE(dm.storeTable.locate({"M_CODE"}, {"0000"}));

  // Stations in key order; job rows of the current station by job type.
  EXPECT_EQ(dm.stationTable.text("P_STORE"), "0001");
  // Only 0001's two rows are visible while 0001 is the current station.
  ASSERT_EQ(dm.jobTable.recordCount(), 2);
  EXPECT_EQ(dm.jobTable.text("P_FILE"), "STOCKX");  // APP before SYS
  // The update stamp follows the current job row's file and comes back with a four-digit fraction
  // of seconds.
  EXPECT_EQ(dm.updateStampTable.text("M_UPDATE"), "2024-03-01 10:00:00.0000");
  dm.jobTable.next();
  EXPECT_EQ(dm.jobTable.text("P_FILE"), "REGION");
  // REGION has no MAS_DATE_UPDATE row, and 0001 has no additional store.
  EXPECT_TRUE(dm.updateStampTable.isEmpty());
  EXPECT_TRUE(dm.additionalStoreTable.isEmpty());

  // Moving to the next station, 0002, filters every detail table to it.
  dm.stationTable.next();
  EXPECT_EQ(dm.jobTable.recordCount(), 1);
  EXPECT_EQ(dm.jobTable.text("P_FILE"), "BRANDX");
  EXPECT_EQ(dm.additionalStoreTable.text("P_STORE_ADD"), "0009");
}

TEST_F(DataModulesTest, MissingTableOrDatabaseStopsTheStartWithTheDatabaseMessage) {
  struct Case {
    const char* database;
    const char* drop;  // nullptr: remove the database file
    bool menuModule;
    const char* message;
  };
  // Each case breaks one thing a module needs: four drop a table and one removes a database file.
  // The error text must name what is missing.
  const Case cases[] = {
      {"ZorvStk.gdb", "DROP TABLE POL_STATION_ADD", false, "POL_STATION_ADD"},
      {"ZorvSys.gdb", "DROP TABLE MAS_STORETYPE", false, "MAS_STORETYPE"},
      {"ZorvSys.gdb", "DROP TABLE MAS_FILETYPE3", true, "MAS_FILETYPE3"},
      {"ZorvApp.gdb", "DROP TABLE MAS_USER_LINK", true, "MAS_USER_LINK"},
      {"ZorvHis.gdb", nullptr, false, "ZorvHis.gdb"},
  };
  for (const Case& c : cases) {
    // SetUp is called by hand so that each case gets a fresh copy of the pristine installation.
    SetUp();
    if (c.drop)
      exec(c.database, c.drop);
    else
      fs::remove(home_.path() / "DB" / c.database);
    try {
      // The module is constructed and destroyed within the if; only whether its constructor throws
      // matters.
      if (c.menuModule)
        GroupAccessData menu;
      else
        PollingData dm;
      // Reached only when construction did not throw.
      ADD_FAILURE() << c.message << ": no error";
    } catch (const db::DbError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Empties the copy, so the next SetUp starts from a directory holding nothing left over from
    // this case.
    fs::remove_all(home_.path());
    fs::create_directories(home_.path());
  }
}

// The central databases keep every commit on the disk, those made by init and those of an
// installation made before, which the data module switches over when it connects; the
// templates, copied for each package, stay without.
TEST_F(DataModulesTest, CentralDatabasesRunWithForcedWrites) {
  const char* central[] = {"DB/ZorvSys.gdb", "DB/ZorvApp.gdb", "DB/ZorvStk.gdb", "DB/ZorvHis.gdb"};
  const auto forcedWrites = [&](const std::string& file) {
    // Opens as SYSDBA only to read the forced-writes flag.
    db::Attachment att = db::Attachment::open(home_.file(file), kSysdba);
    return att.forcedWrites();
  };
  for (const char* file : central) EXPECT_TRUE(forcedWrites(file)) << "after init: " << file;
  // The template under DB/Polling stays without forced writes after init.
  EXPECT_FALSE(forcedWrites("DB/Polling/ZeroStk.gdb"));

  for (const char* file : central) {
    // gfix -write async turns forced writes off, giving the state of an installation made before.
    const auto off = test::run("gfix -user SYSDBA -write async '" + home_.file(file) + "'");
    ASSERT_EQ(off.exitCode, 0) << off.output;
    ASSERT_FALSE(forcedWrites(file)) << file;
  }
  { PollingData dm; }
  for (const char* file : central) EXPECT_TRUE(forcedWrites(file)) << "after connecting: " << file;
}

class DefaultStoreTest : public test::InstallationTest {};

TEST_F(DefaultStoreTest, CheckQueryAndItsMessage) {
  // The code is quoted by doubling its single quote, and the two lines of the query are joined
  // with CRLF.
  EXPECT_EQ(checkDefaultStoreSql("0'1"), "Select M_Code From Mas_Store\r\nWhere M_Code = '0''1'");
  GroupAccessData menu;
  test::RecordingPrompter prompter;
  // A known code passes with no message. Each unknown code, the empty one included, returns false
  // and records the same error once, hence two entries.
  EXPECT_TRUE(checkDefaultStore(menu, prompter, "0000"));
  EXPECT_TRUE(prompter.errors.empty());
  EXPECT_FALSE(checkDefaultStore(menu, prompter, "0'1"));
  EXPECT_FALSE(checkDefaultStore(menu, prompter, ""));
  EXPECT_EQ(prompter.errors, (std::vector<std::string>(
                                 2, "Default Store Code Not Found !\nPlease define the default store code.")));
}

}  // namespace
}  // namespace polling::stations
