/*
 * Implements the two maintenance commands. moveOldFiles works on the first station row only: it
 * derives that station's Files/ and Sent/ folders under Out/ and walks the day offsets from the
 * from-day to the to-day. For each day that has a package it copies the package, then deletes it,
 * showing progress through TidyProgress. clearCustomerPoints empties the two customer tables in
 * one transaction on the stock database, unless the store is the main store.
 */
#include "housekeeping/housekeeping.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/run_view.hpp"
#include "db/transaction.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "logs/log_writer.hpp"
#include "package/package_format.hpp"
#include "platform/root_guard.hpp"
#include "settings/polling_tree.hpp"

namespace polling::housekeeping {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The bar at `d` of `last` days; a range ending at day 0 is complete at once.
int percentOfDays(long long d, long long last) {
  // Keeps a to-day of 0 or below from reaching percentOf; a run over today alone shows 100 at
  // once.
  if (last <= 0) return 100;
  // The clamp keeps a negative offset, or one past `last`, within 0 to 100.
  return std::clamp(app::percentOf(static_cast<int>(d), static_cast<int>(last)), 0, 100);
}

// Copies the package into Sent/, replacing one there; false when there is no package or
// the copy did not complete.
bool copyPackage(const std::string& files, const std::string& sent, const std::string& name) {
  std::error_code ec;
  // The error_code overload turns a missing source or a failed copy into false instead of a throw.
  fs::copy_file(files + name, sent + name, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

void deletePackage(const std::string& file) {
  std::error_code ec;
  // remove returns false when the file is already gone, and that counts as a failure too.
  if (!fs::remove(file, ec) || ec) throw std::runtime_error("Cannot delete " + file);
}

}  // namespace

int moveOldFiles(stations::PollingData& dm, const settings::Settings& settings, const app::StoreIdentity& identity,
                 TidyProgress& progress, milliseconds pause) {
  auto& station = dm.stationTable;
  // With no station row nothing is moved and the window is never shown.
  if (station.isEmpty()) return 0;
  station.first();
  const package::PackageStation where{settings::pollingRoot(settings), station.text("P_STORE"),
                                          identity.defaultStore};
  const std::string files = package::outDir(where) + "Files/";
  const std::string sent = package::outDir(where) + "Sent/";
  const long long from = settings.number(settings::kDeleteFromDay);
  const long long to = settings.number(settings::kDeleteToDay);
  // The local calendar day, so an offset d names the day d days before today.
  const sys_days today{localDay(clock().now())};
  const RootGuard guard(where.pollingRoot);
  int moved = 0;
  for (long long d = from; d <= to; ++d) {
    const year_month_day day{today - days{d}};
    const std::string name = package::writtenPackageNames(identity.isMainStore(), where, day).combined;
    std::error_code ec;
    // symlink_status counts a link as present, so the guard checks the link instead of following
    // it.
    if (!fs::exists(fs::symlink_status(files + name, ec))) continue;
    // Neither a package linked from outside nor one under a linked name in Sent/ is copied.
    try {
      guard.require(files + name);
      guard.require(sent + name);
    } catch (const LinkOutOfRoot& e) {
      logs::logSkipped(where.station, e.what());
      continue;
    }
    // A package that fails to copy stays in Files/ and is not counted.
    if (!copyPackage(files, sent, name)) continue;
    // The window first appears here, with the first package copied; the bar follows d against the
    // to-day.
    progress.show("Files Deleting...", percentOfDays(d, to));
    // Deletes only after a complete copy; a failed delete throws and ends the whole run.
    deletePackage(files + name);
    ++moved;
  }
  // Reached also when nothing was moved; setProgress changes the bar even while the window is
  // hidden.
  progress.setProgress(100);
  std::this_thread::sleep_for(pause);
  progress.close();
  return moved;
}

bool clearCustomerPoints(stations::PollingData& dm, const app::StoreIdentity& identity, app::Prompter& prompter) {
  if (identity.isMainStore()) {
    prompter.information("Main Store Customer Point table record can not be clear.");
    return false;
  }
  // Both deletes take effect together at commit, or not at all.
  db::Transaction tra(dm.dbFromStk);
  tra.execute("delete From SAL_CUSTOMER_BAL");
  tra.execute("delete From SAL_CUSTOMER_LOG");
  tra.commit();
  prompter.information("Customer Point and Log table record was clear successfully.");
  return true;
}

}  // namespace polling::housekeeping
