#pragma once
// Packages of other days than a run's File Date. A Process In run takes in the package of
// its File Date only, so a package written the evening before and fetched after midnight
// waits in Files/ until a run of its own date takes it in. These functions find such
// packages, say so, and take them in.
#include <chrono>
#include <string>
#include <vector>

#include "platform/package_journal.hpp"
#include "platform/run_view.hpp"
#include "platform/store_identity.hpp"
#include "process_in/progress_view.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

namespace polling::process_in {

struct WaitingPackage {
  std::string station;
  std::string archive;  // the combined archive's name in In/<station>/Files/
  std::chrono::year_month_day fileDate;
};

// The packages in In/<station>/Files/ of every station active for receiving that bear
// the name the station sends for a day other than `day`, oldest day first. Reads
// POL_STATION (DbError) and the folders (a missing folder holds nothing).
std::vector<WaitingPackage> waitingPackages(stations::PollingData& dm, const settings::Settings& settings,
                                            const app::StoreIdentity& identity, std::chrono::year_month_day day);

// One warning per package, written to the polling log and the station's log as a "#12 "
// line and returned: the archive's path, its date, and the command that takes it in.
std::vector<std::string> reportWaitingPackages(const std::vector<WaitingPackage>& waiting,
                                               const settings::Settings& settings);

struct TakeIn {
  bool completed = true;     // no package was refused
  int packagesTakenIn = 0;
};

// One Process In run per day other than `day` for which packages wait, oldest first, over
// the stations that have one, each package its own unit. Throws what a run throws; the
// runs before it stay taken in.
TakeIn takeInEarlierDays(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                         app::RunView& view, ProgressView& progress, std::chrono::year_month_day day,
                         app::PackageJournal* journal = nullptr);

// `process-in --waiting` and the schedule's Process In with PROCESS_IN_WAITING=1: one
// Process In run per other day for which packages wait, oldest first, over the stations
// that have one, each package its own unit; then the run of `day` over every station, as
// a plain run does, so that LAST_PROCESS_IN ends at `day`. Throws what a run throws; the runs before it stay taken in.
TakeIn processInWaiting(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                        app::RunView& view, ProgressView& progress, std::chrono::year_month_day day,
                        app::PackageJournal* journal = nullptr);

// A Process In of `day`: with `waiting`, processInWaiting; otherwise the plain run,
// followed by reportWaitingPackages for the packages of other days, whose lines are
// added to `warnings`. Each package is reported to `journal` when given.
TakeIn takeIn(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
              app::RunView& view, ProgressView& progress, std::chrono::year_month_day day, bool waiting,
              std::vector<std::string>& warnings, app::PackageJournal* journal = nullptr);

}  // namespace polling::process_in
