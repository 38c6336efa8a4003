#include "process_out/process_out_run.hpp"

#include <array>
#include <filesystem>
#include <optional>

#include "db/batch_move.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"
#include "logs/log_writer.hpp"
#include "logs/run_record.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/program_dir.hpp"
#include "platform/root_guard.hpp"
#include "platform/version.hpp"
#include "package/health_store.hpp"
#include "package/package_format.hpp"
#include "process_out/package_writer.hpp"
#include "stations/preference_file.hpp"
#include "settings/polling_tree.hpp"
#include "stations/sales_warning.hpp"

namespace polling::process_out {

// The central databases, read through one snapshot each for the whole run, so that the
// packages of all stations are consistent with each other while the point of sale keeps
// writing, and stations with the same steps get the same rows.
struct RunSnapshot {
  std::array<db::Transaction, 4> central;
  db::Transaction& source(Db d) { return central[static_cast<int>(d)]; }
};

// The package databases of one station: written until the station is done, or taken
// whole from a station of the run that built the same database (`reused`).
struct StationPackage {
  DatabaseKeys keys;
  std::array<const BuiltPackages::Database*, 4> reused{};
  std::array<std::optional<db::Transaction>, 4> writing;
  std::array<std::vector<bool>, 4> guardedOutcomes;  // of the databases written here
  std::array<std::vector<std::pair<std::string, long long>>, 4> rows;  // copied per table, by database
  bool isReused(Db d) const { return reused[static_cast<int>(d)] != nullptr; }
};

namespace {

namespace fs = std::filesystem;
using app::RunGauge;
using app::RunLabel;
using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// The rest after each user and sp schema copy step, while a window shows the step.
constexpr std::chrono::milliseconds kStepPause(250);

constexpr const char* kNotPacked = "a package could not be packed (see the station log)";

constexpr const char* kDatabaseNames[] = {"ZeroSys", "ZeroApp", "ZeroStk", "ZeroHis"};
// What the initiation clears from a station's Process folder, after the preference files.
constexpr const char* kLeftovers[] = {"ZeroSys.gdb",  "ZeroApp.gdb",  "ZeroStk.gdb",  "ZeroHis.gdb",
                                      "ZeroSys1.gdb", "ZeroApp1.gdb", "ZeroStk1.gdb", "ZeroHis1.gdb"};

// The preference files are matched without regard to case: a job row may name
// "SETUP.INI", and the packer takes every ".ini" file of the folder.
void removePreferenceFiles(const std::string& dir) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
    if (stations::preferenceFile(entry.path().filename().string())) fs::remove(entry.path(), ec);
}

// The run only reads the central databases: read-only snapshots spare their synchronous
// writes.
RunSnapshot beginRun(stations::PollingData& dm) {
  const auto snapshot = [](db::Attachment& db) { return db::Transaction::readOnly(db, db::Isolation::Snapshot); };
  return RunSnapshot{{snapshot(dm.dbFromSys), snapshot(dm.dbFromApp), snapshot(dm.dbFromStk), snapshot(dm.dbFromHis)}};
}

// The working databases start as copies of the templates, made only for the databases a
// station writes: one taken from another station is linked instead, and a copy of its
// template would be thrown away unread. A template that cannot be copied leaves no
// working database; opening it fails next, naming the file.
void copyTemplate(const std::string& root, const char* name, const std::string& working) {
  std::error_code ec;
  fs::copy_file(root + "/" + name + ".gdb", working, fs::copy_options::overwrite_existing, ec);
}

std::string processDir(const std::string& root, const std::string& station) {
  return package::outDir({root, station, ""}) + "Process/";
}

// Whether the station's Out/ folders, which a run creates, empties and writes, stay in
// the polling root; one that leads out through a symbolic link is named in the logs
// (`tell`) and the station is skipped.
bool outFoldersInsideRoot(const std::string& root, const std::string& station, bool tell) {
  const RootGuard guard(root);
  const std::string out = package::outDir({root, station, ""});
  try {
    for (const char* dir : {"", "Process/", "Resume/", "Files/"}) guard.require(out + dir);
    return true;
  } catch (const LinkOutOfRoot& e) {
    if (tell) logs::logSkipped(station, e.what());
    return false;
  }
}

void reopen(db::Table& table) {
  table.close();
  table.open();
}

// The stores whose journals an information-centre station receives: its own code and
// its additional stores, quoted, as ('S001','S005').
std::string stationStoreList(stations::PollingData& dm, const std::string& station) {
  std::string list = "(" + db::quote(station);
  for (dm.additionalStoreTable.first(); !dm.additionalStoreTable.eof(); dm.additionalStoreTable.next())
    if (!dm.additionalStoreTable.isEmpty()) list += "," + db::quote(dm.additionalStoreTable.text("P_STORE_ADD"));
  return list + ")";
}

std::string defaultPrice(db::Transaction& sys, const std::string& store) {
  return sys.scalar("SELECT M_DEFAULTPRICE FROM MAS_STORE WHERE M_CODE = ?", {store}).value_or("");
}

RunIdentity runIdentity(const app::StoreIdentity& id) {
  return {id.isMainStore(), id.informationCenter, id.isStockPost(), id.defaultStore};
}

// The runs whose last outcome with a station travels in its packages.
constexpr const char* kReportedRuns[] = {logs::kRunProcessOut, logs::kRunProcessIn, logs::kRunUpload, logs::kRunDownload};

// This store's health record for the package of `station`: the version, the clock, the
// free space of the polling root, the last runs with the station, the station's
// packages rejected lately and those taken in (the acknowledgements).
package::HealthRecord healthRecord(RunSnapshot& snapshot, const std::string& root, const std::string& station) {
  const TimePoint now = clock().now();
  package::HealthRecord health{programVersion(), now};
  std::error_code ec;
  const fs::space_info space = fs::space(root, ec);
  if (!ec) health.freeBytes = space.available;
  const std::vector<logs::RunEntry> record = logs::readRunRecord();
  for (const char* kind : kReportedRuns) {
    const std::vector<logs::RunEntry> runs = logs::entriesOf(record, kind, station);
    if (!runs.empty() && runs.front().ended)
      health.runs.push_back({kind, runs.front().outcome, *runs.front().ended, runs.front().detail});
  }
  for (const logs::RunEntry& rejection : logs::entriesOf(record, logs::kRejection, station)) {
    const size_t colon = rejection.detail.find(": ");
    health.rejections.push_back({*rejection.started, rejection.detail.substr(0, colon),
                                 colon == std::string::npos ? std::string() : rejection.detail.substr(colon + 2)});
  }
  health.acks = package::packagesTakenInFrom(snapshot.source(Db::Stk), station, now - package::kAcknowledgedFor);
  return health;
}

std::string nowText() {
  const auto now = clock().now();
  return shortDate(now) + " " + longTime(now);
}

// Carries out the steps of one exporter for one station. A step into a database taken
// from another station is shown and logged as it was for that station, without copying.
class StepRunner {
 public:
  StepRunner(RunSnapshot& snapshot, StationPackage& package, app::RunView& view, const std::string& station,
             const std::string& processDir)
      : snapshot_(snapshot), package_(package), view_(view), station_(station), processDir_(processDir) {}

  void operator()(const CopyStep& s) {
    show(package::packageLabel(s.target), s.table, s.description);
    copied_ = !package_.isReused(s.target);
    if (copied_) copy(s);
  }
  void operator()(const GuardedCopy& s) {
    show(package::packageLabel(s.copy.target), s.copy.table, s.copy.description);
    const int d = static_cast<int>(s.copy.target);
    copied_ = !package_.isReused(s.copy.target);
    const bool done = copied_ ? guardedCopy(s.copy) : package_.reused[d]->guardedOutcomes.at(reusedGuarded_[d]++);
    if (copied_) package_.guardedOutcomes[d].push_back(done);
    logs::writeStationLog(s.prefix, station_, s.text + (done ? "   (Done)" : "   (Error)"));
  }
  void operator()(const LogStep& s) { logs::writeStationLog(s.prefix, station_, s.text); }
  // The rest after a copy; a copy not carried out needs none.
  void operator()(const PauseStep&) {
    if (copied_) view_.pause(kStepPause);
  }
  void operator()(const FileCopyStep& s) {
    show("Preferences", s.file, s.description);
    // A preference file that is not there is not sent; that is no error.
    std::error_code ec;
    fs::copy_file(programDir() + "/" + s.file, processDir_ + s.file, fs::copy_options::overwrite_existing, ec);
  }

 private:
  void copy(const CopyStep& s) {
    db::Transaction& target = *package_.writing[static_cast<int>(s.target)];
    if (!s.copyRows) {
      // A switched-off copy still opens its package table (and its query, when it has one).
      db::describeTable(target, s.table);
      if (!s.sql.empty()) db::Statement(snapshot_.source(s.source), s.sql);
      return;
    }
    const long long rows =
        db::batchMove(snapshot_.source(s.source), s.sql, target, s.table, s.mode, [&](long long) { view_.repaint(); });
    if (rows > 0) package_.rows[static_cast<int>(s.target)].emplace_back(s.table, rows);
  }
  // A failed pass is undone whole, so it never leaves part of its rows behind.
  bool guardedCopy(const CopyStep& s) {
    db::Transaction& target = *package_.writing[static_cast<int>(s.target)];
    target.execute("SAVEPOINT SECOND_PASS");
    try {
      copy(s);
      target.execute("RELEASE SAVEPOINT SECOND_PASS");
      return true;
    } catch (const db::DbError&) {
      target.execute("ROLLBACK TO SAVEPOINT SECOND_PASS");
      return false;
    }
  }
  void show(const std::string& label, const std::string& table, const std::string& description) {
    view_.setText(RunLabel::lblCategory, label);
    view_.setText(RunLabel::lblFiles, table);
    view_.setText(RunLabel::lblDesc, description);
    view_.repaint();
  }

  RunSnapshot& snapshot_;
  StationPackage& package_;
  app::RunView& view_;
  const std::string& station_;
  const std::string& processDir_;
  bool copied_ = false;
  std::array<size_t, 4> reusedGuarded_{};
};

}  // namespace

ProcessOut::ProcessOut(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                       app::RunView& view, app::Prompter& prompter)
    : dm_(dm), settings_(settings), identity_(identity), view_(view), prompter_(prompter) {
  to_ = localDay(clock().now());
  changedDays_ = settings_.number(settings::kChangedDays);
  fromEditable_ = settings_.number(settings::kChangedDaysTF) != 1;
  from_ = year_month_day{sys_days{to_} - days{changedDays_}};
  // A remote store never sends system or application master files.
  if (!identity_.isMainStore()) {
    dm_.jobTable.setFilter("P_Type <> 'APP' and P_Type <> 'SYS'");
    reopen(dm_.jobTable);
  }
}

ProcessOut::~ProcessOut() {
  try {
    dm_.stationTable.setFilter("");
    dm_.jobTable.setFilter("");
    reopen(dm_.stationTable);
    reopen(dm_.jobTable);
  } catch (...) {
    // The tables are read again at the next use; nothing to report from here.
  }
}

std::string ProcessOut::caption() const {
  const std::string last = settings_.read(settings::kLastProcessOut);
  return "Process Out...[ Last Process Date : " + (last.empty() ? std::string("Nil") : last) + " ]";
}

void ProcessOut::setTo(year_month_day to) {
  to_ = to;
  if (!fromEditable_) from_ = year_month_day{sys_days{to_} - days{changedDays_}};
}

void ProcessOut::setGauge(RunGauge gauge, int n, int total) {
  view_.setProgress(gauge, total > 0 ? app::percentOf(n, total) : 0);
}

ProcessOut::Result ProcessOut::run() {
  if (sys_days{from_} > sys_days{to_}) {
    prompter_.error("Date Range Defined Error !\nPlease re-define the date range again.");
    return Result::DateRangeError;
  }
  runStarted_ = true;
  logs::recordRunStart(logs::kRunProcessOut);
  const bool packed = logs::failureRecorded(logs::kRunProcessOut, [&] {
    settings::claimPollingRoot(settings::pollingRoot(settings_), programDir());
    dm_.stationTable.setFilter("P_Active = 'T' or P_Active = 'O'");
    reopen(dm_.stationTable);
    copyTemplates();
    return processStations();
  });
  logs::recordRunEnd(logs::kRunProcessOut, packed, packed ? "" : kNotPacked);
  for (RunLabel label : {RunLabel::lblStation, RunLabel::lblCategory, RunLabel::lblFiles, RunLabel::lblDesc})
    view_.setText(label, "Done");
  view_.setText(RunLabel::lblStatus, "Completed");
  view_.repaint();
  settings_.write(settings::kLastProcessOut, shortDate(localMidnight(to_)));
  return packed ? Result::Completed : Result::PackingFailed;
}

void ProcessOut::copyTemplates() {
  view_.setProgress(RunGauge::Gauge1, 0);
  view_.setProgress(RunGauge::Gauge2, 0);
  view_.setColour(RunGauge::Gauge1, app::GaugeColour::Maroon);
  view_.setColour(RunGauge::Gauge2, app::GaugeColour::Aqua);
  view_.repaint();
  const std::string root = settings::pollingRoot(settings_);
  auto& stations = dm_.stationTable;
  const int total = stations.recordCount();
  int number = 1;
  for (stations.first(); !stations.eof() && !stations.isEmpty(); stations.next(), ++number) {
    const std::string station = stations.text("P_STORE");
    setGauge(RunGauge::Gauge1, number, total);
    if (!outFoldersInsideRoot(root, station, true)) continue;
    settings::createStationDirectories(settings_, station);
    view_.setText(RunLabel::lblStation, station);
    view_.setText(RunLabel::lblDateTime, nowText());
    view_.setText(RunLabel::lblStatus, "Individual Store Data Initiation...");
    view_.repaint();
    const std::string dir = processDir(root, station);
    std::error_code ec;
    removePreferenceFiles(dir);
    for (const char* file : kLeftovers) fs::remove(dir + file, ec);
    stations.edit();
    stations.setField("P_PROCESS_OUT", packageDate(localMidnight(to_)));
    stations.post();
  }
}

bool ProcessOut::processStations() {
  view_.setProgress(RunGauge::Gauge1, 0);
  view_.setProgress(RunGauge::Gauge2, 0);
  view_.setColour(RunGauge::Gauge1, app::GaugeColour::Blue);
  view_.setColour(RunGauge::Gauge2, app::GaugeColour::Aqua);
  view_.repaint();
  auto& stations = dm_.stationTable;
  const int total = stations.recordCount();
  const std::string root = settings::pollingRoot(settings_);
  logs::writePollingLog(logs::kTop, "", "Process Out   (Start)");
  RunSnapshot snapshot = beginRun(dm_);
  BuiltPackages built;
  bool allPacked = true;
  int number = 1;
  for (stations.first(); !stations.eof() && !stations.isEmpty(); stations.next()) {
    const std::string station = stations.text("P_STORE");
    const std::string dir = processDir(root, station);
    // Named in the logs by the initiation.
    if (!outFoldersInsideRoot(root, station, false)) {
      allPacked = false;
      ++number;
      continue;
    }
    setGauge(RunGauge::Gauge1, number, total);
    view_.setProgress(RunGauge::Gauge2, 0);
    view_.setColour(RunGauge::Gauge2, app::GaugeColour::Aqua);
    view_.setText(RunLabel::lblStation, station);
    view_.repaint();
    StationPackage package;
    try {
      exportStation(station, stations.text("P_STATUS"), dir, snapshot, built, package);
    } catch (const std::exception& e) {
      dm_.dropPackage();
      logs::logRunError(station, e.what());
      logs::recordFailure(logs::kRunProcessOut, station, e.what());
      throw;
    }
    ++number;
    logs::writeStationLog(logs::kTop, station, "Process Out   (End)");
    logs::writePollingLog(logs::kStep, station, "Process Out   (End)");
    // The package databases are closed before their files are packed or shared.
    dm_.disconnectPackage();
    for (int d = 0; d < 4; ++d)
      if (!package.reused[d])
        built.addDatabase(package.keys[d], {dir + kDatabaseNames[d] + "1.gdb", std::move(package.guardedOutcomes[d])});
    const package::PackageStation packed{root, station, identity_.defaultStore, settings_.read(settings::kPackageKey)};
    const bool packedSound = writePackage(packed, identity_.isMainStore(), to_, view_, PartReuse{&built, package.keys},
                                          healthRecord(snapshot, root, station));
    logs::recordStationRun(logs::kRunProcessOut, station, packedSound, packedSound ? "" : kNotPacked);
    allPacked = packedSound && allPacked;
    if (journal_) {
      app::PackageReport report{station, package::writtenPackageNames(identity_.isMainStore(), packed, to_).combined,
                                packedSound ? "built" : "failed", {}};
      for (int d = 0; d < 4; ++d) {
        auto& rows = rowsByDatabase_[package.keys[d]];
        if (!package.reused[d]) rows = package.rows[d];
        report.rows.insert(report.rows.end(), rows.begin(), rows.end());
      }
      journal_->packageDone(report);
    }
  }
  for (db::Transaction& t : snapshot.central) t.commit();
  logs::writePollingLog(logs::kTop, "", "Process Out   (End)");
  return allPacked;
}

// A file set to travel that the run will leave out without an error: said in the logs
// and on the trace, with what to do about it.
void ProcessOut::warnOfNothingSent(const JobContext& context) {
  std::string warning;
  if (skippedForWantOfUpdateRow(context))
    warning = "Station " + context.station + ": " + context.job.desc + " (" + context.job.file + ") in mode " +
              context.job.mode + " sends nothing: MAS_DATE_UPDATE has no row for " + context.job.file +
              " (insert one with M_FILE " + db::quote(context.job.file) +
              " and M_UPDATE the time of the last change, in the stock database)";
  else if (context.job.file == stations::kSalesFile && settings::upper(context.job.mode) != "N" &&
           stations::salesFlagsAllOff(settings_))
    warning = stations::salesFlagsWarning(identity_, context.station, context.job.mode).value_or("");
  if (warning.empty()) return;
  stations::logWarning(context.station, warning);
  view_.traceLine(std::string(app::kWarningLead) + warning);
}

std::vector<std::vector<Step>> ProcessOut::planStation(const std::string& station, const std::string& status,
                                                       RunSnapshot& snapshot) {
  JobContext context;
  context.identity = runIdentity(identity_);
  context.from = from_;
  context.to = to_;
  context.station = station;
  context.stationStatus = status;
  if (!status.empty() && status[0] == '3') context.storeList = stationStoreList(dm_, station);
  context.mainLevel = defaultPrice(snapshot.source(Db::Sys), identity_.defaultStore);
  context.stationLevel = defaultPrice(snapshot.source(Db::Sys), station);
  context.supplierLink = settings_.yes(settings::kSupplierLink);
  context.sales = {settings_.numberFlag(settings::kPosSales),    settings_.numberFlag(settings::kPosCloseInfo),
                   settings_.numberFlag(settings::kPosPayment),  settings_.numberFlag(settings::kPosPaySumm),
                   settings_.numberFlag(settings::kPosSalesDtl), settings_.numberFlag(settings::kPosTransVoid),
                   settings_.numberFlag(settings::kPosTimeAttendance)};
  std::vector<std::vector<Step>> jobs;
  auto& rows = dm_.jobTable;
  for (rows.first(); !rows.eof() && !rows.isEmpty(); rows.next()) {
    context.job = {rows.text("P_FILE"), rows.text("P_TYPE"), rows.text("P_TABLE"),
                   static_cast<int>(settings::parseInteger(rows.text("P_FILENO")).value_or(-1)), rows.text("P_DESC"),
                   rows.text("P_STATUS")};
    context.hasUpdateRow = !dm_.updateStampTable.isEmpty();
    context.fileUpdate = context.hasUpdateRow ? dm_.updateStampTable.field("M_UPDATE") : std::nullopt;
    warnOfNothingSent(context);
    jobs.push_back(exportJob(context));
  }
  return jobs;
}

void ProcessOut::exportStation(const std::string& station, const std::string& status, const std::string& dir,
                               RunSnapshot& snapshot, BuiltPackages& built, StationPackage& package) {
  const std::vector<std::vector<Step>> jobs = planStation(station, status, snapshot);
  const std::vector<Step> job99 = exportStationTables();
  std::vector<Step> all = job99;
  for (const auto& job : jobs) all.insert(all.end(), job.begin(), job.end());
  const std::string root = settings::pollingRoot(settings_);
  std::array<bool, 4> write{};
  for (int d = 0; d < 4; ++d) {
    package.keys[d] = databaseKey(static_cast<Db>(d), all);
    package.reused[d] = built.findDatabase(package.keys[d]);
    write[d] = !package.reused[d];
    const std::string working = dir + kDatabaseNames[d] + "1.gdb";
    if (package.reused[d])
      linkOrCopyFile(package.reused[d]->workingFile, working);
    else
      copyTemplate(root, kDatabaseNames[d], working);
  }
  dm_.connectPackage(dir, "1", write);
  db::Attachment* const connections[] = {&dm_.dbToSys, &dm_.dbToApp, &dm_.dbToStk, &dm_.dbToHis};
  for (int d = 0; d < 4; ++d)
    if (write[d]) package.writing[d].emplace(*connections[d]);

  logs::writePollingLog(logs::kStep, station, "Process Out   (Start)");
  logs::writeStationLog(logs::kTop, station, "Process Out   (Start)");
  StepRunner runStep(snapshot, package, view_, station, dir);
  const int total = static_cast<int>(jobs.size());
  int number = 1;
  for (const auto& job : jobs) {
    setGauge(RunGauge::Gauge2, number++, total);
    view_.setText(RunLabel::lblDateTime, nowText());
    view_.setText(RunLabel::lblStatus, "Preparation Data In Progress...");
    view_.repaint();
    for (const Step& step : job) std::visit(runStep, step);
  }
  for (const Step& step : job99) std::visit(runStep, step);
  for (auto& t : package.writing)
    if (t) t->commit();
}

}  // namespace polling::process_out
