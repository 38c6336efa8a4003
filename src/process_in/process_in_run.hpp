#pragma once
// A Process In run: the Process In dialog without its window. For every station active
// for receiving it unpacks the station's package (the package reader), stamps the
// station, connects the package databases and merges each job row that the station
// wrote for this store into the central databases. The window (or the headless command)
// shows the RunView and the ProgressView and forwards the File Date and the OK button.
//
// Each station's package is merged as one unit (see stations/package_intake.hpp): all
// of it or nothing, and once: what a killed run left unfinished is resolved when the
// data module connects, a package already taken in is passed over, and the combined archive leaves Files/ for Updated/
// only once its merge has committed.
//
// Before anything of a package is merged, its job rows are checked against the
// transmission catalogue and the sender's kind (package/job_rows.hpp).
//
// Errors: only this machine stops a run. run() throws on the first error that is not the
// package's fault (DbError with the database's message, std::runtime_error from the
// logs and files), after writing it to the polling log and the station log: packages
// merged before it stay merged, the failing one is not merged at all and stays in
// Files/, the end lines and LAST_PROCESS_IN are not written, the labels show where it
// stopped. A package that is missing is no error (logged "(Not Found)"); a package that
// is damaged or incomplete, holds a job row the catalogue refuses, or fails its merge on
// what it holds (a table that does not fit the central one, a value the central table
// refuses, a part that is no database: see package_fault.hpp) is moved to Rejected/
// with the reason, nothing of it merged, and the run goes on (Result::PackageRefused).
// A package whose merge waits longer than [PROCESS_IN] LOCK_TIMEOUT for a row another
// program holds is rolled back and left in Files/, its table and the program holding it
// logged, and the run goes on (Result::PackageRefused).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/package_journal.hpp"
#include "platform/run_view.hpp"
#include "platform/store_identity.hpp"
#include "process_in/package_closer.hpp"
#include "process_in/package_reader.hpp"
#include "package/job_rows.hpp"
#include "package/package_format.hpp"
#include "process_in/progress_view.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

namespace polling::process_in {

class PackageOpener;

// The schema upgrade of the central staging tables, done at the start of every run:
// TMP_MLEDGER (on the stock database) and TMP_STOCK (on the application database) of
// an older central database receive the columns that the merges copy into them. The
// first error ends the upgrade and is ignored: the run merges the databases as they are.
void upgradeStagingTables(db::Attachment& stock, db::Attachment& application);

// What became of a package that unpacked.
enum class MergeOutcome {
  Merged,    // taken in and moved to Updated/
  Rejected,  // not one of ours after all: moved to Rejected/
  Held,      // another program held a row longer than the lock time-out: rolled back,
             // left in Files/ for the next run
};

class ProcessIn {
 public:
  // `fileDate`: which day's packages are taken in (the date of the package selected in
  // the main window, or today). Reads the deletion flag and marker from the settings.
  // Everything given must outlive the run.
  ProcessIn(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
            app::RunView& view, ProgressView& progress, std::chrono::year_month_day fileDate);
  // Clears the station filter the run set.
  ~ProcessIn();
  ProcessIn(const ProcessIn&) = delete;
  ProcessIn& operator=(const ProcessIn&) = delete;

  // "Process In...[ Last Process Date : <LAST_PROCESS_IN or Nil> ]".
  std::string caption() const;
  std::chrono::year_month_day fileDate() const { return fileDate_; }
  void setFileDate(std::chrono::year_month_day day) { fileDate_ = day; }
  // Visits only these stations of those active for receiving (a run for the packages of
  // an earlier day); every one when not called.
  void restrictTo(std::vector<std::string> stations) { only_ = std::move(stations); }

  enum class Result {
    Completed,        // every station taken in (a missing package is no failure)
    PackageRefused,   // every station done; a package was rejected, could not be
                      // unpacked or was held back by a row another program held (logged)
  };
  // The OK button: the run. LAST_PROCESS_IN then holds the File Date.
  Result run();
  bool okPressed() const { return okPressed_; }
  // The packages that the run merged (those passed over as taken in before not counted).
  int packagesTakenIn() const { return packagesTakenIn_; }
  // Where each station's package is reported, with the rows of each package table that
  // its merge read (the job rows' table included, tables without rows left out); none
  // when null. Must outlive the run.
  void setJournal(app::PackageJournal* journal) { journal_ = journal; }

 private:
  bool processStations();
  void stampStation();
  // Empties the station's working folders after the run's error, logging a failure.
  void waitForCloserAfterError(PackageCloser& closer, const std::string& station);
  void emptyWorkingFoldersAfterError(const std::string& root, const std::string& station);
  MergeOutcome mergeStation(const package::PackageStation& package, char storeRole, Restore& restored);
  // Merges the package's job rows as one unit, `opener` opening the package databases
  // they read besides the stock database; throws UnusablePackage when a package database
  // the jobs use does not unpack or open.
  void mergePackage(const package::PackageStation& package, char storeRole, Restore& restored,
                    const std::string& processDir, PackageOpener& opener);
  // Unpacks package database `db` when it is still packed, and connects it.
  void connectPackageDatabase(const package::PackageStation& package, Restore& restored, package::Db db);
  void report(const std::string& station, const Restore& restored, std::optional<MergeOutcome> merged);
  std::vector<std::string> additionalStores();
  std::vector<package::JobRow> jobRows();

  stations::PollingData& dm_;
  settings::Settings& settings_;
  app::StoreIdentity identity_;
  app::RunView& view_;
  ProgressView& progress_;
  std::chrono::year_month_day fileDate_;
  bool deleteMarked_ = false;
  std::string marker_;
  bool okPressed_ = false;
  int packagesTakenIn_ = 0;
  std::optional<std::vector<std::string>> only_;
  std::chrono::seconds lockTimeout_{60};
  app::PackageJournal* journal_ = nullptr;
  std::vector<std::pair<std::string, long long>> mergedRows_;  // of the last package merged
  std::vector<package::Db> lastOtherDatabasesRead_;          // by the last job rows read
};

}  // namespace polling::process_in
