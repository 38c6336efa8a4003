/*
 * Builds the grid of stations by days. chainHistory gathers each station's events from its Sent
 * and Updated folders, its logged rejections and the files in its Rejected folder, and adds the
 * recorded events it is given. arrangeHistory then drops events of unknown stations or of days
 * outside the grid, and files the rest into cells. StationDay::state takes the largest DayEvent,
 * so the enum must stay ordered from least to most telling. kEventLooks must keep that same order,
 * because dayEventLook indexes it by the enum's value.
 */
#include "app/chain_history.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/station_files.hpp"
#include "logs/log_writer.hpp"
#include "package/health_store.hpp"
#include "package/package_format.hpp"
#include "platform/file_replace.hpp"
#include "settings/polling_tree.hpp"
#include "stations/package_intake.hpp"
#include "stations/station_data.hpp"

namespace polling::app {
namespace {

using std::chrono::year_month_day;

// In the order of DayEvent.
constexpr DayEventLook kEventLooks[] = {
    {"nothing", "Nothing", "Nothing", "#e5e7eb", "#374151", ""},
    {"sent", "Sent", "Sent: a package of ours for the station", "#fde68a", "#78350f", "S"},
    {"taken-in", "Taken in", "Taken in here: a package of the station", "#93c5fd", "#1e3a8a", "I"},
    {"acknowledged", "Acknowledged", "Acknowledged: the station took in a package of ours", "#16a34a", "#ffffff", "A"},
    {"rejected", "Rejected", "Rejected: a package put aside", "#dc2626", "#ffffff", "R"},
};

// The package files of `dir` with a day in the grid, as events of `store`. A file kept
// beside one of the same name ("~2") counts on its original name's day.
void addFolderEvents(std::vector<ChainEvent>& events, const std::string& dir, const std::string& store,
                     DayEvent event, year_month_day from) {
  for (const std::string& name : packageFiles(dir)) {
    const auto day = package::packageFileDate(originalName(name));
    // A file whose name holds no day, or a day before the grid, gives no event.
    if (day && *day >= from) events.push_back({store, *day, event, name});
  }
}

// Whatever lies in Rejected/ was put aside, package or part; the log's line about it
// tells the reason and replaces it. A logged rejection counts on its package's day, or
// on the day it was logged when it names no package; a file in Rejected/ without a day
// in its name has none to show.
void addRejections(std::vector<ChainEvent>& events, const settings::Settings& settings, const std::string& store,
                   year_month_day from) {
  const std::vector<LoggedRejection> logged = readLoggedRejections(logs::stationLogFile(store));
  for (const LoggedRejection& r : logged) {
    // The file is the message up to its first ": ", or the whole message when there is none. With
    // no '/', rfind gives npos and npos + 1 wraps to 0, so the name is the whole file; for example
    // "In/HQ01/Rejected/x.zip: bad" gives "x.zip".
    const std::string file = r.message.substr(0, r.message.find(": "));
    const year_month_day day =
        package::packageFileDate(originalName(file.substr(file.rfind('/') + 1))).value_or(localDay(r.at));
    if (day >= from) events.push_back({store, day, DayEvent::Rejected, r.message});
  }
  const std::string dir =
      insideRootOrNone(settings, package::inDir({settings::pollingRoot(settings), store, ""}) + "Rejected/");
  std::error_code ec;
  // With an error_code, an absent or unreadable folder yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const auto day = package::packageFileDate(originalName(name));
    // Matching the original name lets the log's line, with its reason, also stand for a "~2" copy
    // kept beside it.
    const bool told = std::any_of(logged.begin(), logged.end(), [&](const LoggedRejection& r) {
      return r.message.find(originalName(name)) != std::string::npos;
    });
    if (entry.is_regular_file() && day && *day >= from && !told)
      events.push_back({store, *day, DayEvent::Rejected, "In/" + store + "/Rejected/" + name});
  }
}

}  // namespace

const DayEventLook& dayEventLook(DayEvent event) { return kEventLooks[static_cast<size_t>(event)]; }

DayEvent StationDay::state() const {
  DayEvent worst = DayEvent::Nothing;
  // std::max compares the enumerators by their declared order; with no events the result stays
  // Nothing.
  for (const ChainEvent& e : events) worst = std::max(worst, e.event);
  return worst;
}

std::string StationDay::detail() const {
  std::string text = shortDate(localMidnight(day));
  for (const ChainEvent& e : events) text += fmt::format("\n{}: {}", dayEventLook(e.event).label, e.detail);
  return events.empty() ? text + "\nNothing" : text;
}

year_month_day historyStart(year_month_day lastDay) {
  // With kHistoryDays at 30 and lastDay on 31 March, the start is 2 March, and the grid's 30 days
  // include lastDay.
  return std::chrono::sys_days(lastDay) - std::chrono::days(kHistoryDays - 1);
}

ChainHistory arrangeHistory(const std::vector<std::string>& stores, const std::vector<ChainEvent>& events,
                            year_month_day lastDay) {
  ChainHistory history{historyStart(lastDay), lastDay, {}};
  // emplace keeps a store's first row, so when a store is listed twice its events fill the first
  // row and the second stays empty.
  std::map<std::string, size_t> row;
  for (const std::string& store : stores) {
    row.emplace(store, history.stations.size());
    StationHistory station{store, {}};
    for (int i = 0; i < kHistoryDays; ++i)
      station.days.push_back({std::chrono::sys_days(history.firstDay) + std::chrono::days(i), {}});
    history.stations.push_back(std::move(station));
  }
  for (const ChainEvent& e : events) {
    const auto found = row.find(e.station);
    if (found == row.end() || e.day < history.firstDay || e.day > lastDay) continue;
    // The offset in days from firstDay, from 0 to kHistoryDays - 1. For example, with firstDay on
    // 2 March, an event of 5 March goes to index 3.
    const auto index = (std::chrono::sys_days(e.day) - std::chrono::sys_days(history.firstDay)).count();
    std::vector<ChainEvent>& cell = history.stations[found->second].days[static_cast<size_t>(index)].events;
    // The station and the day are already fixed by the cell, so the event and its detail are
    // enough to tell a repeat.
    const bool told = std::any_of(cell.begin(), cell.end(), [&](const ChainEvent& c) {
      return c.event == e.event && c.detail == e.detail;
    });
    if (!told) cell.push_back(e);
  }
  return history;
}

std::vector<ChainEvent> recordedEvents(stations::PollingData& dm, year_month_day from) {
  std::vector<ChainEvent> events;
  for (const stations::TakenInPackage& p : stations::packagesTakenInSince(dm.dbFromStk, from))
    events.push_back({p.station, p.fileDate, DayEvent::TakenIn, p.name});
  // A package of ours counts on the day the station took it in.
  for (const package::Acknowledgement& a : package::acknowledgementsSince(dm.dbFromStk, localMidnight(from)))
    events.push_back({a.station, localDay(a.at), DayEvent::Acknowledged, a.package});
  return events;
}

ChainHistory chainHistory(const ExchangeStatus& status, const settings::Settings& settings,
                          const std::vector<ChainEvent>& recorded) {
  const year_month_day lastDay = localDay(status.at);
  // This is the same start that arrangeHistory computes, so folder events older than the grid are
  // dropped before they are gathered.
  const year_month_day from = historyStart(lastDay);
  std::vector<std::string> stores;
  // Recorded events come first, so when a folder tells the same event, the cell keeps the recorded
  // copy.
  std::vector<ChainEvent> events = recorded;
  for (const StationStatus& s : status.stations) {
    stores.push_back(s.store);
    const SummaryDirs dirs = summaryDirs(settings, s.store);
    addFolderEvents(events, dirs.sent, s.store, DayEvent::Sent, from);
    addFolderEvents(events, dirs.updated, s.store, DayEvent::TakenIn, from);
    addRejections(events, settings, s.store, from);
  }
  return arrangeHistory(stores, events, lastDay);
}

}  // namespace polling::app
