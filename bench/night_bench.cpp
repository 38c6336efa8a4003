// A chain's night at the main store: the small packages of N stores (a store's day each:
// receipts with their lines, payments and close records) taken in by one Process In run
// into central databases that write through to the disk, as a store runs them. Prints:
//  - the cost per package, and that of the first and of the last tenth of the packages
//    (the run's cost must not creep with the packages it has taken in);
//  - the fixed part of a package: packages of stores that sold nothing, in a run of their
//    own;
//  - the engine's bound for the same rows: the package's sales tables staged in a copy of
//    the central stock database (not timed), then one INSERT ... SELECT with an anti-join
//    per table, committed, with forced writes on as well; once into the central database
//    as the night found it, and once into the central database as the night left it
//    (packages of other stores), so that what the central tables' growth costs the engine
//    shows beside what it costs the run;
//  - peak resident memory of the run, and the resident memory at the first and the last
//    tenth.
// Each run starts from the same prepared installation and runs in a child process of its
// own; of `--runs` runs the fastest counts, since on a shared machine the slower ones
// measure the neighbours.
//
// Usage: night_bench [--stores N] [--full] [--receipts R] [--lines L] [--runs N] [--keep]
//   --stores N    stores sending a package, default 50; --full: 500
//   --receipts R  receipts per package, default 2000; --lines L: lines, default 10000
//   --runs N      runs of each measure, default 3
//   --keep        leave the installation in its temporary directory
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/init_store.hpp"
#include "bench_support.hpp"
#include "db/attachment.hpp"
#include "db/batch_move.hpp"
#include "db/sql.hpp"
#include "db/transaction.hpp"
#include "platform/program_dir.hpp"
#include "platform/run_view.hpp"
#include "process_in/merges.hpp"
#include "process_in/process_in_run.hpp"
#include "process_out/package_writer.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

using namespace polling;
namespace fs = std::filesystem;
using bench::Clock;
using bench::secondsSince;

namespace {

struct Options {
  int stores = 50;
  long receipts = 2000;
  long lines = 10000;
  int runs = 3;
  bool keep = false;
};

// Stores that sold nothing send packages without rows: the fixed part of a package.
constexpr int kEmptyStores = 10;
// Packages whose rows the engine's bound is taken on.
constexpr int kEngineSamples = 5;
constexpr auto kFileDate = std::chrono::year{2024} / std::chrono::March / 5;
const app::StoreIdentity kMain{.mainStore = "Y", .informationCenter = false, .stockPost = "N", .defaultStore = "0000"};

// The sales tables of a package, with the keys and the date field the merge's drop-known
// step compares.
struct SalesTable {
  const char* table;
  const char* keys;
  const char* dateField;  // nullptr: compared whatever the date
};
constexpr SalesTable kSalesTables[] = {
    {"POS_SALES", "SALES_STORE;SALES_CTRNO;SALES_TRANSNO;SALES_OPERID", nullptr},
    {"POS_SALESDTL", "SDTL_STORE;SDTL_CTRNO;SDTL_TRANSNO;SDTL_SEQNO", nullptr},
    {"POS_PAYMENT", "PYMT_STORE;PYMT_CTRNO;PYMT_TRANSNO;PYMT_SEQNO", "PYMT_CLOSEDATE"},
    {"POS_CLOSEINFO", "CI_STORE;CI_CTRNO;CI_CLOSEDATE", "CI_CLOSEDATE"},
};

std::string storeCode(char kind, int i) {
  char code[16];
  std::snprintf(code, sizeof code, "%c%03d", kind, i);
  return code;
}

db::Attachment open(const std::string& file) { return db::Attachment::open(file, stations::kSysdba); }

std::string pollingRoot(const std::string& home) { return home + "/DB/Polling"; }

// The four package databases of `store`'s package, filled in <sender>/Out/0000/Process/,
// packed there as that store packs them, and put where the main store receives it. The
// stock database is also kept as <samples>/<store>.gdb when `sample` is set.
void sendPackage(const std::string& home, const std::string& sender, const std::string& store, long receipts,
                 long perReceipt, const std::string& samples, bool sample) {
  const package::PackageStation station{sender, "0000", store};
  // The combined archive takes every part archive of Resume/: one store's at a time.
  fs::remove_all(package::outDir(station));
  const std::string process = package::outDir(station) + "Process/";
  fs::create_directories(process);
  fs::create_directories(package::outDir(station) + "Files/");
  for (const char* db : {"ZeroSys", "ZeroApp", "ZeroStk", "ZeroHis"})
    fs::copy_file(pollingRoot(home) + "/" + db + ".gdb", process + db + "1.gdb", fs::copy_options::overwrite_existing);
  {
    db::Attachment stk = open(process + "ZeroStk1.gdb");
    stk.executeImmediate(
        "INSERT INTO POL_STATION_JOB (P_STORE, P_FILE, P_TYPE, P_TABLE, P_FILENO, P_DESC, P_STATUS) "
        "VALUES ('0000', 'SLSTRN', 'POS', 'POS_Sales', 21, 'Sales Transaction', 'C')");
    // A store's day: receipts numbered from that of the File Date's first receipt.
    const long first = 64 * 1000;
    if (receipts > 0) stk.executeImmediate(bench::salesBlock(store, first, first + receipts, perReceipt, 1000));
  }
  if (sample) fs::copy_file(process + "ZeroStk1.gdb", samples + "/" + store + ".gdb");
  app::NullRunView view;
  if (!process_out::writePackage(station, false, kFileDate, view)) throw std::runtime_error("packing failed: " + store);
  const std::string name = package::writtenPackageNames(false, station, kFileDate).combined;
  const std::string in = pollingRoot(home) + "/In/" + store + "/Files/";
  fs::create_directories(in);
  fs::rename(package::outDir(station) + "Files/" + name, in + name);
}

// The sales tables staged for the engine's bound, in a copy of the central stock database.
void addStagingTables(const std::string& file) {
  db::Attachment engine = open(file);
  for (const SalesTable& t : kSalesTables)
    engine.executeImmediate(bench::renamedTable(db::DatabaseKind::Stock, t.table, "PKG_"));
}

// The installation of the main store with its stations and their packages, and the
// engine's copy of the central stock database.
void prepare(const std::string& dir, const Options& o) {
  const std::string home = dir + "/prepared";
  fs::create_directories(home);
  setProgramDir(home);
  app::initInstallation({.store = "0000", .desc = "Head Office", .pollingPath = ""});
  const long perReceipt = std::max(1L, o.lines / o.receipts);
  fs::create_directories(dir + "/samples");
  {
    db::Attachment stk = open(home + "/DB/ZorvStk.gdb");
    db::Transaction tra(stk);
    for (int i = 1; i <= o.stores; ++i)
      tra.execute("INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES (?, 'T', '00000000000000000000')",
                  {storeCode('S', i)});
    for (int i = 1; i <= kEmptyStores; ++i)
      tra.execute("INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES (?, 'F', '00000000000000000000')",
                  {storeCode('E', i)});
    tra.commit();
  }
  // The sending stores' logs are theirs, not the main store's.
  fs::create_directories(dir + "/sender");
  setProgramDir(dir + "/sender");
  const int every = std::max(1, o.stores / kEngineSamples);
  for (int i = 1; i <= o.stores; ++i)
    sendPackage(home, dir + "/sender", storeCode('S', i), o.receipts, perReceipt, dir + "/samples", i % every == 0);
  for (int i = 1; i <= kEmptyStores; ++i)
    sendPackage(home, dir + "/sender", storeCode('E', i), 0, perReceipt, dir + "/samples", false);
  // The engine's bound after the night takes the packages of stores that are no station:
  // only their sampled databases are kept.
  fs::create_directories(dir + "/late-samples");
  for (int i = 1; i <= kEngineSamples; ++i) {
    sendPackage(home, dir + "/sender", storeCode('L', i), o.receipts, perReceipt, dir + "/late-samples", true);
    fs::remove_all(pollingRoot(home) + "/In/" + storeCode('L', i));
  }
  fs::remove_all(dir + "/sender");
  fs::copy_file(home + "/DB/ZorvStk.gdb", dir + "/Engine.gdb");
  addStagingTables(dir + "/Engine.gdb");
}

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Notes when each station starts, the resident memory and the CPU time then.
class StationClock final : public app::RunView {
 public:
  void setText(app::RunLabel label, const std::string&) override {
    if (label != app::RunLabel::lblStation) return;
    starts.push_back(Clock::now());
    rssMb.push_back(residentMb());
    cpu.push_back(cpuSeconds());
  }
  void setProgress(app::RunGauge, int) override {}
  void setColour(app::RunGauge, app::GaugeColour) override {}
  void traceLine(const std::string&) override {}
  void repaint() override {}

  static double residentMb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  }
  // User and system time of the whole process, the engine's threads included: what a
  // package costs apart from waiting for the disk.
  static double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  }
  std::vector<Clock::time_point> starts;  // the last one is the run's "Done"
  std::vector<double> rssMb, cpu;
};

// One Process In run over the stations whose code starts with `kind`; writes the seconds,
// the resident memory and the CPU seconds of each package, one package a line.
void night(const std::string& home, char kind, const std::string& out) {
  setProgramDir(home);
  {
    db::Attachment stk = open(home + "/DB/ZorvStk.gdb");
    stk.executeImmediate("UPDATE POL_STATION SET P_ACTIVE = IIF(P_STORE STARTING WITH '" + std::string(1, kind) +
                         "', 'T', 'F')");
  }
  settings::Settings settings(settings::Settings::fileIn(home));
  StationClock view;
  process_in::NullProgressView progress;
  {
    stations::PollingData dm;
    process_in::ProcessIn run(dm, settings, kMain, view, progress, kFileDate);
    if (run.run() != process_in::ProcessIn::Result::Completed) throw std::runtime_error("Process In refused a package");
  }
  std::ofstream file(out);
  for (size_t i = 0; i + 1 < view.starts.size(); ++i)
    file << std::chrono::duration<double>(view.starts[i + 1] - view.starts[i]).count() << " " << view.rssMb[i] << " "
         << view.cpu[i + 1] - view.cpu[i] << "\n";
}

std::string bound(db::Transaction& tra, const SalesTable& t, const char* fn) {
  return db::quote(tra.scalar("SELECT CAST(" + std::string(fn) + "(" + t.dateField + ") AS VARCHAR(10)) FROM PKG_" +
                              t.table).value_or("2024-01-01"));
}

// The engine's bound: each sampled package's rows staged (not timed), then merged by the
// engine into the central stock database's copy and committed. Writes the seconds of
// each package, one a line.
void engine(const std::string& samplesDir, const std::string& engineFile, const std::string& out) {
  db::Attachment central = open(engineFile);
  std::ofstream file(out);
  std::vector<fs::path> samples;
  for (const auto& entry : fs::directory_iterator(samplesDir)) samples.push_back(entry.path());
  std::sort(samples.begin(), samples.end());
  for (const fs::path& sample : samples) {
    const std::string store = sample.stem().string();
    {
      db::Attachment package = open(sample.string());
      db::Transaction from(package), to(central);
      for (const SalesTable& t : kSalesTables) {
        to.execute(std::string("DELETE FROM PKG_") + t.table);
        db::batchMove(from, std::string("SELECT * FROM ") + t.table, to, std::string("PKG_") + t.table,
                      db::BatchMode::Append);
      }
      to.commit();
    }
    const auto t0 = Clock::now();
    db::Transaction tra(central);
    for (const SalesTable& t : kSalesTables) {
      std::string match;
      const std::vector<std::string> keys = process_in::fieldList(t.keys);
      for (const std::string& key : keys)
        match += (match.empty() ? "" : " AND ") + std::string("C.") + key + " = P." + key;
      std::string filter = " AND C." + keys.front() + " = " + db::quote(store);
      if (t.dateField)
        filter += std::string(" AND C.") + t.dateField + " >= " + bound(tra, t, "MIN") + " AND C." + t.dateField +
                  " <= " + bound(tra, t, "MAX");
      tra.execute(std::string("INSERT INTO ") + t.table + " SELECT P.* FROM PKG_" + t.table +
                  " P WHERE NOT EXISTS (SELECT 1 FROM " + t.table + " C WHERE " + match + filter + ")");
    }
    tra.commit();
    file << secondsSince(t0) << "\n";
  }
}

double peakRssOf(const rusage& usage) { return static_cast<double>(usage.ru_maxrss) / 1024.0; }

// Runs `phase` in a child process; returns its peak resident memory in MB.
template <class F>
double inChild(F phase) {
  const std::optional<rusage> usage = bench::runInChild(phase);
  if (!usage) throw std::runtime_error("a phase failed");
  return peakRssOf(*usage);
}

std::vector<std::vector<double>> readRows(const std::string& file) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    size_t at = 0;
    while (at < line.size()) {
      size_t used = 0;
      row.push_back(std::stod(line.substr(at), &used));
      at += used;
    }
    rows.push_back(row);
  }
  return rows;
}

double mean(const std::vector<double>& v, size_t from, size_t to) {
  return to > from ? std::accumulate(v.begin() + from, v.begin() + to, 0.0) / static_cast<double>(to - from) : 0;
}

std::vector<double> column(const std::vector<std::vector<double>>& rows, size_t k) {
  std::vector<double> out;
  for (const auto& r : rows) out.push_back(r.at(k));
  return out;
}

// A fresh copy of the prepared installation for one run.
std::string freshHome(const std::string& dir) {
  const std::string home = dir + "/run";
  fs::remove_all(home);
  fs::copy(dir + "/prepared", home, fs::copy_options::recursive);
  settings::Settings(settings::Settings::fileIn(home)).write(settings::kPollingPath, pollingRoot(home));
  return home;
}

struct NightRun {
  std::vector<double> seconds, rssMb, cpu;
  double peakMb = 0;
  double total() const { return std::accumulate(seconds.begin(), seconds.end(), 0.0); }
};

void printGoal(const char* what, double value, double goal) {
  std::printf("  %-44s %7.3f   (goal <= %.2f: %s)\n", what, value, goal, value <= goal ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stores" && i + 1 < argc) o.stores = std::atoi(argv[++i]);
    else if (arg == "--full") o.stores = 500;
    else if (arg == "--receipts" && i + 1 < argc) o.receipts = std::atol(argv[++i]);
    else if (arg == "--lines" && i + 1 < argc) o.lines = std::atol(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc) o.runs = std::atoi(argv[++i]);
    else if (arg == "--keep") o.keep = true;
    else {
      std::fprintf(stderr, "usage: night_bench [--stores N] [--full] [--receipts R] [--lines L] [--runs N] [--keep]\n");
      return 2;
    }
  }
  if (o.stores < 10 || o.stores > 999 || o.receipts <= 0 || o.lines < o.receipts || o.runs <= 0) {
    std::fprintf(stderr, "night_bench: 10 to 999 stores, receipts > 0, lines >= receipts, runs > 0\n");
    return 2;
  }
  char pattern[] = "/tmp/zpolling-night-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  int rc = 0;
  try {
    std::printf("%d stores' packages of %ld receipts, %ld lines each; %d stores' empty packages\n", o.stores,
                o.receipts, o.lines, kEmptyStores);
    const auto t0 = Clock::now();
    inChild([&] { prepare(dir, o); });
    std::printf("prepared in %.1f s\n", secondsSince(t0));
    NightRun best, bestEmpty;
    std::vector<double> bestEngine, bestLateEngine;
    for (int r = 1; r <= o.runs; ++r) {
      NightRun run, empty;
      run.peakMb = inChild([&] { night(freshHome(dir), 'S', dir + "/night.txt"); });
      fs::copy_file(dir + "/run/DB/ZorvStk.gdb", dir + "/EngineLate.run.gdb", fs::copy_options::overwrite_existing);
      const auto rows = readRows(dir + "/night.txt");
      run.seconds = column(rows, 0);
      run.rssMb = column(rows, 1);
      run.cpu = column(rows, 2);
      inChild([&] { night(freshHome(dir), 'E', dir + "/empty.txt"); });
      const auto emptyRows = readRows(dir + "/empty.txt");
      empty.seconds = column(emptyRows, 0);
      empty.cpu = column(emptyRows, 2);
      fs::copy_file(dir + "/Engine.gdb", dir + "/Engine.run.gdb", fs::copy_options::overwrite_existing);
      inChild([&] { engine(dir + "/samples", dir + "/Engine.run.gdb", dir + "/engine.txt"); });
      const std::vector<double> eng = column(readRows(dir + "/engine.txt"), 0);
      inChild([&] {
        addStagingTables(dir + "/EngineLate.run.gdb");
        engine(dir + "/late-samples", dir + "/EngineLate.run.gdb", dir + "/engine-late.txt");
      });
      fs::remove(dir + "/EngineLate.run.gdb");
      const std::vector<double> late = column(readRows(dir + "/engine-late.txt"), 0);
      std::printf("run %d: night %.2f s (%zu packages), empty packages %.3f s each, engine %.3f s a package"
                  " (%.3f s after the night)\n",
                  r, run.total(), run.seconds.size(), mean(empty.seconds, 0, empty.seconds.size()),
                  mean(eng, 0, eng.size()), mean(late, 0, late.size()));
      if (r == 1 || run.total() < best.total()) best = run;
      if (r == 1 || empty.total() < bestEmpty.total()) bestEmpty = empty;
      if (r == 1 || mean(eng, 0, eng.size()) < mean(bestEngine, 0, bestEngine.size())) bestEngine = eng;
      if (r == 1 || mean(late, 0, late.size()) < mean(bestLateEngine, 0, bestLateEngine.size())) bestLateEngine = late;
    }
    const size_t n = best.seconds.size(), tenth = std::max<size_t>(1, n / 10);
    const double perPackage = mean(best.seconds, 0, n), fixed = mean(bestEmpty.seconds, 0, bestEmpty.seconds.size()),
                 bound = mean(bestEngine, 0, bestEngine.size()), first = mean(best.seconds, 0, tenth),
                 last = mean(best.seconds, n - tenth, n), lateBound = mean(bestLateEngine, 0, bestLateEngine.size());
    std::printf("\nfastest of %d runs:\n", o.runs);
    std::printf("  %-44s %7.3f s\n", "cost per package", perPackage);
    std::printf("  %-44s %7.3f s\n", "fixed part (a package without rows)", fixed);
    std::printf("  %-44s %7.3f s\n", "engine's set-based insert of the same rows", bound);
    std::printf("  %-44s %7.3f s\n", "the same, after the night", lateBound);
    std::printf("  %-44s %7.3f s\n", "first tenth, per package", first);
    std::printf("  %-44s %7.3f s\n", "last tenth, per package", last);
    std::printf("  %-44s %7.1f MB (first tenth %.1f MB, last tenth %.1f MB)\n", "peak resident memory", best.peakMb,
                mean(best.rssMb, 0, tenth), mean(best.rssMb, n - tenth, n));
    std::printf("  %-44s %7.3f s (first tenth %.3f s, last tenth %.3f s; a package without rows %.3f s)\n",
                "CPU per package", mean(best.cpu, 0, n), mean(best.cpu, 0, tenth), mean(best.cpu, n - tenth, n),
                mean(bestEmpty.cpu, 0, bestEmpty.cpu.size()));
    printGoal("package / engine", perPackage / bound, 1.5);
    printGoal("fixed part, s", fixed, 0.05);
    printGoal("last tenth / first tenth", last / first, 1.05);
    std::printf("  %-44s %7.3f   (the engine's own growth over the night)\n", "engine after / before the night",
                lateBound / bound);
    std::printf("  %-44s %7.3f   (first tenth / engine before: %.3f)\n", "last tenth / engine after the night",
                last / lateBound, first / bound);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "night_bench: %s\n", e.what());
    rc = 1;
  }
  if (o.keep)
    std::printf("kept in %s\n", dir.c_str());
  else
    fs::remove_all(dir);
  return rc;
}
