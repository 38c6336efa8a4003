#pragma once
// A table opened as a dataset: its rows (narrowed by a filter and by a master table's
// current row, in a given order) are read into memory, with a current row that can be
// edited, inserted and deleted. Meant for the program's small tables (stations, job
// rows, stores); large copies use the batch moves instead.
//
// Each operation runs in its own committed transaction unless the owner gives one with
// setTransaction(). Errors are DbError with Firebird's message; a failed post leaves
// the row in its edit or insert state.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/value.hpp"

namespace polling::db {

class Attachment;
class Transaction;

struct TableInfo {
  std::string name;
  std::vector<std::string> columns;     // in column-position order
  std::vector<std::string> primaryKey;  // in key order; empty when the table has none
};

// Reads a table's columns and primary key; nothing when the table does not exist.
std::optional<TableInfo> findTable(Transaction& tra, const std::string& table);
// The same; throws DbError when the table does not exist.
TableInfo describeTable(Transaction& tra, const std::string& table);

class Table {
 public:
  enum class State { Inactive, Browse, Edit, Insert };

  Table(Attachment& db, std::string tableName);
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  // Settings; each takes effect at the next open() or refresh().
  void setTransaction(Transaction* tra) { tra_ = tra; }
  void setFilter(std::string condition) { filter_ = std::move(condition); }
  void setOrder(std::vector<std::string> fields) { order_ = std::move(fields); }
  // Shows only the rows whose detail fields equal the master's current row's fields;
  // a row inserted here takes those values. The master must outlive this table.
  void setMaster(Table& master, std::vector<std::pair<std::string, std::string>> detailToMaster);

  void open();
  void close();
  // Reads the rows again, staying on the row with the same key where there is one.
  void refresh();
  bool active() const { return state_ != State::Inactive; }
  State state() const { return state_; }
  const std::string& name() const { return name_; }
  const TableInfo& info() const { return info_; }

  int recordCount() const { return static_cast<int>(rows_.size()); }
  bool eof() const { return eof_; }
  bool isEmpty() const { return rows_.empty(); }
  void first();
  void next();
  // Moves to the first row whose fields equal the values; false (and no move) if none.
  bool locate(const std::vector<std::string>& fields, const std::vector<std::string>& values,
              bool ignoreCase = false);

  Value field(const std::string& name) const;
  // The field's text, "" for NULL.
  std::string text(const std::string& name) const;
  void setField(const std::string& name, Value value);

  void insert();
  void edit();
  void post();
  void cancel();
  // Deletes the current row.
  void remove();

 private:
  using Row = std::vector<Value>;
  unsigned columnIndex(const std::string& name) const;
  std::string selectSql(bool byKey) const;
  std::vector<Value> masterValues() const;
  void load(Transaction& tra);
  Row readRowByKey(Transaction& tra, const Row& row);
  std::vector<Value> keyValues(const Row& row) const;
  void requireKey() const;
  void requireCurrent() const;
  void masterMoved();
  template <class F>
  void withTransaction(F&& f);
  // The same for reading only: a read-only transaction of its own.
  template <class F>
  void withReadTransaction(F&& f);

  Attachment& db_;
  std::string name_;
  Transaction* tra_ = nullptr;
  std::string filter_;
  std::vector<std::string> order_;
  Table* master_ = nullptr;
  std::vector<std::pair<std::string, std::string>> links_;
  std::vector<Table*> details_;

  TableInfo info_;
  std::vector<Row> rows_;
  size_t pos_ = 0;
  bool eof_ = true;
  State state_ = State::Inactive;
  Row edited_;
  std::vector<bool> modified_;
};

// Edits of several tables of one database in one transaction: committed together, or,
// when the owner leaves without commit() (an error), undone together, after which the
// tables read their rows again so that they show what the database holds. The tables
// must outlive it.
class TableTransaction {
 public:
  TableTransaction(Attachment& db, std::vector<Table*> tables);
  ~TableTransaction();
  TableTransaction(const TableTransaction&) = delete;
  TableTransaction& operator=(const TableTransaction&) = delete;
  void commit();

 private:
  void detach();
  std::unique_ptr<Transaction> tra_;
  std::vector<Table*> tables_;
};

}  // namespace polling::db
