#pragma once
// Prepared SQL statements and their cursors. A Statement belongs to one transaction and
// must not outlive it; a Cursor must not outlive its Statement.
#include <memory>
#include <string>
#include <vector>

#include "db/fb.hpp"
#include "db/handles.hpp"
#include "db/value.hpp"

namespace polling::db {

class Transaction;
class TextMessage;

// A statement of `tra`'s attachment, prepared with its metadata, for callers that move
// binary row buffers themselves.
fb::StatementPtr prepareStatement(Firebird::ThrowStatusWrapper* st, Transaction& tra, const std::string& sql);

class Cursor {
 public:
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;
  ~Cursor();

  // Moves to the next row; false at the end.
  bool fetch();
  unsigned columnCount() const;
  const std::string& columnName(unsigned i) const;
  // Column index by name, ignoring case; throws DbError when there is none.
  unsigned columnIndex(const std::string& name) const;
  Value value(unsigned i) const;
  Value value(const std::string& name) const { return value(columnIndex(name)); }
  std::vector<Value> row() const;

 private:
  friend class Statement;
  Cursor(Firebird::IResultSet* rs, std::unique_ptr<TextMessage> out);
  std::unique_ptr<TextMessage> out_;  // declared first: outlives the result set
  fb::ResultSetPtr rs_;
};

class Statement {
 public:
  Statement(Transaction& tra, const std::string& sql);
  Statement(Statement&&) noexcept;
  ~Statement();

  // Executes with text parameters; returns the number of rows changed.
  long long execute(const std::vector<Value>& params = {});
  Cursor open(const std::vector<Value>& params = {});

  Transaction& transaction() const { return tra_; }
  Firebird::IStatement* handle() const { return stmt_.get(); }

 private:
  Transaction& tra_;
  fb::StatementPtr stmt_;
  std::unique_ptr<TextMessage> in_;
};

}  // namespace polling::db
