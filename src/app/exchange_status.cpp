#include "app/exchange_status.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "package/health_store.hpp"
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

// The newest package of Updated/ by the time it arrived: what was taken in last, as the
// files tell it.
void newestArrival(const std::string& dir, StationStatus& s) {
  std::error_code ec;
  for (const std::string& name : packageFiles(dir)) {
    const auto written = fs::last_write_time(fs::path(dir) / name, ec);
    if (ec) continue;
    const TimePoint at = std::chrono::file_clock::to_sys(written);
    if (!s.lastTakenIn || at > *s.lastTakenIn) {
      s.lastTakenIn = std::chrono::time_point_cast<TimePoint::duration>(at);
      s.lastTakenInName = name;
    }
  }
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

// The end of this store's last run of `kind` with `station`, from the record of runs.
std::optional<TimePoint> recordedRun(const std::vector<logs::RunEntry>& record, const char* kind,
                                     const std::string& station) {
  const std::vector<logs::RunEntry> runs = logs::entriesOf(record, kind, station);
  return runs.empty() ? std::nullopt : runs.front().ended;
}

// The folders and the log of a station, and its verdict: the part both sources share.
// The last runs are their real times: the record of runs, else the station table's day
// with the station log's time of that day.
void completeStation(StationStatus& s, const settings::Settings& settings, const StationLogFindings& log,
                     const std::vector<logs::RunEntry>& record, TimePoint limit) {
  const SummaryDirs dirs = summaryDirs(settings, s.store);
  s.waitingOut = countPackages(dirs.outFiles);
  s.waitingIn = countPackages(dirs.inFiles);
  const std::string rejected =
      insideRootOrNone(settings, package::inDir({settings::pollingRoot(settings), s.store, ""}) + "Rejected/");
  s.rejected = countFiles(rejected);
  s.rejectedUnresolved = countUnresolved(rejected, dirs.updated);
  s.loggedProcessOut = log.lastProcessOut;
  s.loggedProcessIn = log.lastProcessIn;
  const auto recordedOut = recordedRun(record, logs::kRunProcessOut, s.store);
  const auto recordedIn = recordedRun(record, logs::kRunProcessIn, s.store);
  s.lastProcessOut = recordedOut ? recordedOut : timeOfLastRun(s.lastProcessOut, log.lastProcessOut);
  s.lastProcessIn = recordedIn ? recordedIn : timeOfLastRun(s.lastProcessIn, log.lastProcessIn);
  s.lastError = log.lastError;
  s.errorOutstanding = log.errorOutstanding;
  Judgement judgement = judge(s, limit);
  s.verdict = judgement.verdict;
  s.reasons = std::move(judgement.reasons);
}

// What the health records of the station's packages told.
void addHealth(StationStatus& s, const package::StationHealth& h) {
  s.lastTakenIn = h.lastTakenIn;
  s.lastTakenInName = h.lastTakenInName;
  s.reportsHealth = h.reported;
  s.lastAcknowledged = h.lastAck;
  s.lastAcknowledgedName = h.lastAckName;
  s.rejectedThere = h.lastRejection;
  s.rejectedThereName = h.lastRejectedName;
  s.rejectedThereReason = h.lastRejectionReason;
  s.version = h.version;
  s.clockOffsetSeconds = h.clockOffsetSeconds;
  s.freeBytes = h.freeBytes;
  const std::pair<const char*, const package::StationRunHealth*> runs[] = {
      {"Process Out", &h.processOut}, {"Process In", &h.processIn}, {"Transfer", &h.transfer}};
  std::optional<TimePoint> latest;
  for (const auto& [kind, run] : runs)
    if (run->at && run->outcome.starts_with(logs::kOutcomeError) && (!latest || *run->at > *latest)) {
      latest = run->at;
      s.stationError = fmt::format("{} of {}: {}", kind, dateTimeText(run->at), run->outcome);
    }
}

// "since 13/12/2026 05:10:00", or "ever" when there was none.
std::string since(const std::optional<TimePoint>& t) { return t ? "since " + dateTimeText(t) : "ever"; }

bool sendsToUs(const StationStatus& s) { return s.active.empty() || s.active == "T" || s.active == "I"; }
bool weSendToIt(const StationStatus& s) { return s.active.empty() || s.active == "T" || s.active == "O"; }

// The rules of a station's verdict, worst first: each gives its reason when it applies.
struct VerdictRule {
  Verdict verdict;
  std::optional<std::string> (*applies)(const StationStatus& s, TimePoint limit);
};
const VerdictRule kVerdictRules[] = {
    {Verdict::Error,
     [](const StationStatus& s, TimePoint) -> std::optional<std::string> {
       if (s.rejectedUnresolved == 0) return std::nullopt;
       return fmt::format("{} package(s) of it rejected here (packages retry FILE, packages discard FILE)",
                          s.rejectedUnresolved);
     }},
    {Verdict::Error,
     [](const StationStatus& s, TimePoint) -> std::optional<std::string> {
       if (!s.errorOutstanding) return std::nullopt;
       return "logged: " + s.lastError;
     }},
    {Verdict::Error,
     [](const StationStatus& s, TimePoint) -> std::optional<std::string> {
       if (!s.rejectedThere || (s.lastAcknowledged && *s.lastAcknowledged > *s.rejectedThere)) return std::nullopt;
       return fmt::format("it rejected our {} at {}: {}", s.rejectedThereName, dateTimeText(s.rejectedThere),
                          s.rejectedThereReason);
     }},
    {Verdict::Late,
     [](const StationStatus& s, TimePoint limit) -> std::optional<std::string> {
       if (!sendsToUs(s) || withinChangedDays(s.lastTakenIn, limit)) return std::nullopt;
       return "nothing taken in from it " + since(s.lastTakenIn);
     }},
    {Verdict::Late,
     [](const StationStatus& s, TimePoint limit) -> std::optional<std::string> {
       if (!weSendToIt(s) || withinChangedDays(s.lastProcessOut, limit)) return std::nullopt;
       return "no Process Out for it " + since(s.lastProcessOut);
     }},
    {Verdict::Late,
     [](const StationStatus& s, TimePoint limit) -> std::optional<std::string> {
       // Before its first acknowledgement it may not have met a package of ours yet.
       if (!weSendToIt(s) || !s.lastAcknowledged || withinChangedDays(s.lastAcknowledged, limit)) return std::nullopt;
       return "nothing of ours acknowledged " + since(s.lastAcknowledged);
     }},
};

// The record's faults: runs of each kind that failed or were killed.
constexpr const char* kRunKinds[] = {logs::kRunProcessOut, logs::kRunProcessIn, logs::kRunUpload, logs::kRunDownload};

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

Judgement judge(const StationStatus& s, TimePoint limit) {
  Judgement judgement;
  for (const VerdictRule& rule : kVerdictRules) {
    const std::optional<std::string> reason = rule.applies(s, limit);
    if (!reason) continue;
    judgement.verdict = std::max(judgement.verdict, rule.verdict);
    judgement.reasons.push_back(*reason);
  }
  return judgement;
}

std::vector<std::string> runFaults(const std::vector<logs::RunEntry>& record) {
  std::vector<std::string> faults;
  for (const char* kind : kRunKinds) {
    const std::optional<logs::RunEntry> run = logs::runOf(record, kind);
    if (!run) continue;
    if (logs::killed(*run))
      faults.push_back(fmt::format("{} started {} was killed: it never ended", kind, dateTimeText(run->started)));
    else if (run->ended && run->outcome == logs::kOutcomeError)
      faults.push_back(fmt::format("{} of {} failed: {}", kind, dateTimeText(run->ended), run->detail));
  }
  return faults;
}

TimePoint lateLimit(const settings::Settings& settings) {
  return clock().now() - std::chrono::hours(settings.number(settings::kLateAfterHours));
}

Verdict ExchangeStatus::overall() const {
  Verdict worst = runFaults.empty() ? Verdict::Ok : Verdict::Error;
  for (const StationStatus& s : stations) worst = std::max(worst, s.verdict);
  return worst;
}

ExchangeStatus exchangeStatus(stations::PollingData& dm, const settings::Settings& settings) {
  ExchangeStatus status;
  status.at = clock().now();
  status.lateAfterHours = settings.number(settings::kLateAfterHours);
  const TimePoint limit = lateLimit(settings);
  const std::vector<logs::RunEntry> record = logs::readRunRecord();
  status.runFaults = runFaults(record);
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
    addHealth(s, package::stationHealth(dm.dbFromStk, s.store));
    completeStation(s, settings, readStationLog(logs::stationLogFile(s.store)), record, limit);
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
  const std::vector<logs::RunEntry> record = logs::readRunRecord();
  status.runFaults = runFaults(record);
  for (const std::string& store : storesFromFiles(settings)) {
    StationStatus s;
    s.store = store;
    newestArrival(summaryDirs(settings, store).updated, s);
    completeStation(s, settings, readStationLog(logs::stationLogFile(store)), record, limit);
    status.stations.push_back(std::move(s));
  }
  return status;
}

}  // namespace polling::app
