#pragma once
// The rows of the main window's station list (listStations) and of its Summaries page
// (listSummaryRows, showSummaryFiles), as texts ready to show.
#include <optional>
#include <string>
#include <vector>

#include "app/station_files.hpp"
#include "platform/date_text.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

namespace polling::app {

struct StationRow {
  std::string store;           // P_STORE, the row's caption
  std::string description;     // StationDesc
  std::string lastConnect;     // P_CONNECT, short date and long time; empty when none
  std::string lastProcessOut;  // P_PROCESS_OUT
  std::string lastProcessIn;   // P_PROCESS_IN
  std::string active;          // "Out In", "Out", "In" or "No"
  std::string state;           // "O.K." or "Warning"
};

// The text of P_ACTIVE in the list.
std::string activeText(const std::string& flag);
// A moment as the list shows it: short date and long time; empty when none.
std::string dateTimeText(const std::optional<TimePoint>& t);

// The freshness rule of the list's "O.K." and "Warning", shared by every view that judges
// a station by its last runs: a run is current when it took place at or after now minus
// CHANGED_DAYS days. changedDaysLimit throws settings::ConversionError when CHANGED_DAYS
// is not a whole number.
TimePoint changedDaysLimit(const settings::Settings& settings);
bool withinChangedDays(const std::optional<TimePoint>& lastRun, TimePoint limit);
// The list's state of a station by its last Process Out: "O.K." or "Warning".
std::string stateText(const std::optional<TimePoint>& lastProcessOut, TimePoint limit);

// listStations: one row per station in table order; "O.K." when the last Process Out is
// at or after now minus CHANGED_DAYS days. Leaves stationTable on its first row. Throws
// settings::ConversionError when CHANGED_DAYS is not a whole number.
std::vector<StationRow> listStations(stations::PollingData& dm, const settings::Settings& settings);

struct SummaryRow {
  std::string store;
  std::string description;
};
// The station list's rows from the files only: the stations that have package folders
// or a station log, no description, "?" for the active flag, and the "O.K."/"Warning"
// rule applied to the last Process Out of the station log.
std::vector<StationRow> stationRowsFromFiles(const settings::Settings& settings);

// listSummaryRows: the Summaries station list. Leaves stationTable on its first row.
std::vector<SummaryRow> listSummaryRows(stations::PollingData& dm);
// The text of the polling-path panel: "Polling Path : " + POLLING_PATH.
std::string pollingPathText(const settings::Settings& settings);

// The File Date a package name carries, as Process In presets it from the file picked in
// the Process In "FILES" list: day from characters 11-12, month from 8-9 and year from
// 3-6 of the bare name (M-2009-08-15-0001.#ZV gives 15/08/2009), as local midnight.
// Throws settings::ConversionError "'<text>' is not a valid date" when the name is too
// short or those characters are no date.
TimePoint packageFileDate(const std::string& fileName);

}  // namespace polling::app
