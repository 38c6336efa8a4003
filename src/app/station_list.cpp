/*
 * Turns the station table, or the files alone, into the display texts of the station list and the
 * Summaries page. listStations and listSummaryRows walk stationTable from its first row and look
 * each store's description up through dm. They put the cursor back on the first row and sort the
 * rows by store code. stationRowsFromFiles reads each known store's station log instead. Freshness
 * is judged through changedDaysLimit and withinChangedDays, and packageFileDate reads a package's
 * date from fixed positions in its name.
 */
#include "app/station_list.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "settings/polling_tree.hpp"

namespace polling::app {
namespace {

struct ActiveText {
  const char* flag;
  const char* text;
};
// Flags are matched exactly, case included; any other flag, the empty one too, shows "No".
const ActiveText kActiveTexts[] = {{"T", "Out In"}, {"O", "Out"}, {"I", "In"}};

std::string storedDateTimeText(const std::string& stored) { return dateTimeText(parseDbTimestamp(stored)); }

}  // namespace

std::string dateTimeText(const std::optional<TimePoint>& t) { return t ? shortDate(*t) + " " + longTime(*t) : ""; }

std::string activeText(const std::string& flag) {
  for (const ActiveText& a : kActiveTexts)
    if (flag == a.flag) return a.text;
  return "No";
}

TimePoint changedDaysLimit(const settings::Settings& settings) {
  // Days count as 24 hours each, not as calendar days: with CHANGED_DAYS 7 the limit is now minus
  // 168 hours.
  return clock().now() - std::chrono::hours(24) * settings.number(settings::kChangedDays);
}

bool withinChangedDays(const std::optional<TimePoint>& lastRun, TimePoint limit) {
  // A station with no recorded run is never current, and a run exactly at the limit counts as
  // current.
  return lastRun && *lastRun >= limit;
}

std::string stateText(const std::optional<TimePoint>& lastProcessOut, TimePoint limit) {
  return withinChangedDays(lastProcessOut, limit) ? "O.K." : "Warning";
}

// The table lists a station it has just taken in where its cursor stood; the lists show
// every station in store-code order, as the table does once read again.
template <class Row>
std::vector<Row> inStoreCodeOrder(std::vector<Row> rows) {
  // stable_sort keeps the table's order among rows that have the same store code.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.store < b.store; });
  return rows;
}

std::vector<StationRow> listStations(stations::PollingData& dm, const settings::Settings& settings) {
  auto& st = dm.stationTable;
  st.first();
  // The limit is taken once, so every row is judged against the same moment.
  const TimePoint since = changedDaysLimit(settings);
  std::vector<StationRow> rows;
  for (; !st.eof(); st.next()) {
    rows.push_back({st.text("P_STORE"), dm.lookupStation(st.text("P_STORE")).desc,
                    storedDateTimeText(st.text("P_CONNECT")), storedDateTimeText(st.text("P_PROCESS_OUT")),
                    storedDateTimeText(st.text("P_PROCESS_IN")), activeText(st.text("P_ACTIVE")),
                    stateText(parseDbTimestamp(st.text("P_PROCESS_OUT")), since)});
  }
  // The cursor goes back to the first row whatever row it stood on before the call.
  st.first();
  return inStoreCodeOrder(std::move(rows));
}

std::vector<StationRow> stationRowsFromFiles(const settings::Settings& settings) {
  const TimePoint limit = changedDaysLimit(settings);
  std::vector<StationRow> rows;
  // The stores come from a std::set, already in code order, so these rows need no
  // inStoreCodeOrder.
  for (const std::string& store : storesFromFiles(settings)) {
    const StationLogFindings log = readStationLog(logs::stationLogFile(store));
    rows.push_back({store, "", "", dateTimeText(log.lastProcessOut), dateTimeText(log.lastProcessIn), "?",
                    stateText(log.lastProcessOut, limit)});
  }
  return rows;
}

std::vector<SummaryRow> listSummaryRows(stations::PollingData& dm) {
  auto& st = dm.stationTable;
  std::vector<SummaryRow> rows;
  for (st.first(); !st.eof(); st.next())
    rows.push_back({st.text("P_STORE"), dm.lookupStation(st.text("P_STORE")).desc});
  st.first();
  return inStoreCodeOrder(std::move(rows));
}

std::string pollingPathText(const settings::Settings& settings) {
  return "Polling Path : " + settings::pollingRoot(settings);
}

TimePoint packageFileDate(const std::string& fileName) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  // Characters beyond the end of a short name are simply missing, so the text then
  // fails as a date rather than reading out of bounds.
  const auto part = [&name](size_t from, size_t count) {
    // from counts from 1, and substr shortens a part that runs past the end: for the 11-character
    // name M-2009-08-1, part(11, 2) gives only "1".
    return from - 1 < name.size() ? name.substr(from - 1, count) : std::string();
  };
  const std::string text = part(11, 2) + "/" + part(8, 2) + "/" + part(3, 4);
  const auto day = parseShortDate(text);
  // The error quotes the assembled date text, not the file name.
  if (!day) throw settings::ConversionError("'" + text + "' is not a valid date");
  return *day;
}

}  // namespace polling::app
