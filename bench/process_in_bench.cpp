// Measures the Process In merge of a sales package (the POS job: receipts, their lines,
// payments and close records of one station) into a central stock database that already
// holds the station's earlier sales, against the engine's set-based lower bound on the
// same rows: the package tables loaded into a copy of the central database, then one
// INSERT ... SELECT with an anti-join per table, run and committed by the engine.
// A share of the package's receipts (1 in 100) is already central, so that both sides
// pass known rows over.
//
// Usage: process_in_bench [receipts [lines [central-lines [items [runs]]]]]
//   default 20000 100000 100000 10000 3; full scale 200000 1000000 1000000 100000.
// Each phase runs in a child process of its own, so that its peak resident memory
// (getrusage) is its own. Both phases run `runs` times, each on fresh copies of the
// prepared databases; the central databases write through to disk (forced writes), so their
// times follow the disk's other load: the best time of each is taken, and the CPU time
// (less sensitive to that load) is shown beside it. Prints the times, the ratio, the
// peak RSS of each phase, and whether both central databases ended with the same rows.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "db/attachment.hpp"
#include "db/batch_move.hpp"
#include "db/schema.hpp"
#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "platform/program_dir.hpp"
#include "process_in/merges.hpp"
#include "settings/settings.hpp"

using namespace polling;
using process_in::Db;

namespace {

struct Scale {
  long receipts = 20000;
  long lines = 100000;
  long centralLines = 100000;
  long items = 10000;
  long runs = 3;
};

// The central databases as prepared; each run starts from a copy.
constexpr const char* kCentralFiles[] = {"ZorvStk.gdb", "ZorvHis.gdb", "Engine.gdb"};

const db::Credentials kWho{"SYSDBA", "x"};
constexpr const char* kStation = "0001";

// The tables the package fills, with the central filter the merge applies to them: the
// station's store, and the package's date range where the table has a date field.
struct BenchTable {
  const char* table;
  const char* keys;
  const char* dateField;  // nullptr: no date range
};
constexpr BenchTable kTables[] = {
    {"POS_SALES", "SALES_STORE;SALES_CTRNO;SALES_TRANSNO;SALES_OPERID", nullptr},
    {"POS_SALESDTL", "SDTL_STORE;SDTL_CTRNO;SDTL_TRANSNO;SDTL_SEQNO", nullptr},
    {"POS_PAYMENT", "PYMT_STORE;PYMT_CTRNO;PYMT_TRANSNO;PYMT_SEQNO", "PYMT_CLOSEDATE"},
    {"POS_CLOSEINFO", "CI_STORE;CI_CTRNO;CI_CLOSEDATE", "CI_CLOSEDATE"},
};

using bench::secondsSince;

// A child phase hands its time to the parent through a file of the bench directory.
void writeTime(const std::string& dir, const char* phase, double value) { std::ofstream(dir + "/" + phase) << value; }
double readTime(const std::string& dir, const char* phase) {
  double value = 0;
  std::ifstream(dir + "/" + phase) >> value;
  return value;
}

void createDatabase(const std::string& file, db::DatabaseKind kind) {
  db::Attachment att = db::Attachment::create(file, kWho);
  db::executeScript(att, db::schemaScript(kind));
}

// Phase 1: the central databases with the station's earlier sales, the package databases
// with its new ones, and a copy of the central stock database for the lower bound.
void prepare(const std::string& dir, const Scale& s) {
  const long perReceipt = s.lines / s.receipts;
  const long centralReceipts = s.centralLines / perReceipt;
  const long overlap = s.receipts / 100;
  createDatabase(dir + "/ZorvStk.gdb", db::DatabaseKind::Stock);
  createDatabase(dir + "/ZorvHis.gdb", db::DatabaseKind::History);
  createDatabase(dir + "/ZeroStk.gdb", db::DatabaseKind::Stock);
  createDatabase(dir + "/ZeroHis.gdb", db::DatabaseKind::History);
  {
    db::Attachment central = db::Attachment::open(dir + "/ZorvStk.gdb", kWho);
    central.executeImmediate(bench::salesBlock(kStation, 0, centralReceipts, perReceipt, s.items));
  }
  {
    db::Attachment package = db::Attachment::open(dir + "/ZeroStk.gdb", kWho);
    package.executeImmediate(
        bench::salesBlock(kStation, centralReceipts - overlap, centralReceipts - overlap + s.receipts, perReceipt,
                          s.items));
  }
  // Both sides write through to the disk, as the central databases of a store do.
  for (const char* central : {"/ZorvStk.gdb", "/ZorvHis.gdb"}) db::Attachment::switchOnForcedWrites(dir + central, kWho);
  std::filesystem::copy_file(dir + "/ZorvStk.gdb", dir + "/Engine.gdb");
  for (const char* file : kCentralFiles) std::filesystem::copy_file(dir + "/" + file, dir + "/" + file + ".prepared");
}

void restoreCentral(const std::string& dir) {
  for (const char* file : kCentralFiles)
    std::filesystem::copy_file(dir + "/" + file + ".prepared", dir + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
}

// Phase 2: the POS job merged as Process In merges it, and committed.
void processIn(const std::string& dir) {
  setProgramDir(dir);
  db::Attachment none;
  db::Attachment central[2] = {db::Attachment::open(dir + "/ZorvStk.gdb", kWho),
                               db::Attachment::open(dir + "/ZorvHis.gdb", kWho)};
  db::Attachment package[2] = {db::Attachment::open(dir + "/ZeroStk.gdb", kWho),
                               db::Attachment::open(dir + "/ZeroHis.gdb", kWho)};
  process_in::MergeDatabases databases{{&none, &none, &central[0], &central[1]},
                                       {&none, &none, &package[0], &package[1]}};
  settings::Settings settings(settings::Settings::fileIn(dir));
  process_in::MergeContext context;
  context.transactionReceiving = true;
  context.station = kStation;
  context.storeRole = '0';
  context.ownStore = "0000";
  context.processDir = dir + "/";
  context.job = process_in::JobRow{"FILE", "POS", "POS_Sales", 21, "Sales Transaction", "A"};
  app::NullRunView view;
  process_in::NullProgressView progress;
  const auto t0 = std::chrono::steady_clock::now();
  process_in::MergeJob job(databases, settings, context, view, progress);
  process_in::mergeJobRow(job);
  job.commit("bench");
  writeTime(dir, "process-in", secondsSince(t0));
}

std::string minMax(db::Transaction& tra, const std::string& table, const std::string& field, const char* fn) {
  return db::quote(tra.scalar("SELECT CAST(" + std::string(fn) + "(" + field + ") AS VARCHAR(10)) FROM PKG_" +
                              table).value_or("2024-01-01"));
}

// Phase 3: the lower bound. The package tables are staged in the copy of the central
// database (not timed), then merged by the engine with one anti-join per table.
void engine(const std::string& dir) {
  db::Attachment central = db::Attachment::open(dir + "/Engine.gdb", kWho);
  {
    db::Attachment package = db::Attachment::open(dir + "/ZeroStk.gdb", kWho);
    for (const BenchTable& t : kTables) central.executeImmediate(bench::renamedTable(db::DatabaseKind::Stock, t.table, "PKG_"));
    db::Transaction from(package), to(central);
    for (const BenchTable& t : kTables)
      db::batchMove(from, std::string("SELECT * FROM ") + t.table, to, std::string("PKG_") + t.table,
                    db::BatchMode::Append);
    to.commit();
  }
  const auto t0 = std::chrono::steady_clock::now();
  db::Transaction tra(central);
  for (const BenchTable& t : kTables) {
    std::string match;
    const std::vector<std::string> keys = process_in::fieldList(t.keys);
    for (const std::string& key : keys)
      match += (match.empty() ? "" : " AND ") + std::string("C.") + key + " = P." + key;
    std::string filter = std::string(" AND C.") + keys.front() + " = " + db::quote(kStation);
    if (t.dateField)
      filter += std::string(" AND C.") + t.dateField + " >= " + minMax(tra, t.table, t.dateField, "MIN") +
                " AND C." + t.dateField + " <= " + minMax(tra, t.table, t.dateField, "MAX");
    tra.execute(std::string("INSERT INTO ") + t.table + " SELECT P.* FROM PKG_" + t.table +
                " P WHERE NOT EXISTS (SELECT 1 FROM " + t.table + " C WHERE " + match + filter + ")");
  }
  tra.commit();
  writeTime(dir, "engine", secondsSince(t0));
}

// Phase 4: both central stock databases hold the same rows.
void compare(const std::string& dir) {
  db::Attachment merged = db::Attachment::open(dir + "/ZorvStk.gdb", kWho);
  db::Attachment engine = db::Attachment::open(dir + "/Engine.gdb", kWho);
  db::Transaction a(merged), b(engine);
  bool same = true;
  for (const BenchTable& t : kTables) {
    std::string key;
    for (const std::string& field : process_in::fieldList(t.keys)) key += (key.empty() ? "" : " || '|' || ") + field;
    const std::string sql =
        "SELECT COUNT(*) || ' rows, key hash ' || COALESCE(SUM(MOD(HASH(" + key + "), 1000003)), 0) FROM " + std::string(t.table);
    const auto x = a.scalar(sql), y = b.scalar(sql);
    std::printf("  %-14s %s (engine: %s)\n", t.table, x.value_or("?").c_str(), y.value_or("?").c_str());
    same = same && x == y;
  }
  std::printf("same central rows   %s\n", same ? "yes" : "NO");
  if (!same) std::exit(1);
}

struct Usage {
  double rssMb = -1;  // peak resident memory; -1: the phase failed
  double cpu = 0;     // user and system time, seconds
};

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs `phase` in a child process and returns what it used.
template <class F>
Usage inChild(F phase) {
  const std::optional<rusage> usage = bench::runInChild(phase);
  if (!usage) return {};
  return {usage->ru_maxrss / 1024.0, secondsOf(usage->ru_utime) + secondsOf(usage->ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  Scale s;
  long* fields[] = {&s.receipts, &s.lines, &s.centralLines, &s.items, &s.runs};
  for (int i = 1; i < argc && i <= 5; ++i) *fields[i - 1] = std::atol(argv[i]);
  if (s.receipts <= 0 || s.lines < s.receipts || s.centralLines < s.lines / s.receipts || s.items <= 0 ||
      s.runs <= 0) {
    std::fprintf(stderr, "usage: process_in_bench [receipts [lines [central-lines [items [runs]]]]]\n");
    return 2;
  }
  char pattern[] = "/tmp/zpolling-inbench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::printf("package: %ld receipts, %ld lines; central: %ld lines; %ld items\n", s.receipts, s.lines,
              s.centralLines, s.items);
  int rc = 1;
  const auto t0 = std::chrono::steady_clock::now();
  if (inChild([&] { prepare(dir, s); }).rssMb >= 0) {
    std::printf("prepared in         %8.2f s\n", secondsSince(t0));
    Usage in, lower;
    double inTime = 0, lowerTime = 0;
    for (long run = 0; run < s.runs; ++run) {
      restoreCentral(dir);
      const Usage a = inChild([&] { processIn(dir); });
      const Usage b = inChild([&] { engine(dir); });
      const double ta = readTime(dir, "process-in"), tb = readTime(dir, "engine");
      std::printf("run %ld: process in %.2f s (CPU %.2f s), engine %.2f s (CPU %.2f s)\n", run + 1, ta, a.cpu, tb,
                  b.cpu);
      if (a.rssMb < 0 || b.rssMb < 0) {
        in.rssMb = lower.rssMb = -1;
        break;
      }
      if (run == 0 || ta < inTime) inTime = ta, in.cpu = a.cpu;
      if (run == 0 || tb < lowerTime) lowerTime = tb, lower.cpu = b.cpu;
      in.rssMb = std::max(in.rssMb, a.rssMb);
      lower.rssMb = std::max(lower.rssMb, b.rssMb);
    }
    // The engine's CPU time includes staging the package tables, which is not timed.
    std::printf("process in          %8.2f s   peak RSS %6.0f MB   (process CPU %.2f s)\n", inTime, in.rssMb, in.cpu);
    std::printf("engine lower bound  %8.2f s   peak RSS %6.0f MB   (process CPU %.2f s, staging included)\n",
                lowerTime, lower.rssMb, lower.cpu);
    if (lowerTime > 0) std::printf("ratio               %8.2f\n", inTime / lowerTime);
    if (in.rssMb >= 0 && lower.rssMb >= 0 && inChild([&] { compare(dir); }).rssMb >= 0) rc = 0;
  }
  std::filesystem::remove_all(dir);
  return rc;
}
