#pragma once
// Whose fault a failed merge is. A package whose tables do not fit the central tables
// of the same name, or whose values the central tables refuse, fails at every run: it
// is the package's fault, and the run rejects it and goes on with the next station. Any
// other failure (this machine, the central database) ends the run with the package kept
// for the next.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/error.hpp"
#include "process_in/merge_job.hpp"

namespace polling::process_in {

// The fault of the package that made its merge fail with `error`, in plain words;
// nothing when the package is not at fault. `tablesRead` are the package tables the
// merge read, the one it was reading when it failed last: the package is at fault when
// that table is missing from it or has columns other than the central table of the same
// name (a column the central table lacks, or lacks one the central table has; an older
// sender's table may lack columns as long as its merge does not fail), or when the
// central database refused a value (a duplicate key, a missing value, one that does not
// convert or fit). A central table that is missing is the central database's fault.
// Throws DbError when the databases cannot be read.
std::optional<std::string> packageFault(const db::DbError& error, const MergeDatabases& databases,
                                        const std::vector<std::pair<Db, std::string>>& tablesRead);

}  // namespace polling::process_in
