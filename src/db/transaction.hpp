#pragma once
// A Firebird transaction on one attachment. Rolls back on destruction unless committed;
// the destructor never throws.
#include <chrono>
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
  // A transaction that writes nothing. Read committed (the default), it reads what others
  // committed and the database records nothing for it, so starting and ending it costs no
  // write, where a read-write transaction costs one synchronous write with forced writes
  // on. A snapshot keeps one consistent view.
  static Transaction readOnly(Attachment& db, Isolation isolation = Isolation::ReadCommitted);
  // A read-committed transaction that waits at most `lockTimeout` for a row or table that
  // another transaction holds (not at all when zero), where the others wait as long as
  // it takes; a statement that waits longer fails with DbError::lockNotGranted().
  static Transaction waitingAtMost(Attachment& db, std::chrono::seconds lockTimeout);
  // Takes over a prepared transaction left in limbo by a process that ended between
  // prepare and commit, so that it can be committed or rolled back. Throws DbError
  // when the database holds no such transaction in limbo.
  static Transaction reconnect(Attachment& db, long long id);

  // The first phase of a two-phase commit: after it, the transaction survives the end
  // of this process in limbo and only commit or rollback ends it. The database keeps
  // `description` with it in RDB$TRANSACTIONS, so that whoever finds it in limbo can
  // tell whose it is and what to do with it.
  void prepare(const std::string& description);
  void commit();
  void rollback();
  // Lets go of a prepared transaction without ending it: it stays in limbo, to be
  // ended by whoever takes it over later (reconnect). Never throws.
  void abandon() noexcept;
  bool active() const { return handle_ != nullptr; }

  // Executes one statement with text parameters (std::nullopt is NULL).
  // Returns the number of rows it changed.
  long long execute(const std::string& sql, const std::vector<Value>& params = {});
  // Runs a query and returns its first column of the first row (std::nullopt when no row).
  Value scalar(const std::string& sql, const std::vector<Value>& params = {});

  Attachment& attachment() const { return db_; }
  Firebird::ITransaction* handle() const { return handle_.get(); }

 private:
  Transaction(Attachment& db, Firebird::ITransaction* handle) : db_(db), handle_(handle) {}

  Attachment& db_;
  fb::TransactionPtr handle_;
};

}  // namespace polling::db
