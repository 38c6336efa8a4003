// The sales transactions a station sends. Transactions never change centrally once
// they are there: the package rows that the central database already holds for the
// station's stores (within the package's date range, where the table has a date field)
// are dropped from the package, and the rest is added.
#include "process_in/merges.hpp"

namespace polling::process_in {
namespace {

using app::RunLabel;
using db::BatchMode;

struct SalesTable {
  const char* table;       // nullptr: the job's table (POS_Sales)
  Db db;
  const char* storeField;
  const char* dateField;   // nullptr: compared whatever the date
  const char* rangeQuery;  // followed by the table name
  const char* keys;        // the fields the drop-known step compares
  const char* status;      // shown during the copy
  BatchMode copy;
  const char* desc;        // nullptr: the job's P_DESC
};

const SalesTable kSalesTables[] = {
    {nullptr, Db::Stk, "SALES_STORE", nullptr, nullptr, "SALES_STORE;SALES_CTRNO;SALES_TRANSNO;SALES_OPERID",
     kAppending, BatchMode::Append, nullptr},
    {"Pos_SalesDtl", Db::Stk, "SDTL_STORE", nullptr, nullptr, "SDTL_STORE;SDTL_CTRNO;SDTL_TRANSNO;SDTL_SEQNO",
     "Append And Update...", BatchMode::Append, nullptr},
    {"POS_TransVoid", Db::Stk, "TV_STORE", "TV_CloseDate", "Select Min(TV_CloseDate), Max(TV_CloseDate) From ",
     "TV_STORE;TV_CTRNO;TV_TRANSNO;TV_VBSHIFT;TV_VOIDBY;TV_SEQNO", kAppending, BatchMode::Append, nullptr},
    {"Pos_Subdtl", Db::Stk, "Sd_STORE", "Sd_CloseDate", "Select Min(Sd_CloseDate), Max(Sd_CloseDate) From ",
     "SD_DTLLINK;SD_DTLSEQNO;SD_HMSEQNO;SD_SNSEQNO", "Appending (Updating)...", BatchMode::AppendUpdate, nullptr},
    {"Pos_CloseInfo", Db::Stk, "CI_STORE", "CI_CloseDate", "Select Min(CI_CloseDate), Max(CI_CloseDate) From ",
     "CI_STORE;CI_CTRNO;CI_CLOSEDATE", kAppending, BatchMode::Append, nullptr},
    {"POS_Payment", Db::Stk, "PYMT_STORE", "PYMT_CloseDate",
     "Select Min(PYMT_CloseDate), Max(PYMT_CloseDate) From ", "PYMT_STORE;PYMT_CTRNO;PYMT_TRANSNO;PYMT_SEQNO",
     kAppending, BatchMode::Append, nullptr},
    {"Pos_PaySumm", Db::Stk, "PYSUMM_STORE", "PYSUMM_CloseDate",
     "Select Min(PYSUMM_CloseDate), Max(PYSUMM_CloseDate) From ",
     "PYSUMM_STORE;PYSUMM_CTRNO;PYSUMM_DATETIME;PYSUMM_CODE;PYSUMM_SEQ", kAppending, BatchMode::Append, nullptr},
    {"POS_ATTENDANCE", Db::His, "S_STORE", "S_DATE", "Select Min(S_Date), Max(S_Date) From ",
     "S_DATE;S_STORE;S_SEQNO;S_PASSWORD;S_TIME_IN", kAppending, BatchMode::AppendUpdate, "Time Attendance Report"},
};

}  // namespace

void mergePos21(MergeJob& m) {
  const std::vector<std::string> stores = stationStores(m.context());
  for (const SalesTable& t : kSalesTables) {
    const std::string table = t.table ? t.table : m.job().table;
    m.show(RunLabel::lblCategory, packageLabel(t.db));
    m.showTable(table, t.desc ? t.desc : m.job().desc);
    m.repaint();
    m.show(RunLabel::lblStatus, kDeleting);
    const std::string condition = storeCondition(t.storeField, stores);
    const std::string filter =
        t.dateField ? m.dateRangeFilter(t.db, table, condition, t.dateField, t.rangeQuery + table) : condition;
    m.copyNew(t.db, table, fieldList(t.keys), filter, t.status, t.copy);
  }
  m.done();
}

}  // namespace polling::process_in
