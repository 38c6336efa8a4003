/*
 * Turns one Process Out job row into a plan of steps. exporterOf picks the first line of
 * kExporters whose type and routine number match, acts checks that this line works at the running
 * kind of store, and the routine returns copy, log, pause and file steps in order. Most routines
 * narrow rows by the job's mode: "A" takes whole tables, while other modes add a From..To window
 * on a date column of the table. Store role, stock posting, price level options and the sales
 * switches in JobContext shape the WHERE text. The routines only build text and step values, and
 * exportStationTables adds the POL tables after a station's job rows.
 */
#include "process_out/exporters.hpp"


#include "db/sql.hpp"
#include "logs/log_writer.hpp"
#include "platform/date_text.hpp"
#include "settings/settings.hpp"
#include "stations/catalogue.hpp"

namespace polling::process_out {
namespace {

using db::BatchMode;
using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr const char* kDone = "   (Done)";

using settings::trim;
using settings::upper;

// Compared after upper, so "a" also counts as all; in mode "A" no routine adds a date window.
bool modeAll(const JobContext& c) { return upper(c.job.mode) == "A"; }

std::string fromText(const JobContext& c) { return sqlDate(c.from); }
std::string toText(const JobContext& c) { return sqlDate(c.to); }
// Used on update-stamp columns that carry a time. Because sqlDate gives midnight, To = 2024-03-05
// becomes the 03/06/2024 bound, so a row stamped 2024-03-05 15:00 is still taken. Close and
// journal dates use toText instead.
std::string toPlusOneText(const JobContext& c) { return sqlDate(year_month_day{sys_days{c.to} + days{1}}); }

std::string selectAll(const std::string& table) { return "SELECT * From " + table; }

// Source and target are the same package database. Every step starts with rows switched on, and
// callers switch them off afterwards where needed.
CopyStep copy(Db db, const std::string& table, const std::string& description,
              const std::string& sql, BatchMode mode = BatchMode::Append) {
  return CopyStep{table, description, db, db, sql, mode, true};
}

// Logged under logs::kStep as the description followed by "   (Done)".
LogStep done(const std::string& description) { return {logs::kStep, description + kDone}; }

// Mode "I": the file travels only when it changed on or after the From date, which an
// update row without a time cannot show.
bool changedSinceFrom(const JobContext& c) {
  // Modes other than "I" never filter on the stamp.
  if (upper(c.job.mode) != "I") return true;
  // No row, or a NULL M_UPDATE: mode "I" has nothing to compare, so nothing is sent.
  if (!c.fileUpdate) return false;
  const std::string& stamp = *c.fileUpdate;  // YYYY-MM-DD ...
  const int y = std::stoi(stamp.substr(0, 4));
  const unsigned m = std::stoul(stamp.substr(5, 2)), d = std::stoul(stamp.substr(8, 2));
  // Only the date part counts. "2024-03-05 23:10" with From 2024-03-05 compares 2024-03-05 >=
  // 2024-03-05 and sends the file.
  return year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}} >= c.from;
}

// Whole table from the system database, sent only with an update row and, in mode "I", a change
// since From.
std::vector<Step> exportSys1(const JobContext& c) {
  if (!c.hasUpdateRow || !changedSinceFrom(c)) return {};
  return {copy(Db::Sys, c.job.table, c.job.desc, selectAll(c.job.table)), done(c.job.desc)};
}

// Copies each table once plain with a "#121 " done line, then again as a GuardedCopy whose failure
// is logged under "#122 " and passed over. Pauses separate each pair. The plain link copy is
// described with the schema text, and the guarded one with the link text.
std::vector<Step> exportSpSchema(const JobContext& c) {
  const std::string schema = c.job.desc + " (Sp Schema)";
  const std::string link = c.job.desc + " (Sp Schema Link)";
  const auto pass = [&](const std::string& table, const std::string& description) {
    return copy(Db::App, table, description, selectAll(table));
  };
  return {pass("Mas_Sp_Schema", schema),
          LogStep{"#121 ", "[Process Out] " + schema + kDone},
          PauseStep{},
          GuardedCopy{pass("Mas_Sp_Schema", schema), "#122 ", "[Process Out] " + schema},
          PauseStep{},
          pass("Mas_Sp_Schema_Link", schema),
          LogStep{"#121 ", "[Process Out] " + schema + kDone},
          PauseStep{},
          GuardedCopy{pass("Mas_Sp_Schema_Link", link), "#122 ", "[Process Out] " + link},
          PauseStep{}};
}

std::vector<Step> exportApp1(const JobContext& c) {
  // SURVEY is the one file sent without an update row, but in mode "I" it still needs a stamp to
  // pass changedSinceFrom.
  if (upper(c.job.file) != "SURVEY" && !c.hasUpdateRow) return {};
  if (!changedSinceFrom(c)) return {};
  std::vector<Step> steps{copy(Db::App, c.job.table, c.job.desc, selectAll(c.job.table)),
                          LogStep{"#120 ", "[Process Out] " + c.job.desc + kDone}, PauseStep{}};
  // Holds the description of the last table shown, so the closing done line names the final extra
  // when MAS_USER pulls in its link, price-level and schema tables.
  std::string lastShown = c.job.desc;
  if (upper(c.job.table) == "MAS_USER") {
    const std::string userLink = c.job.desc + " (User Link)";
    const std::string priceLevel = c.job.desc + " (User Price Level)";
    steps.insert(steps.end(),
                 {copy(Db::App, "MAS_User_Link", userLink, selectAll("MAS_User_Link")),
                  LogStep{"#121 ", "[Process Out] " + userLink + kDone}, PauseStep{},
                  copy(Db::App, "Mas_User_PriceLevel", priceLevel, selectAll("Mas_User_PriceLevel")),
                  LogStep{"#122 ", "[Process Out] " + priceLevel + kDone}, PauseStep{}});
    const auto sp = exportSpSchema(c);
    steps.insert(steps.end(), sp.begin(), sp.end());
    lastShown = c.job.desc + " (Sp Schema Link)";
  }
  steps.push_back(done(lastShown));
  return steps;
}

// Needs the update row like exportSys1. MAS_MEASUREMENT also sends its link table under the same
// description.
std::vector<Step> exportApp2(const JobContext& c) {
  if (!c.hasUpdateRow || !changedSinceFrom(c)) return {};
  std::vector<Step> steps{copy(Db::App, c.job.table, c.job.desc, selectAll(c.job.table))};
  if (upper(c.job.table) == "MAS_MEASUREMENT")
    steps.push_back(copy(Db::App, "MAS_Measurement_Link", c.job.desc, selectAll("MAS_Measurement_Link")));
  steps.push_back(done(c.job.desc));
  return steps;
}

// Selects the PLU link ids of stock changed within From..To+1, so the stock side tables follow the
// changes of Mas_Stock.
std::string changedStock(const JobContext& c) {
  return "M_PluLinkID In (SELECT M_PluLinkID From Mas_Stock Where M_Update >= " + fromText(c) +
         " and M_Update <= " + toPlusOneText(c) + ")";
}

// The selection of Mas_Stock_Price by the station's price level option.
std::string stockPriceSql(const JobContext& c) {
  // The option is the second character of the station status. '0' keeps the station's level, '1'
  // the main store's level and '2' both. Any other character, or a status shorter than two, keeps
  // every level.
  const std::string base = selectAll("Mas_Stock_Price");
  const std::string main = db::quote(c.mainLevel), station = db::quote(c.stationLevel);
  const char option = c.stationStatus.size() > 1 ? c.stationStatus[1] : ' ';
  std::string levels;
  switch (option) {
    case '0': levels = "M_LEVEL = " + station; break;
    case '1': levels = "M_LEVEL = " + main; break;
    case '2': levels = "M_LEVEL = " + main + " or M_LEVEL = " + station; break;
    default: return modeAll(c) ? base : base + " Where " + changedStock(c);
  }
  if (modeAll(c)) return base + " Where " + levels;
  // Without brackets, "and" would bind to the station level alone and every main-level row would
  // travel. With them, mode "I" and option '2' give "Where (M_LEVEL = main or M_LEVEL = station)
  // and M_PluLinkID In (...)".
  if (option == '2') levels = "(" + levels + ")";
  return base + " Where " + levels + " and " + changedStock(c);
}

// Unlike exportApp1 and exportApp2, this routine sends without an update row and filters on the
// tables' own M_Update.
std::vector<Step> exportApp3(const JobContext& c) {
  const auto byUpdate = [&](const std::string& table, const std::string& tail) {
    return modeAll(c) ? selectAll(table)
                      : selectAll(table) + " Where M_Update >= " + fromText(c) + " and M_Update <= " +
                            toPlusOneText(c) + tail;
  };
  std::vector<Step> steps{copy(Db::App, c.job.table, c.job.desc, byUpdate(c.job.table, ""))};
  const std::string table = upper(c.job.table);
  if (table == "MAS_STOCK") {
    const auto filtered = [&](const std::string& t) {
      return modeAll(c) ? selectAll(t) : selectAll(t) + " Where " + changedStock(c);
    };
    // Built apart so its row copy can follow SUPPLIER_LINK. When that is off, the package table is
    // only opened.
    CopyStep supp = copy(Db::App, "Mas_Stock_Supp", c.job.desc, filtered("Mas_Stock_Supp"));
    supp.copyRows = c.supplierLink;
    // Mas_Purchase_Amount and Mas_Stock_Purc_Amt travel whole in every mode. The other side tables
    // follow changedStock.
    steps.insert(steps.end(),
                 {copy(Db::App, "Mas_Stock_CS", c.job.desc, filtered("Mas_Stock_CS")),
                  copy(Db::App, "Mas_Stock_HM", c.job.desc, filtered("Mas_Stock_HM")),
                  copy(Db::App, "Mas_Stock_Price", c.job.desc, stockPriceSql(c)), supp,
                  copy(Db::App, "Mas_Purchase_Amount", c.job.desc, selectAll("Mas_Purchase_Amount")),
                  copy(Db::App, "Mas_Stock_Purc_Amt", c.job.desc, selectAll("Mas_Stock_Purc_Amt")),
                  copy(Db::App, "Mas_Stock_Weight", c.job.desc, filtered("Mas_Stock_Weight")),
                  copy(Db::App, "Mas_Stock_Barcode", c.job.desc, filtered("Mas_Stock_Barcode"))});
  } else if (table == "MAS_PROMOTION") {
    // The promotion tables are filtered on their own M_Update, not through the PLU subquery.
    for (const char* t : {"Mas_Promotion_Group", "Mas_Promotion_Item", "Mas_Promotion_Qty_Price", "Mas_Promotion_Store"})
      steps.push_back(copy(Db::App, t, c.job.desc, byUpdate(t, " ")));
  }
  steps.push_back(done(c.job.desc));
  return steps;
}

// The text that follows a store column: the stores whose journals go to this station.
std::string storeCondition(const JobContext& c) {
  // The role is the first status character, and an empty status counts as no role. A main store
  // sending to a role-'3' station lists all its stores, for example In ('S001','S005'). A remote
  // store always names itself, and a main store otherwise names the station.
  const char role = c.stationStatus.empty() ? ' ' : c.stationStatus[0];
  if (c.identity.mainStore && role == '3') return "In " + c.storeList;
  if (!c.identity.mainStore) return "= " + db::quote(c.identity.ownStore);
  return "= " + db::quote(c.station);
}

std::string journalFilter(const JobContext& c) {
  const std::string document = stations::journalDocument(c.job.file);
  // A file with no journal document gets no filter. exportStk11 then switches its rows off and
  // drops the done line.
  if (document.empty()) return "";
  const std::string cond = storeCondition(c);
  // Stock posting selects posted journals ('P'), otherwise 'L'.
  const char status = c.identity.stockPost ? 'P' : 'L';
  // A posted TRFOUT takes transfers whose source or destination store matches, with document 'O'.
  // Every other case matches the source store and the file's own document.
  std::string filter =
      c.job.file == "TRFOUT" && status == 'P'
          ? " where (S_Store_From " + cond + " or S_Store_To " + cond + ") and S_Status = 'P' and S_Document = 'O'"
          : " where S_Store_From " + cond + " and S_Status = '" + status + "' and S_Document = '" +
                document + "'";
  // S_date is compared with To itself, not To plus one day.
  if (!modeAll(c)) filter += " and S_date >= " + fromText(c) + " and S_date <= " + toText(c);
  return filter;
}

std::vector<Step> exportStk11(const JobContext& c) {
  const std::string filter = journalFilter(c);
  const auto step = [&](const std::string& table, const std::string& sql) {
    // AppendUpdate, so rows already in the package table are updated rather than added again.
    CopyStep s = copy(Db::Stk, table, c.job.desc, sql, BatchMode::AppendUpdate);
    s.copyRows = !filter.empty();
    return s;
  };
  // The two detail tables take the S_ID values of STK_MLedger rows under the same filter, whatever
  // table the job row names.
  std::vector<Step> steps{
      step(c.job.table, selectAll(c.job.table) + filter),
      step("STK_SLedger", selectAll("STK_SLedger") + " Where S_ID In (SELECT S_ID From STK_MLedger" + filter + ")"),
      step("STK_SLedger_SN", selectAll("STK_SLedger_SN") + " Where S_ID In (SELECT S_ID From STK_MLedger" + filter + ")")};
  if (!filter.empty()) steps.push_back(done(c.job.desc));
  return steps;
}

std::vector<Step> exportStk12(const JobContext& c) {
  // A store that is neither main nor stock-posting sends nothing.
  if (!c.identity.mainStore && !c.identity.stockPost) return {};
  const std::string cond = storeCondition(c);
  std::string sql = selectAll(c.job.table) + " where S_Store " + cond;
  if (!modeAll(c)) sql += " and S_Update >= " + fromText(c) + " and S_Update <= " + toPlusOneText(c);
  std::vector<Step> steps{copy(Db::Stk, c.job.table, c.job.desc, sql)};
  std::string lastShown = c.job.desc;
  // The table name is trimmed before comparing. STK_MOVEMENT adds its serial-number table,
  // windowed on S_Modify_date, and the done line then names "(SN)".
  if (upper(trim(c.job.table)) == "STK_MOVEMENT") {
    lastShown = c.job.desc + " (SN)";
    std::string sn = selectAll("STK_MOVEMENT_SN") + " where S_Store " + cond;
    if (!modeAll(c)) sn += " and S_Modify_date >= " + fromText(c) + " and S_Modify_date <= " + toPlusOneText(c);
    steps.push_back(copy(Db::Stk, "STK_MOVEMENT_SN", lastShown, sn));
  }
  steps.push_back(done(lastShown));
  return steps;
}

std::vector<Step> exportStk13(const JobContext& c) {
  // Only the station's own rows, on S_Update up to To plus one day.
  std::string sql = selectAll(c.job.table) + " Where S_Store = " + db::quote(c.station);
  if (!modeAll(c)) sql += " and S_Update >= " + fromText(c) + " and S_Update <= " + toPlusOneText(c);
  return {copy(Db::Stk, c.job.table, c.job.desc, sql), done(c.job.desc)};
}

std::vector<Step> exportStk14(const JobContext& c) {
  // Rows of store '0' never travel.
  const std::string sql = modeAll(c) ? selectAll(c.job.table) + " Where M_Store <> '0' "
                                     : selectAll(c.job.table) + " Where M_Store <> '0' and M_Date_Change >= " +
                                           fromText(c) + " and M_Date_Change <= " + toPlusOneText(c);
  return {copy(Db::Stk, c.job.table, c.job.desc, sql), done(c.job.desc)};
}

std::vector<Step> exportPos21(const JobContext& c) {
  struct SalesTable {
    std::string table, description;
    const char* dateColumn;
    // Points into c.sales, so each entry reads the current switch of its table.
    const bool* sw;  // nullptr: always copied
    Db db;
  };
  const SalesTable tables[] = {
      {c.job.table, c.job.desc, "Sales_CloseDate", &c.sales.sales, Db::Stk},
      {"POS_CloseInfo", "Closing File Information", "CI_CloseDate", &c.sales.closeInfo, Db::Stk},
      {"POS_Payment", "Payment Tender File", "PYMT_CloseDate", &c.sales.payment, Db::Stk},
      {"POS_PaySumm", "Total Payment File", "PYSUMM_CloseDate", &c.sales.paySumm, Db::Stk},
      {"POS_SalesDtl", "Transaction Sales Details", "SDTL_CloseDate", &c.sales.salesDtl, Db::Stk},
      {"POS_TransVoid", "Transaction Void Details", "TV_CloseDate", &c.sales.transVoid, Db::Stk},
      {"Pos_SubDtl", "Transaction Sub Details", "Sd_CloseDate", nullptr, Db::Stk},
      {"POS_ATTENDANCE", "Time Attendance Report", "S_DATE", &c.sales.timeAttendance, Db::His},
  };
  std::vector<Step> steps;
  for (const SalesTable& t : tables) {
    const std::string sql = modeAll(c) ? selectAll(t.table)
                                       : selectAll(t.table) + " Where " + t.dateColumn + " >= " + fromText(c) +
                                             " and " + t.dateColumn + " <= " + toText(c);
    CopyStep s = copy(t.db, t.table, t.description, sql);
    // A switched-off table loses both its rows and its SQL, so its query is not opened and the
    // package table is only opened.
    if (t.sw && !*t.sw) {
      s.copyRows = false;
      s.sql.clear();
    }
    steps.push_back(s);
  }
  // One done line closes the eight copies and always names the attendance report, whatever
  // switches are on.
  steps.push_back(done("Time Attendance Report"));
  return steps;
}

std::vector<Step> exportHis31(const JobContext& c) {
  const std::string table = upper(c.job.table);
  // Only CTRAUDIT and POS_ACTIVITIES have a selection, on their close or activity dates.
  std::string sql;
  if (table == "CTRAUDIT")
    sql = modeAll(c) ? selectAll(c.job.table)
                     : selectAll(c.job.table) + " Where AUD_CloseDate >= " + fromText(c) +
                           " and Aud_CloseDate <= " + toText(c);
  else if (table == "POS_ACTIVITIES")
    sql = modeAll(c) ? selectAll(c.job.table)
                     : selectAll(c.job.table) + " Where OR_Date >= " + fromText(c) + " and OR_Date <= " + toText(c);
  // Any other table gets no SQL text, and opening the query fails the run.
  return {copy(Db::His, c.job.table, c.job.desc, sql.empty() ? " " : sql), done(c.job.desc)};
}

std::vector<Step> exportCus41(const JobContext& c) {
  const std::string sql = modeAll(c) ? selectAll(c.job.table)
                                     : selectAll(c.job.table) + " Where CB_CloseDate >= " + fromText(c) +
                                           " and CB_CloseDate <= " + toText(c);
  // The customer balances follow the job window, then SAL_CUSTOMER_BAL travels whole with its own
  // point-detail log line.
  return {copy(Db::Stk, c.job.table, c.job.desc, sql), done(c.job.desc),
          copy(Db::Stk, "SAL_CUSTOMER_BAL", "Customer Point", selectAll("SAL_CUSTOMER_BAL")),
          LogStep{logs::kPointDetail, std::string("Customer Point") + kDone}};
}

std::vector<Step> exportStp(const JobContext& c) {
  // No SQL: the job's table field names the preference file to copy.
  return {FileCopyStep{c.job.table, c.job.desc}, done(c.job.desc)};
}

enum class ActsAt { MainStore, Always, MainOrStockPost, NotInfoCenter };

// NotInfoCenter fails only for a main store that is also an information center.
bool acts(ActsAt when, const RunIdentity& id) {
  switch (when) {
    case ActsAt::MainStore: return id.mainStore;
    case ActsAt::Always: return true;
    case ActsAt::MainOrStockPost: return id.mainStore || id.stockPost;
    case ActsAt::NotInfoCenter: return !(id.mainStore && id.infoCenter);
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

struct Exporter {
  const char* type;
  int fileNo;  // -1: any
  std::vector<Step> (*routine)(const JobContext&);
  ActsAt when;
  // True on the lines for SYS 1, APP 1 and APP 2 only.
  bool needsUpdateRow;  // sends nothing without the file's MAS_DATE_UPDATE row
};

// Dispatch by job type and routine number; the first matching line wins.
const Exporter kExporters[] = {
    {"SYS", 1, exportSys1, ActsAt::MainStore, true},        {"APP", 1, exportApp1, ActsAt::MainStore, true},
    {"APP", 2, exportApp2, ActsAt::MainStore, true},        {"APP", 3, exportApp3, ActsAt::MainStore, false},
    {"STP", -1, exportStp, ActsAt::MainStore, false},       {"STK", 11, exportStk11, ActsAt::Always, false},
    {"STK", 12, exportStk12, ActsAt::MainOrStockPost, false}, {"STK", 13, exportStk13, ActsAt::MainStore, false},
    {"STK", 14, exportStk14, ActsAt::MainStore, false},     {"POS", 21, exportPos21, ActsAt::NotInfoCenter, false},
    {"HIS", 31, exportHis31, ActsAt::NotInfoCenter, false}, {"CUS", 41, exportCus41, ActsAt::NotInfoCenter, false},
};

// Type is matched case-sensitively, and STP's -1 accepts any routine number. No match gives
// nullptr.
const Exporter* exporterOf(const JobContext& context) {
  for (const Exporter& e : kExporters)
    if (context.job.type == e.type && (e.fileNo < 0 || context.job.fileNo == e.fileNo)) return &e;
  return nullptr;
}

}  // namespace

// Wraps the platform's text for local midnight of the day in single quotes.
std::string sqlDate(year_month_day day) { return "'" + polling::sqlDate(localMidnight(day)) + "'"; }

std::vector<Step> exportJob(const JobContext& context) {
  const Exporter* e = exporterOf(context);
  // Both an unknown job and an exporter that does not act at this store give an empty plan.
  return e && acts(e->when, context.identity) ? e->routine(context) : std::vector<Step>{};
}

// Reports only the row check, not the mode "I" stamp check: true when the matched exporter acts
// here, needs a row and has none.
bool skippedForWantOfUpdateRow(const JobContext& context) {
  const Exporter* e = exporterOf(context);
  // The survey travels without a row (exportApp1).
  return !context.hasUpdateRow && e && e->needsUpdateRow && acts(e->when, context.identity) &&
         upper(context.job.file) != "SURVEY";
}

// Copies the three POL tables whole from the stock database, closed by one done line.
std::vector<Step> exportStationTables() {
  const char* description = "Polling Job Status";
  return {copy(Db::Stk, "POL_Station", description, selectAll("POL_Station")),
          copy(Db::Stk, "POL_Station_Job", description, selectAll("POL_Station_Job")),
          copy(Db::Stk, "POL_Station_Add", description, selectAll("POL_Station_Add")),
          done(description)};
}

}  // namespace polling::process_out
