// The station table's insert rules and the station properties dialog without its window,
// on a real installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "db/statement.hpp"
#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/station_properties.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/station_session.hpp"

namespace polling::stations {
namespace {

namespace fs = std::filesystem;

// The prompter records these texts verbatim, and they are compared exactly below.
const std::string kNotFound = "Station Code Not Found !\nPlease key in the valid station code.";
const std::string kFound = "Station Code Found !\nPlease key in the others station code.";

// Catalogue index of a file name; the name must be in the catalogue, since findEntry's result is
// dereferenced without a check.
size_t at(const char* file) { return entryIndex(*findEntry(file)); }

class StationPropertiesTest : public test::InstallationTest {
 protected:
  using Session = test::StationSession;
  // Each call builds a new session on the installation, so it reads the databases afresh.
  std::unique_ptr<Session> open() { return std::make_unique<Session>(home.path().string()); }
  // openEdit works on the current station, so the station table is positioned on store first; then
  // the dialog is loaded.
  std::unique_ptr<StationProperties> edit(Session& s, const std::string& store) {
    EXPECT_TRUE(s.dm.stationTable.locate({"P_STORE"}, {store}));
    auto dialog = StationProperties::openEdit(s.context());
    dialog->load();
    return dialog;
  }
  // (P_FILE, P_STATUS) of a station's job rows in the order they were inserted.
  std::vector<std::pair<std::string, std::string>> jobs(const std::string& store) {
    db::Attachment att = db::Attachment::open(home.file("DB/ZorvStk.gdb"), kDizera);
    db::Transaction tra(att);
    db::Statement stmt(tra, "SELECT P_FILE, P_STATUS FROM POL_STATION_JOB WHERE P_STORE = " +
                                db::quote(store) + " ORDER BY RDB$DB_KEY");
    db::Cursor c = stmt.open();
    std::vector<std::pair<std::string, std::string>> rows;
    while (c.fetch()) rows.emplace_back(c.value(0).value_or(""), c.value(1).value_or("-"));
    return rows;
  }
  std::string optionString(const std::string& store) {
    // A null P_STATUS becomes "" and a missing station becomes "<no station>", so the two cases
    // can be told apart.
    return scalar("ZorvStk", "SELECT COALESCE(P_STATUS, '') FROM POL_STATION WHERE P_STORE = " + db::quote(store))
        .value_or("<no station>");
  }
  // Returns the query's first value as text, or "" when it yields none.
  std::string count(const std::string& sql) { return scalar("ZorvStk", sql).value_or(""); }
};

// Checks insertStation's limit on stations and the P_ACTIVE value of the new row, by installation
// identity: main store, information centre and stock post.
TEST_F(StationPropertiesTest, InsertRulesOfRemoteStoresAndTheNewStationsActiveFlag) {
  struct Case {
    const char* mainStore;
    const char* informationCenter;
    const char* stockPost;
    int stations;         // already listed
    const char* refusal;  // nullptr: the insert goes ahead
    const char* active;
  };
  const Case cases[] = {
      {"N", "0", "N", 0, nullptr, "T"},
      {"N", "0", "N", 1, "Insert New Record Denied !\n\nMaximum Store : 1", nullptr},
      {"N", "0", "Y", 1, nullptr, "T"},
      {"N", "0", "Y", 2, "Insert New Record Denied !\n\nMaximum Store : 2", nullptr},
      {"n", "0", "y", 2, "Insert New Record Denied !\n\nMaximum Store : 2", nullptr},
      {"y", "0", "N", 3, nullptr, "T"},  // a lower-case y is a main store for this rule
      {"N", "0", "X", 3, nullptr, "T"},  // STOCK_POST neither Y nor N: no limit
      {"Y", "1", "N", 3, nullptr, "I"},
      {"Y", "Y", "N", 0, nullptr, "T"},  // the letter Y is no number: not a centre
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mainStore) + c.informationCenter + c.stockPost + std::to_string(c.stations));
    setIdentity(c.mainStore, c.informationCenter, c.stockPost);
    // Each case starts from an empty station list and then adds the given number of rows.
    exec("ZorvStk", {"DELETE FROM POL_STATION"});
    for (int i = 1; i <= c.stations; ++i)
      exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE) VALUES ('000" + std::to_string(i) + "')"});
    auto s = open();
    const bool inserted = s->dm.insertStation(s->identity, s->prompter);
    EXPECT_EQ(inserted, c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(s->prompter.errors, std::vector<std::string>{c.refusal});
      // A refusal leaves no pending insert, so the table stays in Browse.
      EXPECT_EQ(s->dm.stationTable.state(), db::Table::State::Browse);
    } else {
      EXPECT_EQ(s->dm.stationTable.text("P_ACTIVE"), c.active);
      // Cancel drops the pending new row before the next case.
      s->dm.stationTable.cancel();
    }
  }
}

TEST_F(StationPropertiesTest, ApplyingNewStationsSavesRowDirectoriesOptionStringAndJobRows) {
  // Both codes must exist as stores, or apply refuses them.
  addStores({"0001", "0002"});
  auto s = open();
  int refreshed = 0;
  {
    auto dialog = StationProperties::openAdd(s->context());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption(), "Station Properties - Add");
    dialog->load();
    // Store fields can be edited while the station is being added; after a successful apply they
    // are locked.
    EXPECT_TRUE(dialog->storeFieldsEnabled());
    dialog->setStation("0002");
    dialog->choose(*findEntry("REGION"), Mode::All);
    // The refresh callback moves the station table away; apply must still leave it on the station
    // just applied, as the check after apply shows.
    dialog->setStationListRefresh([&] {
      ++refreshed;
      s->dm.stationTable.first();
    });
    ASSERT_TRUE(dialog->apply());
    EXPECT_FALSE(dialog->storeFieldsEnabled());
    EXPECT_EQ(s->dm.stationTable.text("P_STORE"), "0002");  // back on the applied station
    dialog->cancel();
  }
  // Only the first dialog set a callback, and it ran once for that dialog's one apply.
  EXPECT_EQ(refreshed, 1);
  // Neither role nor price was set, so both positions hold 9.
  EXPECT_EQ(optionString("0002"), "99000000000000000000");
  EXPECT_EQ(jobs("0002"), (std::vector<std::pair<std::string, std::string>>{{"REGION", "A"}}));
  // Apply creates four Out and four In directories for the station under DB/Polling.
  for (const auto& d : {"Out/0002/Process", "Out/0002/Resume", "Out/0002/Sent", "Out/0002/Files",
                        "In/0002/Received", "In/0002/Process", "In/0002/Updated", "In/0002/Files"})
    EXPECT_TRUE(fs::is_directory(home.path() / "DB/Polling" / d)) << d;

  auto dialog = StationProperties::openAdd(s->context());
  dialog->load();
  dialog->setStation("0001");
  // Price 3 with the main store role gives "23" at the front, as buildOptionString does.
  dialog->setPrice(3);
  dialog->choose(*findEntry("REGION"), Mode::All);
  dialog->choose(*findEntry("STOCKX"), Mode::Differences);
  ASSERT_TRUE(dialog->chooseRole(kMainStore));  // picking a role applies at once
  dialog->ok();
  EXPECT_EQ(optionString("0001"), "23000000000000000000");
  EXPECT_EQ(jobs("0001"), (std::vector<std::pair<std::string, std::string>>{{"REGION", "A"}, {"STOCKX", "C"}}));
  // Neither dialog reported an error.
  EXPECT_TRUE(s->prompter.errors.empty());
}

TEST_F(StationPropertiesTest, AddModeStartsFromAnEmptyStation) {
  // Station 0001 has a job row and an additional store, which an add dialog must neither show nor
  // delete.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'REGION', 'A')",
                   "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0005')"});
  setIdentity("N", "0", "X");  // a remote store without a station limit
  auto s = open();
  auto dialog = StationProperties::openAdd(s->context());
  ASSERT_TRUE(dialog);
  dialog->load();
  // The new, unsaved row has no job rows, and every choice starts at None.
  EXPECT_TRUE(s->dm.jobTable.isEmpty());
  for (const Choice& c : dialog->choices()) EXPECT_EQ(c, Mode::None);
  dialog->cancel();
  // Cancel returns the detail tables to 0001.
  EXPECT_EQ(s->dm.jobTable.recordCount(), 1);  // the current station's rows again
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION_ADD"), "1");  // not the other station's
}

TEST_F(StationPropertiesTest, StoreCodeNotFoundOrAlreadyAStation) {
  addStores({"0001"});
  // 0001 is a store and already a station; 0009 is neither.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')"});
  auto s = open();
  {
    auto dialog = StationProperties::openAdd(s->context());
    dialog->load();
    dialog->setStation("0009");
    // Apply refuses the unknown store with kNotFound.
    EXPECT_FALSE(dialog->apply());
    EXPECT_TRUE(dialog->storeFieldsEnabled());  // still adding
    dialog->setStation("0001");
    dialog->ok();  // refused, then the new row is dropped as the dialog closes
  }
  // One message for each refusal, in order.
  EXPECT_EQ(s->prompter.errors, (std::vector<std::string>{kNotFound, kFound}));
  // Only the original 0001 row remains, and the refused code got no directories.
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION"), "1");
  EXPECT_EQ(s->dm.stationTable.state(), db::Table::State::Browse);
  EXPECT_FALSE(fs::exists(home.path() / "DB/Polling/Out/0009"));

  // Edit mode: a station whose store has gone discards its unsaved changes.
  exec("ZorvSys", {"DELETE FROM MAS_STORE WHERE M_CODE = '0001'"});
  // With its store deleted from MAS_STORE, the station still opens in edit mode, but apply fails
  // the store check.
  auto dialog = edit(*s, "0001");
  EXPECT_FALSE(dialog->storeFieldsEnabled());
  dialog->setActive("F");
  EXPECT_FALSE(dialog->apply());
  // The failed apply resets the dialog to the stored value as well as leaving the table unchanged.
  EXPECT_EQ(dialog->active(), "T");
  EXPECT_EQ(count("SELECT P_ACTIVE FROM POL_STATION"), "T");
}

TEST_F(StationPropertiesTest, StoredModesKeptOrDroppedOnTheNextApply) {
  addStores({"0001"});
  // Some stored letters have no column on their entry: REGION offers no Differences and SURVEY no
  // All If Changed.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '23000000000000000000')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'SURVEY', 'I')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'REGION', 'C')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'STOCKX', 'A')"});
  auto s = open();
  auto dialog = edit(*s, "0001");
  // Option string "23..." loads as the main store role with price 3.
  EXPECT_EQ(dialog->role(), kMainStore);
  EXPECT_EQ(dialog->price(), 3);
  EXPECT_EQ(dialog->choices()[at("REGION")], Mode::Differences);  // no visible column, kept
  EXPECT_EQ(dialog->choices()[at("SURVEY")], std::nullopt);       // "I" is no choice there
  // An entry with no row reads as None.
  EXPECT_EQ(dialog->choices()[at("BRANDX")], Mode::None);
  ASSERT_TRUE(dialog->apply());
  // Apply rewrites the rows in catalogue order. REGION and STOCKX keep their letters; SURVEY, read
  // as no choice, is written with a null status, shown as "-".
  EXPECT_EQ(jobs("0001"), (std::vector<std::pair<std::string, std::string>>{
                              {"REGION", "C"}, {"STOCKX", "A"}, {"SURVEY", "-"}}));
}

TEST_F(StationPropertiesTest, StoreRoleDisablesCategoriesAndClearsTheirRows) {
  addStores({"0001"});
  // Role 2 with price 0, and job rows in several categories.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '20000000000000000000')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'REGION', 'A')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'QUOTAT', 'C')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'MYMOVE', 'C')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'SLSTRN', 'A')"});
  auto s = open();
  auto dialog = edit(*s, "0001");
  for (Category c : dialog->categories()) EXPECT_TRUE(dialog->categoryEnabled(c));
  // With this role all twelve categories are enabled.
  EXPECT_EQ(dialog->categories().size(), 12u);

  // The role change writes role digit 1, keeps price 0 and deletes the rows of the categories this
  // role disables, leaving only REGION.
  ASSERT_TRUE(dialog->chooseRole(kRemoteStoreInvPost));  // saved at once
  EXPECT_EQ(optionString("0001"), "10000000000000000000");
  EXPECT_EQ(jobs("0001"), (std::vector<std::pair<std::string, std::string>>{{"REGION", "A"}}));
  for (Category c : {Category::StockAREntry, Category::StockAPEntry, Category::StockMovement,
                     Category::SalesTransaction})
    EXPECT_FALSE(dialog->categoryEnabled(c));
  EXPECT_TRUE(dialog->categoryEnabled(Category::DataEntry));

  // kRemoteStore enables stock AR entry and stock movement again, but not sales transactions.
  ASSERT_TRUE(dialog->chooseRole(kRemoteStore));
  EXPECT_TRUE(dialog->categoryEnabled(Category::StockAREntry));
  EXPECT_TRUE(dialog->categoryEnabled(Category::StockMovement));
  EXPECT_FALSE(dialog->categoryEnabled(Category::SalesTransaction));
  // A disabled page takes no header click.
  dialog->clickHeader(Category::SalesTransaction, Mode::All);
  // SLSTRN was cleared by the earlier role change, and the ignored click leaves it at None.
  EXPECT_EQ(dialog->choices()[at("SLSTRN")], Mode::None);
}

TEST_F(StationPropertiesTest, AdditionalStoresStayOnlyForTheInformationCentreRole) {
  addStores({"0001", "0005", "0006"});
  // Role digit 3 enables the additional store grid.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '30000000000000000000')",
                   "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0005')"});
  auto s = open();
  auto dialog = edit(*s, "0001");
  EXPECT_TRUE(dialog->storeGridEnabled());
  dialog->addStore("0006");
  ASSERT_TRUE(dialog->apply());
  // One stored row plus the added one gives two after apply.
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION_ADD WHERE P_STORE = '0001'"), "2");
  // Leaving role 3 disables the grid and deletes the additional stores at once; the count covers
  // the whole table, which held only 0001's rows.
  ASSERT_TRUE(dialog->chooseRole(kMainStore));
  EXPECT_FALSE(dialog->storeGridEnabled());
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION_ADD"), "0");
}

TEST_F(StationPropertiesTest, LoadNormalisesTheOptionStringByInstallation) {
  addStores({"0001"});
  // 0001 has role 2 and price 1, 0002 a null option string, and both have an additional store, to
  // show which loads remove them.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '21000000000000000000')",
                   "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0002', 'T')",
                   "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0005')",
                   "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0002', '0005')"});
  // Information centre: position 1 kept; only General; role enabled, the rest not.
  setIdentity("Y", "1", "N");
  {
    auto s = open();
    auto dialog = edit(*s, "0001");
    EXPECT_EQ(dialog->categories(), std::vector<Category>{Category::General});
    EXPECT_TRUE(dialog->roleEnabled());
    EXPECT_FALSE(dialog->priceEnabled());
    EXPECT_FALSE(dialog->activeEnabled());
    EXPECT_EQ(dialog->role(), kMainStore);
    // The price position became 9 through normalisation, so it reads as no value.
    EXPECT_EQ(dialog->price(), std::nullopt);
    dialog->cancel();
  }
  // Cancel does not undo the normalisation: load already wrote it back.
  EXPECT_EQ(optionString("0001"), "2" + std::string(19, '9'));
  // An information centre keeps every additional store.
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION_ADD"), "2");

  // Remote store: twenty "9" and no additional stores, even when cancelled; an empty
  // option string stays empty.
  setIdentity("N", "0", "N");
  {
    auto s = open();
    auto dialog = edit(*s, "0001");
    // A remote store with stock post N shows four categories.
    EXPECT_EQ(dialog->categories(), (std::vector<Category>{Category::General, Category::StockAREntry,
                                                           Category::StockAPEntry, Category::SalesTransaction}));
    EXPECT_FALSE(dialog->roleEnabled());
    EXPECT_FALSE(dialog->priceEnabled());
    EXPECT_TRUE(dialog->activeEnabled());
    dialog->cancel();
    // Loads 0002 as well, whose option string is null.
    edit(*s, "0002")->cancel();
  }
  EXPECT_EQ(optionString("0001"), std::string(20, '9'));
  EXPECT_EQ(optionString("0002"), "");
  // Both stations' additional stores are gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION_ADD"), "0");

  setIdentity("N", "0", "Y");
  auto s = open();
  EXPECT_EQ(edit(*s, "0001")->categories().size(), 5u);  // with Stock Movement
}

TEST_F(StationPropertiesTest, NonDigitOptionStringFailsTheOpening) {
  // X at position 0 is not a digit.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', 'X3000000000000000000')"});
  auto s = open();
  ASSERT_TRUE(s->dm.stationTable.locate({"P_STORE"}, {"0001"}));
  auto dialog = StationProperties::openEdit(s->context());
  // load fails with the same ConversionError that readOptionString throws for a non-digit.
  EXPECT_THROW(dialog->load(), settings::ConversionError);
}

// A Data Entry header click sets each entry in the page that offers the mode, except the
// standalone PROMOT, SURVEY and VOCHER, which keep what they had.
TEST_F(StationPropertiesTest, HeaderClicksLeavePromotionSurveyAndVoucher) {
  auto s = open();
  auto dialog = StationProperties::openAdd(s->context());
  dialog->load();
  // PROMOT is set directly, and the header clicks must not change it.
  dialog->choose(*findEntry("PROMOT"), Mode::All);
  dialog->clickHeader(Category::DataEntry, Mode::None);
  dialog->clickHeader(Category::DataEntry, Mode::All);
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.category != Category::DataEntry) continue;
    // PROMOT is tested first because it is standalone too.
    const Choice expected = std::string(e.file) == "PROMOT" ? Choice(Mode::All)
                            : e.standalone                  ? Choice(Mode::None)
                                                            : Choice(Mode::All);
    EXPECT_EQ(dialog->choices()[entryIndex(e)], expected) << e.file;
  }
  dialog->clickHeader(Category::DataEntry, Mode::Differences);
  // SUPPLI and STOCKX offer Differences and take it; VOCHER, standalone, keeps None.
  EXPECT_EQ(dialog->choices()[at("SUPPLI")], Mode::Differences);
  EXPECT_EQ(dialog->choices()[at("STOCKX")], Mode::Differences);
  EXPECT_EQ(dialog->choices()[at("VOCHER")], Mode::None);
  EXPECT_EQ(dialog->choices()[at("BRANDX")], Mode::All);  // offers no Differences
  dialog->clickHeader(Category::DataEntry, Mode::AllIfChanged);
  // BRANDX takes All If Changed, while STOCKX, fileNo 3, offers none and keeps Differences.
  EXPECT_EQ(dialog->choices()[at("BRANDX")], Mode::AllIfChanged);
  EXPECT_EQ(dialog->choices()[at("STOCKX")], Mode::Differences);
  // Store Setup has no Differences header.
  dialog->clickHeader(Category::StoreSetup, Mode::Differences);
  // The click leaves REGION at the None it had in add mode.
  EXPECT_EQ(dialog->choices()[at("REGION")], Mode::None);
  dialog->cancel();
}

TEST_F(StationPropertiesTest, StoreListsAndTheAdditionalStoreGrid) {
  // Store 0000 from init and the four added stores make up the list.
  addStores({"0001", "0005", "0006", "0007"});
  exec("ZorvSys", {"INSERT INTO MAS_REGION (M_CODE, M_DESC) VALUES ('NORTH', 'North')",
                   "UPDATE MAS_STORE SET M_ODESC = 'Outlet', M_REGION = 'NORTH' WHERE M_CODE = '0001'"});
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '30000000000000000000')",
                   "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0005')"});
  auto s = open();
  auto dialog = edit(*s, "0001");
  std::vector<std::string> codes;
  // stores() lists every store in code order, 0000 included.
  for (const auto& store : dialog->stores()) codes.push_back(store.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"0000", "0001", "0005", "0006", "0007"}));
  EXPECT_EQ(dialog->stores()[1].odesc, "Outlet");
  // lookup shows the current station's store, with the region as its MAS_REGION description rather
  // than the code NORTH.
  EXPECT_EQ(dialog->lookup().region, "North");
  EXPECT_EQ(dialog->lookup().odesc, "Outlet");

  // Reads the database directly, giving trimmed codes joined by commas, so posted rows can be told
  // from pending ones.
  const auto stored = [&] { return count("SELECT LIST(TRIM(P_STORE_ADD), ',') FROM POL_STATION_ADD"); };
  // The grid's rows in code order (rows of one station come in no set order).
  const auto rows = [&] {
    auto codes = dialog->additionalStores();
    std::sort(codes.begin(), codes.end());
    return codes;
  };
  // Position of a code in the grid's own order, or the row count if the code is absent.
  const auto rowOf = [&](const std::string& code) {
    const auto codes = dialog->additionalStores();
    return static_cast<size_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
  };
  // A new row waits until it is posted.
  dialog->editStore(1, "0006");
  EXPECT_TRUE(dialog->storeEditPending());
  EXPECT_EQ(stored(), "0005");
  // Posting writes the new row to the database.
  dialog->postStore();
  EXPECT_FALSE(dialog->storeEditPending());
  EXPECT_EQ(rows(), (std::vector<std::string>{"0005", "0006"}));
  // A changed row, cancelled, then changed and posted.
  dialog->editStore(rowOf("0005"), "0007");
  dialog->cancelStore();
  EXPECT_EQ(rows(), (std::vector<std::string>{"0005", "0006"}));
  dialog->editStore(rowOf("0005"), "0007");
  dialog->postStore();
  // 0005 is replaced by 0007.
  EXPECT_EQ(rows(), (std::vector<std::string>{"0006", "0007"}));
  dialog->deleteStore(rowOf("0006"));
  // A row written outside the dialog shows only after refreshStores; the reread also shows that
  // the delete of 0006 reached the database.
  exec("ZorvStk", {"INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0001')"});
  dialog->refreshStores();
  EXPECT_EQ(rows(), (std::vector<std::string>{"0001", "0007"}));
  // Not part of apply, nor undone by cancel; a change still waiting is dropped.
  dialog->editStore(2, "0005");
  dialog->cancel();
  EXPECT_FALSE(dialog->storeEditPending());
  // The database holds 0001 and 0007 from the posts, delete and outside insert made before.
  EXPECT_EQ(count("SELECT COUNT(*) FROM POL_STATION_ADD"), "2");
}

TEST_F(StationPropertiesTest, DirectoryFailureKeepsTheRowButNotTheRest) {
  addStores({"0001", "0002"});
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '23000000000000000000')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'REGION', 'A')"});
  // A regular file stands where the polling root should be, so creating directories under it
  // fails.
  std::ofstream(home.file("blocked")) << "a file where the root should be";
  writeIni("Polling.ini", "GENERAL", "POLLING_PATH", home.file("blocked"));
  auto s = open();
  {
    auto dialog = edit(*s, "0001");
    dialog->setActive("O");
    dialog->setPrice(1);
    dialog->choose(*findEntry("STOCKX"), Mode::All);
    try {
      // The test expects apply to throw after the station row is written but before the option
      // string and job rows: active O is kept, while price 1 and STOCKX are not.
      dialog->apply();
      FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create " + home.file("blocked") + "/Out/0001/Process/");
    }
  }
  EXPECT_EQ(count("SELECT P_ACTIVE FROM POL_STATION WHERE P_STORE = '0001'"), "O");
  // With price 1 saved, the string would read "21...".
  EXPECT_EQ(optionString("0001"), "23000000000000000000");
  EXPECT_EQ(jobs("0001"), (std::vector<std::pair<std::string, std::string>>{{"REGION", "A"}}));

  auto dialog = StationProperties::openAdd(s->context());
  dialog->load();
  dialog->setStation("0002");
  // In add mode the failure comes after the new row is saved.
  EXPECT_THROW(dialog->apply(), std::runtime_error);
  EXPECT_EQ(optionString("0002"), "");  // the new row is saved, without option string
}

}  // namespace
}  // namespace polling::stations
