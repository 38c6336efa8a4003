/*
 * Wraps one Firebird transaction handle. Every way to begin a transaction (read-write, read-only,
 * with a bounded lock wait, or taken over from limbo) obtains an ITransaction and hands it to a
 * constructor that owns it in handle_. prepare, commit and rollback act on that handle inside
 * fb::call with a ThrowStatusWrapper, which throws on an engine error; commit and rollback empty
 * handle_ only when the engine call returns. execute and scalar prepare a Statement on this
 * transaction for each call.
 */
#include "db/transaction.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "db/attachment.hpp"
#include "db/fb.hpp"
#include "db/statement.hpp"

namespace polling::db {

namespace {

// Decides whether start writes isc_tpb_read or isc_tpb_write into the parameter block.
enum class Access { ReadWrite, ReadOnly };

// `lockTimeout`: how long to wait for what another transaction holds; for ever when
// absent, not at all when zero.
Firebird::ITransaction* start(Attachment& db, Isolation isolation, Access access,
                              std::optional<std::chrono::seconds> lockTimeout = std::nullopt) {
  // Checked before any block is built, so an unattached Attachment fails with DbError rather than
  // reaching its handle.
  if (!db.connected()) throw DbError("Database is not connected");
  return fb::call([&](Firebird::ThrowStatusWrapper* st) {
    // Ref owns the builder, which starts as an empty TPB (no buffer, length 0); each tag below is
    // appended in order.
    fb::Ref<Firebird::IXpbBuilder> tpb(
        fb::util()->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0));
    tpb->insertTag(st, access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write);
    // Three lock modes: absent gives wait with no limit, zero gives nowait so a conflict fails at
    // once, and 5 seconds gives wait plus isc_tpb_lock_timeout 5.
    if (lockTimeout && lockTimeout->count() == 0) {
      tpb->insertTag(st, isc_tpb_nowait);
    } else {
      tpb->insertTag(st, isc_tpb_wait);
      // The int cast is exact only because waitingAtMost rejects counts beyond int's range.
      if (lockTimeout) tpb->insertInt(st, isc_tpb_lock_timeout, static_cast<int>(lockTimeout->count()));
    }
    // Snapshot maps to concurrency; read committed adds rec_version, so a reader takes the latest
    // committed version of a row instead of waiting on an uncommitted change.
    if (isolation == Isolation::Snapshot) {
      tpb->insertTag(st, isc_tpb_concurrency);
    } else {
      tpb->insertTag(st, isc_tpb_read_committed);
      tpb->insertTag(st, isc_tpb_rec_version);
    }
    // The buffer and its length are read while tpb is still in scope.
    return db.handle()->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
  });
}

}  // namespace

Transaction::Transaction(Attachment& db, Isolation isolation) : db_(db) {
  // The public constructor always starts read-write; only readOnly asks for read access.
  handle_.reset(start(db, isolation, Access::ReadWrite));
}

Transaction Transaction::waitingAtMost(Attachment& db, std::chrono::seconds lockTimeout) {
  // Keeps the later int cast exact: -1 or INT_MAX + 1 throws here instead of wrapping.
  if (lockTimeout.count() < 0 || lockTimeout.count() > std::numeric_limits<int>::max())
    throw DbError("Lock time-out of " + std::to_string(lockTimeout.count()) + " seconds is out of range");
  return Transaction(db, start(db, Isolation::ReadCommitted, Access::ReadWrite, lockTimeout));
}

Transaction Transaction::readOnly(Attachment& db, Isolation isolation) {
  return Transaction(db, start(db, isolation, Access::ReadOnly));
}

Transaction Transaction::reconnect(Attachment& db, long long id) {
  if (!db.connected()) throw DbError("Database is not connected");
  // The engine reads the number as a little-endian integer of the given length.
  unsigned char number[8];
  // Low byte first over all eight bytes: id 0x0102 becomes 02 01 00 00 00 00 00 00.
  for (unsigned char& byte : number) {
    byte = static_cast<unsigned char>(id & 0xFF);
    id >>= 8;
  }
  return Transaction(db, fb::call([&](Firebird::ThrowStatusWrapper* st) {
                       return db.handle()->reconnectTransaction(st, sizeof number, number);
                     }));
}

void Transaction::prepare(const std::string& description) {
  if (!handle_) throw DbError("Transaction is not active");
  fb::call([&](Firebird::ThrowStatusWrapper* st) {
    // The description goes as raw bytes with its length; an empty string sends length 0.
    handle_->prepare(st, static_cast<unsigned>(description.size()),
                     reinterpret_cast<const unsigned char*>(description.data()));
  });
}

void Transaction::commit() {
  if (!handle_) throw DbError("Transaction is not active");
  // If commit throws, the release below is skipped, so handle_ still holds the transaction and
  // active() stays true.
  fb::call([&](Firebird::ThrowStatusWrapper* st) { handle_->commit(st); });
  (void)handle_.release();  // a successful commit released the interface
}

void Transaction::rollback() {
  // On an inactive transaction this does nothing, so it may follow a commit or another rollback.
  if (!handle_) return;
  fb::call([&](Firebird::ThrowStatusWrapper* st) { handle_->rollback(st); });
  (void)handle_.release();  // a successful rollback released the interface
}

void Transaction::abandon() noexcept {
  // Drops this object's reference without rolling back, so handle_ becomes empty and the
  // transaction itself stays as prepare left it.
  if (handle_) handle_.release()->release();
}

long long Transaction::execute(const std::string& sql, const std::vector<Value>& params) {
  // The statement is prepared against this transaction and lives only for this call.
  Statement stmt(*this, sql);
  return stmt.execute(params);
}

Value Transaction::scalar(const std::string& sql, const std::vector<Value>& params) {
  Statement stmt(*this, sql);
  Cursor cursor = stmt.open(params);
  // No row gives std::nullopt, the same value as a first column that is NULL.
  if (!cursor.fetch()) return std::nullopt;
  return cursor.value(0);
}

}  // namespace polling::db
