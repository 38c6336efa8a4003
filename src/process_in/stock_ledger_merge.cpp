// The stock data of job type "STK": journals (documents staged in the central TMP_
// tables, then added where new or, at a master-receiving store, replaced), movements,
// suppliers' stock information and vouchers.
#include <algorithm>

#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "process_in/merges.hpp"
#include "stations/catalogue.hpp"

namespace polling::process_in {
namespace {

using app::RunLabel;
using db::BatchMode;

// The two ledgers of a document with their staging tables, details first.
struct Ledger {
  const char* table;
  const char* staging;
  const char* stagingInQuery;  // as the deletion's subquery names it
};
constexpr Ledger kLedgers[] = {
    {"STK_SLedger", "TMP_SLedger", "Tmp_SLedger"},
    {"STK_MLedger", "TMP_MLedger", "Tmp_MLedger"},
};

// Stages the package's rows of `packageTable` (narrowed by `filter`) in `staging`.
void stage(MergeJob& m, const std::string& packageTable, const std::string& filter, const std::string& staging) {
  m.show(RunLabel::lblStatus, kDeleting);
  m.centralSql(Db::Stk, "Delete From " + staging);
  m.show(RunLabel::lblStatus, kAppendingUpdating);
  m.copy(Db::Stk, packageTable, filter, staging, BatchMode::AppendUpdate);
}

// Receivings: the staged serial numbers that the central table lacks are added, looked
// up by their whole key. Those of other journals stay in the staging table only.
void addSerialNumbers(MergeJob& m, bool receiving) {
  if (!receiving) return;
  db::Transaction& stk = m.central(Db::Stk);
  db::Statement known(stk,
                      "SELECT FIRST 1 1 FROM STK_SLEDGER_SN WHERE S_ID = ? AND S_SEQNO = ? AND S_PLULINKID = ? "
                      "AND S_SN = ?");
  db::Statement insert(stk,
                       "INSERT INTO STK_SLEDGER_SN (S_ID, S_SEQNO, S_PLULINKID, S_HMPLULINKID, S_SN) "
                       "VALUES (?, ?, ?, ?, ?)");
  db::Statement staged(stk, "Select * From Tmp_SLedger_SN");
  db::Cursor rows = staged.open();
  while (rows.fetch()) {
    const auto field = [&](const char* name) { return rows.value(name); };
    if (known.open({field("S_ID"), field("S_SEQNO"), field("S_PLULINKID"), field("S_SN")}).fetch()) continue;
    insert.execute({field("S_ID"), field("S_SEQNO"), field("S_PLULINKID"), field("S_HMPLULINKID"), field("S_SN")});
  }
}

// The staged documents that the central ledger lacks are added. The columns are named:
// the staging table of an older database may list them in another order.
void addStaged(MergeJob& m, const Ledger& ledger) {
  const std::string columns = db::joinNames(db::describeTable(m.central(Db::Stk), ledger.staging).columns);
  m.centralSql(Db::Stk, std::string("Insert Into ") + ledger.table + " (" + columns + ") Select " + columns +
                            " From " + ledger.stagingInQuery + " Where S_ID Not In (SELECT S_ID From STK_MLedger)");
}

// The serial-number movements of a "MYMOVE" job. A failing copy is logged "(Fails)" and
// passed over; it is undone together with the deletion before it, so the central
// serial numbers stay as they were.
void copySerialMovements(MergeJob& m, const std::string& byStation) {
  db::Transaction& stk = m.central(Db::Stk);
  stk.execute("SAVEPOINT SERIAL_MOVEMENTS");
  if (m.modeAll()) m.centralSql(Db::Stk, "Delete From STK_MOVEMENT_SN" + byStation);
  // Checked outside the try: a table missing on either side fails the job, it is not
  // passed over as a failing copy is.
  m.packageHasRows(Db::Stk, "STK_MOVEMENT_SN");
  m.openCentral(Db::Stk, "STK_MOVEMENT_SN");
  try {
    m.copy(Db::Stk, "STK_MOVEMENT_SN", BatchMode::AppendUpdate);
    stk.execute("RELEASE SAVEPOINT SERIAL_MOVEMENTS");
  } catch (const db::DbError&) {
    stk.execute("ROLLBACK TO SAVEPOINT SERIAL_MOVEMENTS");
    m.logDesc(logs::kStep, "", "Fails");
  }
}

// mergeStk13 and mergeStk14: mode "A" first deletes with `allCondition`, then append-or-update.
void replaceByMode(MergeJob& m, const std::string& allCondition) {
  const JobRow& job = m.job();
  m.show(RunLabel::lblCategory, packageLabel(Db::Stk));
  m.showTable(job.table, job.desc);
  if (m.modeAll()) m.centralSql(Db::Stk, "Delete From " + job.table + allCondition);
  m.copy(Db::Stk, job.table, BatchMode::AppendUpdate);
  m.done();
}

}  // namespace

void mergeStk11(MergeJob& m) {
  const JobRow& job = m.job();
  const std::string letter = stations::journalDocument(job.file);
  const bool replacing = m.context().masterReceiving;
  m.show(RunLabel::lblCategory, packageLabel(Db::Stk));
  for (const Ledger& ledger : kLedgers) {
    const std::string table = ledger.table;
    m.showTable(table, job.desc);
    stage(m, table, "S_Document = " + db::quote(letter), ledger.staging);
    if (replacing)
      m.centralSql(Db::Stk, m.modeAll() ? "Delete From " + table + " Where S_Document = " + db::quote(letter)
                                        : "Delete From " + table + " Where S_ID In (SELECT S_ID From " +
                                              ledger.stagingInQuery + ")");
  }
  m.showTable("STK_SLedger_SN", job.desc);
  stage(m, "STK_SLedger_SN", {}, "TMP_SLedger_SN");
  const bool receiving = job.file == "RECEIV";
  if (receiving && replacing)
    m.centralSql(Db::Stk, "Delete From Tmp_SLedger_SN Where S_ID In (SELECT Distinct(S_ID) From Stk_SLedger_SN)");
  addSerialNumbers(m, receiving);
  // Details first (kLedgers' order): they are inserted while STK_MLedger does not yet
  // hold the new documents.
  for (const Ledger& ledger : kLedgers) addStaged(m, ledger);
  m.done();
}

void mergeStk12(MergeJob& m) {
  const JobRow& job = m.job();
  const std::string byStation = " WHERE S_STORE=" + db::quote(m.context().station);
  m.show(RunLabel::lblCategory, packageLabel(Db::Stk));
  m.showTable(job.table, job.desc);
  if (m.modeAll()) m.centralSql(Db::Stk, "Delete From " + job.table + byStation);
  m.copy(Db::Stk, job.table, BatchMode::AppendUpdate);
  if (settings::upper(job.file) == "MYMOVE") {
    m.showTable("STK_MOVEMENT_SN", job.desc + " (SN)");
    copySerialMovements(m, byStation);
    m.done();
  }
  m.done();
}

void mergeStk13(MergeJob& m) { replaceByMode(m, " Where S_Store=" + db::quote(m.context().station)); }

void mergeStk14(MergeJob& m) { replaceByMode(m, " Where M_Store<>'0' "); }

}  // namespace polling::process_in
