/*
 * Compares key fields read directly from Firebird row message buffers, and merges a stream of
 * ascending probe rows with a table's keys read in the same order. keyLayout records each field's
 * type, length and offsets, and compareKeys walks two such layouts field by field. KnownKeys
 * builds one SELECT per count of equal leading fields and ranged flag, prepares each on first use
 * and keeps one cursor open. contains advances that cursor until its key is no longer below the
 * probe; restrict reopens it on a narrower reading.
 */
#include "db/key_merge.hpp"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "db/attachment.hpp"
#include "db/error.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"

namespace polling::db {
namespace {

using Firebird::IMessageMetadata;
using Firebird::ThrowStatusWrapper;

// memcpy reads a value at any offset in the message without alignment or aliasing concerns.
template <class T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
int order(T a, T b) {
  // Three-way result from operator< alone: -1, 1, or 0 when neither is less.
  return a < b ? -1 : b < a ? 1 : 0;
}

// Text without its trailing blanks, compared by its bytes.
int compareText(const unsigned char* a, size_t na, const unsigned char* b, size_t nb) {
  while (na > 0 && a[na - 1] == ' ') --na;
  while (nb > 0 && b[nb - 1] == ' ') --nb;
  // Example: "AB  " against "ABC" compares "AB" with "AB" over the shorter length, finds them
  // equal, and so sorts the shorter first (-1).
  const int c = std::memcmp(a, b, std::min(na, nb));
  return c != 0 ? c : order(na, nb);
}

// For SQL_VARYING the actual length is the leading short of each buffer and the text follows it;
// for other types `length` is the field's message length.
int compareField(unsigned type, unsigned length, const unsigned char* a, const unsigned char* b) {
  switch (type) {
    case SQL_TEXT: return compareText(a, length, b, length);
    case SQL_VARYING:
      return compareText(a + sizeof(short), load<unsigned short>(a), b + sizeof(short), load<unsigned short>(b));
    case SQL_SHORT: return order(load<int16_t>(a), load<int16_t>(b));
    case SQL_LONG:
    case SQL_TYPE_DATE: return order(load<int32_t>(a), load<int32_t>(b));
    case SQL_TYPE_TIME: return order(load<uint32_t>(a), load<uint32_t>(b));
    case SQL_INT64: return order(load<int64_t>(a), load<int64_t>(b));
    case SQL_FLOAT: return order(load<float>(a), load<float>(b));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return order(load<double>(a), load<double>(b));
    // A timestamp is the signed date followed four bytes later by the unsigned time; the time
    // decides only when the dates are equal.
    case SQL_TIMESTAMP: {
      const int c = order(load<int32_t>(a), load<int32_t>(b));
      return c != 0 ? c : order(load<uint32_t>(a + 4), load<uint32_t>(b + 4));
    }
    case SQL_BOOLEAN: return order(*a, *b);
  }
  // Reached only for types that comparable rejects; such a type would count as equal.
  return 0;
}

// Must list the same types that compareField handles, so that keyLayout rejects every type that
// would otherwise compare as equal.
bool comparable(unsigned type) {
  switch (type) {
    case SQL_TEXT: case SQL_VARYING: case SQL_SHORT: case SQL_LONG: case SQL_TYPE_DATE: case SQL_TYPE_TIME:
    case SQL_INT64: case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: case SQL_TIMESTAMP: case SQL_BOOLEAN:
      return true;
  }
  return false;
}

// The null indicator is a short at nullOffset; nonzero means null.
bool isNull(const KeyField& f, const unsigned char* row) { return load<short>(row + f.nullOffset) != 0; }

// The probe's key fields as a message of their own, in key order.
IMessageMetadata* keyMessage(ThrowStatusWrapper* st, IMessageMetadata* probe, const std::vector<unsigned>& positions) {
  // One field per position, copying type, subtype, length, scale and charset, so that the fetched
  // keys arrive in the probe's own types.
  fb::Ref<Firebird::IMetadataBuilder> builder(fb::master()->getMetadataBuilder(st, static_cast<unsigned>(positions.size())));
  for (unsigned j = 0; j < positions.size(); ++j) {
    const unsigned i = positions[j];
    builder->setType(st, j, probe->getType(st, i) | 1);  // nullable
    builder->setSubType(st, j, probe->getSubType(st, i));
    builder->setLength(st, j, probe->getLength(st, i));
    builder->setScale(st, j, probe->getScale(st, i));
    builder->setCharSet(st, j, probe->getCharSet(st, i));
  }
  // The builder is disposed at scope end; the returned metadata belongs to the caller.
  return builder->getMetadata(st);
}

}  // namespace

KeyLayout keyLayout(ThrowStatusWrapper* st, IMessageMetadata* meta, const std::vector<unsigned>& positions) {
  KeyLayout layout;
  for (unsigned i : positions) {
    const unsigned type = meta->getType(st, i) & ~1u;  // without the nullable flag
    if (!comparable(type))
      throw DbError("Key field " + std::string(meta->getField(st, i)) + " cannot be compared in key order");
    // The offsets belong to `meta`, so this layout reads only rows laid out by that metadata.
    layout.push_back({type, meta->getLength(st, i), meta->getOffset(st, i), meta->getNullOffset(st, i)});
  }
  return layout;
}

std::vector<unsigned> allPositions(size_t n) {
  std::vector<unsigned> positions(n);
  std::iota(positions.begin(), positions.end(), 0u);
  return positions;
}

// `la` sets the field count and types, and `lb` only supplies offsets into `b`. A null sorts
// before any value, and two nulls count as equal, which is why contains also checks hasNullKey.
int compareKeys(const KeyLayout& la, const unsigned char* a, const KeyLayout& lb, const unsigned char* b) {
  for (size_t k = 0; k < la.size(); ++k) {
    const bool na = isNull(la[k], a), nb = isNull(lb[k], b);
    if (na || nb) {
      if (na != nb) return na ? -1 : 1;
      continue;
    }
    if (const int c = compareField(la[k].type, la[k].length, a + la[k].offset, b + lb[k].offset)) return c;
  }
  return 0;
}

bool hasNullKey(const KeyLayout& layout, const unsigned char* row) {
  return std::any_of(layout.begin(), layout.end(), [&](const KeyField& f) { return isNull(f, row); });
}

// A linear search per name: the first column whose alias matches without case wins, and a name
// listed twice gives the same position twice.
std::vector<unsigned> columnPositions(ThrowStatusWrapper* st, IMessageMetadata* meta,
                                      const std::vector<std::string>& names, const std::string& what) {
  std::vector<unsigned> positions;
  const unsigned count = meta->getCount(st);
  for (const std::string& name : names) {
    unsigned i = 0;
    while (i < count && strcasecmp(meta->getAlias(st, i), name.c_str()) != 0) ++i;
    if (i == count) throw DbError(what + " has no column " + name);
    positions.push_back(i);
  }
  return positions;
}

KnownKeys::KnownKeys(ThrowStatusWrapper* st, Transaction& tra, const std::string& table,
                     const std::vector<std::string>& keys, const std::string& filter, IMessageMetadata* probeMeta,
                     const std::vector<unsigned>& positions)
    : tra_(tra),
      select_("SELECT " + joinNames(keys) + " FROM " + table + " WHERE (" + (filter.empty() ? "1 = 1" : filter) + ")"),
      keys_(keys),
      probe_(keyLayout(st, probeMeta, positions)),
      meta_(keyMessage(st, probeMeta, positions)),
      readings_(2 * (keys.size() + 1)) {
  // meta_ holds exactly the keys in order, so the known side's layout uses positions 0 to n-1.
  known_ = keyLayout(st, meta_.get(), allPositions(positions.size()));
  // current_ and previous_ each hold one fetched key row; advance swaps them so that each new key
  // can be checked against the last.
  current_.assign(meta_->getMessageLength(st), 0);
  previous_ = current_;
  probeLength_ = probeMeta->getMessageLength(st);
  lastProbe_.assign(probeLength_, 0);
}

KnownKeys::Reading& KnownKeys::reading(ThrowStatusWrapper* st, unsigned equal, bool ranged) {
  // Slot index example: with 3 keys, equal 1 and ranged give slot 3; a prepared statement is
  // reused on every later call.
  Reading& r = readings_[equal * 2 + (ranged ? 1 : 0)];
  if (r.stmt) return r;
  std::string sql = select_;
  std::vector<unsigned> fields;
  for (unsigned k = 0; k < equal; ++k) {
    sql += " AND " + keys_[k] + " = ?";
    fields.push_back(k);
  }
  if (ranged) {
    // Only requested when equal is below the key count, so keys_[equal] exists; both bounds are
    // inclusive.
    sql += " AND " + keys_[equal] + " >= ? AND " + keys_[equal] + " <= ?";
    // The bounded field appears twice among the parameters, once for each bound.
    fields.insert(fields.end(), {equal, equal});
  }
  sql += " ORDER BY " + joinNames(keys_);
  r.stmt = prepareStatement(st, tra_, sql);
  // Parameter metadata is built from meta_, so values copied from probe rows keep their layout.
  r.in = fb::Ref<IMessageMetadata>(keyMessage(st, meta_.get(), fields));
  r.params = keyLayout(st, r.in.get(), allPositions(fields.size()));
  r.buffer.assign(r.in->getMessageLength(st), 0);
  return r;
}

void KnownKeys::open(ThrowStatusWrapper* st, Reading& r) {
  // The old cursor closes before the new one opens, so only one cursor is ever live.
  cursor_.reset();
  cursor_.reset(r.stmt->openCursor(st, tra_.handle(), r.in.get(), r.buffer.data(), meta_.get(), 0));
  opened_ = true;
  // With loaded_ false, the first row of the new cursor is not order-checked against a key from
  // the previous cursor.
  loaded_ = false;
  atEnd_ = false;
}

unsigned KnownKeys::sharedFields(const unsigned char* a, const unsigned char* b) const {
  unsigned k = 0;
  for (; k < probe_.size(); ++k) {
    const KeyField& f = probe_[k];
    // Stops at the first field that is null on either side or that differs.
    if (isNull(f, a) || isNull(f, b) || compareField(f.type, f.length, a + f.offset, b + f.offset) != 0) break;
  }
  return k;
}

unsigned KnownKeys::restrictRun(ThrowStatusWrapper* st, const unsigned char* rows, unsigned count, unsigned stride,
                                bool split) {
  unsigned covered = count;
  // Rows in ascending order all share at least the leading fields that the first and last rows
  // share.
  const unsigned shared = sharedFields(rows, rows + (count - 1) * stride);
  // Example: rows (1,5), (1,7), (2,3) share no field; the loop stops at (2,3), so covered is 2 and
  // the range is (1,5) to (1,7). The loop stops by the last row at the latest.
  if (split && shared < probe_.size()) {
    // Up to the first row whose field `shared` differs from the first row's.
    covered = 1;
    while (sharedFields(rows, rows + covered * stride) > shared) ++covered;
  }
  restrict(st, rows, rows + (covered - 1) * stride);
  return covered;
}

void KnownKeys::restrict(ThrowStatusWrapper* st, const unsigned char* first, const unsigned char* last) {
  const unsigned n = static_cast<unsigned>(probe_.size());
  const unsigned equal = sharedFields(first, last);
  // A range needs both bounds to be non-null; otherwise only the equal fields restrict the
  // reading.
  const bool ranged = equal < n && !isNull(probe_[equal], first) && !isNull(probe_[equal], last);
  Reading& r = reading(st, equal, ranged);
  // The parameters: the equal fields and the bounds, copied from the two probes.
  for (unsigned j = 0; j < r.params.size(); ++j) {
    // Parameters before `equal` come from the first probe; the two bound parameters both read
    // field `equal`, the lower bound from `first` and the upper from `last`.
    const KeyField& from = probe_[j < equal ? j : equal];
    const unsigned char* row = ranged && j == equal + 1 ? last : first;
    const KeyField& to = r.params[j];
    const unsigned size = from.type == SQL_VARYING ? from.length + sizeof(short) : from.length;
    std::memcpy(r.buffer.data() + to.offset, row + from.offset, size);
    // Every parameter is non-null: sharedFields and the ranged test exclude null fields.
    std::memset(r.buffer.data() + to.nullOffset, 0, sizeof(short));
  }
  open(st, r);
}

bool KnownKeys::advance(ThrowStatusWrapper* st) {
  // Once the cursor is exhausted it stays so until open() is called again.
  if (atEnd_) return false;
  std::swap(previous_, current_);
  if (cursor_->fetchNext(st, current_.data()) != Firebird::IStatus::RESULT_OK) {
    atEnd_ = true;
    loaded_ = false;
    return false;
  }
  // The check runs only when a key from the same cursor precedes; equal keys pass.
  if (loaded_ && compareKeys(known_, previous_.data(), known_, current_.data()) > 0)
    throw DbError("Key merge: the known keys do not come in key order");
  loaded_ = true;
  return true;
}

bool KnownKeys::contains(ThrowStatusWrapper* st, const unsigned char* probe) {
  if (probed_ && compareKeys(probe_, lastProbe_.data(), probe_, probe) > 0)
    throw DbError("Key merge: the rows do not come in key order");
  std::memcpy(lastProbe_.data(), probe, probeLength_);
  probed_ = true;
  // A first probe without restrict() opens the unrestricted reading of the whole filtered table.
  if (!opened_) open(st, reading(st, 0, false));
  if (!loaded_ && !advance(st)) return false;
  int c;
  // The cursor stays on the first key not below the probe, so the next, larger probe resumes
  // there.
  while ((c = compareKeys(known_, current_.data(), probe_, probe)) < 0)
    if (!advance(st)) return false;
  // A probe with a null field never matches, although compareKeys treats two nulls as equal.
  return c == 0 && !hasNullKey(probe_, probe);
}

}  // namespace polling::db
