#include "db/batch_move.hpp"

#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "db/attachment.hpp"
#include "db/handles.hpp"
#include "db/key_merge.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/table.hpp"
#include "db/transaction.hpp"

namespace polling::db {
namespace {

using Firebird::IMessageMetadata;
using Firebird::ThrowStatusWrapper;

// The destination column of each source column (by its name in the query), in source
// order. Matching by name keeps values in their columns when the two tables list their
// columns in different orders (databases of older or newer versions).
std::vector<std::string> destinationColumns(ThrowStatusWrapper* st, IMessageMetadata* row, const TableInfo& dest) {
  std::vector<std::string> columns;
  for (unsigned i = 0, count = row->getCount(st); i < count; ++i) {
    const std::string name = row->getAlias(st, i);
    const auto it = std::find_if(dest.columns.begin(), dest.columns.end(), [&](const std::string& column) {
      return strcasecmp(column.c_str(), name.c_str()) == 0;
    });
    if (it == dest.columns.end()) throw DbError("Table " + dest.name + " has no column " + name);
    columns.push_back(*it);
  }
  return columns;
}

// Source positions of the destination's key fields, in source order.
std::vector<unsigned> keyPositions(const TableInfo& dest, const std::vector<std::string>& columns) {
  if (dest.primaryKey.empty()) throw DbError("Batch move: table " + dest.name + " has no primary key");
  std::vector<unsigned> positions;
  for (const auto& key : dest.primaryKey) {
    const auto it = std::find(columns.begin(), columns.end(), key);
    if (it == columns.end())
      throw DbError("Batch move: the source has no column for key field " + dest.name + "." + key);
    positions.push_back(static_cast<unsigned>(it - columns.begin()));
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

// `columns` are in source order, so that a fetched row is the statement's input as it is.
// Destination columns that the source lacks are not named: an insert gives them their
// defaults, an update leaves them as they are.
std::string targetSql(const TableInfo& dest, const std::vector<std::string>& columns, BatchMode mode,
                      const std::vector<unsigned>& keys) {
  switch (mode) {
    case BatchMode::Append:
      return "INSERT INTO " + dest.name + " (" + joinNames(columns) + ") VALUES (" +
             placeholders(columns.size()) + ")";
    case BatchMode::AppendUpdate:
      return "UPDATE OR INSERT INTO " + dest.name + " (" + joinNames(columns) + ") VALUES (" +
             placeholders(columns.size()) + ") MATCHING (" + joinNames(dest.primaryKey) + ")";
    case BatchMode::Delete: {
      std::vector<std::string> keyColumns;
      for (unsigned k : keys) keyColumns.push_back(columns[k]);
      return "DELETE FROM " + dest.name + " WHERE " + keyCondition(keyColumns);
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

// Rows travel from a reading thread to the writing one in chunks, so that reading the
// source and writing the destination (two databases, each with its own engine work)
// overlap on two cores. Each side uses its own Firebird status.
class RowPipe {
 public:
  static constexpr unsigned kChunkRows = 256;
  static constexpr unsigned kChunks = 4;

  explicit RowPipe(unsigned rowLength) : stride_((rowLength + 15) / 16 * 16) {
    for (unsigned i = 0; i < kChunks; ++i) free_.push_back(Chunk{std::vector<unsigned char>(stride_ * kChunkRows), 0});
  }
  unsigned stride() const { return stride_; }

  struct Chunk {
    std::vector<unsigned char> data;
    unsigned rows;
  };

  // Reader side: an empty chunk, or nothing when the writer gave up.
  std::optional<Chunk> takeFree() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || !free_.empty(); });
    if (cancelled_) return std::nullopt;
    Chunk c = std::move(free_.back());
    free_.pop_back();
    return c;
  }
  void putFull(Chunk c) {
    std::lock_guard lock(mutex_);
    full_.push_back(std::move(c));
    changed_.notify_all();
  }
  void finish(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    error_ = error;
    changed_.notify_all();
  }
  // Writer side: the next chunk of rows; nothing at the end. Rethrows the reader's error.
  std::optional<Chunk> takeFull() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ || !full_.empty(); });
    if (!full_.empty()) {
      Chunk c = std::move(full_.front());
      full_.pop_front();
      return c;
    }
    if (error_) std::rethrow_exception(error_);
    return std::nullopt;
  }
  void putFree(Chunk c) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(c));
    changed_.notify_all();
  }
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

 private:
  const unsigned stride_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Chunk> free_;
  std::deque<Chunk> full_;
  bool finished_ = false;
  bool cancelled_ = false;
  std::exception_ptr error_;
};

void readRows(Firebird::IResultSet* cursor, RowPipe& pipe) {
  std::exception_ptr error;
  try {
    fb::call([&](ThrowStatusWrapper* st) {
      while (auto chunk = pipe.takeFree()) {
        chunk->rows = 0;
        while (chunk->rows < RowPipe::kChunkRows &&
               cursor->fetchNext(st, chunk->data.data() + chunk->rows * pipe.stride()) ==
                   Firebird::IStatus::RESULT_OK)
          ++chunk->rows;
        const bool last = chunk->rows < RowPipe::kChunkRows;
        pipe.putFull(std::move(*chunk));
        if (last) return;
      }
    });
  } catch (...) {
    error = std::current_exception();
  }
  pipe.finish(error);
}

// The most ranges of known keys read for one chunk of rows.
constexpr unsigned kRunsPerChunk = 8;

// Moves the rows of `select` into `target`, each fetched row buffer given to the target
// statement as it is (Firebird converts only where column types differ), or its key
// fields when `keyCopier` is given; rows that `known` holds are passed over.
long long pump(ThrowStatusWrapper* st, Transaction& source, Firebird::IStatement* select, IMessageMetadata* rowMeta,
               Transaction& destination, Firebird::IStatement* target, KeyCopier* keyCopier, KnownKeys* known,
               const BatchProgress& progress, long long progressRows) {
  IMessageMetadata* inMeta = keyCopier ? keyCopier->meta.get() : rowMeta;
  fb::ResultSetPtr cursor(select->openCursor(st, source.handle(), nullptr, nullptr, rowMeta, 0));
  RowPipe pipe(rowMeta->getMessageLength(st));
  std::thread reader(readRows, cursor.get(), std::ref(pipe));
  struct Join {
    RowPipe& pipe;
    std::thread& reader;
    ~Join() {
      pipe.cancel();
      reader.join();
    }
  } join{pipe, reader};

  long long moved = 0;
  while (auto chunk = pipe.takeFull()) {
    // The known keys are read for the range of a run of the chunk's rows at a time, a
    // few runs per chunk at most.
    unsigned runs = 0;
    for (unsigned r = 0; r < chunk->rows;) {
      const unsigned end =
          known ? r + known->restrictRun(st, chunk->data.data() + r * pipe.stride(), chunk->rows - r, pipe.stride(),
                                         ++runs < kRunsPerChunk)
                : chunk->rows;
      for (; r < end; ++r) {
        unsigned char* row = chunk->data.data() + r * pipe.stride();
        if (++moved % progressRows == 0 && progress) progress(moved);
        if (known && known->contains(st, row)) continue;
        if (keyCopier) keyCopier->copy(row);
        target->execute(st, destination.handle(), inMeta, keyCopier ? keyCopier->buffer.data() : row, nullptr,
                        nullptr);
      }
    }
    pipe.putFree(std::move(*chunk));
  }
  return moved;
}

// The output format of a source query whose rows travel to another database.
fb::Ref<IMessageMetadata> rowFormat(ThrowStatusWrapper* st, Firebird::IStatement* select) {
  fb::Ref<IMessageMetadata> meta(select->getOutputMetadata(st));
  for (unsigned i = 0, count = meta->getCount(st); i < count; ++i)
    if (meta->getType(st, i) == SQL_BLOB)
      throw DbError("Batch move: BLOB column " + std::string(meta->getField(st, i)) +
                    " cannot be copied between databases");
  return meta;
}

// The batch move of `mode`, the source rows that `known` (built on the source format)
// holds passed over.
template <class Known>
long long moveTable(Transaction& source, const std::string& sourceSql, Transaction& destination,
                    const std::string& destinationTable, BatchMode mode, const BatchProgress& progress,
                    const Known& makeKnown) {
  const TableInfo dest = describeTable(destination, destinationTable);
  return fb::call([&](ThrowStatusWrapper* st) {
    fb::StatementPtr select = prepareStatement(st, source, sourceSql);
    fb::Ref<IMessageMetadata> rowMeta = rowFormat(st, select.get());
    const std::vector<std::string> columns = destinationColumns(st, rowMeta.get(), dest);
    const std::vector<unsigned> keys =
        mode == BatchMode::Append ? std::vector<unsigned>{} : keyPositions(dest, columns);
    fb::StatementPtr target = prepareStatement(st, destination, targetSql(dest, columns, mode, keys));
    std::unique_ptr<KeyCopier> keyCopier;
    if (mode == BatchMode::Delete) keyCopier = std::make_unique<KeyCopier>(st, rowMeta.get(), keys);
    std::unique_ptr<KnownKeys> known = makeKnown(st, rowMeta.get());
    return pump(st, source, select.get(), rowMeta.get(), destination, target.get(), keyCopier.get(), known.get(),
                progress, kProgressRows);
  });
}

}  // namespace

long long batchMove(Transaction& source, const std::string& sourceSql, Transaction& destination,
                    const std::string& destinationTable, BatchMode mode, const BatchProgress& progress) {
  return moveTable(source, sourceSql, destination, destinationTable, mode, progress,
                   [](ThrowStatusWrapper*, IMessageMetadata*) { return std::unique_ptr<KnownKeys>(); });
}

long long batchMoveNew(Transaction& source, const std::string& sourceTable, Transaction& destination,
                       const std::string& destinationTable, const std::vector<std::string>& keys,
                       const std::string& destinationFilter, BatchMode mode, const BatchProgress& progress) {
  return moveTable(source, "SELECT * FROM " + sourceTable + " ORDER BY " + joinNames(keys), destination,
                   destinationTable, mode, progress, [&](ThrowStatusWrapper* st, IMessageMetadata* rowMeta) {
                     return std::make_unique<KnownKeys>(st, destination, destinationTable, keys, destinationFilter,
                                                        rowMeta,
                                                        columnPositions(st, rowMeta, keys, "Table " + sourceTable));
                   });
}

long long moveRows(Transaction& source, const std::string& sourceSql, Transaction& destination,
                   const std::string& targetSql, const BatchProgress& progress, long long progressRows) {
  return fb::call([&](ThrowStatusWrapper* st) {
    fb::StatementPtr select = prepareStatement(st, source, sourceSql);
    fb::Ref<IMessageMetadata> rowMeta = rowFormat(st, select.get());
    fb::StatementPtr target = prepareStatement(st, destination, targetSql);
    return pump(st, source, select.get(), rowMeta.get(), destination, target.get(), nullptr, nullptr, progress,
                progressRows);
  });
}

long long deleteUnmatched(Transaction& source, const std::string& sourceTable, Transaction& destination,
                          const std::string& destinationTable, const std::vector<std::string>& keys) {
  const std::string columns = joinNames(keys);
  return fb::call([&](ThrowStatusWrapper* st) {
    fb::StatementPtr select = prepareStatement(st, destination, "SELECT " + columns + " FROM " + destinationTable +
                                                           " ORDER BY " + columns);
    fb::Ref<IMessageMetadata> keyMeta(select->getOutputMetadata(st));
    KnownKeys kept(st, source, sourceTable, keys, {}, keyMeta.get(), allPositions(keys.size()));
    fb::StatementPtr remove =
        prepareStatement(st, destination, "DELETE FROM " + destinationTable + " WHERE " + keyCondition(keys));
    fb::ResultSetPtr cursor(select->openCursor(st, destination.handle(), nullptr, nullptr, keyMeta.get(), 0));
    std::vector<unsigned char> row(keyMeta->getMessageLength(st));
    long long removed = 0;
    while (cursor->fetchNext(st, row.data()) == Firebird::IStatus::RESULT_OK) {
      if (hasNullKey(kept.probeLayout(), row.data()) || kept.contains(st, row.data())) continue;
      remove->execute(st, destination.handle(), keyMeta.get(), row.data(), nullptr, nullptr);
      ++removed;
    }
    return removed;
  });
}

}  // namespace polling::db
