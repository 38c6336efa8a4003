/*
 * Keeps a table's selected rows in memory with a current position and an edit state, and writes
 * changes back with INSERT, UPDATE and DELETE built from its column and primary key lists. Master
 * and detail tables point at each other; when a master's rows or current row change, each detail
 * reloads with the master's linked values as parameters. Reads and writes use the table's given
 * transaction if one is set, otherwise a short transaction of their own that is committed at once.
 * TableTransaction lends one transaction to several tables and makes them reload after a rollback.
 */
#include "db/table.hpp"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "db/attachment.hpp"
#include "db/error.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "platform/text.hpp"

namespace polling::db {
std::optional<TableInfo> findTable(Transaction& tra, const std::string& table) {
  TableInfo info;
  // Upper-cased once here; every later lookup and generated statement uses this form.
  info.name = upper(table);
  {
    Statement cols(tra,
                   "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                   "ORDER BY RDB$FIELD_POSITION");
    // The column cursor lives in its own block, so it and its statement are released before the
    // key query is prepared.
    Cursor c = cols.open({info.name});
    while (c.fetch()) info.columns.push_back(*c.value(0));
  }
  if (info.columns.empty()) return std::nullopt;
  Statement keys(tra,
                 "SELECT s.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS r "
                 "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = r.RDB$INDEX_NAME "
                 "WHERE r.RDB$RELATION_NAME = ? AND r.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                 "ORDER BY s.RDB$FIELD_POSITION");
  Cursor k = keys.open({info.name});
  while (k.fetch()) info.primaryKey.push_back(*k.value(0));
  return info;
}

TableInfo describeTable(Transaction& tra, const std::string& table) {
  std::optional<TableInfo> info = findTable(tra, table);
  if (!info) throw DbError("Table unknown\n" + upper(table));
  return std::move(*info);
}

Table::Table(Attachment& db, std::string tableName) : db_(db), name_(upper(std::move(tableName))) {}

Table::~Table() {
  // Unlinking both ways keeps masters and details from holding a pointer to a destroyed table.
  if (master_) std::erase(master_->details_, this);
  for (Table* d : details_) d->master_ = nullptr;
}

void Table::setMaster(Table& master, std::vector<std::pair<std::string, std::string>> detailToMaster) {
  if (master_) std::erase(master_->details_, this);
  master_ = &master;
  links_ = std::move(detailToMaster);
  master.details_.push_back(this);
}

template <class F>
void Table::withTransaction(F&& f) {
  // A transaction given by the owner is neither committed nor ended here; the owner does that.
  if (tra_) {
    f(*tra_);
    return;
  }
  Transaction own(db_);
  f(own);
  own.commit();
}

template <class F>
void Table::withReadTransaction(F&& f) {
  if (tra_) {
    f(*tra_);
    return;
  }
  Transaction own = Transaction::readOnly(db_);
  f(own);
  own.commit();
}

unsigned Table::columnIndex(const std::string& name) const {
  for (unsigned i = 0; i < info_.columns.size(); ++i)
    if (strcasecmp(info_.columns[i].c_str(), name.c_str()) == 0) return i;
  throw DbError(name_ + ": Field '" + name + "' not found");
}

std::vector<Value> Table::masterValues() const {
  std::vector<Value> values;
  for (const auto& link : links_) {
    // With the master closed or empty the result is empty rather than partial; load() then passes
    // NULLs, which equal no row.
    if (!master_->active() || master_->isEmpty()) return {};
    values.push_back(master_->field(link.second));
  }
  return values;
}

std::string Table::selectSql(bool byKey) const {
  std::string sql = "SELECT * FROM " + name_;
  std::vector<std::string> conditions;
  if (byKey) {
    conditions.push_back(keyCondition(info_.primaryKey));
  } else {
    if (!filter_.empty()) conditions.push_back("(" + filter_ + ")");
    if (master_) {
      // "1 = 0" keeps the result empty while the link conditions still give one parameter mark per
      // link, matching load()'s parameters.
      if (master_->isEmpty() || !master_->active()) conditions.push_back("1 = 0");
      for (const auto& link : links_) conditions.push_back(link.first + " = ?");
    }
  }
  // With filter A > 1 and one link (ID_M, ID) this gives SELECT * FROM T WHERE (A > 1) AND ID_M =
  // ? ORDER BY the key.
  for (size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
  if (!byKey) {
    // Without a set order the primary key orders the rows; with neither, the order is the
    // server's.
    const auto& order = order_.empty() ? info_.primaryKey : order_;
    if (!order.empty()) sql += " ORDER BY " + joinNames(order);
  }
  return sql;
}

void Table::load(Transaction& tra) {
  std::vector<Value> params;
  if (master_) {
    params = masterValues();
    if (params.empty() && !links_.empty()) params.assign(links_.size(), std::nullopt);
  }
  Statement stmt(tra, selectSql(false));
  Cursor c = stmt.open(params);
  // A failure while preparing or opening leaves the old rows in place.
  rows_.clear();
  while (c.fetch()) rows_.push_back(c.row());
}

void Table::open() {
  if (active()) return;
  withReadTransaction([&](Transaction& tra) {
    // Column and key lists are read at each open, before the rows, since selectSql and post depend
    // on them.
    info_ = describeTable(tra, name_);
    load(tra);
  });
  state_ = State::Browse;
  first();
}

void Table::close() {
  state_ = State::Inactive;
  rows_.clear();
  eof_ = true;
  for (Table* d : details_) d->masterMoved();
}

void Table::refresh() {
  if (!active()) return;
  std::vector<Value> key;
  // The current row's key is kept to find the row again after reloading; without a key, or if the
  // row is gone, the position is row 0.
  if (!rows_.empty() && !info_.primaryKey.empty()) key = keyValues(rows_[pos_]);
  withReadTransaction([&](Transaction& tra) { load(tra); });
  state_ = State::Browse;
  pos_ = 0;
  if (!key.empty())
    for (size_t i = 0; i < rows_.size(); ++i)
      if (keyValues(rows_[i]) == key) pos_ = i;
  eof_ = rows_.empty();
  for (Table* d : details_) d->masterMoved();
}

void Table::masterMoved() {
  if (!active()) return;
  withReadTransaction([&](Transaction& tra) { load(tra); });
  state_ = State::Browse;
  first();
}

void Table::first() {
  pos_ = 0;
  eof_ = rows_.empty();
  for (Table* d : details_) d->masterMoved();
}

void Table::next() {
  if (pos_ + 1 < rows_.size()) {
    ++pos_;
    for (Table* d : details_) d->masterMoved();
  } else {
    eof_ = true;
  }
}

bool Table::locate(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                   bool ignoreCase) {
  std::vector<unsigned> idx;
  for (const auto& f : fields) idx.push_back(columnIndex(f));
  for (size_t r = 0; r < rows_.size(); ++r) {
    bool match = true;
    for (size_t i = 0; i < idx.size() && match; ++i) {
      const Value& v = rows_[r][idx[i]];
      const std::string have = v ? *v : std::string();
      match = v && (ignoreCase ? strcasecmp(have.c_str(), values.at(i).c_str()) == 0
                               : have == values.at(i));
    }
    if (match) {
      pos_ = r;
      eof_ = false;
      for (Table* d : details_) d->masterMoved();
      return true;
    }
  }
  return false;
}

void Table::requireCurrent() const {
  if (!active()) throw DbError(name_ + ": Cannot perform this operation on a closed dataset");
  // An empty table in insert state passes, since its values come from edited_.
  if (state_ == State::Browse && rows_.empty())
    throw DbError(name_ + ": Cannot perform this operation on an empty dataset");
}

void Table::requireKey() const {
  if (info_.primaryKey.empty()) throw DbError(name_ + ": Table has no primary key");
}

Value Table::field(const std::string& name) const {
  requireCurrent();
  const unsigned i = columnIndex(name);
  // In edit or insert state, reads show the pending values, not the stored row.
  if (state_ == State::Edit || state_ == State::Insert) return edited_[i];
  return rows_[pos_][i];
}

std::string Table::text(const std::string& name) const { return field(name).value_or(""); }

void Table::setField(const std::string& name, Value value) {
  if (state_ != State::Edit && state_ != State::Insert)
    throw DbError(name_ + ": Dataset not in edit or insert mode");
  const unsigned i = columnIndex(name);
  edited_[i] = std::move(value);
  modified_[i] = true;
}

void Table::insert() {
  if (!active()) throw DbError(name_ + ": Cannot perform this operation on a closed dataset");
  cancel();
  edited_.assign(info_.columns.size(), std::nullopt);
  modified_.assign(info_.columns.size(), false);
  state_ = State::Insert;
  if (master_) {
    const auto values = masterValues();
    // The link fields go through setField, so they count as modified and post() writes them.
    for (size_t i = 0; i < values.size(); ++i) setField(links_[i].first, values[i]);
  }
  // Details show the new row's (still empty) key, not the previous row's.
  for (Table* d : details_) d->masterMoved();
}

void Table::edit() {
  requireCurrent();
  if (state_ != State::Browse) return;
  // The whole row is copied, but modified_ marks only fields set afterwards, and post() writes
  // only those.
  edited_ = rows_[pos_];
  modified_.assign(info_.columns.size(), false);
  state_ = State::Edit;
}

void Table::cancel() {
  const bool inserting = state_ == State::Insert;
  if (state_ == State::Edit || inserting) state_ = State::Browse;
  if (inserting)
    for (Table* d : details_) d->masterMoved();
}

std::vector<Value> Table::keyValues(const Row& row) const {
  std::vector<Value> values;
  for (const auto& k : info_.primaryKey) values.push_back(row[columnIndex(k)]);
  return values;
}

Table::Row Table::readRowByKey(Transaction& tra, const Row& row) {
  Statement stmt(tra, selectSql(true));
  Cursor c = stmt.open(keyValues(row));
  return c.fetch() ? c.row() : row;
}

void Table::post() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  std::vector<std::string> names;
  std::vector<Value> values;
  for (size_t i = 0; i < edited_.size(); ++i)
    if (modified_[i]) {
      names.push_back(info_.columns[i]);
      values.push_back(edited_[i]);
    }
  if (state_ == State::Insert) {
    withTransaction([&](Transaction& tra) {
      tra.execute(names.empty() ? "INSERT INTO " + name_ + " DEFAULT VALUES"
                                : "INSERT INTO " + name_ + " (" + joinNames(names) +
                                      ") VALUES (" + placeholders(names.size()) + ")",
                  values);
      // The row is read back by key so values the server filled in appear; when that finds
      // nothing, the row stays as entered.
      if (!info_.primaryKey.empty()) edited_ = readRowByKey(tra, edited_);
    });
    // The new row goes after the current one, or at 0 in an empty table: with 3 rows at position 1
    // it lands at index 2.
    pos_ = rows_.empty() ? 0 : pos_ + 1;
    rows_.insert(rows_.begin() + static_cast<long>(pos_), edited_);
  } else {
    requireKey();
    // An edit with nothing modified sends no UPDATE and keeps the row as it was.
    if (!names.empty()) {
      withTransaction([&](Transaction& tra) {
        std::string sets;
        for (const auto& n : names) sets += (sets.empty() ? "" : ", ") + n + " = ?";
        auto params = values;
        // The WHERE uses the stored row's key, so an edit that changes key fields still finds the
        // old row.
        for (auto& v : keyValues(rows_[pos_])) params.push_back(v);
        tra.execute("UPDATE " + name_ + " SET " + sets + " WHERE " + keyCondition(info_.primaryKey),
                    params);
        edited_ = readRowByKey(tra, edited_);
      });
    }
    rows_[pos_] = edited_;
  }
  state_ = State::Browse;
  eof_ = false;
  for (Table* d : details_) d->masterMoved();
}

void Table::remove() {
  requireCurrent();
  requireKey();
  cancel();
  withTransaction([&](Transaction& tra) {
    tra.execute("DELETE FROM " + name_ + " WHERE " + keyCondition(info_.primaryKey),
                keyValues(rows_[pos_]));
  });
  rows_.erase(rows_.begin() + static_cast<long>(pos_));
  // Deleting the last row moves back one; deleting the only row leaves position 0 with eof_ set.
  if (pos_ >= rows_.size() && pos_ > 0) --pos_;
  eof_ = rows_.empty();
  for (Table* d : details_) d->masterMoved();
}

TableTransaction::TableTransaction(Attachment& db, std::vector<Table*> tables)
    : tra_(std::make_unique<Transaction>(db)), tables_(std::move(tables)) {
  // Every table uses the shared transaction until commit or destruction detaches it.
  for (Table* t : tables_) t->setTransaction(tra_.get());
}

void TableTransaction::detach() {
  for (Table* t : tables_) t->setTransaction(nullptr);
}

void TableTransaction::commit() {
  // Detached before commit, so the tables go back to their own transactions even if commit throws.
  detach();
  tra_->commit();
}

TableTransaction::~TableTransaction() {
  // When the transaction is no longer active, as after commit(), the tables are left as they are.
  if (!tra_->active()) return;
  detach();
  tra_.reset();  // rolls back
  try {
    for (Table* t : tables_) t->refresh();
  } catch (...) {
    // The error that ended the edits is on its way; the tables are read at their next use.
  }
}

}  // namespace polling::db
