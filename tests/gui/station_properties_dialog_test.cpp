// The station properties dialog on real installations, driven as a person drives it: the
// category tree, the radio buttons and header clicks, the drop-downs, the store grid,
// Apply, OK and Cancel; what it writes compared with the `station set` command's.
#include "gui/station_properties_dialog.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/start_up.hpp"
#include "gui/dialog_test_support.hpp"
#include "gui/main_window.hpp"
#include "gui/screenshot.hpp"
#include "process_in/merge_fixture.hpp"
#include "settings/settings.hpp"
#include "support/installation.hpp"
#include "support/recording_prompter.hpp"
#include "support/station_session.hpp"

namespace polling::gui {
namespace {

namespace fs = std::filesystem;
using process_in::Lines;
using stations::Category;
using stations::Mode;

// Dereferences findEntry's result unchecked, so it is only called with file codes that are in the
// catalogue.
const stations::CatalogueEntry& entry(const char* file) { return *stations::findEntry(file); }

// The twelve Data Entry rows in their on-screen order; each Step below lists one mode per row in
// this order.
const char* const kDataEntry[] = {"PRICEL", "SUPPLI", "BRANDX", "CATEGO", "GROUPX", "DEPART",
                                  "SIZEXX", "MEASUR", "STOCKX", "PROMOT", "SURVEY", "VOCHER"};
// The four categories that a remote-store role switches off.
const Category kRoleCategories[] = {Category::StockAREntry, Category::StockAPEntry, Category::StockMovement,
                                    Category::SalesTransaction};

// session, properties and dialog are held by pointer so each test opens them at its own moment, in
// add or edit mode, and can close them early.
class StationPropertiesDialogTest : public test::InstallationTest {
 protected:
  using Session = test::StationSession;

  // Resets in reverse of build order: the dialog is built on properties, and properties on the
  // session's context; tests also call TearDown themselves to close the databases early, and the
  // second call only resets empty pointers.
  void TearDown() override {
    dialog.reset();
    properties.reset();
    session.reset();
  }

  // Opens the dialog as the Properties command does, on a listed station.
  void openEdit(const std::string& store) {
    // locate puts the station table on the store's row, where openEdit then opens the edit.
    session = std::make_unique<Session>(home.path().string());
    ASSERT_TRUE(session->dm.stationTable.locate({"P_STORE"}, {store}));
    properties = stations::StationProperties::openEdit(session->context());
    show();
  }
  // Opens it as the Add command does.
  void openAdd() {
    session = std::make_unique<Session>(home.path().string());
    // openAdd's result is asserted before show dereferences it.
    properties = stations::StationProperties::openAdd(session->context());
    ASSERT_TRUE(properties);
    show();
  }
  // The dialog must be shown and active for the QTest clicks and keys that follow to reach it.
  void show() {
    dialog = std::make_unique<StationPropertiesDialog>(*properties, session->prompter);
    ASSERT_TRUE(test::showActive(*dialog));
  }

  std::vector<std::string> tree() const {
    std::vector<std::string> items;
    for (int i = 0; i < dialog->tvCategory->topLevelItemCount(); ++i)
      items.push_back(dialog->tvCategory->topLevelItem(i)->text(0).toStdString());
    return items;
  }
  // Clicks the centre of the item's rectangle in the tree's viewport, so the tree's own click
  // handling picks the page; exactly one item may carry the caption.
  void pickCategory(const char* caption) {
    const auto found = dialog->tvCategory->findItems(caption, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << caption;
    QTest::mouseClick(dialog->tvCategory->viewport(), Qt::LeftButton, {},
                      dialog->tvCategory->visualItemRect(found.front()).center());
  }
  // Clicks the middle of a header section; column 0 is the "Transmission Options" caption and
  // columns 1 to 4 are None, Differences, All and All If Changed.
  void clickHeader(Category category, int column) {
    QHeaderView* header = dialog->header(category);
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
  }
  // Fails instead of clicking a button that the row hides.
  void clickRadio(const char* file, Mode mode) {
    QRadioButton* radio = dialog->radio(entry(file), mode);
    ASSERT_TRUE(radio->isVisible()) << file;
    QTest::mouseClick(radio, Qt::LeftButton, {}, radio->rect().center());
  }
  // The column chosen in a row on screen; nothing when no button is checked.
  std::optional<Mode> shownChoice(const char* file) const {
    // Returns the first checked mode, trying all four in turn.
    for (Mode m : {Mode::None, Mode::Differences, Mode::All, Mode::AllIfChanged})
      if (dialog->radio(entry(file), m)->isChecked()) return m;
    return std::nullopt;
  }
  // Picks an entry of a drop-down list with the arrow keys, as a person at the keyboard.
  static void pickWithKeys(QComboBox* combo, int index) {
    // The keys go to the focused combo and move one entry each, so index must lie within the list.
    combo->setFocus();
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
  }
  // Keys a code into the "Station" drop-down and leaves it.
  void keyStation(const char* code) {
    // Selecting the old text makes the typed code replace it, and Tab moves the focus out, so the
    // dialog acts on the code as on leaving the field.
    QLineEdit* edit = dialog->cbStation->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, code);
    QTest::keyClick(edit, Qt::Key_Tab);
  }
  // Picks a store in a grid row through the cell's drop-down.
  void pickGridStore(int row, const QString& code) {
    QTableWidget* grid = dialog->grdStore;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last cell's editor
    // Making the cell current and editing it creates a combo-box editor inside the viewport; the
    // deferred deletes above remove the previous cell's editor, so findChild finds only the new
    // one.
    grid->setCurrentCell(row, 0);
    grid->editItem(grid->item(row, 0));
    auto* editor = grid->viewport()->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    editor->showPopup();
    QAbstractItemView* list = editor->view();
    // The popup's entries carry the store code as item data; clicking the entry commits it to the
    // cell, and the properties must then hold an unposted store edit.
    const QModelIndex at = list->model()->index(editor->findData(code), 0);
    ASSERT_TRUE(at.isValid()) << code.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    EXPECT_TRUE(properties->storeEditPending());
    EXPECT_EQ(grid->item(row, 0)->text(), code);
  }
  // The editable combo or its line edit may hold the focus, so either counts.
  bool stationHasFocus() const {
    QWidget* focus = dialog->focusWidget();
    return focus == dialog->cbStation || focus == dialog->cbStation->lineEdit();
  }
  // The first-column codes of every grid row, including the empty last row left for a new store.
  std::vector<std::string> grid() const {
    std::vector<std::string> codes;
    for (int r = 0; r < dialog->grdStore->rowCount(); ++r)
      codes.push_back(dialog->grdStore->item(r, 0)->text().toStdString());
    return codes;
  }

  // Opens the installation's stock database and returns the query's rows as Lines, columns joined
  // by "|" and a null shown as NULL, as the expected values show.
  Lines stock(const fs::path& program, const std::string& sql) {
    db::Attachment att = db::Attachment::open((program / "DB/ZorvStk.gdb").string(), stations::kDizera);
    return process_in::queryRows(att, sql);
  }
  // Queries the test's own installation; the other overload reads the copy made in
  // ApplyWritesWhatStationSetWrites.
  Lines stock(const std::string& sql) { return stock(home.path(), sql); }

  std::unique_ptr<Session> session;
  std::unique_ptr<stations::StationProperties> properties;
  std::unique_ptr<StationPropertiesDialog> dialog;
};

// Opens the same station on four installation identities and checks which categories the tree
// lists, which drop-downs are enabled and what loading did to the stored option string and
// additional stores.
TEST_F(StationPropertiesDialogTest, CategoriesAndStatesFollowTheInstallation) {
  struct Case {
    const char* name;
    const char* mainStore;
    const char* informationCenter;
    const char* stockPost;
    std::vector<std::string> tree;
    bool status, price, active;
    const char* optionString;  // after loading
    const char* additionalStores;
  };
  // Loading rewrites P_STATUS: a main store keeps "21000000000000000000", both remote cases get
  // all nines, an information centre gets '2' and nines, and only the stores marked "Y" keep their
  // additional store.
  const Case cases[] = {
      {"main store",
       "Y",
       "0",
       "N",
       {"General", "Store Setup", "Terminal Setup", "Security Level", "Pos Maintenance", "Data Entry",
        "Customer Profile", "Stock AR Entry", "Stock AP Entry", "Stock Movement", "Sales Transaction", "Preferences"},
       true,
       true,
       true,
       "21000000000000000000",
       "1"},
      {"remote store with stock posting",
       "N",
       "0",
       "Y",
       {"General", "Stock AR Entry", "Stock AP Entry", "Stock Movement", "Sales Transaction"},
       false,
       false,
       true,
       "99999999999999999999",
       "0"},
      {"remote store",
       "N",
       "0",
       "N",
       {"General", "Stock AR Entry", "Stock AP Entry", "Sales Transaction"},
       false,
       false,
       true,
       "99999999999999999999",
       "0"},
      {"information centre", "Y", "1", "N", {"General"}, true, false, false, "29999999999999999999", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh installation, because the same rows are inserted every time.
    fresh();
    addStores({"0001", "0005"});
    exec("ZorvStk",
         {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '21000000000000000000')",
          "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0005')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'REGION', 'C')",
          "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'QUOTAT', 'A')"});
    // The main-store, information-centre and stock-posting values of this case are set before the
    // dialog opens and decides its categories.
    setIdentity(c.mainStore, c.informationCenter, c.stockPost);
    openEdit("0001");

    EXPECT_EQ(dialog->windowTitle(), "Station Properties");
    EXPECT_EQ(tree(), c.tree);
    // No tree item is selected at opening, yet the General page shows.
    EXPECT_TRUE(dialog->tvCategory->selectedItems().isEmpty());
    EXPECT_EQ(dialog->pcPages->currentWidget(), dialog->page(Category::General));
    // Edit mode: the store cannot change.
    EXPECT_FALSE(dialog->cbStation->isEnabled());
    EXPECT_FALSE(dialog->cbDescription->isEnabled());
    EXPECT_EQ(dialog->cbStation->currentText(), "0001");
    EXPECT_EQ(dialog->cbDescription->currentText(), "Store 0001");
    EXPECT_EQ(dialog->cbStatus->isEnabled(), c.status);
    EXPECT_EQ(dialog->cbPrice->isEnabled(), c.price);
    EXPECT_EQ(dialog->cbActive->isEnabled(), c.active);
    EXPECT_EQ(dialog->cbActive->currentText(), "Process Out & Process In");
    // The role read from the string as loading left it; only a main store keeps the price.
    EXPECT_EQ(dialog->cbStatus->currentText(), c.optionString[0] == '2' ? "Main Store" : "");
    EXPECT_EQ(dialog->cbPrice->currentText(), c.optionString[1] == '1' ? "Main Store Price Level" : "");
    EXPECT_FALSE(dialog->grdStore->isEnabled());
    EXPECT_FALSE(dialog->navPost->isEnabled());
    EXPECT_EQ(stock("SELECT P_STATUS FROM POL_STATION"), Lines{c.optionString});
    EXPECT_EQ(stock("SELECT COUNT(*) FROM POL_STATION_ADD"), Lines{c.additionalStores});
    // The role "Main Store" or none enables every page; captions bold.
    for (const stations::CategoryInfo& info : stations::kCategories)
      EXPECT_TRUE(dialog->page(info.id)->isEnabled()) << info.caption;
    EXPECT_TRUE(dialog->rowCaption(entry("QUOTAT"))->font().bold());
    // A stored mode the row shows no column for is kept, on a hidden button.
    EXPECT_EQ(shownChoice("REGION"), Mode::Differences);
    // isVisibleTo the page checks the button is hidden within its row, whichever page is on
    // screen.
    EXPECT_FALSE(dialog->radio(entry("REGION"), Mode::Differences)->isVisibleTo(dialog->page(Category::StoreSetup)));
    EXPECT_EQ(shownChoice("QUOTAT"), Mode::All);
    EXPECT_EQ(shownChoice("STOCKX"), Mode::None);
    EXPECT_TRUE(session->prompter.errors.empty());
    // The picture's name comes from the case name, with the stock-posting flag telling the two
    // remote cases apart.
    test::saveScreenshot(*dialog, std::string("station_properties_") +
                                      (c.name == std::string("main store")           ? "main_store"
                                       : c.name == std::string("information centre") ? "information_centre"
                                       : c.stockPost == std::string("Y")             ? "remote_store_posting"
                                                                                     : "remote_store") +
                                      ".png");
    // reject closes this case's dialog before the next case builds the installation anew.
    dialog->reject();
  }
}

// A role string starting with '1' loads as "Remote Store - Inventory Posting", disables the four
// role pages and greys their row captions, while Data Entry stays enabled.
TEST_F(StationPropertiesDialogTest, CategoriesAreDisabledByTheStationsRole) {
  addStores({"0001"});
  exec("ZorvStk",
       {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '10000000000000000000')"});
  openEdit("0001");
  EXPECT_EQ(dialog->cbStatus->currentText(), "Remote Store - Inventory Posting");
  for (Category c : kRoleCategories) EXPECT_FALSE(dialog->page(c)->isEnabled());
  EXPECT_FALSE(dialog->rowCaption(entry("SLSTRN"))->isEnabled());  // grey
  EXPECT_TRUE(dialog->page(Category::DataEntry)->isEnabled());
  EXPECT_TRUE(dialog->rowCaption(entry("STOCKX"))->isEnabled());

  // A disabled page can still be picked in the tree and shown.
  pickCategory("Stock AP Entry");
  EXPECT_EQ(dialog->pcPages->currentWidget(), dialog->page(Category::StockAPEntry));
  test::saveScreenshot(*dialog, "station_properties_disabled_page.png");
  // A disabled page takes no click.
  QTest::mouseClick(dialog->radio(entry("PURCHA"), Mode::All), Qt::LeftButton);
  // Neither the radio click on PURCHA's All nor this click on column 3, All, changes a row on the
  // disabled page.
  clickHeader(Category::StockAPEntry, 3);
  EXPECT_EQ(shownChoice("PURCHA"), Mode::None);

  // Enter in the tree shows the page of the item picked.
  dialog->tvCategory->setFocus();
  // Up moves from Stock AP Entry to the item above it, Stock AR Entry, and Return shows that page.
  QTest::keyClick(dialog->tvCategory, Qt::Key_Up);
  QTest::keyClick(dialog->tvCategory, Qt::Key_Return);
  EXPECT_EQ(dialog->pcPages->currentWidget(), dialog->page(Category::StockAREntry));
  dialog->reject();
}

// Choosing a role writes at once: the station row and the job rows change without Apply, and
// Cancel afterwards keeps them.
TEST_F(StationPropertiesDialogTest, RemoteStoreInventoryPostingClearsFourCategoriesAndAppliesAtOnce) {
  addStores({"0001"});
  exec("ZorvStk",
       {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '20000000000000000000')"});
  // Six job rows, all 'A'; REGION lies outside the role categories, the other five inside them.
  for (const char* file : {"REGION", "QUOTAT", "PURCHA", "MYMOVE", "SLSTRN", "AUDROL"})
    exec("ZorvStk",
         {std::string("INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', '") + file + "', 'A')"});
  openEdit("0001");
  // A choice made but not applied goes with the role's apply.
  pickCategory("Data Entry");
  // STOCKX is set to Differences but not applied; it is written as 'C' when the role is chosen.
  clickRadio("STOCKX", Mode::Differences);

  // pickWithKeys takes an entry position, which the role constants give.
  pickWithKeys(dialog->cbStatus, stations::kRemoteStoreInvPost);
  EXPECT_EQ(dialog->cbStatus->currentText(), "Remote Store - Inventory Posting");
  // Saved without Apply.
  EXPECT_EQ(stock("SELECT P_STATUS FROM POL_STATION"), Lines{"10000000000000000000"});
  EXPECT_EQ(stock("SELECT P_FILE, P_STATUS FROM POL_STATION_JOB ORDER BY RDB$DB_KEY"), (Lines{"REGION|A", "STOCKX|C"}));
  for (Category c : kRoleCategories) EXPECT_FALSE(dialog->page(c)->isEnabled());
  for (const char* file : {"QUOTAT", "PURCHA", "MYMOVE", "SLSTRN", "AUDROL"}) EXPECT_EQ(shownChoice(file), Mode::None);
  EXPECT_TRUE(dialog->page(Category::DataEntry)->isEnabled());

  // "Remote Store" gives Stock AR, AP and Movement back; Sales Transaction stays off.
  pickWithKeys(dialog->cbStatus, stations::kRemoteStore);
  // Plain "Remote Store" writes all zeros.
  EXPECT_EQ(stock("SELECT P_STATUS FROM POL_STATION"), Lines{"00000000000000000000"});
  for (Category c : {Category::StockAREntry, Category::StockAPEntry, Category::StockMovement})
    EXPECT_TRUE(dialog->page(c)->isEnabled());
  EXPECT_FALSE(dialog->page(Category::SalesTransaction)->isEnabled());
  EXPECT_TRUE(session->prompter.errors.empty());
  dialog->reject();
  // Cancel leaves the role that was written when it was chosen.
  EXPECT_EQ(stock("SELECT P_STATUS FROM POL_STATION"), Lines{"00000000000000000000"});
}

// A header click sets the enabled rows of the page to the column's mode, while Promotion, Survey
// and Voucher keep their stored modes throughout.
TEST_F(StationPropertiesDialogTest, HeaderClicksLeavePromotionSurveyAndVoucherAlone) {
  addStores({"0001"});
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '20000000000000000000')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'PROMOT', 'C')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'SURVEY', 'A')",
                   "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_STATUS) VALUES ('0001', 'VOCHER', 'C')"});
  openEdit("0001");
  pickCategory("Data Entry");
  EXPECT_EQ(dialog->pcPages->currentWidget(), dialog->page(Category::DataEntry));

  struct Step {
    int column;                              // 1 None, 2 Differences, 3 All, 4 All If Changed
    std::vector<std::optional<Mode>> shown;  // the rows of kDataEntry after the click
  };
  const auto A = Mode::All, D = Mode::Differences, N = Mode::None, I = Mode::AllIfChanged;
  // From stored PROMOT C, SURVEY A, VOCHER C: only SUPPLI and STOCKX take Differences and keep it
  // through All If Changed, the other eight keep All then take All If Changed, and None reaches
  // all ten while the last three never move.
  const Step steps[] = {
      {3, {A, A, A, A, A, A, A, A, A, D, A, D}},
      {2, {A, D, A, A, A, A, A, A, D, D, A, D}},  // Voucher left alone
      {4, {I, D, I, I, I, I, I, I, D, D, A, D}},
      {1, {N, N, N, N, N, N, N, N, N, D, A, D}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.column);
    clickHeader(Category::DataEntry, step.column);
    for (size_t r = 0; r < std::size(kDataEntry); ++r)
      EXPECT_EQ(shownChoice(kDataEntry[r]), step.shown[r]) << kDataEntry[r];
  }
  // Column 3 again, so every header-driven row is All for the picture and for the Apply below.
  clickHeader(Category::DataEntry, 3);
  test::saveScreenshot(*dialog, "station_properties_data_entry.png");

  // "Transmission Options" is no command; Store Setup offers no "Differences".
  clickHeader(Category::DataEntry, 0);
  EXPECT_EQ(shownChoice("BRANDX"), Mode::All);
  pickCategory("Store Setup");
  clickHeader(Category::StoreSetup, 2);
  EXPECT_EQ(shownChoice("REGION"), Mode::None);
  clickHeader(Category::StoreSetup, 4);
  EXPECT_EQ(shownChoice("STOREX"), Mode::AllIfChanged);
  // The hidden row "Terminal" has no catalogue entry and stays out of every click.
  pickCategory("Terminal Setup");
  clickHeader(Category::TerminalSetup, 3);
  // rowTerminal is found by object name; it stays hidden, and the column-3 click left all its
  // buttons unchecked.
  auto* terminal = dialog->page(Category::TerminalSetup)->findChild<QFrame*>("rowTerminal");
  ASSERT_NE(terminal, nullptr);
  EXPECT_FALSE(terminal->isVisible());
  for (auto* radio : terminal->findChildren<QRadioButton*>()) EXPECT_FALSE(radio->isChecked());

  // The row under the mouse is raised, every other row of every page lowered.
  QFrame* stockRow = qobject_cast<QFrame*>(dialog->rowCaption(entry("STOCKX"))->parentWidget());
  QFrame* brand = qobject_cast<QFrame*>(dialog->rowCaption(entry("BRANDX"))->parentWidget());
  QFrame* region = qobject_cast<QFrame*>(dialog->rowCaption(entry("REGION"))->parentWidget());
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(brand, &enter);
  QApplication::sendEvent(stockRow, &enter);
  // Entering STOCKX after BRANDX lowers BRANDX again, and REGION, on another page, is lowered as
  // well.
  EXPECT_EQ(stockRow->frameShadow(), QFrame::Raised);
  EXPECT_EQ(brand->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(region->frameShadow(), QFrame::Sunken);

  // Resizing a column puts the widths back.
  QHeaderView* header = dialog->header(Category::DataEntry);
  header->resizeSection(2, 150);
  // Whatever section is resized, the header sets the caption column back to 215 and each of the
  // four mode columns to 78.
  EXPECT_EQ(header->sectionSize(0), 215);
  for (int c = 1; c < 5; ++c) EXPECT_EQ(header->sectionSize(c), 78);

  // Apply writes and keeps the dialog open; the job rows come out in page order, Store Setup's at
  // I, TERMCL at A from the Terminal Setup click, the Data Entry rows at A, and PROMOT and VOCHER
  // still at C.
  QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(stock("SELECT P_FILE, P_STATUS FROM POL_STATION_JOB ORDER BY RDB$DB_KEY"),
            (Lines{"REGION|I", "STORET|I", "STOREX|I", "TERMCL|A", "PRICEL|A", "SUPPLI|A", "BRANDX|A", "CATEGO|A",
                   "GROUPX|A", "DEPART|A", "SIZEXX|A", "MEASUR|A", "STOCKX|A", "PROMOT|C", "SURVEY|A", "VOCHER|C"}));
  dialog->reject();
}

// The same choices through the dialog on one installation and through `station set` on
// a copy of it: the same station row, job rows and additional stores.
TEST_F(StationPropertiesDialogTest, ApplyWritesWhatStationSetWrites) {
  // A region and a store type are added and set on store 0001, so the dialog's read-only fields
  // show their descriptions.
  addStores({"0001", "0005"});
  exec("ZorvSys", {"INSERT INTO MAS_REGION (M_CODE, M_DESC) VALUES ('NORTH', 'Northern Region')",
                   "INSERT INTO MAS_STORETYPE (M_CODE, M_DESC) VALUES ('OUTLET', 'Outlet')",
                   "UPDATE MAS_STORE SET M_ODESC = 'Riverside', M_REGION = 'NORTH', M_TYPE = 'OUTLET' "
                   "WHERE M_CODE = '0001'"});
  test::TempDir other;
  // The copy's POLLING_PATH is pointed at its own Polling directory, so the command writes under
  // the copy.
  fs::copy(home.path(), other.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  IniFile(other.file("Polling.ini")).writeString("GENERAL", "POLLING_PATH", other.file("DB/Polling"));

  // In add mode the station combo is enabled and has the focus from the start.
  openAdd();
  EXPECT_EQ(dialog->windowTitle(), "Station Properties - Add");
  EXPECT_TRUE(dialog->cbStation->isEnabled());
  EXPECT_TRUE(stationHasFocus());
  keyStation("0001");
  EXPECT_EQ(dialog->cbDescription->currentText(), "Store 0001");
  EXPECT_EQ(dialog->edODesc->text(), "Riverside");
  EXPECT_EQ(dialog->edRegion->text(), "Northern Region");
  EXPECT_EQ(dialog->edType->text(), "Outlet");
  // Active entry 1 and price entry 3 are matched below by --active O and --price 3, the
  // information-centre role by --role 3.
  pickWithKeys(dialog->cbActive, 1);  // Process Out Only
  pickWithKeys(dialog->cbPrice, 3);   // All Price Level
  // The role applies at once, which fixes the store, disables the station combo and enables the
  // store grid and its navigator.
  pickWithKeys(dialog->cbStatus, stations::kInformationCentre);
  EXPECT_FALSE(dialog->cbStation->isEnabled());  // applied: the store is fixed now
  EXPECT_TRUE(dialog->grdStore->isEnabled());
  EXPECT_TRUE(dialog->navPost->isEnabled());
  // navPost posts the picked row, and a new empty row follows it.
  pickGridStore(0, "0005");
  QTest::mouseClick(dialog->navPost, Qt::LeftButton);
  EXPECT_EQ(grid(), (std::vector<std::string>{"0005", ""}));
  test::saveScreenshot(*dialog, "station_properties_add.png");

  pickCategory("Store Setup");
  clickRadio("REGION", Mode::All);
  clickRadio("STORET", Mode::AllIfChanged);
  pickCategory("Pos Maintenance");
  // A header click on column 4 sets all six Pos Maintenance rows to All If Changed, which the
  // command lists one by one, SHIFTX to FOREIGN.
  clickHeader(Category::PosMaintenance, 4);
  pickCategory("Data Entry");
  // Differences is stored as 'C', as STOCKX=C and SLSTRN=C in the command show.
  clickRadio("STOCKX", Mode::Differences);
  clickRadio("PROMOT", Mode::All);
  pickCategory("Stock AR Entry");
  clickRadio("QUOTAT", Mode::All);
  pickCategory("Sales Transaction");
  clickRadio("SLSTRN", Mode::Differences);
  clickRadio("AUDROL", Mode::All);
  pickCategory("Preferences");
  clickRadio("SETUPX", Mode::All);
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(session->prompter.errors.empty());
  TearDown();  // the databases closed before the command opens its own

  // runPolling runs the program's command line on the copy and returns its exit code and output.
  const auto command = test::runPolling(
      other.path(),
      "station set 0001 --active O --price 3 --role 3 --add-store 0005 --mode REGION=A --mode STORET=I "
      "--mode SHIFTX=I --mode PAYMEN=I --mode DISCOU=I --mode PREMIU=I --mode MONEYN=I --mode FOREIGN=I "
      "--mode STOCKX=C --mode PROMOT=A --mode QUOTAT=A --mode SLSTRN=C --mode AUDROL=A --mode SETUPX=A");
  ASSERT_EQ(command.exitCode, 0) << command.output;

  const char* const queries[] = {
      "SELECT P_STORE, P_ACTIVE, P_STATUS FROM POL_STATION",
      "SELECT P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS FROM POL_STATION_JOB ORDER BY RDB$DB_KEY",
      "SELECT P_STORE, P_STORE_ADD FROM POL_STATION_ADD",
  };
  // The rows of each query must match between the two installations, the job rows in their stored
  // order.
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(stock(sql), stock(other.path(), sql));
  }
  // The information-centre role and price level 3 lead the status string and active is "O"; there
  // are fourteen job rows, and the new station's four Polling directories exist.
  EXPECT_EQ(stock(queries[0]), Lines{"0001|O|33000000000000000000"});
  EXPECT_EQ(stock("SELECT COUNT(*) FROM POL_STATION_JOB").front(), "14");
  for (const char* d : {"Out/0001/Process", "Out/0001/Files", "In/0001/Received", "In/0001/Files"})
    EXPECT_TRUE(fs::is_directory(home.path() / "DB/Polling" / d)) << d;
}

// In add mode an unknown code and a code already listed are each refused on Apply with their own
// message; the dialog stays open, the station combo enabled and focused.
TEST_F(StationPropertiesDialogTest, StoreCodeRefusedInAddModeAndTheNewStationDroppedOnClose) {
  addStores({"0001", "0002"});
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')"});
  openAdd();
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"0009", "Station Code Not Found !\nPlease key in the valid station code."},
      {"0001", "Station Code Found !\nPlease key in the others station code."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    session->prompter.errors.clear();
    keyStation(c.code);
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    EXPECT_EQ(session->prompter.errors, Lines{c.message});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->cbStation->isEnabled());
    EXPECT_TRUE(stationHasFocus());
  }
  // OK with a code already listed: the message, then the dialog closes, nothing saved.
  session->prompter.errors.clear();
  // OK with 0001 still typed gives its message once and closes the dialog anyway; only the station
  // inserted earlier remains.
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  EXPECT_EQ(session->prompter.errors, Lines{cases[1].message});
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(stock("SELECT P_STORE FROM POL_STATION"), Lines{"0001"});

  // Picked from the "Description" list instead, the store is taken.
  TearDown();
  // The first dialog and session are closed before a new add opens.
  openAdd();
  // Description entry 2 is store 0002, the list holding 0000, 0001 and 0002 in code order.
  pickWithKeys(dialog->cbDescription, 2);  // 0000, 0001, 0002 in code order
  EXPECT_EQ(dialog->cbStation->currentText(), "0002");
  QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  // Station 0001 keeps the null status it was inserted with; only the new 0002 row was written,
  // with a nines-then-zeros status.
  EXPECT_EQ(stock("SELECT P_STORE, P_ACTIVE, P_STATUS FROM POL_STATION ORDER BY P_STORE"),
            (Lines{"0001|T|NULL", "0002|T|99000000000000000000"}));
}

// A status string whose first character is no digit makes the dialog's constructor throw
// ConversionError, and the station table is left in Browse state.
TEST_F(StationPropertiesDialogTest, OptionStringThatIsNoNumberKeepsTheDialogShut) {
  addStores({"0001"});
  exec("ZorvStk",
       {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', 'X0000000000000000000')"});
  // Built by hand instead of through openEdit's show, so the throwing constructor runs inside
  // EXPECT_THROW.
  session = std::make_unique<Session>(home.path().string());
  ASSERT_TRUE(session->dm.stationTable.locate({"P_STORE"}, {"0001"}));
  properties = stations::StationProperties::openEdit(session->context());
  EXPECT_THROW(StationPropertiesDialog(*properties, session->prompter), settings::ConversionError);
  EXPECT_EQ(session->dm.stationTable.state(), db::Table::State::Browse);
}

// A grid row is posted as soon as it is left, so Cancel drops the unapplied active choice but
// keeps the grid's changes.
TEST_F(StationPropertiesDialogTest, CancelDropsUnappliedChangesButNotTheStoreGrid) {
  addStores({"0001", "0005", "0006"});
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '30000000000000000000')",
                   "INSERT INTO POL_STATION_ADD (P_STORE, P_STORE_ADD) VALUES ('0001', '0005')"});
  openEdit("0001");
  EXPECT_TRUE(dialog->grdStore->isEnabled());
  EXPECT_EQ(dialog->grdStore->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(grid(), (std::vector<std::string>{"0005", ""}));
  // A new row, left for another: posted as it is left.
  pickGridStore(1, "0006");
  // Leaving the new row for row 0 posts it; processEvents lets the posting run before the table is
  // read.
  dialog->grdStore->setCurrentCell(0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(stock("SELECT P_STORE_ADD FROM POL_STATION_ADD ORDER BY 1"), (Lines{"0005", "0006"}));
  // A change cancelled on the navigator, then a row deleted.
  pickGridStore(0, "0001");
  // 0001 was picked into row 0, and navCancel undoes that pick, leaving 0005, 0006 and the empty
  // row.
  QTest::mouseClick(dialog->navCancel, Qt::LeftButton);
  EXPECT_EQ(grid(), (std::vector<std::string>{"0005", "0006", ""}));
  dialog->grdStore->setCurrentCell(0, 0);
  // navDelete removes the current row, 0005, which Cancel does not bring back.
  QTest::mouseClick(dialog->navDelete, Qt::LeftButton);
  EXPECT_EQ(grid(), (std::vector<std::string>{"0006", ""}));

  pickWithKeys(dialog->cbActive, 3);  // No Process, not applied
  QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  // P_ACTIVE stays 'T' and the status is unchanged, because the active choice was never applied.
  EXPECT_EQ(stock("SELECT P_ACTIVE, P_STATUS FROM POL_STATION"), Lines{"T|30000000000000000000"});
  EXPECT_EQ(stock("SELECT P_STORE_ADD FROM POL_STATION_ADD"), Lines{"0006"});
  EXPECT_TRUE(session->prompter.errors.empty());
}

// The main window's Add and Properties commands open the dialog and refresh the list
// when it closes.
TEST_F(StationPropertiesDialogTest, MainWindowOpensItForAddAndProperties) {
  // One station, 0001, is listed at the start, so the window's list begins with one item.
  addStores({"0001", "0002"});
  exec("ZorvStk",
       {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '20000000000000000000')"});
  test::RecordingPrompter prompter;
  std::optional<app::MainCore> core;
  core.emplace(prompter);
  // The window is reset explicitly at the end, while core and prompter still exist.
  auto window = std::make_unique<MainWindow>(*core, prompter);
  window->show();
  auto* list = window->findChild<QTreeWidget*>("lvStation");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 1);

  // Does `inDialog` inside the dialog that `act` opens; the dialog's title, or nothing.
  const auto withDialog = [](auto&& act, std::function<void(StationPropertiesDialog&)> inDialog) {
    std::string title;
    test::inModalDialog<StationPropertiesDialog>(act, [&](StationPropertiesDialog& dialog) {
      title = dialog.windowTitle().toStdString();
      inDialog(dialog);
    });
    return title;
  };
  // The add dialog takes 0002 and OK saves it; the list shows two stations afterwards, refreshed
  // when the dialog closed.
  EXPECT_EQ(withDialog([&] { QTest::mouseClick(window->findChild<QToolButton*>("btnAdd"), Qt::LeftButton); },
                       [](StationPropertiesDialog& d) {
                         d.cbStation->lineEdit()->setText("0002");
                         QTest::mouseClick(d.btnOK, Qt::LeftButton);
                       }),
            "Station Properties - Add");
  ASSERT_EQ(list->topLevelItemCount(), 2);

  const auto found = list->findItems("0002", Qt::MatchExactly, 0);
  ASSERT_EQ(found.size(), 1);
  // Clicking the 0002 row selects it, so Properties opens on that station.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
  std::string shown;
  EXPECT_EQ(withDialog([&] { QTest::mouseClick(window->findChild<QToolButton*>("btnProperties"), Qt::LeftButton); },
                       [&](StationPropertiesDialog& d) {
                         shown = d.cbStation->currentText().toStdString();
                         d.reject();
                       }),
            "Station Properties");
  EXPECT_EQ(shown, "0002");
  EXPECT_TRUE(prompter.errors.empty());
  window.reset();
}

// 0001 is added ahead of 0002 and 0003, which the station table already holds; both of the
// window's lists must still come out in code order.
TEST_F(StationPropertiesDialogTest, TheListsStayInStoreCodeOrderAfterAdd) {
  addStores({"0001", "0002", "0003"});
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0002', 'T')",
                   "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0003', 'T')"});
  test::RecordingPrompter prompter;
  std::optional<app::MainCore> core;
  core.emplace(prompter);
  auto window = std::make_unique<MainWindow>(*core, prompter);
  window->show();
  // A code before those listed, added where the table's cursor stands.
  test::inModalDialog<StationPropertiesDialog>(
      [&] { QTest::mouseClick(window->findChild<QToolButton*>("btnAdd"), Qt::LeftButton); },
      [](StationPropertiesDialog& d) {
        // Setting the line edit's text gives the code without typing; OK saves the station and
        // closes the dialog.
        d.cbStation->lineEdit()->setText("0001");
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
      });
  // Reads column 0 of every top-level item of a list found by object name.
  const auto codes = [&](const char* name) {
    auto* list = window->findChild<QTreeWidget*>(name);
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i) shown << list->topLevelItem(i)->text(0);
    return shown;
  };
  EXPECT_EQ(codes("lvStation"), (QStringList{"0001", "0002", "0003"}));
  EXPECT_EQ(codes("lvSummary"), (QStringList{"0001", "0002", "0003"}));
  EXPECT_TRUE(prompter.errors.empty());
  window.reset();
}

}  // namespace
}  // namespace polling::gui
