// The audit roll and activity log, added where new as the sales transactions are; the
// customer sales log, added where new; and the customer balances, whose amounts are
// added to the central ones so that every store's movements accumulate.
#include <algorithm>

#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "process_in/merges.hpp"

namespace polling::process_in {
namespace {

using app::RunLabel;
using db::BatchMode;

struct HistoryTable {
  const char* table;  // P_TABLE in upper case
  const char* storeField;
  const char* dateField;
  const char* rangeQuery;
  const char* keys;
};
constexpr HistoryTable kHistoryTables[] = {
    {"CTRAUDIT", "AUD_STORE", "AUD_CloseDate", "Select Min(AUD_CloseDate), Max(AUD_CloseDate) From CTRAUDIT",
     "AUD_CLOSEDATE;AUD_STORE;AUD_CODE"},
    {"POS_ACTIVITIES", "OR_STORE", "OR_Date", "Select Min(OR_Date), Max(OR_Date) From POS_ACTIVITIES",
     "OR_DATE;OR_STORE;OR_CTRNO;OR_CODE;OR_STATUS;OR_OPERID;OR_SHIFT;OR_TRANSNO;OR_RCPTNO;OR_SEQNO;OR_DATETIME"},
};

// The balance amounts that add up; CB_CODE, CB_DUPDATEDATE and CB_LASTTRANSDATE take
// the package's values, other central columns stay.
constexpr const char* kAddedBalances[] = {
    "CB_SALESAMT",   "CB_DEBTAMT",     "CB_PREPAIDAMT",   "CB_POINT",        "CB_MSALESAMT",   "CB_MDEBTAMT",
    "CB_MPREPAIDAMT", "CB_MPOINT",     "CB_YSALESAMT",    "CB_YDEBTAMT",     "CB_YPREPAIDAMT", "CB_YPOINT",
    "CB_TSALESAMT",  "CB_TDEBTAMT",    "CB_TPREPAIDAMT",  "CB_TPOINT",       "CB_OPOINT",      "CB_RPOINT",
    "CB_MOPOINT",    "CB_MRPOINT",     "CB_YOPOINT",      "CB_YRPOINT",      "CB_POINTADJUST", "CB_MPOINTADJUST",
    "CB_YPOINTADJUST", "CB_EXPSALESAMT"};
static_assert(std::size(kAddedBalances) == 26);

// Every package balance is added to the central balance of the same customer code,
// looked up without regard to case (the first in code order when several match), or
// inserted.
void addBalances(MergeJob& m) {
  std::vector<std::string> fields{"CB_CODE"};
  std::string sets = "CB_CODE = ?";
  for (const char* f : kAddedBalances) {
    fields.emplace_back(f);
    sets += std::string(", ") + f + " = " + f + " + ?";
  }
  fields.insert(fields.end(), {"CB_DUPDATEDATE", "CB_LASTTRANSDATE"});
  sets += ", CB_DUPDATEDATE = ?, CB_LASTTRANSDATE = ?";
  const std::string columns = db::joinNames(fields);

  db::Transaction& central = m.central(Db::Stk);
  db::Transaction& package = m.package(Db::Stk);
  m.notePackageTable(Db::Stk, "SAL_CUSTOMER_BAL");
  db::Statement find(central, "SELECT CB_CODE FROM SAL_CUSTOMER_BAL WHERE UPPER(CB_CODE) = UPPER(?)");
  db::Statement update(central, "UPDATE SAL_CUSTOMER_BAL SET " + sets + " WHERE CB_CODE = ?");
  db::Statement insert(central, "INSERT INTO SAL_CUSTOMER_BAL (" + columns + ") VALUES (" + db::placeholders(fields.size()) + ")");
  const int total = std::stoi(package.scalar("SELECT COUNT(*) FROM SAL_CUSTOMER_BAL").value_or("0"));
  db::Statement read(package, "SELECT " + columns + " FROM SAL_CUSTOMER_BAL ORDER BY CB_CODE");
  db::Cursor rows = read.open();
  ProgressWalk walk(m.progress());
  for (int n = 1; rows.fetch(); ++n) {
    walk.refresh("Database Table : SAL_CUSTOMER_BAL", n, total);
    std::vector<db::Value> values = rows.row();
    db::Value found;
    {
      db::Cursor match = find.open({values.front()});
      while (match.fetch())
        if (!found || match.value(0) < found) found = match.value(0);
    }
    if (found) {
      values.push_back(found);
      update.execute(values);
    } else {
      insert.execute(values);
    }
  }
}

}  // namespace

void mergeHis31(MergeJob& m) {
  const JobRow& job = m.job();
  m.show(RunLabel::lblCategory, packageLabel(Db::His));
  m.showTable(job.table, job.desc);
  m.repaint();
  m.show(RunLabel::lblStatus, kDeleting);
  const std::string name = settings::upper(job.table);
  const auto t = std::find_if(std::begin(kHistoryTables), std::end(kHistoryTables),
                              [&](const HistoryTable& h) { return name == h.table; });
  if (t != std::end(kHistoryTables)) {
    const std::string condition = storeCondition(t->storeField, stationStores(m.context()));
    m.copyNew(Db::His, job.table, fieldList(t->keys),
              m.dateRangeFilter(Db::His, t->table, condition, t->dateField, t->rangeQuery), kAppending, BatchMode::Append);
  } else {
    // A history table outside the catalogue: its rows are compared by the table's
    // primary key with every central row.
    m.copyNew(Db::His, job.table, db::describeTable(m.package(Db::His), job.table).primaryKey, {}, kAppending,
              BatchMode::Append);
  }
  m.done();
}

void mergeCus41(MergeJob& m) {
  const JobRow& job = m.job();
  m.show(RunLabel::lblCategory, packageLabel(Db::Stk));
  m.showTable(job.table, job.desc);
  m.show(RunLabel::lblStatus, kDeleting);
  m.copyNew(Db::Stk, job.table, fieldList("CB_STORE;CB_TRANSDATE;CB_CODE"),
            "CB_STORE = " + db::quote(m.context().station), kAppending, BatchMode::Append);
  m.done();

  m.show(RunLabel::lblStatus, "Updating...");
  m.showTable("SAL_CUSTOMER_BAL", job.desc);
  addBalances(m);
  m.logDesc(logs::kPointDetail, "", "Done");
}

}  // namespace polling::process_in
