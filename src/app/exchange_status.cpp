#include "app/exchange_status.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "package/package_format.hpp"
#include "settings/polling_tree.hpp"
#include "stations/catalogue.hpp"
#include "stations/sales_warning.hpp"
#include "stations/station_data.hpp"

namespace polling::app {
namespace {

namespace fs = std::filesystem;

// "DD/MM/YYYY HH:MM:SS" of a top-level line; the date alone when the time (the locale's
// long time) is no "HH:MM:SS".
std::optional<TimePoint> topStamp(const std::string& stamp) {
  const auto blank = stamp.find(' ');
  const auto day = parseShortDate(stamp.substr(0, blank));
  if (!day || blank == std::string::npos) return day;
  int h = 0, m = 0, s = 0;
  if (std::sscanf(stamp.c_str() + blank + 1, "%d:%d:%d", &h, &m, &s) != 3) return day;
  return *day + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
}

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

// A run's closing line, which repeats that it failed: the reason is on the line before.
bool closingErrorLine(const std::string& message) {
  return message == "Compressing   (Error)" || message == "De-Compressing   (Error)";
}

// The message of a log line without its stamp and store: what follows "] - ".
std::string messageOf(const std::string& rest) {
  const auto dash = rest.find("] - ");
  return dash == std::string::npos ? rest : rest.substr(dash + 4);
}

// The folders and the log of a station, and its verdict: the part both sources share.
void completeStation(StationStatus& s, const settings::Settings& settings, const StationLogFindings& log,
                     TimePoint limit) {
  const SummaryDirs dirs = summaryDirs(settings, s.store);
  s.waitingOut = countPackages(dirs.outFiles);
  s.waitingIn = countPackages(dirs.inFiles);
  const std::string in = package::inDir({settings::pollingRoot(settings), s.store, ""});
  s.rejected = countFiles(in + "Rejected/");
  s.rejectedUnresolved = countUnresolved(in + "Rejected/", in + "Updated/");
  s.loggedProcessOut = log.lastProcessOut;
  s.loggedProcessIn = log.lastProcessIn;
  s.lastError = log.lastError;
  s.errorOutstanding = log.errorOutstanding;
  s.verdict = judge(s, limit);
}

std::set<std::string> subfolders(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_directory()) names.insert(entry.path().filename().string());
  return names;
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
      const int waiting = countPackages(root + side + store + "/Files/");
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

StationLogFindings readStationLog(const std::string& file) {
  StationLogFindings found;
  if (!fs::exists(file)) return found;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + file);
  // An error stays outstanding until a run completes with no error line since the end
  // of the run before it: a package rejected while a take-in starts is logged before
  // that run's "(Start)", so the span between two ends is what counts.
  bool errorInSpan = false;
  bool runErrorOutstanding = false;
  bool transferErrorOutstanding = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = settings::trim(line);
    if (line.size() < 4) continue;
    const std::string prefix = line.substr(0, 4);
    const std::string rest = line.substr(4);
    const std::string message = messageOf(rest);
    const bool transfer = message.starts_with("FTP Upload : ") || message.starts_with("FTP Download : ");
    if (rest.ends_with("(Error)") || rest.ends_with("(Rejected)")) {
      if (!(closingErrorLine(message) && errorInSpan)) found.lastError = rest;
      (transfer ? transferErrorOutstanding : runErrorOutstanding) = true;
      errorInSpan = errorInSpan || !transfer;
      found.errorOutstanding = true;
      continue;
    }
    if (transfer && (rest.ends_with("(Sent)") || rest.ends_with("(Fetched)"))) {
      transferErrorOutstanding = false;
      found.errorOutstanding = runErrorOutstanding;
      continue;
    }
    if (prefix != logs::kTop) continue;
    const auto stampEnd = rest.find(" [");
    if (stampEnd == std::string::npos || rest.find("] - ") == std::string::npos) continue;
    const bool out = message == "Process Out   (End)";
    if (!out && message != "Process In   (End)") continue;
    (out ? found.lastProcessOut : found.lastProcessIn) = topStamp(rest.substr(0, stampEnd));
    if (!errorInSpan) runErrorOutstanding = false;
    found.errorOutstanding = runErrorOutstanding || transferErrorOutstanding;
    errorInSpan = false;
  }
  if (in.bad()) throw std::runtime_error("Cannot read " + file);
  return found;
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
  const std::string root = settings::pollingRoot(settings);
  std::set<std::string> stores = subfolders(root + "/Out");
  stores.merge(subfolders(root + "/In"));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(logs::logFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 12 && name.starts_with("Polling-") && name.ends_with(".Log"))
      stores.insert(name.substr(8, name.size() - 12));
  }
  for (const std::string& store : stores) {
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

std::vector<StationRow> stationRowsFromFiles(const settings::Settings& settings) {
  const TimePoint limit = changedDaysLimit(settings);
  std::vector<StationRow> rows;
  for (const StationStatus& s : exchangeStatusFromFiles(settings).stations)
    rows.push_back({s.store, "", "", dateTimeText(s.lastProcessOut), dateTimeText(s.lastProcessIn), "?",
                    stateText(s.lastProcessOut, limit)});
  return rows;
}

}  // namespace polling::app
