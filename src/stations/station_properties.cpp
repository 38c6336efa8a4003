/*
 * The logic behind the station dialog. openAdd or openEdit creates it on stationTable's current
 * row, and load then normalises and reads the option string and the job choices. The dialog's
 * setters change options_ and choices_ in memory only, until apply writes the station row, its
 * directories, the option string, the additional stores and the job rows. The exception is the
 * additional-store grid, whose edits go straight to POL_STATION_ADD. ok runs apply and then
 * cancel, so the dialog always leaves the tables in browse state.
 */
#include "stations/station_properties.hpp"

#include <algorithm>

#include "settings/polling_tree.hpp"
#include "stations/station_jobs.hpp"

namespace polling::stations {
namespace {

using C = Category;

// The categories a station's role disables; any other role, or none, disables nothing.
struct RoleDisables {
  // Only these two roles disable categories.
  int role;
  std::vector<Category> categories;
};
const RoleDisables kRoleDisables[] = {
    {kRemoteStore, {C::SalesTransaction}},
    {kRemoteStoreInvPost, {C::StockAREntry, C::StockAPEntry, C::StockMovement, C::SalesTransaction}},
};

const std::vector<Category>& disabledBy(std::optional<int> role) {
  // A static empty vector, so the returned reference stays valid.
  static const std::vector<Category> none;
  for (const RoleDisables& r : kRoleDisables)
    if (role == r.role) return r.categories;
  return none;
}

// Moves the table to its `row`th row; false past the last one.
bool moveTo(db::Table& table, size_t row) {
  // Walks from the first row: on a 2-row table, row 2 reaches eof after two steps and gives false.
  table.first();
  for (size_t i = 0; i < row && !table.eof(); ++i) table.next();
  return !table.eof();
}

}  // namespace

StationProperties::StationProperties(Key, const StationContext& context, bool addMode)
    : ctx_(context), addMode_(addMode) {}

std::unique_ptr<StationProperties> StationProperties::openAdd(const StationContext& context) {
  // A refused insert gives no dialog; insertStation has already shown its message.
  if (!context.dm.insertStation(context.identity, context.prompter)) return nullptr;
  return std::make_unique<StationProperties>(Key{}, context, true);
}

std::unique_ptr<StationProperties> StationProperties::openEdit(const StationContext& context) {
  return std::make_unique<StationProperties>(Key{}, context, false);
}

std::string StationProperties::caption() const {
  return addMode_ ? "Station Properties - Add" : "Station Properties";
}

std::vector<Category> StationProperties::categories() const {
  return offeredCategories(ctx_.identity.installation(), ctx_.identity.isStockPost());
}

void StationProperties::load() {
  auto& st = ctx_.dm.stationTable;
  const std::string stored = st.text("P_STATUS");
  // When normalising changes the string, it is written back and posted at once, before the user
  // does anything; postStation also refreshes the search table.
  const std::string normal = normaliseOptionString(stored, ctx_.identity.installation());
  if (normal != stored) {
    st.edit();
    st.setField("P_STATUS", normal);
    ctx_.dm.postStation();
  }
  // A remote store keeps no additional stores, so the station's rows are deleted on load.
  if (ctx_.identity.installation() == app::StoreRole::Remote) deleteAllRows(ctx_.dm.additionalStoreTable);
  options_ = readOptionString(normal);
  // jobTable follows the station's current row, so this reads only this station's rows.
  choices_ = readChoices(ctx_.dm.jobTable);
}

std::string StationProperties::station() const { return ctx_.dm.stationTable.text("P_STORE"); }

void StationProperties::setStation(const std::string& code) {
  ctx_.dm.stationTable.setField("P_STORE", code);
}

std::vector<StationProperties::Store> StationProperties::stores() const {
  auto& store = ctx_.dm.storeTable;
  store.refresh();
  std::vector<Store> list;
  for (store.first(); !store.eof(); store.next())
    list.push_back({store.text("M_CODE"), store.text("M_DESC"), store.text("M_ODESC")});
  return list;
}

StationLookup StationProperties::lookup() const { return ctx_.dm.lookupStation(station()); }

bool StationProperties::activeEnabled() const {
  return ctx_.identity.installation() != app::StoreRole::InfoCenter;
}

std::string StationProperties::active() const { return ctx_.dm.stationTable.text("P_ACTIVE"); }

void StationProperties::setActive(const std::string& flag) {
  // The station row stays in edit state until apply posts it or cancel drops it.
  ctx_.dm.stationTable.edit();
  ctx_.dm.stationTable.setField("P_ACTIVE", flag);
}

bool StationProperties::roleEnabled() const {
  return ctx_.identity.installation() != app::StoreRole::Remote;
}

bool StationProperties::priceEnabled() const {
  return ctx_.identity.installation() == app::StoreRole::Main;
}

void StationProperties::setPrice(std::optional<int> index) { options_.price = index; }

bool StationProperties::chooseRole(std::optional<int> index) {
  options_.role = index;
  // Every entry in a category the new role disables is set to None. The apply that follows saves
  // the whole station, and that apply can still refuse an unknown code.
  for (Category c : disabledBy(options_.role))
    for (size_t i = 0; i < kCatalogue.size(); ++i)
      if (kCatalogue[i].category == c) choices_[i] = Mode::None;
  return apply();
}

bool StationProperties::storeGridEnabled() const { return options_.role == kInformationCentre; }

void StationProperties::addStore(const std::string& code) {
  auto& add = ctx_.dm.additionalStoreTable;
  add.insert();
  add.setField("P_STORE_ADD", code);
  add.post();
}

std::vector<std::string> StationProperties::additionalStores() const {
  auto& add = ctx_.dm.additionalStoreTable;
  std::vector<std::string> codes;
  for (add.first(); !add.eof(); add.next()) codes.push_back(add.text("P_STORE_ADD"));
  return codes;
}

void StationProperties::editStore(size_t row, const std::string& code) {
  auto& add = ctx_.dm.additionalStoreTable;
  // Any change still pending in the grid is discarded before moving to another row.
  add.cancel();
  if (moveTo(add, row)) add.edit();
  else add.insert();
  add.setField("P_STORE_ADD", code);
}

bool StationProperties::storeEditPending() const {
  const auto state = ctx_.dm.additionalStoreTable.state();
  return state == db::Table::State::Edit || state == db::Table::State::Insert;
}

void StationProperties::postStore() {
  // Posting happens only while an edit or insert is pending; otherwise this call does nothing.
  if (storeEditPending()) ctx_.dm.additionalStoreTable.post();
}

void StationProperties::cancelStore() { ctx_.dm.additionalStoreTable.cancel(); }

void StationProperties::deleteStore(size_t row) {
  auto& add = ctx_.dm.additionalStoreTable;
  add.cancel();
  // A row past the last one deletes nothing.
  if (moveTo(add, row)) add.remove();
}

void StationProperties::refreshStores() {
  ctx_.dm.additionalStoreTable.cancel();
  ctx_.dm.additionalStoreTable.refresh();
}

bool StationProperties::categoryEnabledFor(std::optional<int> role, Category category) {
  const auto& disabled = disabledBy(role);
  return std::find(disabled.begin(), disabled.end(), category) == disabled.end();
}

void StationProperties::choose(const CatalogueEntry& entry, Mode mode) {
  choices_[entryIndex(entry)] = mode;
}

void StationProperties::clickHeader(Category category, Mode column) {
  // The click is ignored when the role disables the category or the category's header lacks that
  // column.
  if (!categoryEnabled(category) || !(categoryInfo(category).headers & bit(column))) return;
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    const CatalogueEntry& e = kCatalogue[i];
    // Standalone rows and rows that do not offer the column keep their choice.
    if (e.category == category && !e.standalone && offers(e, column)) choices_[i] = column;
  }
}

bool StationProperties::apply() {
  auto& dm = ctx_.dm;
  const std::string code = station();
  // The code must exist in MAS_STORE. In edit mode a refusal drops the row's edits; in add mode
  // the new row stays so the user can correct the code.
  if (!dm.storeExists(code)) {
    ctx_.prompter.error("Station Code Not Found !\nPlease key in the valid station code.");
    if (!addMode_) dm.stationTable.cancel();
    return false;
  }
  // Only a new station is checked for a duplicate, through the search table that postStation keeps
  // current.
  if (addMode_ && dm.stationSearchTable.locate({"P_STORE"}, {code})) {
    ctx_.prompter.error("Station Code Found !\nPlease key in the others station code.");
    return false;
  }
  // The station row is posted before the transaction. From here on addMode_ is false, so the store
  // drop-downs are disabled and a later apply skips the duplicate check.
  dm.postStation();
  addMode_ = false;
  // The directories are made after the row is posted; if this throws, the posted row stays.
  settings::createStationDirectories(ctx_.settings, code);
  {
    // The job rows are replaced in one transaction: an error on the way loses none.
    db::TableTransaction edits(dm.dbStk, {&dm.stationTable, &dm.jobTable, &dm.additionalStoreTable});
    // The old job rows are deleted before the option string changes, and the new ones are inserted
    // last.
    deleteAllRows(dm.jobTable);
    dm.stationTable.edit();
    dm.stationTable.setField("P_STATUS", buildOptionString(options_));
    dm.postStation();
    // Additional stores are kept only for the information-centre role.
    if (options_.role != kInformationCentre) deleteAllRows(dm.additionalStoreTable);
    insertJobRows(dm.jobTable, choices_);
    edits.commit();
  }
  // The list refill can move the station table, so it runs before locate returns the cursor to the
  // applied station.
  if (refreshStationList_) refreshStationList_();
  dm.stationTable.locate({"P_STORE"}, {code});
  return true;
}

void StationProperties::cancel() {
  ctx_.dm.additionalStoreTable.cancel();
  // The grid is cancelled first, then the station row; an unposted new station is dropped.
  ctx_.dm.stationTable.cancel();
}

void StationProperties::ok() {
  try {
    // A false result from apply does not throw, so cancel still runs after the refusal message.
    apply();
  } catch (...) {
    cancel();
    throw;
  }
  cancel();
}

}  // namespace polling::stations
