#include "app/exchange_status.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "process_out/package_format.hpp"
#include "settings/polling_tree.hpp"
#include "stations/catalogue.hpp"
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

// The folders and the log of a station, and its verdict: the part both sources share.
void completeStation(StationStatus& s, const settings::Settings& settings, const StationLogFindings& log,
                     TimePoint limit) {
  const SummaryDirs dirs = summaryDirs(settings, s.store);
  s.waitingOut = countPackages(dirs.outFiles);
  s.waitingIn = countPackages(dirs.inFiles);
  s.rejected = countFiles(process_out::inDir({settings::pollingRoot(settings), s.store, ""}) + "Rejected/");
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
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = settings::trim(line);
    if (line.size() < 4) continue;
    const std::string prefix = line.substr(0, 4);
    const std::string rest = line.substr(4);
    if (rest.ends_with("(Error)") || rest.ends_with("(Rejected)")) {
      found.lastError = rest;
      found.errorOutstanding = true;
      errorInSpan = true;
      continue;
    }
    if (prefix != logs::kTop) continue;
    const auto stampEnd = rest.find(" [");
    const auto dash = rest.find("] - ");
    if (stampEnd == std::string::npos || dash == std::string::npos) continue;
    const std::string message = rest.substr(dash + 4);
    const bool out = message == "Process Out   (End)";
    if (!out && message != "Process In   (End)") continue;
    (out ? found.lastProcessOut : found.lastProcessIn) = topStamp(rest.substr(0, stampEnd));
    if (!errorInSpan) found.errorOutstanding = false;
    errorInSpan = false;
  }
  if (in.bad()) throw std::runtime_error("Cannot read " + file);
  return found;
}

Verdict judge(const StationStatus& s, TimePoint limit) {
  if (s.rejected > 0 || s.errorOutstanding) return Verdict::Error;
  const bool sends = s.active.empty() || s.active == "T" || s.active == "O";
  const bool receives = s.active.empty() || s.active == "T" || s.active == "I";
  if ((sends && !withinChangedDays(s.lastProcessOut, limit)) ||
      (receives && !withinChangedDays(s.lastProcessIn, limit)))
    return Verdict::Late;
  return Verdict::Ok;
}

Verdict ExchangeStatus::overall() const {
  Verdict worst = Verdict::Ok;
  for (const StationStatus& s : stations) worst = std::max(worst, s.verdict);
  return worst;
}

ExchangeStatus exchangeStatus(stations::TdmPolling& dm, const settings::Settings& settings) {
  ExchangeStatus status;
  status.at = clock().now();
  status.changedDays = settings.number(settings::kChangedDays);
  const TimePoint limit = changedDaysLimit(settings);
  auto& st = dm.tblStation;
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
    status.stations.push_back(std::move(s));
  }
  st.first();
  return status;
}

ExchangeStatus exchangeStatusFromFiles(const settings::Settings& settings) {
  ExchangeStatus status;
  status.fromDatabases = false;
  status.at = clock().now();
  status.changedDays = settings.number(settings::kChangedDays);
  const TimePoint limit = changedDaysLimit(settings);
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
