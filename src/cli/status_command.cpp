// `status`: the health of the exchange as a table, as JSON for monitoring systems, or as
// a monitoring plugin's one line and exit code.
#include <fmt/core.h>

#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/chain_history.hpp"
#include "app/exchange_status.hpp"
#include "app/start_up.hpp"
#include "app/status_metrics.hpp"
#include "app/status_page.hpp"
#include "cli/commands.hpp"
#include "platform/clock.hpp"
#include "platform/file_replace.hpp"
#include "platform/program_dir.hpp"
#include "settings/settings.hpp"
#include "stations/catalogue.hpp"

namespace polling::cli {
namespace {

using app::ExchangeStatus;
using app::StationStatus;
using app::Verdict;

// Opening of the notice printed by `printTable` and `runStationsFromFiles` when the databases are
// held and what follows was read from the logs and folders instead.
constexpr const char* kFromFiles = "The schedule or another copy of the program holds the databases: ";

// A missing time prints as "-" so that its table column is never blank.
std::string stamp(const std::optional<TimePoint>& t) { return t ? app::dateTimeText(t) : "-"; }

// "3d 4h", "5h 12m", "7m": how long ago, to the unit that matters.
std::string age(const std::optional<TimePoint>& t, TimePoint now) {
  if (!t) return "";
  // `duration_cast` truncates toward zero, so a time 30 seconds in the future counts as 0 minutes
  // and shows "(0m)" rather than "(ahead)".
  const long long minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *t).count();
  if (minutes < 0) return "(ahead)";
  // For 1500 minutes this gives 1500/1440 = 1 day and 1500/60 % 24 = 1 hour, so "(1d 1h)"; 75
  // minutes falls to the next line as "(1h 15m)".
  if (minutes >= 24 * 60) return fmt::format("({}d {}h)", minutes / (24 * 60), minutes / 60 % 24);
  if (minutes >= 60) return fmt::format("({}h {}m)", minutes / 60, minutes % 60);
  return fmt::format("({}m)", minutes);
}

std::string roleText(const std::optional<int>& role) {
  // An absent role prints "?"; a present one is used directly as the index into `kRoleCaptions`.
  return role ? stations::kRoleCaptions[static_cast<size_t>(*role)] : "?";
}

// A time becomes null when absent; otherwise it becomes the database timestamp text and its age in
// seconds against `now`, which is negative when the time lies ahead.
nlohmann::json when(const std::optional<TimePoint>& t, TimePoint now) {
  if (!t) return nullptr;
  return {{"at", dbTimestamp(*t)},
          {"ageSeconds", std::chrono::duration_cast<std::chrono::seconds>(now - *t).count()}};
}

// A package and when, as JSON: null when there was none.
nlohmann::json packageWhen(const std::optional<TimePoint>& t, const std::string& package, TimePoint now) {
  nlohmann::json j = when(t, now);
  // The package name is added only when there is a time, so a station with no package stays a
  // plain null.
  if (!j.is_null()) j["package"] = package;
  return j;
}

template <class T>
nlohmann::json orNull(const std::optional<T>& value) {
  // Present values are converted as they are and absent ones become JSON null, so consumers can
  // tell "unknown" from zero.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Empty text becomes null, matching how the other absent fields are reported.
nlohmann::json textOrNull(const std::string& text) { return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text); }

nlohmann::json toJson(const ExchangeStatus& status) {
  // Every age is measured against `status.at`, not the clock at printing, so all ages in one
  // report agree with its top-level "at". Where the table prints "?" for a missing role,
  // `roleText` here is an empty string.
  nlohmann::json stations = nlohmann::json::array();
  for (const StationStatus& s : status.stations) {
    stations.push_back({{"store", s.store},
                        {"role", s.role ? nlohmann::json(*s.role) : nlohmann::json(nullptr)},
                        {"roleText", s.role ? roleText(s.role) : ""},
                        {"active", s.active.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.active)},
                        {"lastConnect", when(s.lastConnect, status.at)},
                        {"lastProcessOut", when(s.lastProcessOut, status.at)},
                        {"lastProcessIn", when(s.lastProcessIn, status.at)},
                        {"waitingOut", s.waitingOut},
                        {"waitingIn", s.waitingIn},
                        {"rejected", s.rejected},
                        {"rejectedUnresolved", s.rejectedUnresolved},
                        {"unsignedTakenIn", s.unsignedTakenIn ? nlohmann::json(*s.unsignedTakenIn) : nlohmann::json(nullptr)},
                        {"lastError", textOrNull(s.lastError)},
                        {"lastTakenIn", packageWhen(s.lastTakenIn, s.lastTakenInName, status.at)},
                        {"reportsHealth", s.reportsHealth},
                        {"lastAcknowledged", packageWhen(s.lastAcknowledged, s.lastAcknowledgedName, status.at)},
                        {"rejectedThere", s.rejectedThere ? nlohmann::json{{"at", dbTimestamp(*s.rejectedThere)},
                                                                           {"package", s.rejectedThereName},
                                                                           {"reason", s.rejectedThereReason}}
                                                          : nlohmann::json(nullptr)},
                        {"stationError", textOrNull(s.stationError)},
                        {"version", textOrNull(s.version)},
                        {"clockOffsetSeconds", orNull(s.clockOffsetSeconds)},
                        {"freeBytes", orNull(s.freeBytes)},
                        {"warnings", s.warnings},
                        {"reasons", s.reasons},
                        {"verdict", app::verdictText(s.verdict)}});
  }
  // The top-level verdict comes from `overall()`, and "source" tells a consumer whether the
  // figures came from the databases or only from the logs and folders.
  return {{"at", dbTimestamp(status.at)},
          {"source", status.fromDatabases ? "databases" : "logs and folders"},
          {"lateAfterHours", status.lateAfterHours},
          {"verdict", app::verdictText(status.overall())},
          {"warnings", status.warnings},
          {"runFaults", status.runFaults},
          {"stations", stations}};
}

// "+5m", "-1h 2m": how far a station's clock ran from the package's arrival here.
std::string offsetText(long long seconds) {
  // Whole minutes of the magnitude, with the sign kept apart. For example, -3720 s gives 62
  // minutes, printed as "-1h 2m"; 59 s truncates to "+0m".
  const long long minutes = (seconds < 0 ? -seconds : seconds) / 60;
  const char sign = seconds < 0 ? '-' : '+';
  return minutes >= 60 ? fmt::format("{}{}h {}m", sign, minutes / 60, minutes % 60) : fmt::format("{}{}m", sign, minutes);
}

std::string bytesText(unsigned long long bytes) {
  // At or above 2^30 bytes this prints gigabytes to one decimal, so 1.5·2^30 shows "1.5 GB". Below
  // that it prints whole mebibytes by shifting, so 5,000,000 bytes gives 4 MB, the remainder
  // dropped.
  return bytes >= (1ULL << 30) ? fmt::format("{:.1f} GB", static_cast<double>(bytes) / (1ULL << 30))
                               : fmt::format("{} MB", bytes >> 20);
}

// What arrived from the station and what it told of itself.
void printArrivals(const StationStatus& s, TimePoint now) {
  const auto dated = [&](const std::optional<TimePoint>& t, const std::string& package) {
    return t ? fmt::format("{} {} {}", package, stamp(t), age(t, now)) : std::string("none");
  };
  fmt::print("      last package in: {}\n", dated(s.lastTakenIn, s.lastTakenInName));
  // A station that does not report its health gets only its last-package line; the
  // acknowledgement, rejection, error, version, clock and space lines need its report.
  if (!s.reportsHealth) return;
  fmt::print("      ours acknowledged there: {}\n", dated(s.lastAcknowledged, s.lastAcknowledgedName));
  if (s.rejectedThere)
    fmt::print("      rejected there: {} {}: {}\n", s.rejectedThereName, stamp(s.rejectedThere), s.rejectedThereReason);
  if (!s.stationError.empty()) fmt::print("      its last error: {}\n", s.stationError);
  // The clock offset and free space print "?" each when the station did not give them.
  fmt::print("      version {}, clock {} against arrival, free space {}\n", s.version,
             s.clockOffsetSeconds ? offsetText(*s.clockOffsetSeconds) : "?",
             s.freeBytes ? bytesText(*s.freeBytes) : "?");
}

void printTable(const ExchangeStatus& status) {
  if (!status.fromDatabases) std::cout << kFromFiles << "status shown from the logs and folders\n";
  const auto row = [](const std::string& store, const std::string& role, const std::string& active,
                      const std::string& connect, const std::string& out, const std::string& in,
                      const std::string& waiting, const std::string& rejected, const std::string& unsignedIn,
                      const std::string& verdict) {
    // The field widths pad but never cut, so a value longer than its column pushes the rest of the
    // row to the right.
    fmt::print("{:<6}{:<34}{:<7}{:<30}{:<30}{:<30}{:<9}{:<5}{:<6}{}\n", store, role, active, connect, out, in,
               waiting, rejected, unsignedIn, verdict);
  };
  row("Store", "Role", "Active", "Last Connect", "Last Process Out", "Last Process In", "Out/In", "Rej", "Unsig",
      "Verdict");
  for (const StationStatus& s : status.stations) {
    const auto dated = [&](const std::optional<TimePoint>& t) {
      return t ? stamp(t) + " " + age(t, status.at) : std::string("-");
    };
    // "Out/In" is the count waiting to be sent over the count waiting to be taken in, e.g. "2/0";
    // an unknown unsigned count prints "?".
    row(s.store, roleText(s.role), s.active.empty() ? "?" : app::activeText(s.active), dated(s.lastConnect),
        dated(s.lastProcessOut), dated(s.lastProcessIn), fmt::format("{}/{}", s.waitingOut, s.waitingIn),
        std::to_string(s.rejected), s.unsignedTakenIn ? std::to_string(*s.unsignedTakenIn) : "?",
        app::verdictText(s.verdict));
    if (!s.lastError.empty()) fmt::print("      last error: {}\n", s.lastError);
    printArrivals(s, status.at);
    // Each reason is prefixed with the station's verdict word, so it reads as why the verdict is
    // what it is.
    for (const std::string& reason : s.reasons) fmt::print("      {}: {}\n", app::verdictText(s.verdict), reason);
    for (const std::string& warning : s.warnings) fmt::print("      warning: {}\n", warning);
  }
  for (const std::string& fault : status.runFaults) fmt::print("Error: {}\n", fault);
  for (const std::string& warning : status.warnings) fmt::print("Warning: {}\n", warning);
  // The last line gives the lateness threshold in force and the overall verdict.
  fmt::print("LATE_AFTER_HOURS {}: {}\n", status.lateAfterHours, app::verdictText(status.overall()));
}

// The stations a first line names at most: monitoring systems cut it.
constexpr size_t kNamedOnFirstLine = 3;
// The most characters of a run fault or error reason kept on the first line; longer text is cut by
// `substr`, and the full text follows on later lines.
constexpr size_t kMostReasonOnFirstLine = 100;

// "0001, 0004, 0007 and 12 more".
std::string firstNames(const std::vector<const StationStatus*>& stations) {
  std::string text;
  // An empty list gives an empty string.
  for (size_t i = 0; i < stations.size() && i < kNamedOnFirstLine; ++i) text += (i ? ", " : "") + stations[i]->store;
  if (stations.size() > kNamedOnFirstLine) text += fmt::format(" and {} more", stations.size() - kNamedOnFirstLine);
  return text;
}

// The monitoring plugins' convention: a short first line, then 0 OK, 1 WARNING, 2
// CRITICAL, 3 UNKNOWN; the details follow on the next lines. An installation without a
// station watches nothing: UNKNOWN, so that a monitoring system never takes it for a
// healthy one.
int printCheck(const ExchangeStatus& status) {
  // With stations but no run faults missing, the check goes on. With run faults but no station,
  // the check also goes on and reports the faults.
  if (status.stations.empty() && status.runFaults.empty()) {
    std::cout << "POLLING UNKNOWN - no station is set up: add one with station set CODE\n";
    return 3;
  }
  std::vector<const StationStatus*> errors, late;
  for (const StationStatus& s : status.stations)
    if (s.verdict != Verdict::Ok) (s.verdict == Verdict::Error ? errors : late).push_back(&s);
  const Verdict worst = status.overall();
  // The word and the exit code follow `overall()`, not the two lists.
  const char* word = worst == Verdict::Error ? "CRITICAL" : worst == Verdict::Late ? "WARNING" : "OK";
  std::string text = fmt::format("POLLING {} - {} station(s)", word, status.stations.size());
  // Only the first run fault goes on the first line.
  if (!status.runFaults.empty()) text += "; " + status.runFaults.front().substr(0, kMostReasonOnFirstLine);
  if (!errors.empty()) {
    text += "; error: " + firstNames(errors);
    // The first error station's first reason is quoted only when no run fault has already taken
    // that place on the line.
    if (status.runFaults.empty()) text += " (" + errors.front()->reasons.front().substr(0, kMostReasonOnFirstLine) + ")";
  }
  if (!late.empty()) text += "; late: " + firstNames(late);
  if (worst == Verdict::Ok) text += " O.K.";
  if (!status.fromDatabases) text += " (from the logs and folders: the databases are in use)";
  std::cout << text << "\n";
  for (const std::string& fault : status.runFaults) std::cout << fault << "\n";
  // Details come errors first, then late stations, one line per reason, each prefixed with the
  // store code.
  for (const auto* list : {&errors, &late})
    for (const StationStatus* s : *list)
      for (const std::string& reason : s->reasons) fmt::print("{} {}: {}\n", s->store, app::verdictText(s->verdict), reason);
  // For example, one Late station and no Error gives WARNING and 1; a verdict that is neither
  // Error nor Late gives 0.
  return worst == Verdict::Error ? 2 : worst == Verdict::Late ? 1 : 0;
}

// Throws std::runtime_error when the default store is missing, as the other commands
// refuse to run then. With `recorded`, also what the databases record for the chain's
// history (nothing when they are in use).
ExchangeStatus collectStatus(app::Prompter& prompter, bool databasesFree,
                             std::vector<app::ChainEvent>* recorded = nullptr) {
  // With the databases held, the status is read from the files and `recorded` is left as given, so
  // the history gets no recorded events.
  if (!databasesFree) {
    app::setDateTimeFormats();
    return app::exchangeStatusFromFiles(settings::Settings(settings::Settings::fileIn(programDir())));
  }
  app::MainCore core(prompter);
  if (core.terminateRequested()) throw std::runtime_error("Default Store Code Not Found !");
  // Recorded events are read from `historyStart` of today's local date onward, only when asked
  // for.
  if (recorded) *recorded = app::recordedEvents(core.dm, app::historyStart(localDay(clock().now())));
  return app::exchangeStatus(core.dm, core.settings);
}

}  // namespace

int runStatus(app::Prompter& prompter, bool databasesFree, StatusOutput output) {
  // In check mode any exception, including the missing default store thrown by `collectStatus`,
  // becomes UNKNOWN with exit code 3. The table and JSON modes let it propagate.
  if (output == StatusOutput::Check) {
    // A check that cannot look is UNKNOWN to a monitoring system, not a warning.
    try {
      return printCheck(collectStatus(prompter, databasesFree));
    } catch (const std::exception& e) {
      std::cout << "POLLING UNKNOWN - " << e.what() << "\n";
      return 3;
    }
  }
  const ExchangeStatus status = collectStatus(prompter, databasesFree);
  if (output == StatusOutput::Json)
    std::cout << toJson(status).dump(2) << "\n";
  else
    printTable(status);
  return 0;
}

int runStatusFiles(app::Prompter& prompter, bool databasesFree, const std::string& htmlFile,
                   const std::string& metricsFile) {
  std::vector<app::ChainEvent> recorded;
  // `recorded` is filled only when the databases are free; from the files alone the history rests
  // on the status and settings.
  const ExchangeStatus status = collectStatus(prompter, databasesFree, &recorded);
  const app::ChainHistory history =
      app::chainHistory(status, settings::Settings(settings::Settings::fileIn(programDir())), recorded);
  // Readable by a web server or node_exporter running as another user.
  constexpr mode_t kReadable = 0644;
  // An empty file name skips that output; each file is written whole through
  // `writeFileAtomically`, so a reader should not see a half-written page or metrics file.
  if (!htmlFile.empty()) writeFileAtomically(htmlFile, app::statusPage(status, history), kReadable);
  if (!metricsFile.empty()) writeFileAtomically(metricsFile, app::statusMetrics(status, history), kReadable);
  return 0;
}

int runStationsFromFiles() {
  app::setDateTimeFormats();
  const auto rows = app::stationRowsFromFiles(settings::Settings(settings::Settings::fileIn(programDir())));
  // The notice is printed on each call, since this path is taken only when the rows come from the
  // logs and folders.
  std::cout << kFromFiles << "stations shown from the logs and folders\n";
  printStationRows(rows);
  return 0;
}

}  // namespace polling::cli
