#pragma once
// What the benchmark programs share: their clock, and tables made like the schema's.
#include <chrono>
#include <string>

#include "db/error.hpp"
#include "db/schema.hpp"
#include "db/sql.hpp"

namespace polling::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The CREATE TABLE statement of `table` in the schema of `kind`, for a table named
// `prefix` + `table` whose primary key constraint takes the prefix too. Throws DbError
// when the schema has no such table.
inline std::string renamedTable(db::DatabaseKind kind, const std::string& table, const std::string& prefix) {
  const std::string head = "CREATE TABLE " + table + " (";
  for (std::string sql : db::splitScript(db::schemaScript(kind))) {
    const size_t at = sql.find(head);
    if (at == std::string::npos) continue;
    sql.replace(at, head.size(), "CREATE TABLE " + prefix + table + " (");
    const size_t pk = sql.find("CONSTRAINT PK_");
    if (pk != std::string::npos) sql.insert(pk + 14, prefix);
    return sql;
  }
  throw db::DbError("No table " + table + " in the schema");
}

}  // namespace polling::bench
