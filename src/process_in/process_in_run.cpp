#include "process_in/process_in_run.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>

#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/monitoring.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"
#include "logs/log_writer.hpp"
#include "logs/run_record.hpp"
#include "package/health_store.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/kill_point.hpp"
#include "platform/program_dir.hpp"
#include "platform/root_guard.hpp"
#include "platform/zip_archive.hpp"
#include "process_in/merges.hpp"
#include "process_in/package_fault.hpp"
#include "process_in/package_opener.hpp"
#include "stations/package_intake.hpp"
#include "process_in/package_reader.hpp"
#include "settings/polling_tree.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;
using app::GaugeColour;
using app::RunGauge;
using app::RunLabel;

// The staging tables of older central databases lack columns that the merges copy:
// when a table lacks the first column of its group, the group is added.
constexpr const char* kMLedgerColumns[] = {
    "ALTER TABLE TMP_MLEDGER ADD S_SUPP_DOC D_REMARK DEFAULT ''",
    "ALTER TABLE TMP_MLEDGER ADD S_ROUND_ADJ D_MONEY DEFAULT 0 ",
    "ALTER TABLE TMP_MLEDGER ADD S_INTERNAL_USE D_FLAG DEFAULT 'F'",
};
constexpr const char* kStockColumns[] = {
    "ALTER TABLE TMP_STOCK ADD M_PURCHASE_TAX D_NCODE DEFAULT ''",
    "ALTER TABLE TMP_STOCK ADD M_SALES_TAX D_NCODE DEFAULT ''",
};
struct StagingUpgrade {
  bool stock;  // on the stock database, else on the application database
  const char* table;
  const char* column;
  std::span<const char* const> statements;
};
const StagingUpgrade kStagingUpgrades[] = {
    {true, "TMP_MLEDGER", "S_SUPP_DOC", kMLedgerColumns},
    {false, "TMP_STOCK", "M_PURCHASE_TAX", kStockColumns},
};

// A package whose content cannot be taken in (a package database that does not unpack or
// open, a job row the catalogue refuses, a merge that fails on what the package holds):
// it is rejected with this reason.
class UnusablePackage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A row the merge writes was held by another program longer than the lock time-out: the
// package was rolled back and waits in Files/ for the next run.
class HeldPackage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<table>: another program held a row of it for longer than the lock time-out of N
// seconds (<program>, transaction T); ...".
std::string heldText(const db::DbError& e, const std::string& table, db::Attachment& central,
                     std::chrono::seconds timeout) {
  std::string who = "its transaction not shown";
  if (const auto holder = e.lockHolder()) {
    who = "transaction " + std::to_string(*holder);
    try {
      if (const auto owner = db::transactionOwner(central, *holder)) who = owner->describe() + ", " + who;
    } catch (const db::DbError&) {
      // The monitoring tables are closed to this user: the transaction number is all.
    }
  }
  return table + ": another program held a row of it for longer than the lock time-out of " +
         std::to_string(timeout.count()) + " seconds (" + who + "); the package stays in Files/ and the next " +
         "Process In takes it in";
}

std::string nowText() {
  const auto now = clock().now();
  return shortDate(now) + " " + longTime(now);
}

// A package table name, which comes from the package's job rows, quoted as an identifier.
std::string quotedName(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The rows of each package table that the merge read and that holds any, by database
// and name. Only those are counted: counting a table the merge did not read would cost
// the engine the loading of its description.
std::vector<std::pair<std::string, long long>> packageRows(const MergeDatabases& databases,
                                                           std::vector<std::pair<Db, std::string>> tables) {
  std::sort(tables.begin(), tables.end());
  std::vector<std::pair<std::string, long long>> rows;
  std::optional<db::Transaction> tra;
  for (size_t i = 0; i < tables.size(); ++i) {
    const auto& [db, table] = tables[i];
    if (i == 0 || tables[i - 1].first != db)
      tra.emplace(db::Transaction::readOnly(*databases.package[static_cast<size_t>(db)]));
    const long long n = std::stoll(tra->scalar("SELECT COUNT(*) FROM " + quotedName(table)).value_or("0"));
    if (n > 0) rows.emplace_back(table, n);
  }
  return rows;
}

// What the journal calls each outcome of the package reader and of the merge.
const char* outcomeText(RestoreResult result, std::optional<MergeOutcome> merged) {
  switch (result) {
    case RestoreResult::Restored:
      return merged == MergeOutcome::Merged ? "taken in" : merged == MergeOutcome::Held ? "held" : "rejected";
    case RestoreResult::Missing: return "not found";
    case RestoreResult::TakenIn: return "already taken in";
    case RestoreResult::Rejected: return "rejected";
    case RestoreResult::Failed: break;
  }
  return "failed";
}

void reopen(db::Table& table) {
  table.close();
  table.open();
}

// What the record of packages taken in from `station` knows of a package: its archive,
// its id or all of its parts make it known whole. Some known parts count only in a
// package without an id (no manifest): a sound package with an id of its own may share a
// part with an earlier one, such as an empty part packed in the same second.
Recorded lookUpIntake(db::Attachment& stock, const std::string& station, const PackageIdentity& package) {
  if (stations::takenIn(stock, package.sha256)) return Recorded::Whole;
  if (!package.packageId.empty() && stations::packageIdTakenIn(stock, station, package.packageId))
    return Recorded::Whole;
  if (package.partDigests.empty()) return Recorded::None;
  const size_t known = stations::partsTakenIn(stock, station, package.partDigests);
  if (known == package.partDigests.size()) return Recorded::Whole;
  return known > 0 && package.packageId.empty() ? Recorded::SomeParts : Recorded::None;
}

// The system's error texts that the engine passes on when this machine, not the
// package, failed it.
constexpr std::string_view kLocalFaults[] = {"No space left on device", "Read-only file system", "Permission denied",
                                             "Input/output error",      "Too many open files",   "Cannot allocate memory"};

bool isLocalFault(std::string_view message) {
  return std::any_of(std::begin(kLocalFaults), std::end(kLocalFaults),
                     [&](std::string_view fault) { return message.find(fault) != std::string_view::npos; });
}

std::chrono::seconds lockTimeout(const settings::Settings& settings) {
  constexpr long long kMaxSeconds = 24 * 3600;
  return std::chrono::seconds(settings::boundedNumber(settings, settings::kLockTimeout, 0, kMaxSeconds,
                                             "seconds from 0 to " + std::to_string(kMaxSeconds)));
}

// Merges the current job row. A failure that is the package's fault (its tables, its
// values) rejects the package, naming the row; any other ends the run.
void mergeJobOfPackage(MergeJob& merge, const MergeDatabases& databases) {
  try {
    mergeJobRow(merge);
  } catch (const db::DbError& e) {
    // A row another program holds is no fault of the package: it waits for the next run.
    if (isLocalFault(e.what()) || e.lockNotGranted()) throw;
    const std::exception_ptr failure = std::current_exception();
    std::optional<std::string> fault;
    try {
      fault = packageFault(e, databases, merge.packageTablesRead());
    } catch (const db::DbError&) {
      // The databases cannot be read now: the merge's own error is the one reported.
      std::rethrow_exception(failure);
    }
    if (!fault) throw;
    throw UnusablePackage("Job row of " + package::describeJobRow(merge.job()) + ": " + *fault);
  }
}

IntakeRules intakeRules(const settings::Settings& settings) {
  const long long mb = settings::boundedNumber(settings, settings::kMaxPackageMb, 1, 1LL << 40, "MB greater than 0");
  // A package unpacks only the databases that are connected (a sales package: stock and
  // history).
  return {settings.numberFlag(settings::kAcceptPlainPackages), static_cast<std::uint64_t>(mb) << 20, true,
          settings.numberFlag(settings::kRequireSignedPackages), settings.numberFlag(settings::kTrustFirstKey)};
}

// Packages that wait in In/<code>/Files/ for a code that is no station are never taken
// in: each is named in the polling log at every run, so that someone adds the station or
// removes the package.
void logPackagesOfNoStation(db::Attachment& stationDb, const std::string& root) {
  const fs::path in = fs::path(root) / "In";
  std::error_code ec;
  if (!fs::is_directory(in, ec)) return;
  std::set<std::string> stations;
  {
    db::Transaction tra(stationDb);
    db::Statement codes(tra, "SELECT P_STORE FROM POL_STATION");
    db::Cursor c = codes.open();
    while (c.fetch()) stations.insert(settings::trim(c.value(0).value_or("")));
  }
  const RootGuard guard(root);
  for (const fs::directory_entry& folder : fs::directory_iterator(in, ec)) {
    const std::string code = folder.path().filename().string();
    if (!folder.is_directory(ec) || stations.contains(code) || !fs::is_directory(folder.path() / "Files", ec)) continue;
    try {
      guard.require(folder.path() / "Files");
    } catch (const LinkOutOfRoot& e) {
      logs::writePollingLog(logs::kStep, "", std::string(e.what()) + "   (Skipped)");
      continue;
    }
    for (const fs::directory_entry& package : fs::directory_iterator(folder.path() / "Files", ec))
      if (package.is_regular_file(ec))
        logs::writePollingLog(logs::kStep, "",
                              package.path().string() + ": waiting for " + code + ", which is no station   (Warning)");
  }
}

}  // namespace

ProcessIn::ProcessIn(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                     app::RunView& view, ProgressView& progress, std::chrono::year_month_day fileDate)
    : dm_(dm), settings_(settings), identity_(identity), view_(view), progress_(progress), fileDate_(fileDate) {
  deleteMarked_ = settings_.yes(settings::kConfirmDeleteSuppStkCust);
  marker_ = settings::upper(settings_.read(settings::kTextDeleteSuppStkCust));
}

ProcessIn::~ProcessIn() {
  try {
    dm_.stationTable.setFilter("");
    reopen(dm_.stationTable);
  } catch (...) {
    // The table is read again at its next use; nothing to report from here.
  }
}

std::string ProcessIn::caption() const {
  const std::string last = settings_.read(settings::kLastProcessIn);
  return "Process In...[ Last Process Date : " + (last.empty() ? std::string("Nil") : last) + " ]";
}

ProcessIn::Result ProcessIn::run() {
  okPressed_ = true;
  logs::recordRunStart(logs::kRunProcessIn);
  const bool sound = logs::failureRecorded(logs::kRunProcessIn, [&] {
    settings::claimPollingRoot(settings::pollingRoot(settings_), programDir());
    dm_.stationTable.setFilter("P_Active = 'T' or P_Active = 'I'");
    reopen(dm_.stationTable);
    return processStations();
  });
  // A refused package is judged by what lies in Rejected/, not by the run: the run
  // itself went through.
  logs::recordRunEnd(logs::kRunProcessIn, true);
  view_.setText(RunLabel::lblStation, "Done");
  view_.setText(RunLabel::lblFiles, "Done");
  view_.setText(RunLabel::lblStatus, "Completed");
  view_.repaint();
  settings_.write(settings::kLastProcessIn, shortDate(localMidnight(fileDate_)));
  return sound ? Result::Completed : Result::PackageRefused;
}

void upgradeStagingTables(db::Attachment& stock, db::Attachment& application) {
  try {
    for (const StagingUpgrade& u : kStagingUpgrades) {
      db::Attachment& central = u.stock ? stock : application;
      db::Transaction tra = db::Transaction::readOnly(central);
      const db::Value count =
          tra.scalar("select count(rdb$field_name) cnt from rdb$relation_fields  where rdb$relation_name=" +
                     db::quote(u.table) + " and rdb$field_name = " + db::quote(u.column));
      tra.commit();
      if (count != "0") continue;
      for (const char* sql : u.statements) central.executeImmediate(sql);
    }
  } catch (const db::DbError&) {
    // The upgrade is attempted at every run; a database that refuses it is merged as it is.
  }
}

bool ProcessIn::processStations() {
  view_.setProgress(RunGauge::Gauge1, 0);
  view_.setProgress(RunGauge::Gauge2, 0);
  view_.setColour(RunGauge::Gauge1, GaugeColour::Blue);
  view_.setColour(RunGauge::Gauge2, GaugeColour::Aqua);
  view_.repaint();
  upgradeStagingTables(dm_.dbFromStk, dm_.dbFromApp);
  auto& stations = dm_.stationTable;
  const int total = stations.recordCount();
  const std::string root = settings::pollingRoot(settings_);
  const IntakeRules rules = intakeRules(settings_);
  lockTimeout_ = lockTimeout(settings_);
  logs::writePollingLog(logs::kTop, "", "Process In   (Start)");
  logPackagesOfNoStation(dm_.dbStk, root);
  bool allSound = true;
  int number = 1;
  std::string station;
  PackageCloser closer;
  try {
    for (stations.first(); !stations.eof(); stations.next()) {
      station = stations.text("P_STORE");
      if (only_ && std::find(only_->begin(), only_->end(), station) == only_->end()) continue;
      const std::string status = stations.text("P_STATUS");
      const char storeRole = status.empty() ? ' ' : status[0];
      view_.setProgress(RunGauge::Gauge1, app::percentOf(number, total));
      view_.setText(RunLabel::lblStation, station);
      view_.repaint();
      // The reader empties the working folder: the package connections go first.
      dm_.disconnectPackage();
      const package::PackageStation package{root, station, identity_.defaultStore,
                                                settings_.read(settings::kPackageKey)};
      Restore restored = readPackage(
          package, storeRole, fileDate_, view_,
          [&](const PackageIdentity& p) { return lookUpIntake(dm_.dbFromStk, station, p); }, rules);
      view_.setProgress(RunGauge::Gauge2, 0);
      view_.setColour(RunGauge::Gauge2, GaugeColour::Aqua);
      view_.repaint();
      stampStation();
      logs::writePollingLog(logs::kStep, station, "Process In   (Start)");
      logs::writeStationLog(logs::kTop, station, "Process In   (Start)");
      const std::optional<MergeOutcome> merged =
          restored.result == RestoreResult::Restored ? std::optional(mergeStation(package, storeRole, restored))
                                                     : std::nullopt;
      if (restored.result == RestoreResult::Restored) closer.close(dm_.releasePackage(), package);
      report(station, restored, merged);
      const bool stationSound = restored.result == RestoreResult::Missing ||
                                restored.result == RestoreResult::TakenIn || merged == MergeOutcome::Merged;
      logs::recordStationRun(logs::kRunProcessIn, station, stationSound,
                             stationSound ? "" : outcomeText(restored.result, merged));
      allSound = allSound && stationSound;
      ++number;
      logs::writeStationLog(logs::kTop, station, "Process In   (End)");
      logs::writePollingLog(logs::kStep, station, "Process In   (End)");
    }
    dm_.disconnectPackage();
    closer.wait();
  } catch (const std::exception& e) {
    // The run ends here; its reason goes to the logs as well as to whoever shows it.
    dm_.dropPackage();
    logs::logRunError(station, e.what());
    logs::recordFailure(logs::kRunProcessIn, station, e.what());
    waitForCloserAfterError(closer, station);
    emptyWorkingFoldersAfterError(root, station);
    throw;
  }
  logs::writePollingLog(logs::kTop, "", "Process In   (End)");
  return allSound;
}

void ProcessIn::waitForCloserAfterError(PackageCloser& closer, const std::string& station) {
  try {
    closer.wait();
  } catch (const std::exception& e) {
    // The run's own error is the one reported; this one is logged beside it.
    logs::logRunError(station, e.what());
  }
}

void ProcessIn::emptyWorkingFoldersAfterError(const std::string& root, const std::string& station) {
  if (station.empty()) return;
  try {
    clearWorkingFolders({root, station, identity_.defaultStore});
  } catch (const std::exception& e) {
    // The run's own error is the one reported; this one is logged beside it.
    logs::logRunError(station, e.what());
  }
}

void ProcessIn::report(const std::string& station, const Restore& restored, std::optional<MergeOutcome> merged) {
  if (!journal_) return;
  journal_->packageDone({station, restored.archive, outcomeText(restored.result, merged),
                         merged == MergeOutcome::Merged ? mergedRows_ : std::vector<std::pair<std::string, long long>>{}});
}

void ProcessIn::stampStation() {
  dm_.stationTable.edit();
  dm_.stationTable.setField("P_PROCESS_IN", dbTimestamp(clock().now()));
  dm_.stationTable.post();
}

MergeOutcome ProcessIn::mergeStation(const package::PackageStation& package, char storeRole, Restore& restored) {
  const std::string processDir = package::inDir(package) + "Process/";
  try {
    // The job rows are in the stock database; the others open beside the merge when the
    // job rows read them. The stations of a night send alike packages: what the last
    // package read starts opening while the job rows are read.
    PackageOpener opener([&](Db db) { connectPackageDatabase(package, restored, db); });
    connectPackageDatabase(package, restored, Db::Stk);
    opener.request(lastOtherDatabasesRead_);
    mergePackage(package, storeRole, restored, processDir, opener);
  } catch (const UnusablePackage& e) {
    dm_.dropPackage();
    rejectPackage(package, restored.archive, e.what());
    return MergeOutcome::Rejected;
  } catch (const HeldPackage& e) {
    logs::logRunError(package.station, package::inDir(package) + "Files/" + restored.archive + ": " + e.what());
    return MergeOutcome::Held;
  }
  killPoint("committed");
  acceptPackage(package, restored.archive);
  ++packagesTakenIn_;
  return MergeOutcome::Merged;
}

void ProcessIn::connectPackageDatabase(const package::PackageStation& package, Restore& restored, Db db) {
  try {
    unpackDatabase(package, restored, static_cast<size_t>(db));
  } catch (const LocalFileError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw UnusablePackage(e.what());
  }
  try {
    dm_.connectPackageDatabase(package::inDir(package) + "Process/", static_cast<size_t>(db));
  } catch (const db::DbError& e) {
    // This machine's fault ends the run with the package left in Files/ for the next.
    if (isLocalFault(e.what())) throw;
    // A part that unpacked into something that is no database of ours.
    throw UnusablePackage(e.what());
  }
}

void ProcessIn::mergePackage(const package::PackageStation& package, char storeRole, Restore& restored,
                             const std::string& processDir, PackageOpener& opener) {
  MergeContext context;
  context.masterReceiving = !identity_.isMainStore() || identity_.informationCenter;
  context.transactionReceiving = identity_.isMainStore();
  context.station = package.station;
  context.package = restored.archive;
  context.storeRole = storeRole;
  context.ownStore = identity_.defaultStore;
  const bool additional = identity_.isMainStore() && identity_.informationCenter && storeRole == '2';
  std::vector<JobRow> jobs;
  try {
    if (additional) context.additionalStores = additionalStores();
    jobs = jobRows();
  } catch (const db::DbError& e) {
    if (isLocalFault(e.what())) throw;
    throw UnusablePackage(std::string("The station tables of the package cannot be read: ") + e.what());
  }
  // The catalogue is the law: a row that no sender of this kind writes rejects the
  // package before anything of it is merged.
  if (const std::optional<std::string> refused = package::refusedJobRow(jobs, package::senderOf(storeRole)))
    throw UnusablePackage(*refused);
  context.deleteMarked = deleteMarked_;
  context.marker = marker_;
  context.processDir = processDir;
  context.lockTimeout = lockTimeout_;
  const int total = static_cast<int>(jobs.size());
  int number = 1;
  MergeDatabases databases = mergeDatabases(dm_);
  // The other databases the jobs read open beside the merge of the stock database's
  // tables, in the order the jobs read them; one the last package read but this one does
  // not is left unopened unless it is opening already.
  lastOtherDatabasesRead_ = otherPackageDatabasesRead(jobs, context);
  opener.request(lastOtherDatabasesRead_, true);
  databases.connectPackage = [&](Db db) {
    opener.waitFor(db);
    if (!databases.package[static_cast<size_t>(db)]->connected()) connectPackageDatabase(package, restored, db);
  };
  MergeJob merge(databases, settings_, context, view_, progress_);
  merge.notePackageTable(Db::Stk, "POL_STATION_JOB");
  if (additional) merge.notePackageTable(Db::Stk, "POL_STATION_ADD");
  try {
    for (const JobRow& job : jobs) {
      view_.setProgress(RunGauge::Gauge2, app::percentOf(number++, total));
      view_.setText(RunLabel::lblDateTime, nowText());
      view_.setText(RunLabel::lblStatus, "Preparation Data In Progress...");
      view_.repaint();
      context.job = job;
      mergeJobOfPackage(merge, databases);
      killPoint("merging");
    }
    killPoint("merged");
    try {
      mergedRows_ = packageRows(databases, merge.packageTablesRead());
    } catch (const db::DbError&) {
      // The counts are for the journal only: a fault of the package met the merge already.
      mergedRows_.clear();
    }
    const PackageIdentity& identity = restored.identity;
    stations::recordIntake(merge.central(Db::Stk), {package.station, restored.archive, fileDate_, identity.sha256,
                                                    identity.packageId, identity.partDigests,
                                                    restored.signatureVerified});
    if (restored.health) package::recordHealth(merge.central(Db::Stk), package.station, *restored.health, restored.arrived);
    merge.commit(stations::unitDescription(identity.sha256));
  } catch (const db::DbError& e) {
    if (!e.lockNotGranted()) throw;
    // Whoever holds the row still holds it: the monitoring tables can name it.
    const Db where = merge.lastCentral();
    throw HeldPackage(heldText(e, merge.shown(RunLabel::lblFiles), *databases.central[static_cast<size_t>(where)],
                               lockTimeout_));
  }
}

std::vector<std::string> ProcessIn::additionalStores() {
  db::Table add(dm_.dbToStk, "POL_Station_Add");
  add.setOrder({"P_STORE"});
  add.setFilter("P_Store = " + db::quote(identity_.defaultStore));
  add.open();
  std::vector<std::string> stores;
  for (add.first(); !add.eof(); add.next()) stores.push_back(add.text("P_STORE_ADD"));
  return stores;
}

std::vector<JobRow> ProcessIn::jobRows() {
  db::Transaction tra = db::Transaction::readOnly(dm_.dbToStk);
  db::Statement query(tra,
                      "SELECT P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS FROM POL_STATION_JOB "
                      "WHERE P_STORE = ? ORDER BY P_STORE, P_TYPE");
  db::Cursor job = query.open({identity_.defaultStore});
  std::vector<JobRow> rows;
  while (job.fetch()) {
    const auto text = [&](unsigned i) { return job.value(i).value_or(""); };
    rows.push_back({text(0), text(1), text(2), settings::parseInteger(text(3)), text(4), text(5)});
  }
  return rows;
}

}  // namespace polling::process_in
