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
#include <vector>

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

// The batch move of the rows of `sourceTable` whose `keys` equal those of no destination
// row that meets `destinationFilter` (an SQL condition; empty: every row): both sides
// are read ordered by the keys and merged as they are read (see key_merge.hpp), so
// memory stays the same whatever the number of rows. A source row with an empty key
// field is always moved. Returns the number of source rows read.
long long batchMoveNew(Transaction& source, const std::string& sourceTable, Transaction& destination,
                       const std::string& destinationTable, const std::vector<std::string>& keys,
                       const std::string& destinationFilter, BatchMode mode, const BatchProgress& progress = {});

// Runs `targetSql` on the destination once per row of `sourceSql`, the row's columns (in
// their order, as fetched) being its parameters. `progress` is called every
// `progressRows` rows. Returns the number of rows.
long long moveRows(Transaction& source, const std::string& sourceSql, Transaction& destination,
                   const std::string& targetSql, const BatchProgress& progress = {},
                   long long progressRows = kProgressRows);

// Deletes every row of `destinationTable` whose `keys` occur in no row of `sourceTable`
// (rows with an empty key field stay), reading both ordered by the keys. Returns the
// number of rows deleted.
long long deleteUnmatched(Transaction& source, const std::string& sourceTable, Transaction& destination,
                          const std::string& destinationTable, const std::vector<std::string>& keys);

}  // namespace polling::db
