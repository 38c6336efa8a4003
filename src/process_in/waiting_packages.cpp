/*
 * Finds the packages in each receiving station's Files/ folder that carry a date other than the
 * run's day, reports them in the logs and takes them in. A scan reads the stations, builds each
 * station's package name for each dated entry, and sorts the matches by date, then by station.
 * takeIn either runs the day's ProcessIn and reports what waits, or, in waiting mode, first runs
 * one restricted ProcessIn per other date, in ascending date order, and then the day's own
 * unrestricted run.
 */
#include "process_in/waiting_packages.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "logs/log_writer.hpp"
#include "platform/date_text.hpp"
#include "platform/root_guard.hpp"
#include "process_in/process_in_run.hpp"
#include "package/package_format.hpp"
#include "settings/polling_tree.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;

struct ReceivingStation {
  std::string store;
  char role;  // the option string's first character
};

// Stations whose P_Active is 'T' or 'I'; a null store becomes an empty string.
std::vector<ReceivingStation> receivingStations(stations::PollingData& dm) {
  db::Transaction tra(dm.dbStk);
  db::Statement query(tra, "Select P_Store, P_Status From POL_Station Where P_Active = 'T' or P_Active = 'I'");
  db::Cursor rows = query.open();
  std::vector<ReceivingStation> found;
  while (rows.fetch()) {
    const std::string status = rows.value("P_STATUS").value_or("");
    // An empty or null P_STATUS gives role ' ', so the first character is never read from an empty
    // string.
    found.push_back({rows.value("P_STORE").value_or(""), status.empty() ? ' ' : status[0]});
  }
  return found;
}

std::string shortDateOf(std::chrono::year_month_day day) { return shortDate(localMidnight(day)); }

}  // namespace

std::vector<WaitingPackage> waitingPackages(stations::PollingData& dm, const settings::Settings& settings,
                                            const app::StoreIdentity& identity, std::chrono::year_month_day day) {
  const std::string root = settings::pollingRoot(settings);
  const RootGuard guard(root);
  std::vector<WaitingPackage> waiting;
  for (const ReceivingStation& s : receivingStations(dm)) {
    const package::PackageStation station{root, s.store, identity.defaultStore};
    // A folder that leads out of the polling root holds nothing of ours; the run of the
    // day names it in the log.
    if (!guard.inside(package::inDir(station) + "Files/")) continue;
    // With the error_code, a missing or unreadable Files/ folder yields no entries instead of
    // throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(package::inDir(station) + "Files/", ec)) {
      const std::string name = entry.path().filename().string();
      const auto date = package::packageFileDate(name);
      // Only the name this station sends for that day: anything else is no package of it.
      if (!date || *date == day || package::receivedPackageNames(s.role, station, *date).combined != name)
        continue;
      waiting.push_back({s.store, name, *date});
    }
  }
  // Orders by date, then by station.
  std::stable_sort(waiting.begin(), waiting.end(), [](const WaitingPackage& a, const WaitingPackage& b) {
    return a.fileDate != b.fileDate ? a.fileDate < b.fileDate : a.station < b.station;
  });
  return waiting;
}

std::vector<std::string> reportWaitingPackages(const std::vector<WaitingPackage>& waiting,
                                               const settings::Settings& settings) {
  const std::string root = settings::pollingRoot(settings);
  std::vector<std::string> lines;
  for (const WaitingPackage& p : waiting) {
    const std::string date = shortDateOf(p.fileDate);
    // The line names the archive's path, its date and the commands that would take it in.
    const std::string line = package::inDir({root, p.station, ""}) + "Files/" + p.archive + ": package of " +
                             date + " not taken in: run process-in --waiting (or process-in --date " + date +
                             ")   (Waiting)";
    logs::writePollingLog(logs::kStep, p.station, line);
    logs::writeStationLog(logs::kStep, p.station, line);
    lines.push_back(line);
  }
  return lines;
}

TakeIn takeInEarlierDays(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                         app::RunView& view, ProgressView& progress, std::chrono::year_month_day day,
                         app::PackageJournal* journal) {
  std::map<std::chrono::year_month_day, std::vector<std::string>> byDay;
  // Groups stations by date; the map visits dates in ascending order. Example: A and B on one date
  // and C on a later one give two runs, the first restricted to {A, B}, the second to {C}.
  for (const WaitingPackage& p : waitingPackages(dm, settings, identity, day)) byDay[p.fileDate].push_back(p.station);
  TakeIn result;
  for (const auto& [date, stations] : byDay) {
    ProcessIn run(dm, settings, identity, view, progress, date);
    run.restrictTo(stations);
    run.setJournal(journal);
    // run() is left of the &&, so every date is still run after a refused package; an error thrown
    // by run() ends the loop and propagates.
    result.completed = run.run() == ProcessIn::Result::Completed && result.completed;
    result.packagesTakenIn += run.packagesTakenIn();
  }
  return result;
}

TakeIn processInWaiting(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                        app::RunView& view, ProgressView& progress, std::chrono::year_month_day day,
                        app::PackageJournal* journal) {
  // The other dates are taken in first, then the run's day for every station.
  TakeIn result = takeInEarlierDays(dm, settings, identity, view, progress, day, journal);
  ProcessIn run(dm, settings, identity, view, progress, day);
  run.setJournal(journal);
  result.completed = run.run() == ProcessIn::Result::Completed && result.completed;
  result.packagesTakenIn += run.packagesTakenIn();
  return result;
}

TakeIn takeIn(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
              app::RunView& view, ProgressView& progress, std::chrono::year_month_day day, bool waiting,
              std::vector<std::string>& warnings, app::PackageJournal* journal) {
  if (waiting) return processInWaiting(dm, settings, identity, view, progress, day, journal);
  ProcessIn run(dm, settings, identity, view, progress, day);
  run.setJournal(journal);
  const TakeIn result{run.run() == ProcessIn::Result::Completed, run.packagesTakenIn()};
  // The scan comes after the run and is skipped when run() throws; each line goes to both logs and
  // into warnings.
  for (std::string& line : reportWaitingPackages(waitingPackages(dm, settings, identity, day), settings))
    warnings.push_back(std::move(line));
  return result;
}

}  // namespace polling::process_in
