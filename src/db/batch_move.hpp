#pragma once
// Batch moves: rows of a source query copied into a destination table, columns matched
// by name (each source column, by its name in the query, goes to the destination column
// of that name, without regard to case), so that tables listing their columns in
// different orders keep every value in its column. A source column that the destination
// lacks is an error; destination columns that the source lacks take their defaults on
// insert and keep their values on update. The keyed modes find the destination's
// primary key fields among the source columns by name.
// The source and destination may be on different attachments; the caller owns both
// transactions and commits them. Throws DbError; rows moved before the error stay in the
// destination's uncommitted transaction.
#include <functional>
#include <string>

namespace polling::db {

class Transaction;

enum class BatchMode {
  Append,        // insert every source row
  AppendUpdate,  // insert, or update the row with the same primary key
  Delete,        // delete the destination rows whose key fields equal a source row's
};

// Called every `kProgressRows` rows with the count moved so far.
using BatchProgress = std::function<void(long long rows)>;
inline constexpr long long kProgressRows = 1000;

// Returns the number of source rows processed.
long long batchMove(Transaction& source, const std::string& sourceSql, Transaction& destination,
                    const std::string& destinationTable, BatchMode mode,
                    const BatchProgress& progress = {});

}  // namespace polling::db
