#include "app/exchange_status.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "package/package_format.hpp"
#include "settings/polling_tree.hpp"
#include "stations/catalogue.hpp"
#include "stations/package_intake.hpp"
#include "stations/sales_warning.hpp"
#include "stations/station_data.hpp"

namespace polling::app {
namespace {

namespace fs = std::filesystem;

int countPackages(const std::string& dir) { return static_cast<int>(packageFiles(dir).size()); }

// Whatever lies in Rejected/ was put aside for a person to look at, package or part.
int countFiles(const std::string& dir) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// The newest day among the packages in Updated/: what has been taken in up to.
std::optional<std::chrono::year_month_day> newestTakenIn(const std::string& dir) {
  std::optional<std::chrono::year_month_day> newest;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto day = package::packageFileDate(entry.path().filename().string());
    if (day && (!newest || *day > *newest)) newest = day;
  }
  return newest;
}

// A file put aside stays unresolved until a package of its day or a later one has been
// taken in; a file whose name carries no day, until someone deals with it.
int countUnresolved(const std::string& rejectedDir, const std::string& updatedDir) {
  const auto takenInUpTo = newestTakenIn(updatedDir);
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(rejectedDir, ec)) {
    if (!entry.is_regular_file()) continue;
    const auto day = package::packageFileDate(entry.path().filename().string());
    count += day && takenInUpTo && *takenInUpTo >= *day ? 0 : 1;
  }
  return count;
}

// The station table keeps only the day of a Process Out: the station log's end line of
// that same day tells its time. A log of another day (a table changed by hand, a log
// cleared) leaves the table's value.
std::optional<TimePoint> timeOfLastRun(const std::optional<TimePoint>& table, const std::optional<TimePoint>& logged) {
  if (!table) return logged;
  return logged && localDay(*logged) == localDay(*table) ? std::max(*table, *logged) : table;
}

// The folders and the log of a station, and its verdict: the part both sources share.
void completeStation(StationStatus& s, const settings::Settings& settings, const StationLogFindings& log,
                     TimePoint limit) {
  const SummaryDirs dirs = summaryDirs(settings, s.store);
  s.waitingOut = countPackages(dirs.outFiles);
  s.waitingIn = countPackages(dirs.inFiles);
  const std::string rejected =
      insideRootOrNone(settings, package::inDir({settings::pollingRoot(settings), s.store, ""}) + "Rejected/");
  s.rejected = countFiles(rejected);
  s.rejectedUnresolved = countUnresolved(rejected, dirs.updated);
  s.loggedProcessOut = log.lastProcessOut;
  s.loggedProcessIn = log.lastProcessIn;
  s.lastError = log.lastError;
  s.errorOutstanding = log.errorOutstanding;
  s.verdict = judge(s, limit);
}

// Package folders of stores that are no station hold packages no run will move.
std::vector<std::string> packagesOfNoStation(const settings::Settings& settings,
                                             const std::vector<StationStatus>& stations) {
  const std::string root = settings::pollingRoot(settings);
  std::vector<std::string> warnings;
  for (const char* side : {"/Out/", "/In/"}) {
    for (const std::string& store : subfolders(root + side)) {
      if (std::any_of(stations.begin(), stations.end(), [&](const StationStatus& s) { return s.store == store; }))
        continue;
      const int waiting = countPackages(insideRootOrNone(settings, root + side + store + "/Files/"));
      if (waiting > 0)
        warnings.push_back(fmt::format("{} package(s) wait in {}{}{}/Files, but {} is no station: add it with "
                                       "station set {} (after stores add {} --desc TEXT when it is no store yet)",
                                       waiting, root, side, store, store, store, store));
    }
  }
  return warnings;
}

}  // namespace

const char* verdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Late: return "Late";
    case Verdict::Error: return "Error";
    case Verdict::Ok: break;
  }
  return "O.K.";
}

Verdict judge(const StationStatus& s, TimePoint limit) {
  if (s.rejectedUnresolved > 0 || s.errorOutstanding) return Verdict::Error;
  const bool sends = s.active.empty() || s.active == "T" || s.active == "O";
  const bool receives = s.active.empty() || s.active == "T" || s.active == "I";
  if ((sends && !withinChangedDays(timeOfLastRun(s.lastProcessOut, s.loggedProcessOut), limit)) ||
      (receives && !withinChangedDays(timeOfLastRun(s.lastProcessIn, s.loggedProcessIn), limit)))
    return Verdict::Late;
  return Verdict::Ok;
}

TimePoint lateLimit(const settings::Settings& settings) {
  return clock().now() - std::chrono::hours(settings.number(settings::kLateAfterHours));
}

Verdict ExchangeStatus::overall() const {
  Verdict worst = Verdict::Ok;
  for (const StationStatus& s : stations) worst = std::max(worst, s.verdict);
  return worst;
}

ExchangeStatus exchangeStatus(stations::PollingData& dm, const settings::Settings& settings) {
  ExchangeStatus status;
  status.at = clock().now();
  status.lateAfterHours = settings.number(settings::kLateAfterHours);
  const TimePoint limit = lateLimit(settings);
  auto& st = dm.stationTable;
  for (st.first(); !st.eof(); st.next()) {
    StationStatus s;
    s.store = st.text("P_STORE");
    s.active = st.text("P_ACTIVE");
    try {
      s.role = stations::readOptionString(st.text("P_STATUS")).role;
    } catch (const settings::ConversionError&) {
      // A damaged option string has no role to show; the rest of the station still does.
    }
    s.lastConnect = parseDbTimestamp(st.text("P_CONNECT"));
    s.lastProcessOut = parseDbTimestamp(st.text("P_PROCESS_OUT"));
    s.lastProcessIn = parseDbTimestamp(st.text("P_PROCESS_IN"));
    s.unsignedTakenIn = stations::unsignedTakeIns(dm.dbFromStk, s.store);
    completeStation(s, settings, readStationLog(logs::stationLogFile(s.store)), limit);
    if (auto warning = stations::salesWarningFor(dm, settings, s.store)) s.warnings.push_back(std::move(*warning));
    status.stations.push_back(std::move(s));
  }
  st.first();
  status.warnings = packagesOfNoStation(settings, status.stations);
  return status;
}

ExchangeStatus exchangeStatusFromFiles(const settings::Settings& settings) {
  ExchangeStatus status;
  status.fromDatabases = false;
  status.at = clock().now();
  status.lateAfterHours = settings.number(settings::kLateAfterHours);
  const TimePoint limit = lateLimit(settings);
  for (const std::string& store : storesFromFiles(settings)) {
    StationStatus s;
    s.store = store;
    const StationLogFindings log = readStationLog(logs::stationLogFile(store));
    s.lastProcessOut = log.lastProcessOut;
    s.lastProcessIn = log.lastProcessIn;
    completeStation(s, settings, log, limit);
    status.stations.push_back(std::move(s));
  }
  return status;
}

}  // namespace polling::app
