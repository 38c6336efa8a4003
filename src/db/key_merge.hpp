#pragma once
// Key fields of binary row messages compared in the order in which the database returns
// rows for "ORDER BY" those fields, so that two key-ordered result sets can be merged
// as they are read: memory stays the same whatever the number of rows.
//
// The comparison is that of the binary collation: text by its bytes, trailing blanks
// left out (as the database compares CHAR and VARCHAR); numbers, dates and times by
// value; an empty (null) field first. A side whose rows do not come in this order (key
// text with characters below the blank, or a collation other than the binary one)
// throws DbError rather than merge wrongly.
#include <string>
#include <vector>

#include "db/fb.hpp"
#include "db/handles.hpp"

namespace polling::db {

class Transaction;

// Where a key field lies in one message.
struct KeyField {
  unsigned type;
  unsigned length;
  unsigned offset;
  unsigned nullOffset;
};
using KeyLayout = std::vector<KeyField>;

// 0, 1, ..., n - 1: every field of a message, in order.
std::vector<unsigned> allPositions(size_t n);

// The fields at `positions` of `meta`, in that order. Throws DbError for a type that
// has no binary order here (BLOB, array).
KeyLayout keyLayout(Firebird::ThrowStatusWrapper* st, Firebird::IMessageMetadata* meta,
                    const std::vector<unsigned>& positions);

// Negative, zero or positive as the key of row `a` sorts before, with or after that of
// row `b`; both layouts have the same types in the same order.
int compareKeys(const KeyLayout& la, const unsigned char* a, const KeyLayout& lb, const unsigned char* b);
// True when a key field of the row is empty: such a key equals no other.
bool hasNullKey(const KeyLayout& layout, const unsigned char* row);

// The positions of `names` among the columns of `meta` (by name or alias, ignoring
// case), in the order of `names`. Throws DbError naming `what` when one is missing.
std::vector<unsigned> columnPositions(Firebird::ThrowStatusWrapper* st, Firebird::IMessageMetadata* meta,
                                      const std::vector<std::string>& names, const std::string& what);

// The keys of a table's rows that meet a filter, read in key order to meet probe rows
// that come in ascending key order as well (the rows of another ordered query). Read
// whole, or a range at a time: restrict() narrows the reading to the keys between two
// probes (their common leading fields equal, the next field between theirs), so that
// what is read follows the probes and not the size of the table. Owns its statements
// and cursor; must not outlive the transaction.
class KnownKeys {
 public:
  // `keys` are the table's fields compared with the probe's fields at `positions`; the
  // keys are fetched in the probe's types. `filter` is an SQL condition (empty: none).
  KnownKeys(Firebird::ThrowStatusWrapper* st, Transaction& tra, const std::string& table,
            const std::vector<std::string>& keys, const std::string& filter, Firebird::IMessageMetadata* probeMeta,
            const std::vector<unsigned>& positions);
  // From now on reads only the keys from probe `first` to probe `last` (inclusive);
  // the probes that follow must lie in that range.
  void restrict(Firebird::ThrowStatusWrapper* st, const unsigned char* first, const unsigned char* last);
  // restrict() for the leading probes of `count` ascending probe rows `stride` bytes
  // apart: all of them, or, when `split`, those up to the first change of the first
  // field in which the first and the last differ, so that a range that crosses a change
  // of a leading field (a store, a counter) does not read everything between. Returns
  // the number of probes covered.
  unsigned restrictRun(Firebird::ThrowStatusWrapper* st, const unsigned char* rows, unsigned count, unsigned stride,
                       bool split);
  // True when the probe row's key is among the keys. Probes must come in ascending key
  // order; throws DbError when either side goes backwards.
  bool contains(Firebird::ThrowStatusWrapper* st, const unsigned char* probe);
  const KeyLayout& probeLayout() const { return probe_; }

 private:
  // A reading of the keys: `equal` leading fields given, and the next one bounded below
  // and above when `ranged`.
  struct Reading {
    fb::StatementPtr stmt;
    fb::Ref<Firebird::IMessageMetadata> in;
    KeyLayout params;
    std::vector<unsigned char> buffer;
  };
  Reading& reading(Firebird::ThrowStatusWrapper* st, unsigned equal, bool ranged);
  void open(Firebird::ThrowStatusWrapper* st, Reading& r);
  bool advance(Firebird::ThrowStatusWrapper* st);
  // The number of leading key fields that `a` and `b` share, none of them empty.
  unsigned sharedFields(const unsigned char* a, const unsigned char* b) const;

  Transaction& tra_;
  std::string select_;  // SELECT keys FROM table WHERE (filter)
  std::vector<std::string> keys_;
  KeyLayout probe_;
  KeyLayout known_;
  fb::Ref<Firebird::IMessageMetadata> meta_;
  std::vector<Reading> readings_;  // by equal * 2 + ranged, prepared at first use
  fb::ResultSetPtr cursor_;
  std::vector<unsigned char> current_, previous_, lastProbe_;
  unsigned probeLength_ = 0;
  bool opened_ = false;   // a reading is open
  bool loaded_ = false;   // current_ holds a key
  bool atEnd_ = false;
  bool probed_ = false;   // lastProbe_ holds a probe
};

}  // namespace polling::db
