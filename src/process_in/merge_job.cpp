/*
 * Implements the MergeJob that the merge routines share. Each central and package database gets
 * one transaction, begun on first use and kept until commit() or destruction. The copy, mirror,
 * record-merge and deletion steps read through the package transactions and write through the
 * central ones, and they note each package table they read. commit() prepares the central
 * transactions, replaces the queued files, and makes the stock database's commit the decision; the
 * destructor only logs a rollback line. The free helpers build SQL text: WHERE clauses, grouped IN
 * lists, date-range filters and store conditions.
 */
#include "process_in/merge_job.hpp"

#include <algorithm>

#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/kill_point.hpp"
#include "platform/program_dir.hpp"

namespace polling::process_in {
namespace {

// The values of an IN list per statement: the database takes at most 1500.
constexpr size_t kInListSize = 1000;

// An empty filter adds no WHERE clause, so the whole table is selected.
std::string where(const std::string& filter) { return filter.empty() ? "" : " WHERE " + filter; }

// A date value of the package ("YYYY-MM-DD ...") as a date literal of the central
// filter. The filter is SQL, which reads dates as 'mm/dd/yyyy', not in the short date
// format of the program's own texts.
std::optional<std::string> sqlDateOf(const db::Value& value) {
  // A null or all-blank date counts as absent rather than as an error, so the filter side can fall
  // back.
  if (!value || value->find_first_not_of(' ') == std::string::npos) return std::nullopt;
  const auto day = parseDbTimestamp(*value);
  // A date that does not parse throws, which ends the unit before any filter is built.
  if (!day) throw db::DbError("'" + *value + "' is not a valid date");
  return db::quote(sqlDate(*day));
}

}  // namespace

// Splits on every ';' with nothing trimmed; for example "A;B;" gives "A", "B" and an empty last
// field, and an empty string gives one empty field.
std::vector<std::string> fieldList(const std::string& fields) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = fields.find(';', start)) != std::string::npos; start = end + 1)
    out.push_back(fields.substr(start, end - start));
  out.push_back(fields.substr(start));
  return out;
}

std::string traceText(const std::string& a, const std::string& b, const std::string& c) {
  // For example, ("Stock", "MAS_STOCK", "B") gives "Stock [MAS_STOCK] : Begin", while "X" gives
  // "Stock [MAS_STOCK]X" with no separator.
  return a + " [" + b + "]" + (c == "B" ? " : Begin" : c == "E" ? " : End" : c);
}

MergeDatabases mergeDatabases(stations::PollingData& dm) {
  return {{&dm.dbFromSys, &dm.dbFromApp, &dm.dbFromStk, &dm.dbFromHis},
          {&dm.dbToSys, &dm.dbToApp, &dm.dbToStk, &dm.dbToHis}};
}

MergeJob::MergeJob(const MergeDatabases& databases, const settings::Settings& settings,
                   const MergeContext& context, app::RunView& view, ProgressView& progress)
    : databases_(databases), settings_(settings), context_(context), view_(view), progress_(progress) {}

MergeJob::~MergeJob() {
  // Nothing is written when commit() reached its decision or when no job line was logged yet.
  if (decided_ || !jobLogged_) return;
  try {
    logs::writeStationLog(logs::kStep, context_.station, context_.package + " rolled back: nothing of it was taken in");
  } catch (const std::exception&) {
    // The error that ended the unit is the one reported; the log that refuses this line
    // has it already or refuses it too.
  }
}

bool MergeJob::clearChild() const { return settings::upper(settings_.read(settings::kClearChild)) == "Y"; }

void MergeJob::show(app::RunLabel label, const std::string& text) {
  // The text is kept so that shown() can hand lblDesc back to logDesc().
  texts_[static_cast<size_t>(label)] = text;
  view_.setText(label, text);
}

void MergeJob::showTable(const std::string& table, const std::string& desc) {
  show(app::RunLabel::lblFiles, table);
  show(app::RunLabel::lblDesc, desc);
}

void MergeJob::traceLine(const std::string& a, const std::string& b, const std::string& c) {
  view_.traceLine(traceText(a, b, c));
}

void MergeJob::logDesc(const char* prefix, const std::string& lead, const std::string& outcome) {
  logs::writeStationLog(prefix, context_.station, lead + shown(app::RunLabel::lblDesc) + "   (" + outcome + ")");
  // This is set only after the write returned, so a log that refused the line leaves the
  // destructor silent.
  jobLogged_ = true;
}

db::Transaction& MergeJob::central(Db db) {
  // This is recorded before the transaction is begun, so a lock wait that fails there is still
  // attributed to this database.
  lastCentral_ = db;
  auto& tra = central_[static_cast<size_t>(db)];
  // The transaction is begun once per database; later calls reuse it until commit or destruction.
  if (!tra) tra.emplace(db::Transaction::waitingAtMost(*databases_.central[static_cast<size_t>(db)], context_.lockTimeout));
  return *tra;
}

db::Transaction& MergeJob::package(Db db) {
  auto& tra = package_[static_cast<size_t>(db)];
  if (tra) return *tra;
  // The connection is made before the first transaction, because the attachment may not be open
  // yet.
  if (databases_.connectPackage) databases_.connectPackage(db);
  tra.emplace(*databases_.package[static_cast<size_t>(db)]);
  return *tra;
}

void MergeJob::installFile(const std::string& source, const std::string& name) { files_.emplace_back(source, name); }

void MergeJob::commit(const std::string& description) {
  // This begins the stock transaction when no merge touched it, so the decisive commit below
  // always has one.
  central(Db::Stk);  // the decision is the stock database's commit: it always takes part
  // A unit of the stock database alone, installing no file, is decided by that commit
  // without a first phase: each phase costs synchronous writes.
  const bool alone = files_.empty() && std::count_if(central_.begin(), central_.end(),
                                                     [](const auto& tra) { return tra.has_value(); }) == 1;
  // After the call above the stock transaction exists, so a count of one means it is the only one.
  if (!alone)
    for (auto& tra : central_)
      if (tra) tra->prepare(description);
  killPoint("prepared");
  // Files are replaced after the prepare and before the decision; a throw here leaves decided_
  // false, so the transactions roll back.
  for (const auto& [source, name] : files_) replaceFile(source, programDir() + "/" + name);
  // decided_ is set only once this commit returns.
  central_[static_cast<size_t>(Db::Stk)]->commit();
  decided_ = true;
  killPoint("decided");
  try {
    for (auto& tra : central_)
      if (tra && tra->active()) tra->commit();
  } catch (...) {
    // The unit is decided: what did not commit now stays prepared, never rolled back,
    // and the next run commits it.
    for (auto& tra : central_)
      if (tra) tra->abandon();
    throw;
  }
  // The package databases are this run's working copies: nothing in them is kept.
  for (auto& tra : package_)
    if (tra) tra->rollback();
}

void MergeJob::notePackageTable(Db db, const std::string& table) {
  std::pair<Db, std::string> read{db, settings::upper(table)};
  // Erasing and appending keeps each table once with the latest read last; reading STOCK, COLOR,
  // STOCK gives COLOR, STOCK.
  std::erase(tablesRead_, read);
  tablesRead_.push_back(std::move(read));
}

bool MergeJob::packageHasRows(Db db, const std::string& table, const std::string& filter) {
  notePackageTable(db, table);
  // At most one row is fetched, so the test costs the same whatever the table's size.
  return package(db).scalar("SELECT FIRST 1 1 FROM " + table + where(filter)).has_value();
}

void MergeJob::openCentral(Db db, const std::string& table) {
  // Only the table's description is read: the unit takes in a central database when a
  // merge reads or writes its rows.
  db::Transaction look = db::Transaction::readOnly(*databases_.central[static_cast<size_t>(db)]);
  db::describeTable(look, table);
  look.commit();
}

void MergeJob::centralSql(Db db, const std::string& sql) { central(db).execute(sql); }

void MergeJob::copy(Db db, const std::string& packageTable, const std::string& filter,
                    const std::string& centralTable, db::BatchMode mode) {
  // Both tables are checked before the empty case returns, so a missing table throws even when
  // there is nothing to copy.
  const bool rows = packageHasRows(db, packageTable, filter);
  openCentral(db, centralTable);
  if (!rows) return;
  db::batchMove(package(db), "SELECT * FROM " + packageTable + where(filter), central(db), centralTable, mode,
                [&](long long) { view_.repaint(); });
}

void MergeJob::mirror(Db db, const std::string& table, const std::vector<std::string>& keys) {
  db::deleteUnmatched(package(db), table, central(db), table, keys);
}

std::vector<std::string> MergeJob::deleteMarked(Db db, const std::string& table, const std::string& field) {
  show(app::RunLabel::lblStatus, kDeletingMarked);
  repaint();
  std::vector<std::string> quoted;
  const std::string sql = "Select " + field + " From " + table + " Where M_Desc = " + db::quote(context_.marker);
  {
    // The inner scope closes the cursor before the deletes run in the same transaction.
    db::Statement marked(central(db), sql);
    db::Cursor c = marked.open();
    while (c.fetch()) quoted.push_back(db::quote(c.value(0).value_or("")));
  }
  deleteListed(db, table, field, quoted);
  return quoted;
}

void MergeJob::deleteListed(Db db, const std::string& table, const std::string& field,
                            const std::vector<std::string>& quoted) {
  // For example, 2500 values run three deletes of 1000, 1000 and 500 values; with no values the
  // loop never runs.
  for (size_t first = 0; first < quoted.size(); first += kInListSize) {
    std::string list;
    for (size_t i = first; i < std::min(quoted.size(), first + kInListSize); ++i)
      list += (list.empty() ? "" : ",") + quoted[i];
    centralSql(db, "Delete From " + table + " Where " + field + " In (" + list + ")");
  }
}

void MergeJob::mergeRecords(Db db, const std::string& packageTable, const std::string& centralTable,
                            std::span<const char* const> fields, const std::vector<std::string>& locate,
                            const std::string& caption) {
  const std::string columns = db::joinNames(std::vector<std::string>(fields.begin(), fields.end()));
  const std::string values = " (" + columns + ") VALUES (" + db::placeholders(fields.size()) + ")";
  // Without locate fields every package row is inserted, so a duplicate key fails.
  const std::string write = locate.empty() ? "INSERT INTO " + centralTable + values
                                           : "UPDATE OR INSERT INTO " + centralTable + values + " MATCHING (" +
                                                 db::joinNames(locate) + ")";
  notePackageTable(db, packageTable);
  // The count is used only for the progress display; the walk itself reads the rows again.
  const int total = std::stoi(package(db).scalar("SELECT COUNT(*) FROM " + packageTable).value_or("0"));
  ProgressWalk walk(progress_);
  db::moveRows(package(db), "SELECT " + columns + " FROM " + packageTable, central(db), write,
               [&](long long n) { walk.refresh(caption, static_cast<int>(n), total); }, 1);
}

void MergeJob::copyNew(Db db, const std::string& table, const std::vector<std::string>& keys,
                       const std::string& centralFilter, const std::string& status, db::BatchMode mode) {
  // Unlike copy(), the central table is described before the package table is tested.
  openCentral(db, table);
  const bool rows = packageHasRows(db, table);
  show(app::RunLabel::lblStatus, status);
  repaint();
  if (!rows) return;
  db::batchMoveNew(package(db), table, central(db), table, keys, centralFilter, mode,
                   [&](long long) { view_.repaint(); });
}

std::string MergeJob::dateRangeFilter(Db db, const std::string& table, const std::string& condition,
                                      const std::string& dateField, const std::string& rangeSql) {
  notePackageTable(db, table);
  db::Statement range(package(db), rangeSql);
  db::Cursor c = range.open();
  std::optional<std::string> from, to;
  if (c.fetch()) {
    from = sqlDateOf(c.value(0));
    to = sqlDateOf(c.value(1));
  }
  // The fallback applies only when both ends are absent; when one end is found, the missing end is
  // written as NULL.
  if (!from && !to) {
    const auto now = clock().now();
    // The fallback runs from 3650 days before today up to today.
    from = db::quote(sqlDate(now - std::chrono::days(3650)));
    to = db::quote(sqlDate(now));
  }
  // For example, condition "S='01'" and field D give "(S='01') and D>=from and D<=to", with both
  // dates quoted.
  return "(" + condition + ") and " + dateField + ">=" + from.value_or("NULL") + " and " + dateField +
         "<=" + to.value_or("NULL");
}

std::vector<std::string> stationStores(const MergeContext& context) {
  // Role '2' takes DEFAULT_STORE in place of the station; the additional stores follow in the
  // order they were given.
  std::vector<std::string> stores{context.storeRole == '2' ? context.ownStore : context.station};
  stores.insert(stores.end(), context.additionalStores.begin(), context.additionalStores.end());
  return stores;
}

std::string storeCondition(const std::string& field, const std::vector<std::string>& stores) {
  std::string condition;
  // For example, {"01","07"} gives F='01' or F='07' with each code quoted; an empty list gives an
  // empty condition.
  for (const std::string& code : stores) condition += (condition.empty() ? "" : " or ") + field + "=" + db::quote(code);
  return condition;
}

}  // namespace polling::process_in
