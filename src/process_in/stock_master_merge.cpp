// The stock master with its sub-tables, and the promotions. In the update modes the
// stock master and its keyed sub-tables are merged record by record over fixed field
// lists, so that central columns outside the lists keep their values; the incoming
// stock records are staged in TMP_STOCK, whose link ids select the sub-table rows that
// CLEAR_CHILD clears.
#include <span>

#include "process_in/merges.hpp"

namespace polling::process_in {
namespace {

using app::RunLabel;
using db::BatchMode;

constexpr const char* kStockFields[] = {
    "M_PLUCODE",      "M_SHORTDESC",     "M_DESC",          "M_ODESC",        "M_BARCODE",
    "M_LINKCODE",     "M_ALU",           "M_REMARK",        "M_UNITCOST",     "M_SHELF",
    "M_RECVPACK",     "M_SALEPACK",      "M_STOCKPACK",     "M_RECVUNIT",     "M_SALEUNIT",
    "M_ORDQTY",       "M_MINLEVEL",      "M_NORMLEVEL",     "M_MAXLEVEL",     "M_ACTIVE",
    "M_DISCOUNT",     "M_COMMISSION",    "M_EXPIRE",        "M_TAX1",         "M_TAX2",
    "M_TAX3",         "M_TAX4",          "M_UPDATE",        "M_CREATE",       "M_TYPE",
    "M_PHOTO",        "M_CS",            "M_CS_ROW",        "M_CS_COL",       "M_GROUP",
    "M_DEPARTMENT",   "M_CATEGORY",      "M_BRAND",         "M_PLULINKID",    "M_COLOR",
    "M_SIZE",         "M_POINT",         "M_ORDERCOST",     "M_COST_EFFECT",  "M_PHOTO_NAME",
    "M_SN",           "M_NO_RECEIPT",    "M_POINT_COLLECT", "M_QTY_PER_RCPT", "M_SALESPERSON",
    "M_BELOWCOST",    "M_USER",          "M_UPDATE_COST",   "M_UNITCOST_OLD", "M_UNITCOST_FROM",
    "M_STATUS",       "M_PROMTYPE",      "M_PROMCODE",      "M_PROMDESC",     "M_DEFAULT_SUPPLIER",
    "M_PURCHASE_TAX", "M_SALES_TAX"};
static_assert(std::size(kStockFields) == 62);

constexpr const char* kStockCsFields[] = {"M_PLUCODE", "M_LINKCODE", "M_CS",    "M_DESC",
                                          "M_ROW",     "M_COLUMN",   "M_ODESC", "M_PLULINKID"};
constexpr const char* kStockHmFields[] = {"M_PLUCODE", "M_HMPLUCODE", "M_HMLINKCODE", "M_LINKCODE",
                                          "M_QTY",     "M_PLULINKID", "M_HMPLULINKID"};
constexpr const char* kStockPriceFields[] = {
    "M_PLUCODE",        "M_LINKCODE",     "M_LEVEL",          "M_PRICE",           "M_DATEFROM",
    "M_DATETO",         "M_TIMEFROM",     "M_TIMETO",         "M_DISCPRICE",       "M_DATEACTIVE",
    "M_TIMEACTIVE",     "M_QTY",          "M_OFQTY",          "M_PROFIT",          "M_MARKUP",
    "M_MARKDOWN",       "M_DISCPERC",     "M_DISCAMT",        "M_PLULINKID",       "M_MIX_MATCH",
    "M_USER",           "M_UPDATE_PRICE", "M_PRICE_OLD",      "M_PRICE_FROM",      "M_USER_DISCPRICE",
    "M_UPDATE_DISCPRICE", "M_DISCPRICE_OLD", "M_DISCPRICE_FROM", "M_STATUS",       "M_DATEACTIVE2",
    "M_DATEFROM2",      "M_DATETO2",      "M_TIMEACTIVE2",    "M_TIMEFROM2",       "M_TIMETO2",
    "M_DISCAMT2",       "M_DISCPRICE2",   "M_DISCPERC2",      "M_PROMTYPE",        "M_PROMCODE",
    "M_PROMDESC",       "M_SALES_TAX",    "M_TAX_AMT",        "M_TAX_RATE",        "M_TAX_INCLUSIVE",
    "M_SUBTOTAL"};
static_assert(std::size(kStockPriceFields) == 46);
constexpr const char* kStockSuppFields[] = {"M_PLUCODE",   "M_LINKCODE", "M_SUPPLIER",    "M_PLULINKID", "M_CS_COL",
                                            "M_CS_ROW",    "M_ORDERCOST", "M_ORDERCOST2", "M_COSTDATE2", "M_SPCORDERCOST",
                                            "M_DATEFROM",  "M_DATETO",   "M_MEMO"};
constexpr const char* kStockWeightFields[] = {"M_PLULINKID", "M_STATUS"};
constexpr const char* kStockBarcodeFields[] = {"M_PLULINKID", "M_BARCODE"};

// The sub-tables of the stock master, merged in this order after it.
struct StockSubTable {
  const char* table;
  const char* locate;  // the fields a package row is looked up by; nullptr: replaced whole
  std::span<const char* const> fields;
  bool markedDeletion;  // the rows of marked stock records go too
};
const StockSubTable kStockSubTables[] = {
    {"MAS_Stock_CS", "M_PLUCODE;M_PLULINKID;M_CS", kStockCsFields, true},
    {"MAS_Stock_HM", "M_PLUCODE;M_PLULINKID;M_HMLINKCODE;M_LINKCODE", kStockHmFields, true},
    {"MAS_Stock_Price", "M_PLUCODE;M_PLULINKID;M_LEVEL;M_QTY;M_OFQTY", kStockPriceFields, true},
    {"MAS_Stock_Supp", "M_PLUCODE;M_PLULINKID;M_SUPPLIER", kStockSuppFields, true},
    {"MAS_Purchase_Amount", nullptr, {}, false},
    {"MAS_Stock_Purc_Amt", nullptr, {}, false},
    {"MAS_Stock_Weight", "M_PLULINKID", kStockWeightFields, true},
    {"MAS_Stock_Barcode", "M_PLULINKID;M_BARCODE", kStockBarcodeFields, false},
};

constexpr const char* kPromotionChildren[] = {"Mas_Promotion_Group", "Mas_Promotion_Item",
                                              "Mas_Promotion_Qty_price", "Mas_Promotion_Store"};

const char* appendingStatus(bool all) { return all ? kAppending : kAppendingUpdating; }

std::string caption(const std::string& table) { return "Database Table : " + settings::upper(table); }

void clear(MergeJob& m, const std::string& sql) {
  m.show(RunLabel::lblStatus, kDeleting);
  m.centralSql(Db::App, sql);
}

// A whole-table copy between trace lines.
void tracedCopy(MergeJob& m, const std::string& table, BatchMode mode) {
  m.traceLine(table, m.job().mode, "B");
  m.copy(Db::App, table, mode);
  m.traceLine(table, m.job().mode, "E");
}

// A record-by-record merge between trace lines.
void tracedMerge(MergeJob& m, const std::string& packageTable, const std::string& centralTable,
                 std::span<const char* const> fields, const char* locate) {
  m.traceLine(centralTable, m.job().mode, "B");
  m.mergeRecords(Db::App, packageTable, centralTable, fields, locate ? fieldList(locate) : std::vector<std::string>{},
                 caption(centralTable));
  m.traceLine(centralTable, m.job().mode, "E");
}

// Stages the package's stock records in TMP_STOCK (mode "A" leaves it empty).
void stageStock(MergeJob& m) {
  const std::string& table = m.job().table;
  m.showTable("TMP_Stock", m.job().desc);
  const bool rows = m.packageHasRows(Db::App, table);
  clear(m, "Delete From TMP_Stock");
  m.show(RunLabel::lblStatus, kAppending);
  m.openCentral(Db::App, "TMP_Stock");
  if (rows && !m.modeAll()) tracedMerge(m, table, "TMP_Stock", kStockFields, nullptr);
}

void mergeStockSubTable(MergeJob& m, const StockSubTable& sub, const std::vector<std::string>& marked) {
  const bool all = m.modeAll();
  const bool keyed = sub.locate != nullptr;
  m.showTable(sub.table, m.job().desc);
  if (all || !keyed)
    clear(m, std::string("Delete From ") + sub.table);
  else if (m.clearChild())
    clear(m, std::string("Delete From ") + sub.table + " Where M_PluLinkID In (SELECT M_PluLinkID From Tmp_Stock)");
  const bool rows = m.packageHasRows(Db::App, sub.table);
  m.show(RunLabel::lblStatus, appendingStatus(all || !keyed));
  m.openCentral(Db::App, sub.table);
  if (!rows) return;
  if (all || !keyed) {
    tracedCopy(m, sub.table, BatchMode::Append);
    return;
  }
  tracedMerge(m, sub.table, sub.table, sub.fields, sub.locate);
  if (m.context().deleteMarked && sub.markedDeletion) {
    m.show(RunLabel::lblStatus, kDeletingMarked);
    m.deleteListed(Db::App, sub.table, "M_PluLinkID", marked);
  }
}

// One promotion child table: emptied in mode "A" or with CLEAR_CHILD, then copied whole.
void mergeApp3PChild(MergeJob& m, const std::string& table) {
  const bool all = m.modeAll();
  m.showTable(table, m.job().desc);
  if (all || m.clearChild()) clear(m, "Delete From " + table);
  const bool rows = m.packageHasRows(Db::App, table);
  m.show(RunLabel::lblStatus, appendingStatus(all));
  m.openCentral(Db::App, table);
  if (rows) tracedCopy(m, table, all ? BatchMode::Append : BatchMode::AppendUpdate);
}

// The start of the stock and promotion merges: the trace line, the labels, the table
// emptied in mode "A" and opened; true when the package holds rows of it.
bool startMasterMerge(MergeJob& m, const char* routine) {
  const std::string& table = m.job().table;
  const bool all = m.modeAll();
  m.traceLine(m.context().station, routine, "");
  m.show(RunLabel::lblCategory, packageLabel(Db::App));
  m.showTable(table, m.job().desc);
  if (all) clear(m, "Delete From " + table);
  const bool rows = m.packageHasRows(Db::App, table);
  m.show(RunLabel::lblStatus, appendingStatus(all));
  m.openCentral(Db::App, table);
  return rows;
}

}  // namespace

void mergeApp3(MergeJob& m) {
  const std::string& table = m.job().table;
  const bool all = m.modeAll();
  const bool rows = startMasterMerge(m, "App3");
  // The link ids of the marked stock records: their sub-table rows go as well.
  std::vector<std::string> marked;
  if (rows && all) tracedCopy(m, table, BatchMode::Append);
  if (rows && !all) {
    tracedMerge(m, table, table, kStockFields, "M_PLUCODE;M_PLULINKID");
    if (m.context().deleteMarked) marked = m.deleteMarked(Db::App, table, "M_PluLinkID");
  }
  stageStock(m);
  for (const StockSubTable& sub : kStockSubTables) mergeStockSubTable(m, sub, marked);
  m.done();
}

void mergeApp3P(MergeJob& m) {
  const std::string& table = m.job().table;
  const bool all = m.modeAll();
  const bool rows = startMasterMerge(m, "App3P");
  if (rows) {
    tracedCopy(m, table, all ? BatchMode::Append : BatchMode::AppendUpdate);
    if (!all && m.context().deleteMarked) m.deleteMarked(Db::App, table, "M_Code");
  }
  for (const char* child : kPromotionChildren) mergeApp3PChild(m, child);
}

}  // namespace polling::process_in
