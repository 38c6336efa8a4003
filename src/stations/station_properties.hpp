#pragma once
// The station properties dialog without its window: where a station is created and its
// transmission settings edited. The window shows the states below and forwards what the
// user does; everything else happens here.
//
// It works on the current row of stationTable and its detail tables. Errors: DbError from
// the database; settings::ConversionError from load() when the option string holds a
// non-digit in position 1 or 2; std::runtime_error "Cannot create " + path from apply().
// Messages to the user go through the Prompter.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.hpp"
#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/catalogue.hpp"
#include "stations/station_data.hpp"

namespace polling::stations {

// What the station commands and the dialog work with; all of it outlives them (the main
// window holds it for the run).
struct StationContext {
  PollingData& dm;
  const settings::Settings& settings;
  const app::StoreIdentity& identity;
  app::Prompter& prompter;
};

class StationProperties {
  // Only openAdd and openEdit can make one: they hold the key the constructor asks for.
  struct Key {
    explicit Key() = default;
  };

 public:
  StationProperties(Key, const StationContext& context, bool addMode);

  // Add mode: inserts a new station row under the station table's insert rules; nullptr
  // when they refuse it (their message has been shown, the dialog is not shown).
  static std::unique_ptr<StationProperties> openAdd(const StationContext& context);
  // Edit mode: the current station.
  static std::unique_ptr<StationProperties> openEdit(const StationContext& context);

  std::string caption() const;  // "Station Properties", + " - Add" in add mode
  // The category tree by installation.
  std::vector<Category> categories() const;

  // Loading, when the dialog shows: normalises the option string by installation (and
  // at a remote store deletes the station's additional stores), then reads the role, the
  // price level and the choice of every catalogue entry.
  void load();

  // The "Station" and "Description" drop-downs: only in add mode, until the first
  // successful apply. They offer the stores of MAS_STORE in code order.
  bool storeFieldsEnabled() const { return addMode_; }
  std::string station() const;
  void setStation(const std::string& code);
  struct Store {
    std::string code, desc, odesc;
  };
  std::vector<Store> stores() const;
  // The read-only fields of the General page: the station's store as MAS_STORE has it.
  StationLookup lookup() const;

  // "Activate Station For Processing": P_ACTIVE, "T", "O", "I" or "F".
  bool activeEnabled() const;
  std::string active() const;
  void setActive(const std::string& flag);

  // "Store Status" and "Process Out Price Level": indexes 0 to 3, or none.
  bool roleEnabled() const;
  bool priceEnabled() const;
  std::optional<int> role() const { return options_.role; }
  std::optional<int> price() const { return options_.price; }
  void setPrice(std::optional<int> index);
  // Picking a role: the categories it disables get None in all their rows, then the
  // dialog applies at once. Returns apply()'s result.
  bool chooseRole(std::optional<int> index);

  // The additional-store grid: enabled for the role "Main Store - Information Centre".
  // Rows are written at once to POL_STATION_ADD, outside apply.
  bool storeGridEnabled() const;
  void addStore(const std::string& code);
  // The grid's rows (P_STORE_ADD), in the table's order.
  std::vector<std::string> additionalStores() const;
  // The grid's cell editor: row `row` takes the code; a row past the last one is a new
  // row. The change waits in the table until postStore() (or the navigator's cancel).
  void editStore(size_t row, const std::string& code);
  bool storeEditPending() const;
  // The navigator: post, cancel, delete the row, read the rows again.
  void postStore();
  void cancelStore();
  void deleteStore(size_t row);
  void refreshStores();

  // Category states by role: a disabled page does not react to input.
  bool categoryEnabled(Category category) const { return categoryEnabledFor(options_.role, category); }
  static bool categoryEnabledFor(std::optional<int> role, Category category);

  const Choices& choices() const { return choices_; }
  // A click on a row's button.
  void choose(const CatalogueEntry& entry, Mode mode);
  // A click on a header column: that column in every row of the page that offers it,
  // except the standalone rows.
  void clickHeader(Category category, Mode column);

  // Called at the end of a successful apply, before the station table moves back to the
  // applied station: the main window refills its station list.
  void setStationListRefresh(std::function<void()> refresh) { refreshStationList_ = std::move(refresh); }

  // Saves the station: row, directories, option string, additional stores, job rows.
  // False when it stopped on a refused store code (its message has been shown).
  bool apply();
  // Discards unsaved changes of the station row; a new station not yet applied is dropped.
  void cancel();
  // Apply, then Cancel, the Cancel also when Apply throws.
  void ok();

 private:
  StationContext ctx_;
  bool addMode_;
  StationOptions options_;
  Choices choices_{};
  std::function<void()> refreshStationList_;
};

}  // namespace polling::stations
