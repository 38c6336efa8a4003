#include "db/batch_move.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/attachment.hpp"
#include "db/handles.hpp"
#include "db/sql.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"

namespace polling::db {
namespace {

using Firebird::IMessageMetadata;
using Firebird::ThrowStatusWrapper;

std::string placeholders(size_t n) {
  std::string marks;
  for (size_t i = 0; i < n; ++i) marks += i ? ", ?" : "?";
  return marks;
}

// Positions (within the first `count` columns) of the destination's key fields.
std::vector<unsigned> keyPositions(const TableInfo& dest, unsigned count) {
  if (dest.primaryKey.empty()) throw DbError("Batch move: table " + dest.name + " has no primary key");
  std::vector<unsigned> positions;
  for (const auto& key : dest.primaryKey) {
    const auto it = std::find(dest.columns.begin(), dest.columns.end(), key);
    const auto pos = static_cast<unsigned>(it - dest.columns.begin());
    if (pos >= count)
      throw DbError("Batch move: the source has no column for key field " + dest.name + "." + key);
    positions.push_back(pos);
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

std::string targetSql(const TableInfo& dest, unsigned count, BatchMode mode,
                      const std::vector<unsigned>& keys) {
  const std::vector<std::string> columns(dest.columns.begin(), dest.columns.begin() + count);
  switch (mode) {
    case BatchMode::Append:
      return "INSERT INTO " + dest.name + " (" + joinNames(columns) + ") VALUES (" +
             placeholders(count) + ")";
    case BatchMode::AppendUpdate:
      return "UPDATE OR INSERT INTO " + dest.name + " (" + joinNames(columns) + ") VALUES (" +
             placeholders(count) + ") MATCHING (" + joinNames(dest.primaryKey) + ")";
    case BatchMode::Delete: {
      std::string where;
      for (unsigned k : keys) where += (where.empty() ? "" : " AND ") + dest.columns[k] + " = ?";
      return "DELETE FROM " + dest.name + " WHERE " + where;
    }
  }
  throw DbError("Batch move: unknown mode");
}

// Copies the key fields of a source row into the smaller message of the delete.
struct KeyCopier {
  struct Slice {
    unsigned from, to, length, fromNull, toNull;
  };
  std::vector<Slice> slices;
  fb::Ref<IMessageMetadata> meta;
  std::vector<unsigned char> buffer;

  KeyCopier(ThrowStatusWrapper* st, IMessageMetadata* source, const std::vector<unsigned>& keys) {
    fb::Ref<Firebird::IMetadataBuilder> builder(source->getBuilder(st));
    for (unsigned i = source->getCount(st); i-- > 0;)
      if (!std::binary_search(keys.begin(), keys.end(), i)) builder->remove(st, i);
    meta = fb::Ref<IMessageMetadata>(builder->getMetadata(st));
    buffer.assign(meta->getMessageLength(st), 0);
    for (unsigned j = 0; j < keys.size(); ++j) {
      const unsigned i = keys[j];
      unsigned length = source->getLength(st, i);
      if (source->getType(st, i) == SQL_VARYING) length += sizeof(short);
      slices.push_back({source->getOffset(st, i), meta->getOffset(st, j), length,
                        source->getNullOffset(st, i), meta->getNullOffset(st, j)});
    }
  }
  void copy(const unsigned char* row) {
    for (const Slice& s : slices) {
      std::memcpy(buffer.data() + s.to, row + s.from, s.length);
      std::memcpy(buffer.data() + s.toNull, row + s.fromNull, sizeof(short));
    }
  }
};

}  // namespace

long long batchMove(Transaction& source, const std::string& sourceSql, Transaction& destination,
                    const std::string& destinationTable, BatchMode mode,
                    const BatchProgress& progress) {
  const TableInfo dest = describeTable(destination, destinationTable);
  return fb::call([&](ThrowStatusWrapper* st) {
    fb::StatementPtr select(source.attachment().handle()->prepare(
        st, source.handle(), 0, sourceSql.c_str(), 3,
        Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    fb::Ref<IMessageMetadata> rowMeta(select->getOutputMetadata(st));
    const unsigned count = rowMeta->getCount(st);
    for (unsigned i = 0; i < count; ++i)
      if (rowMeta->getType(st, i) == SQL_BLOB)
        throw DbError("Batch move: BLOB column " + std::string(rowMeta->getField(st, i)) +
                      " cannot be copied between databases");
    if (count > dest.columns.size())
      throw DbError("Batch move: the source has " + std::to_string(count) + " columns, table " +
                    dest.name + " has " + std::to_string(dest.columns.size()));
    const std::vector<unsigned> keys =
        mode == BatchMode::Append ? std::vector<unsigned>{} : keyPositions(dest, count);

    fb::StatementPtr target(destination.attachment().handle()->prepare(
        st, destination.handle(), 0, targetSql(dest, count, mode, keys).c_str(), 3,
        Firebird::IStatement::PREPARE_PREFETCH_METADATA));

    // The fetched row buffer goes to the target statement as it is: Firebird converts
    // only where the two column types differ.
    std::vector<unsigned char> row(rowMeta->getMessageLength(st));
    std::unique_ptr<KeyCopier> keyCopier;
    if (mode == BatchMode::Delete) keyCopier = std::make_unique<KeyCopier>(st, rowMeta.get(), keys);
    IMessageMetadata* inMeta = keyCopier ? keyCopier->meta.get() : rowMeta.get();
    unsigned char* inBuffer = keyCopier ? keyCopier->buffer.data() : row.data();

    fb::ResultSetPtr cursor(select->openCursor(st, source.handle(), nullptr, nullptr, rowMeta.get(), 0));
    long long moved = 0;
    while (cursor->fetchNext(st, row.data()) == Firebird::IStatus::RESULT_OK) {
      if (keyCopier) keyCopier->copy(row.data());
      target->execute(st, destination.handle(), inMeta, inBuffer, nullptr, nullptr);
      if (++moved % kProgressRows == 0 && progress) progress(moved);
    }
    return moved;
  });
}

}  // namespace polling::db
