#pragma once
// A Firebird transaction on one attachment. Rolls back on destruction unless committed;
// the destructor never throws.
#include <string>
#include <vector>

#include "db/handles.hpp"
#include "db/value.hpp"

namespace polling::db {

class Attachment;

enum class Isolation {
  ReadCommitted,  // sees what others committed; the default for short work
  Snapshot,       // one consistent view for the whole transaction
};

class Transaction {
 public:
  explicit Transaction(Attachment& db, Isolation isolation = Isolation::ReadCommitted);
  Transaction(Transaction&&) noexcept = default;

  void commit();
  void rollback();
  bool active() const { return handle_ != nullptr; }

  // Executes one statement with text parameters (std::nullopt is NULL).
  // Returns the number of rows it changed.
  long long execute(const std::string& sql, const std::vector<Value>& params = {});
  // Runs a query and returns its first column of the first row (std::nullopt when no row).
  Value scalar(const std::string& sql, const std::vector<Value>& params = {});

  Attachment& attachment() const { return db_; }
  Firebird::ITransaction* handle() const { return handle_.get(); }

 private:
  Attachment& db_;
  fb::TransactionPtr handle_;
};

}  // namespace polling::db
