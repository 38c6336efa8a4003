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

// The keys of a query ordered by them, read forward to meet probe rows that come in
// ascending key order as well (the rows of another ordered query). Owns its statement
// and cursor; must not outlive the transaction.
class KnownKeys {
 public:
  // `sql` selects the key fields in the order of the probe's `positions` and orders by
  // them; its values are fetched in the probe's types.
  KnownKeys(Firebird::ThrowStatusWrapper* st, Transaction& tra, const std::string& sql,
            Firebird::IMessageMetadata* probeMeta, const std::vector<unsigned>& positions);
  // True when the probe row's key is among the keys. Probes must come in ascending key
  // order; throws DbError when either side goes backwards.
  bool contains(Firebird::ThrowStatusWrapper* st, const unsigned char* probe);
  const KeyLayout& probeLayout() const { return probe_; }

 private:
  bool advance(Firebird::ThrowStatusWrapper* st);

  KeyLayout probe_;
  KeyLayout known_;
  fb::Ref<Firebird::IMessageMetadata> meta_;
  fb::StatementPtr stmt_;
  fb::ResultSetPtr cursor_;
  std::vector<unsigned char> current_, previous_, lastProbe_;
  unsigned probeLength_ = 0;
  bool loaded_ = false;   // current_ holds a key
  bool atEnd_ = false;
  bool probed_ = false;   // lastProbe_ holds a probe
};

}  // namespace polling::db
