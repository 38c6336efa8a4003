#pragma once
// What the benchmark programs share: their clock, tables made like the schema's, and
// a station's sales.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "db/error.hpp"
#include "db/schema.hpp"
#include "db/sql.hpp"

namespace polling::bench {

using Clock = std::chrono::steady_clock;

// Runs `phase` in a child process, so that its peak memory is its own; returns what the
// child used, or nothing when the phase failed (its error printed on stderr).
template <class F>
std::optional<rusage> runInChild(F phase) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 0;
    try {
      phase();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      rc = 1;
    }
    std::fflush(stdout);
    _exit(rc);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return usage;
}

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

// Receipts of `store` numbered from `first` to `last` (exclusive), 1000 a day from 1 January 2024,
// on four counters, with `perReceipt` lines each; close records per counter and day.
inline std::string salesBlock(const std::string& store, long first, long last, long perReceipt, long items) {
  const std::string f = std::to_string(first), l = std::to_string(last), k = std::to_string(perReceipt),
                    n = std::to_string(items);
  return "EXECUTE BLOCK AS DECLARE ST VARCHAR(10) = " + db::quote(store) + "; DECLARE G INTEGER = " + f +
         "; DECLARE S INTEGER; DECLARE D DATE; "
         "DECLARE C VARCHAR(10); DECLARE T VARCHAR(20); BEGIN WHILE (G < " + l + ") DO BEGIN "
         "D = DATEADD(G / 1000 DAY TO DATE '2024-01-01'); C = '0' || (MOD(G, 4) + 1); T = LPAD(G, 10, '0'); "
         "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_CLOSEDATE, "
         "SALES_DATETIME, SALES_RCPTNO, SALES_QTY, SALES_GROSS, SALES_NETT, SALES_STATUS) VALUES (:ST, :C, :T, "
         "'OP' || MOD(:G, 7), :D, CAST(:D AS TIMESTAMP), :T, " + k + ", 12.5, 12.5, 'N'); "
         "INSERT INTO POS_PAYMENT (PYMT_STORE, PYMT_CTRNO, PYMT_TRANSNO, PYMT_SEQNO, PYMT_CLOSEDATE, PYMT_CODE, "
         "PYMT_AMOUNT, PYMT_LOCALAMT) VALUES (:ST, :C, :T, 1, :D, 'CASH', 12.5, 12.5); "
         "S = 1; WHILE (S <= " + k + ") DO BEGIN "
         "INSERT INTO POS_SALESDTL (SDTL_STORE, SDTL_CTRNO, SDTL_TRANSNO, SDTL_SEQNO, SDTL_CLOSEDATE, "
         "SDTL_DATETIME, SDTL_OPERID, SDTL_PLUCODE, SDTL_PLULINKID, SDTL_DESC, SDTL_QTY, SDTL_PRICE, SDTL_AMOUNT, "
         "SDTL_STATUS) VALUES (:ST, :C, :T, :S, :D, CAST(:D AS TIMESTAMP), 'OP' || MOD(:G, 7), "
         "'P' || MOD(:G * 7 + :S, " + n + "), 'L' || MOD(:G * 7 + :S, " + n + "), "
         "'Item ' || MOD(:G * 7 + :S, " + n + "), 1, 2.5, 2.5, 'N'); S = S + 1; END "
         "IF (MOD(G, 1000) < 4 OR G = " + f + ") THEN UPDATE OR INSERT INTO POS_CLOSEINFO (CI_STORE, CI_CTRNO, "
         "CI_CLOSEDATE, CI_TRANSCOUNT) VALUES (:ST, :C, :D, 1000) MATCHING (CI_STORE, CI_CTRNO, CI_CLOSEDATE); "
         "G = G + 1; END END";
}

}  // namespace polling::bench
