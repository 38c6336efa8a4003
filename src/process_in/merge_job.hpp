#pragma once
// A station's merge: what the merge routines know of the run, the station and the
// current job row, and the merge steps they share.
//
// Transactions: the job rows of one package change each central database in one
// transaction, and read (and, by the drop-known step, trim) each package database in
// one transaction of its own. commit() ends them all as one unit when the last routine
// has finished (see package_intake.hpp); a MergeJob destroyed without commit() rolls
// every one of them back, so a package whose merge fails or is killed anywhere leaves
// the central databases as they were before it. When job lines were logged by then, the
// station log says after them that the package was rolled back.
//
// Errors: DbError with the database's message (a table that the package or the central
// database lacks, a failing statement, a key violation); std::runtime_error from the
// log writers.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/run_view.hpp"
#include "db/batch_move.hpp"
#include "db/transaction.hpp"
#include "logs/log_writer.hpp"
#include "process_in/progress_view.hpp"
#include "package/job_rows.hpp"
#include "package/package_format.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

namespace polling::process_in {

// The four databases, central and package alike.
using package::Db;

// A job row of the package's POL_Station_Job: what the station sent for this store.
using package::JobRow;

struct MergeContext {
  bool masterReceiving = false;       // MAIN_STORE is not "Y", or an information centre
  bool transactionReceiving = false;  // MAIN_STORE is "Y"
  std::string station;                // P_STORE of the station being processed
  std::string package;                // the combined archive's name
  char storeRole = ' ';               // the first character of the station's P_STATUS
  std::string ownStore;               // DEFAULT_STORE
  std::vector<std::string> additionalStores;  // the package's P_STORE_ADD rows for the own store
  bool deleteMarked = false;          // CONFIRM_DELETE_SUPP_STK_CUST is "Y"
  std::string marker;                 // TEXT_DELETE_SUPP_STK_CUST, in upper case
  std::string processDir;             // <root>/In/<station>/Process/
  // How long a write to a central database waits for a row another program holds.
  std::chrono::seconds lockTimeout{60};
  JobRow job;
};

// The databases a merge works on, by Db: the central databases and the package
// databases of the station being processed.
struct MergeDatabases {
  std::array<db::Attachment*, 4> central;
  std::array<db::Attachment*, 4> package;
  // Called when a merge first reads a package database, to connect it unless it is
  // connected already. Empty: all are connected.
  std::function<void(Db)> connectPackage{};
};
// The data module's "From" and "To" connections.
MergeDatabases mergeDatabases(stations::PollingData& dm);

// Status texts of the merges. The dialog's label stores "&&", which it shows as "&";
// these are the texts as shown.
inline constexpr const char* kDeleting = "Deleting...";
inline constexpr const char* kAppending = "Appending...";
inline constexpr const char* kAppendingUpdating = "Appending & Updating...";
inline constexpr const char* kVerifyDeleting = "Verify & Deleting...";
inline constexpr const char* kDeletingMarked = "Deleting Marked Records...";

// Splits an index field list "A;B;C" into its fields.
std::vector<std::string> fieldList(const std::string& fields);

// The text of traceLine: a + " [" + b + "]", then " : Begin" when c is "B", " : End"
// when c is "E", and c itself otherwise.
std::string traceText(const std::string& a, const std::string& b, const std::string& c);

class MergeJob {
 public:
  // Everything given must outlive the job.
  MergeJob(const MergeDatabases& databases, const settings::Settings& settings, const MergeContext& context,
           app::RunView& view, ProgressView& progress);
  MergeJob(const MergeJob&) = delete;
  MergeJob& operator=(const MergeJob&) = delete;
  // Undecided after a job line was logged: "#12 " + package + " rolled back: nothing of
  // it was taken in" in the station log, as the transactions roll back.
  ~MergeJob();

  const MergeContext& context() const { return context_; }
  const JobRow& job() const { return context_.job; }
  // The job row's mode is "A"; every other mode updates.
  bool modeAll() const { return context_.job.mode == "A"; }
  // CLEAR_CHILD is "Y", read from Polling.ini at each call.
  bool clearChild() const;
  ProgressView& progress() { return progress_; }

  // The run dialog.
  void show(app::RunLabel label, const std::string& text);
  // Shows `table` in lblFiles, then `desc` in lblDesc.
  void showTable(const std::string& table, const std::string& desc);
  void repaint() { view_.repaint(); }
  const std::string& shown(app::RunLabel label) const { return texts_[static_cast<size_t>(label)]; }
  // Appends traceText(a, b, c) to the trace memo.
  void traceLine(const std::string& a, const std::string& b, const std::string& c);
  // Station log line: `lead`, the text of lblDesc, "   (" + outcome + ")".
  void logDesc(const char* prefix, const std::string& lead, const std::string& outcome);
  // The job done line: "#12 ", lblDesc + "   (Done)".
  void done() { logDesc(logs::kStep, "", "Done"); }

  // The unit's transactions, begun at first use. A central one waits at most the
  // context's lock time-out for what another program holds.
  db::Transaction& central(Db db);
  // The central database whose transaction was asked for last: where a statement that
  // failed ran.
  Db lastCentral() const { return lastCentral_; }
  db::Transaction& package(Db db);
  // Replaces the program directory's preference file `name` by `source` when the unit
  // commits, so that a package that is not taken in changes no file either.
  void installFile(const std::string& source, const std::string& name);
  // Ends the unit: prepares every central transaction with `description`, installs the
  // preference files, commits the stock database's transaction (the decision: whatever
  // happens later, the unit is taken in), then the others. A unit of the stock database
  // alone that installs no file is committed without the first phase. Throws DbError or
  // std::runtime_error; before the decision every change is rolled back.
  void commit(const std::string& description);

  // The package tables that the merges read, each once in upper case with its database,
  // the one read last at the end.
  const std::vector<std::pair<Db, std::string>>& packageTablesRead() const { return tablesRead_; }
  // Notes that a merge reads package table `table` of `db`; the steps below note theirs.
  void notePackageTable(Db db, const std::string& table);

  // True when the package table (narrowed by the SQL condition `filter`) has a row.
  // Throws DbError when the package has no such table.
  bool packageHasRows(Db db, const std::string& table, const std::string& filter = {});
  // Throws DbError when the central database has no such table.
  void openCentral(Db db, const std::string& table);
  // Runs one statement on the central database.
  void centralSql(Db db, const std::string& sql);
  // Copies the package rows of `packageTable` (narrowed by `filter`) into `centralTable`,
  // columns by name (see batchMove): Append inserts them (a duplicate key is an error),
  // AppendUpdate replaces the central rows with the same primary key. Opens both tables;
  // copies only when the package selection has a row.
  void copy(Db db, const std::string& packageTable, const std::string& filter, const std::string& centralTable,
            db::BatchMode mode);
  void copy(Db db, const std::string& table, db::BatchMode mode) { copy(db, table, {}, table, mode); }
  // The mirror pass: deletes every central row whose `keys` do not occur in the package
  // table (both read in key order, merged as they are read).
  void mirror(Db db, const std::string& table, const std::vector<std::string>& keys);
  // The marked-record deletion: shows "Deleting Marked Records...", collects the `field`
  // of every central row whose M_Desc equals the deletion marker and deletes those rows.
  // Returns the collected values, each quoted.
  std::vector<std::string> deleteMarked(Db db, const std::string& table, const std::string& field);
  // "Delete From " + table + " Where " + field + " In (" + the quoted values + ")", in
  // groups small enough for the database; nothing when there are no values.
  void deleteListed(Db db, const std::string& table, const std::string& field,
                    const std::vector<std::string>& quoted);
  // The record-by-record merge: for every package row of `packageTable`, the central row
  // of `centralTable` with the same `locate` fields is updated, or a new one inserted,
  // with the package row's `fields`; central columns outside `fields` keep their values
  // on an update and take their defaults on an insert. Without `locate` fields every
  // row is inserted. The rows travel as fetched (binary row buffers, see moveRows). The
  // progress dialog shows `caption` and the record count.
  void mergeRecords(Db db, const std::string& packageTable, const std::string& centralTable,
                    std::span<const char* const> fields, const std::vector<std::string>& locate,
                    const std::string& caption);
  // The drop-known step and the copy in one: copies with `mode` the package rows of
  // `table` whose `keys` equal those of no central row that meets `centralFilter` (an SQL
  // condition; empty: every central row), so that rows the central database holds stay
  // as they are. Opens both tables, then shows `status`; copies only when the package
  // table has a row. Both tables are read in key order and merged as they are read:
  // memory stays the same whatever their size.
  void copyNew(Db db, const std::string& table, const std::vector<std::string>& keys,
               const std::string& centralFilter, const std::string& status, db::BatchMode mode);
  // The central filter of a table with a date field: "(" condition ") and " D ">=" the
  // smallest and " and " D "<=" the largest date of package table `table`, read with
  // `rangeSql`; the last 3650 days when the package table has no dates.
  std::string dateRangeFilter(Db db, const std::string& table, const std::string& condition,
                              const std::string& dateField, const std::string& rangeSql);

 private:
  MergeDatabases databases_;
  const settings::Settings& settings_;
  const MergeContext& context_;
  app::RunView& view_;
  ProgressView& progress_;
  std::array<std::string, 6> texts_;
  std::array<std::optional<db::Transaction>, 4> central_;
  Db lastCentral_ = Db::Stk;
  std::array<std::optional<db::Transaction>, 4> package_;
  std::vector<std::pair<std::string, std::string>> files_;  // source, name in the program directory
  std::vector<std::pair<Db, std::string>> tablesRead_;
  bool jobLogged_ = false;  // a job line is in the station log
  bool decided_ = false;    // the stock database's commit took the unit in
};

// The stores whose records a station's transactions may repeat: the own store when the
// station's store role is "2" (a main store), otherwise the station itself, then the
// additional stores in their order.
std::vector<std::string> stationStores(const MergeContext& context);
// F + "=" + the first code quoted, then " or " + F + "=" + each further code quoted.
std::string storeCondition(const std::string& field, const std::vector<std::string>& stores);

}  // namespace polling::process_in
