/*
 * Wraps prepared statements whose parameters and result columns all pass through TextMessage. A
 * Statement prepares its SQL in a transaction and builds its text input message once; each
 * execute() or open() refills that message from the given values. open() builds a fresh output
 * message and hands it, with the result set, to a Cursor, which fetches rows into that buffer and
 * reads columns from it.
 */
#include "db/statement.hpp"

#include <strings.h>

#include <utility>

#include "db/attachment.hpp"
#include "db/message.hpp"
#include "db/transaction.hpp"

namespace polling::db {

Cursor::Cursor(Firebird::IResultSet* rs, std::unique_ptr<TextMessage> out)
    : out_(std::move(out)), rs_(rs) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

bool Cursor::fetch() {
  return fb::call([&](Firebird::ThrowStatusWrapper* st) {
    // Any result other than RESULT_OK, such as the end of the data, returns false; each fetch
    // overwrites the previous row in the buffer.
    return rs_->fetchNext(st, out_->buffer()) == Firebird::IStatus::RESULT_OK;
  });
}

unsigned Cursor::columnCount() const { return out_->count(); }
const std::string& Cursor::columnName(unsigned i) const { return out_->name(i); }

unsigned Cursor::columnIndex(const std::string& name) const {
  for (unsigned i = 0; i < out_->count(); ++i)
    if (strcasecmp(out_->name(i).c_str(), name.c_str()) == 0) return i;
  throw DbError("Field '" + name + "' not found");
}

Value Cursor::value(unsigned i) const { return out_->get(i); }

std::vector<Value> Cursor::row() const {
  std::vector<Value> values;
  values.reserve(out_->count());
  for (unsigned i = 0; i < out_->count(); ++i) values.push_back(out_->get(i));
  return values;
}

fb::StatementPtr prepareStatement(Firebird::ThrowStatusWrapper* st, Transaction& tra, const std::string& sql) {
  // SQL dialect 3, with metadata prefetched at prepare.
  return fb::StatementPtr(tra.attachment().handle()->prepare(st, tra.handle(), 0, sql.c_str(), 3,
                                                              Firebird::IStatement::PREPARE_PREFETCH_METADATA));
}

Statement::Statement(Transaction& tra, const std::string& sql) : tra_(tra) {
  // Checked before preparing, so an ended transaction fails with this message rather than the
  // server's.
  if (!tra.active()) throw DbError("Transaction is not active");
  fb::call([&](Firebird::ThrowStatusWrapper* st) {
    stmt_ = prepareStatement(st, tra, sql);
    fb::Ref<Firebird::IMessageMetadata> inMeta(stmt_->getInputMetadata(st));
    in_ = std::make_unique<TextMessage>(inMeta.get(), TextMessage::Direction::Input);
  });
}

Statement::Statement(Statement&&) noexcept = default;
Statement::~Statement() = default;

long long Statement::execute(const std::vector<Value>& params) {
  in_->setAll(params);
  return fb::call([&](Firebird::ThrowStatusWrapper* st) {
    // Without parameters, null metadata and buffer are passed instead of an empty message.
    const bool hasParams = in_->count() > 0;
    stmt_->execute(st, tra_.handle(), hasParams ? in_->metadata() : nullptr,
                   hasParams ? in_->buffer() : nullptr, nullptr, nullptr);
    return static_cast<long long>(stmt_->getAffectedRecords(st));
  });
}

Cursor Statement::open(const std::vector<Value>& params) {
  in_->setAll(params);
  return fb::call([&](Firebird::ThrowStatusWrapper* st) {
    fb::Ref<Firebird::IMessageMetadata> outMeta(stmt_->getOutputMetadata(st));
    auto out = std::make_unique<TextMessage>(outMeta.get(), TextMessage::Direction::Output);
    const bool hasParams = in_->count() > 0;
    Firebird::IResultSet* rs =
        stmt_->openCursor(st, tra_.handle(), hasParams ? in_->metadata() : nullptr,
                          hasParams ? in_->buffer() : nullptr, out->metadata(), 0);
    return Cursor(rs, std::move(out));
  });
}

}  // namespace polling::db
