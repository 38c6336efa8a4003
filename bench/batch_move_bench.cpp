// Measures the cross-database append batch move against the engine's own
// INSERT INTO ... SELECT of the same rows inside one database, in the same run.
// Usage: batch_move_bench [rows]   (default 1000000). Prints rows per second and the ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.hpp"
#include "db/attachment.hpp"
#include "db/batch_move.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"

using namespace polling::db;

namespace {

// One column list and primary key for the source, its copy and the destination, so `SELECT *`
// feeds `INSERT INTO ... SELECT` and the batch move column for column.
const char* kTable =
    " (SDTL_STORE CHAR(4) NOT NULL, SDTL_CTRNO CHAR(3) NOT NULL, SDTL_TRANSNO INTEGER NOT NULL,"
    " SDTL_SEQNO INTEGER NOT NULL, SDTL_DATE DATE, SDTL_TIME TIMESTAMP, SDTL_PLUCODE VARCHAR(20),"
    " SDTL_DESC VARCHAR(40), SDTL_QTY NUMERIC(15,4), SDTL_PRICE NUMERIC(15,2),"
    " SDTL_AMOUNT NUMERIC(15,2), SDTL_DISC NUMERIC(15,2), SDTL_CASHIER VARCHAR(10),"
    " SDTL_VOID CHAR(1), SDTL_REMARK VARCHAR(60),"
    " PRIMARY KEY (SDTL_STORE, SDTL_CTRNO, SDTL_TRANSNO, SDTL_SEQNO))";

using polling::bench::secondsSince;

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives 0 rows from `atol`.
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  // `mkdtemp` rewrites the trailing XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/zpolling-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const Credentials who{"SYSDBA", "x"};
  int rc = 0;
  try {
    // The source holds both the table and the engine's copy target, so the engine's insert stays
    // within one database.
    Attachment src = Attachment::create(dir + "/src.gdb", who);
    Attachment dst = Attachment::create(dir + "/dst.gdb", who);
    src.executeImmediate(std::string("CREATE TABLE SALESDTL") + kTable);
    src.executeImmediate(std::string("CREATE TABLE SALESDTL_COPY") + kTable);
    dst.executeImmediate(std::string("CREATE TABLE SALESDTL") + kTable);
    // The key is unique per I: counter MOD(I,7) padded to three digits, transaction I/5, sequence
    // MOD(I,5); for I = 12 that is ('0001', '005', 2, 2).
    src.executeImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows) +
        ") DO BEGIN INSERT INTO SALESDTL VALUES ('0001', LPAD(MOD(:I, 7), 3, '0'), :I / 5, MOD(:I, 5),"
        " DATEADD(MOD(:I, 90) DAY TO DATE '2024-01-01'), TIMESTAMP '2024-01-01 08:00:00',"
        " 'PLU' || MOD(:I, 5000), 'Item description ' || MOD(:I, 5000), 1.5, 12.25, 18.38, 0,"
        " 'CASHIER1', 'N', NULL); I = I + 1; END END");

    // The engine's time includes its commit.
    auto t0 = std::chrono::steady_clock::now();
    {
      Transaction tra(src);
      tra.execute("INSERT INTO SALESDTL_COPY SELECT * FROM SALESDTL");
      tra.commit();
    }
    const double engine = secondsSince(t0);

    // Reading alone, to tell the source's share from the destination's.
    t0 = std::chrono::steady_clock::now();
    long long fetched = 0;
    {
      Transaction from(src, Isolation::Snapshot);
      // Fetching without writing shows how much of the batch move's time is spent reading the
      // source.
      Statement stmt(from, "SELECT * FROM SALESDTL");
      Cursor cursor = stmt.open();
      while (cursor.fetch()) ++fetched;
    }
    const double read = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    long long moved;
    {
      // Only the destination commits; the source is only read, under a snapshot.
      Transaction from(src, Isolation::Snapshot), to(dst);
      moved = batchMove(from, "SELECT * FROM SALESDTL", to, "SALESDTL", BatchMode::Append);
      to.commit();
    }
    const double batch = secondsSince(t0);

    std::printf("rows                          %lld\n", moved);
    // Divides by the requested row count, not by `moved`.
    std::printf("engine INSERT ... SELECT      %10.0f rows/s  (%.2f s)\n", rows / engine, engine);
    std::printf("fetch as text (read alone)    %10.0f rows/s  (%.2f s)\n", fetched / read, read);
    std::printf("batch move across databases   %10.0f rows/s  (%.2f s)\n", moved / batch, batch);
    // Engine seconds over batch seconds: 2 s against 4 s prints 0.50, so below 1 means the batch
    // move is slower.
    std::printf("ratio batch move / engine     %10.2f\n", engine / batch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  // Runs after the try block, so the temporary directory is removed whether the run succeeded or
  // threw.
  std::filesystem::remove_all(dir);
  return rc;
}
