#include "db/batch_move.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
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

    // Each fetched row buffer goes to the target statement as it is: Firebird converts
    // only where the two column types differ.
    std::unique_ptr<KeyCopier> keyCopier;
    if (mode == BatchMode::Delete) keyCopier = std::make_unique<KeyCopier>(st, rowMeta.get(), keys);
    IMessageMetadata* inMeta = keyCopier ? keyCopier->meta.get() : rowMeta.get();
    unsigned char* inBuffer = keyCopier ? keyCopier->buffer.data() : nullptr;

    fb::ResultSetPtr cursor(select->openCursor(st, source.handle(), nullptr, nullptr, rowMeta.get(), 0));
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
      for (unsigned r = 0; r < chunk->rows; ++r) {
        unsigned char* row = chunk->data.data() + r * pipe.stride();
        if (keyCopier) keyCopier->copy(row);
        target->execute(st, destination.handle(), inMeta, keyCopier ? inBuffer : row, nullptr, nullptr);
        if (++moved % kProgressRows == 0 && progress) progress(moved);
      }
      pipe.putFree(std::move(*chunk));
    }
    return moved;
  });
}

}  // namespace polling::db
