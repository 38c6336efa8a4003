#pragma once
// The two maintenance operations of the main window: the old-package tidy-up
// (moveOldFiles) and the clearing of the outlet customer-point records.
#include <chrono>
#include <string>

#include "platform/prompter.hpp"
#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

namespace polling::housekeeping {

// The tidy-up's progress window (the start-up window): hidden until a package is moved.
class TidyProgress {
 public:
  virtual ~TidyProgress() = default;
  // Shows the window with its picture and "Please Wait..." text hidden, the caption and
  // the bar at `percent`, repainted.
  virtual void show(const std::string& caption, int percent) = 0;
  // Sets the bar, shown or not.
  virtual void setProgress(int percent) = 0;
  virtual void close() = 0;
};

class NullTidyProgress final : public TidyProgress {
 public:
  void show(const std::string&, int) override {}
  void setProgress(int) override {}
  void close() override {}
};

// moveOldFiles: for the first station of POL_STATION, moves the packages this store
// wrote DELETE_FROM_DAY to DELETE_TO_DAY days before today (package names of this
// store's kind) from Out/<store>/Files/ to Out/<store>/Sent/, replacing packages of the
// same name there. A package leaves Files/ only once its copy in Sent/ is complete; one
// that cannot be copied stays, as does one whose path in Files/ or Sent/ leads out of the
// polling root (logged "(Skipped)"). Ends with the bar at 100, `pause`, and the window closed.
// Returns the number of packages moved. Throws settings::ConversionError when a day key
// is not a whole number, std::runtime_error when a copied package cannot be deleted.
int moveOldFiles(stations::PollingData& dm, const settings::Settings& settings, const app::StoreIdentity& identity,
                 TidyProgress& progress, std::chrono::milliseconds pause = std::chrono::milliseconds(500));

// "&Clear Outlet Customer Point Record": empties SAL_CUSTOMER_BAL and SAL_CUSTOMER_LOG of
// the central stock database in one transaction and says so; a main store is refused
// with a message and nothing changes. Returns true when the tables were cleared. A
// database error (DbError) rolls both back.
bool clearCustomerPoints(stations::PollingData& dm, const app::StoreIdentity& identity, app::Prompter& prompter);

}  // namespace polling::housekeeping
