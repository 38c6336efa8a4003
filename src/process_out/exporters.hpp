#pragma once
// The exporters of Process Out: for one job row of one station, the steps that fill the
// station's package databases. Each exporter only plans: it returns the copy steps (with
// their SQL text), log lines and pauses in order, and the run carries them out. This
// keeps every selection rule a plain function of its inputs.
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/batch_move.hpp"
#include "package/package_format.hpp"

namespace polling::process_out {

using package::Db;

// The running store, from its store identity.
struct RunIdentity {
  bool mainStore = false;    // MAIN_STORE is "Y"
  bool infoCenter = false;   // INFORMATION_CENTER true
  bool stockPost = false;    // STOCK_POST is "Y"
  std::string ownStore;      // DEFAULT_STORE
};

// The seven switches of section SALES_TRANSACTION.
struct SalesSwitches {
  bool sales = false, closeInfo = false, payment = false, paySumm = false, salesDtl = false,
       transVoid = false, timeAttendance = false;
};

struct JobRow {
  std::string file;    // P_FILE
  std::string type;    // P_TYPE
  std::string table;   // P_TABLE
  int fileNo = 0;      // P_FILENO
  std::string desc;    // P_DESC
  std::string mode;    // P_STATUS
};

// What an exporter knows about the run, the station and the job row.
struct JobContext {
  RunIdentity identity;
  std::chrono::year_month_day from, to;
  std::string station;        // P_STORE
  std::string stationStatus;  // the station option string
  std::string storeList;      // ('S001','S005') for a station of store role 3, else empty
  JobRow job;
  // The file's row of MAS_DATE_UPDATE. A row whose M_UPDATE is NULL still lets the
  // file travel in modes "A" and "C"; mode "I" has no time to compare and sends nothing.
  bool hasUpdateRow = false;
  std::optional<std::string> fileUpdate;  // its M_UPDATE; nothing when NULL or without a row
  std::string mainLevel;     // M_DEFAULTPRICE of the own store
  std::string stationLevel;  // M_DEFAULTPRICE of the station
  bool supplierLink = false;  // SUPPLIER_LINK
  SalesSwitches sales;
};

// One copy step: rows of `sql` on the central database into the package table.
struct CopyStep {
  std::string table;        // package table
  std::string description;
  Db source;
  Db target;
  std::string sql;          // empty: the query is not opened and nothing is copied
  db::BatchMode mode = db::BatchMode::Append;
  bool copyRows = true;     // false: switched off, the package table is only opened
};
// A copy whose failure is logged and passed over; it leaves no row behind either way.
struct GuardedCopy {
  CopyStep copy;
  std::string prefix;
  std::string text;  // logged with "   (Done)" or "   (Error)"
};
struct LogStep {
  std::string prefix;
  std::string text;
};
struct PauseStep {};
// A preference file copied from the program directory into the station's Process folder.
struct FileCopyStep {
  std::string file;
  std::string description;
};

using Step = std::variant<CopyStep, GuardedCopy, LogStep, PauseStep, FileCopyStep>;

// "'mm/dd/yyyy'", the form of dates in SQL text.
std::string sqlDate(std::chrono::year_month_day day);

// True when the job's routine sends nothing because the file has no MAS_DATE_UPDATE
// row (the simple master routines of the system and application databases).
bool skippedForWantOfUpdateRow(const JobContext& context);

// The steps of a job row, by its type and routine number; empty when no exporter
// matches or the matching one does not act at this store.
std::vector<Step> exportJob(const JobContext& context);
// The station tables, copied for every station after its job rows.
std::vector<Step> exportStationTables();

}  // namespace polling::process_out
