// The health of the exchange on a real installation: the verdict of each station from
// its row, its folders and its log; and the same read from the files alone.
#include "app/exchange_status.hpp"
#include "app/start_up.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/core.h>

#include "db/sql.hpp"
#include "logs/log_writer.hpp"
#include "logs/run_record.hpp"
#include "settings/polling_tree.hpp"
#include "stations/package_intake.hpp"
#include "stations/station_data.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using app::Verdict;

// 15/06/2026 12:00 local.
TimePoint noon() { return *parseShortDate("15/06/2026") + std::chrono::hours(12); }
TimePoint daysAgo(double days) {
  return noon() - std::chrono::duration_cast<std::chrono::seconds>(std::chrono::duration<double>(days * 86400));
}
// Builds the line the way the station log holds it: level prefix, date, time, [store], message and
// a trailing blank.
std::string topLine(double days, const std::string& store, const std::string& message) {
  const TimePoint t = daysAgo(days);
  return std::string(logs::kTop) + shortDate(t) + " " + longTime(t) + " [" + store + "] - " + message + " ";
}
// Step lines carry no date and always show 10:00:00.
std::string stepLine(const std::string& store, const std::string& message) {
  return std::string(logs::kStep) + "10:00:00 [" + store + "] - " + message + " ";
}
// The line without its level prefix and trailing blank.
std::string withoutLevel(const std::string& line) { return line.substr(4, line.size() - 5); }

class ExchangeStatusTest : public test::InstallationTest {
 protected:
  // Date formats are set before any test writes or parses a date. LATE_AFTER_HOURS 72 is exactly
  // three days, the boundary in the verdict cases.
  void SetUp() override {
    InstallationTest::SetUp();
    app::setDateTimeFormats();
    writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS", "3");  // the station list's rule
    writeIni("Polling.ini", "STATUS", "LATE_AFTER_HOURS", "72");
  }
  // A fresh Settings on each call, so it reads the ini values written in SetUp.
  settings::Settings settings() { return settings::Settings(settings::Settings::fileIn(home.path())); }
  void writeLog(const std::string& store, const std::vector<std::string>& lines) {
    fs::create_directories(logs::logFolder());
    // Binary mode keeps the "\r\n" endings as written. Each call replaces the station's log.
    std::ofstream out(logs::stationLogFile(store), std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  void putPackage(const std::string& store, const std::string& folder, const std::string& day) {
    const std::string dir = home.file("DB/Polling/In/" + store + "/" + folder);
    fs::create_directories(dir);
    // The package name follows M-<day>-<store>.#ZV, for example M-2026-06-14-0001.#ZV.
    std::ofstream(dir + "/M-" + day + "-" + store + ".#ZV") << "package";
  }
  // Always the 14th, which the takenInDay cases compare against: the 14th or later clears the
  // rejection, and the 13th does not.
  void putRejected(const std::string& store) { putPackage(store, "Rejected", "2026-06-14"); }
  // The record of packages taken in and of the stations' health records.
  void intakeTables() {
    // Run before the case loop, which inserts into the intake and health tables.
    db::Attachment stock = db::Attachment::open(home.file("DB/ZorvStk.gdb"), stations::kDizera);
    stations::ensureIntakeTable(stock);
  }
};

// Filled positionally: after `expected` come rejected, lastError, takenInDay, reportsHealth,
// acknowledgedDaysAgo, rejectedThereDaysAgo and reason. A case that sets a later field must spell
// out every field before it, as the acknowledgement cases do with 0, {}, nullptr.
struct VerdictCase {
  const char* name;
  const char* active;
  std::optional<double> outDaysAgo;
  std::optional<double> takenInDaysAgo;  // the last package taken in from it
  bool rejectedPackage;
  std::vector<std::string> log;  // station log lines, "S" standing for the store
  Verdict expected;
  int rejected = 0;            // files counted in the Rejected folder
  std::string lastError = {};  // "S" standing for the store
  const char* takenInDay = nullptr;  // a package of this day in the Updated folder
  // Its health record: none unless it reports one; when it acknowledged a package of
  // ours last, when it rejected one of ours last.
  bool reportsHealth = false;
  std::optional<double> acknowledgedDaysAgo = {};
  std::optional<double> rejectedThereDaysAgo = {};
  std::string reason = {};  // a reason the verdict gives
};

// Replaces only the first bracketed "[S]". Paths such as "In/S/Files" keep their "S", in the
// written log and in the expected lastError alike.
std::string forStore(std::string line, const std::string& store) {
  const auto at = line.find("[S]");
  if (at != std::string::npos) line.replace(at, 3, "[" + store + "]");
  return line;
}

// Each case becomes its own station (case 0 is store 0001), so one exchangeStatus call judges them
// all. status.stations[i] is expected to line up with cases[i] by store order.
TEST_F(ExchangeStatusTest, VerdictOfEachStationFromItsRowFoldersAndLog) {
  const std::vector<VerdictCase> cases{
      {"both runs recent", "T", 1, 1, false, {}, Verdict::Ok},
      {"Process Out older than LATE_AFTER_HOURS", "T", 5, 1, false, {}, Verdict::Late},
      {"Process Out exactly LATE_AFTER_HOURS ago is still current", "T", 3, 1, false, {}, Verdict::Ok},
      {"the table's Process Out is late, the log's end line of that day is not",
       "T", 3.4, 1, false,
       {topLine(2.9, "S", "Process Out   (Start)"), topLine(2.9, "S", "Process Out   (End)")}, Verdict::Ok},
      {"the log's end line of another day does not replace the table's",
       "T", 5, 1, false,
       {topLine(1, "S", "Process Out   (Start)"), topLine(1, "S", "Process Out   (End)")}, Verdict::Late},
      {"nothing ever taken in, though every Process In stamped it", "T", 1, std::nullopt, false, {}, Verdict::Late,
       0, {}, nullptr, false, {}, {}, "nothing taken in from it ever"},
      {"nothing taken in for four days, though every Process In stamped it", "T", 1, 4, false, {}, Verdict::Late,
       0, {}, nullptr, false, {}, {}, "nothing taken in from it since 11/06/2026 12:00:00"},
      {"nothing taken in from a station we only send to", "O", 1, std::nullopt, false, {}, Verdict::Ok},
      {"old Process Out at a station that only receives", "I", 9, 1, false, {}, Verdict::Ok},
      {"inactive station is never late", "F", std::nullopt, std::nullopt, false, {}, Verdict::Ok},
      {"a rejected package waits", "T", 1, 1, true, {}, Verdict::Error, 1},
      {"rejected package and late: the error counts", "T", 9, 9, true, {}, Verdict::Error, 1},
      {"error followed by a clean run",
       "T", 1, 1, false,
       {topLine(2, "S", "Process In   (Start)"), stepLine("S", "Stock: lock conflict   (Error)"),
        topLine(2, "S", "Process In   (End)"), topLine(1, "S", "Process In   (Start)"),
        topLine(1, "S", "Process In   (End)")},
       Verdict::Ok, 0, withoutLevel(stepLine("S", "Stock: lock conflict   (Error)"))},
      {"error inside the last run",
       "T", 1, 1, false,
       {topLine(1, "S", "Process In   (Start)"), stepLine("S", "Stock: lock conflict   (Error)"),
        topLine(1, "S", "Process In   (End)")},
       Verdict::Error, 0, withoutLevel(stepLine("S", "Stock: lock conflict   (Error)"))},
      {"error after the last run",
       "T", 1, 1, false,
       {topLine(1, "S", "Process Out   (Start)"), topLine(1, "S", "Process Out   (End)"),
        topLine(0.5, "S", "FTP Upload : Cannot connect   (Error)")},
       Verdict::Error, 0, withoutLevel(topLine(0.5, "S", "FTP Upload : Cannot connect   (Error)"))},
      {"a package of the rejected one's day taken in since", "T", 1, 1, true, {}, Verdict::Ok, 1, {}, "2026-06-14"},
      {"a package of a later day taken in since", "T", 1, 1, true, {}, Verdict::Ok, 1, {}, "2026-06-15"},
      {"only an earlier package taken in", "T", 1, 1, true, {}, Verdict::Error, 1, {}, "2026-06-13"},
      {"the reason of a rejection, not the closing line, is the last error",
       "T", 1, 1, false,
       {topLine(1, "S", "De-Compressing   (Start)"),
        stepLine("S", "In/S/Files/M.#ZV: The package key (PACKAGE_KEY) does not open this package   (Rejected)"),
        topLine(1, "S", "De-Compressing   (Error)")},
       Verdict::Error, 0,
       withoutLevel(
           stepLine("S", "In/S/Files/M.#ZV: The package key (PACKAGE_KEY) does not open this package   (Rejected)"))},
      {"a failed upload followed by a package sent",
       "T", 1, 1, false,
       {topLine(1, "S", "Process Out   (Start)"), topLine(1, "S", "Process Out   (End)"),
        topLine(0.6, "S", "FTP Upload : Cannot connect   (Error)"),
        topLine(0.5, "S", "FTP Upload : M-2026-06-15-S.#ZV   (Sent)")},
       Verdict::Ok, 0, withoutLevel(topLine(0.6, "S", "FTP Upload : Cannot connect   (Error)"))},
      {"a package sent does not settle a take-in's error",
       "T", 1, 1, false,
       {topLine(1, "S", "Process In   (Start)"), stepLine("S", "Stock: lock conflict   (Error)"),
        topLine(1, "S", "Process In   (End)"), topLine(0.5, "S", "FTP Upload : M-2026-06-15-S.#ZV   (Sent)")},
       Verdict::Error, 0, withoutLevel(stepLine("S", "Stock: lock conflict   (Error)"))},
      {"package rejected before its take-in's start line",
       "T", 1, 1, false,
       {topLine(2, "S", "Process In   (Start)"), topLine(2, "S", "Process In   (End)"),
        stepLine("S", "In/S/Files/M.#ZV: bad checksum   (Rejected)"), topLine(1, "S", "Process In   (Start)"),
        topLine(1, "S", "Process In   (End)")},
       Verdict::Error, 0, withoutLevel(stepLine("S", "In/S/Files/M.#ZV: bad checksum   (Rejected)"))},
      {"a rejected package discarded", "T", 1, 1, false,
       {topLine(1, "S", "Process In   (Start)"), stepLine("S", "In/S/Files/M.#ZV: bad checksum   (Rejected)"),
        topLine(1, "S", "De-Compressing   (Error)"), topLine(1, "S", "Process In   (End)"),
        topLine(0.5, "S", "In/S/Rejected/M.#ZV   (Discarded)")},
       Verdict::Ok, 0, withoutLevel(stepLine("S", "In/S/Files/M.#ZV: bad checksum   (Rejected)"))},
      {"a rejected package put back", "T", 1, 1, false,
       {topLine(1, "S", "Process In   (Start)"), stepLine("S", "In/S/Files/M.#ZV: bad checksum   (Rejected)"),
        topLine(1, "S", "Process In   (End)"),
        topLine(0.5, "S", "In/S/Rejected/M.#ZV: back in Files/ for the next Process In   (Retry)")},
       Verdict::Ok, 0, withoutLevel(stepLine("S", "In/S/Files/M.#ZV: bad checksum   (Rejected)"))},
      {"a discard does not settle an error of the run", "T", 1, 1, false,
       {topLine(1, "S", "Process In   (Start)"), stepLine("S", "Stock: lock conflict   (Error)"),
        topLine(1, "S", "Process In   (End)"), topLine(0.5, "S", "In/S/Rejected/M.#ZV   (Discarded)")},
       Verdict::Error, 0, withoutLevel(stepLine("S", "Stock: lock conflict   (Error)"))},
      {"it acknowledged our package lately", "T", 1, 1, false, {}, Verdict::Ok, 0, {}, nullptr, true, 1},
      {"it acknowledged nothing of ours within the limit", "T", 1, 1, false, {}, Verdict::Late, 0, {}, nullptr, true,
       4, {}, "nothing of ours acknowledged since 11/06/2026 12:00:00"},
      {"it reports its health and has acknowledged nothing yet", "T", 1, 1, false, {}, Verdict::Ok, 0, {}, nullptr,
       true},
      {"it acknowledged nothing lately, but we never send to it", "I", 1, 1, false, {}, Verdict::Ok, 0, {}, nullptr,
       true, 4},
      {"it rejected our package and acknowledged none since", "T", 1, 1, false, {}, Verdict::Error, 0, {}, nullptr,
       true, 2, 1, "it rejected our M-2026-06-14-0000.#ZV at 14/06/2026 12:00:00: The package key does not open it"},
      {"a later package acknowledged clears its rejection", "T", 1, 1, false, {}, Verdict::Ok, 0, {}, nullptr, true,
       0.5, 1},
  };
  // Fixed before any row is stamped, so every daysAgo value and the status agree on "now".
  const test::ClockGuard clock(noon());
  intakeTables();
  for (size_t i = 0; i < cases.size(); ++i) {
    const VerdictCase& c = cases[i];
    const std::string store = fmt::format("{:04}", i + 1);
    // A missing value is written as SQL NULL rather than as a timestamp.
    const auto stamp = [](const std::optional<double>& days) {
      return days ? db::quote(dbTimestamp(daysAgo(*days))) : std::string("NULL");
    };
    // Every Process In stamps the station, package or not: the stamp tells nothing.
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS, P_PROCESS_OUT, P_PROCESS_IN) VALUES (" +
                     db::quote(store) + ", " + db::quote(c.active) + ", '20000000000000000000', " +
                     stamp(c.outDaysAgo) + ", " + stamp(0.1) + ")"});
    // Sixty 'a's plus the four-digit store make a 64-character hash that differs for each station.
    if (c.takenInDaysAgo)
      exec("ZorvStk", {"INSERT INTO POL_PACKAGE_IN (P_SHA256, P_STORE, P_PACKAGE, P_TAKEN_IN) VALUES (" +
                       db::quote(std::string(60, 'a') + store) + ", " + db::quote(store) + ", 'R-" + store + ".#ZV', " +
                       stamp(c.takenInDaysAgo) + ")"});
    // A health row is what makes the acknowledgement and rejection fields count. Without it,
    // neither is expected to affect the verdict.
    if (c.reportsHealth)
      exec("ZorvStk", {"INSERT INTO POL_STATION_HEALTH (P_STORE, P_VERSION, P_RECEIVED) VALUES (" + db::quote(store) +
                       ", '1.0.0', " + stamp(0.1) + ")"});
    if (c.acknowledgedDaysAgo)
      exec("ZorvStk", {"INSERT INTO POL_PACKAGE_ACK (P_STORE, P_PACKAGE_ID, P_PACKAGE, P_ACKED, P_RECEIVED) VALUES (" +
                       db::quote(store) + ", 'ab', 'M-2026-06-15-0000.#ZV', " + stamp(c.acknowledgedDaysAgo) + ", " +
                       stamp(0.1) + ")"});
    // The reason text here is the tail of the expected reason in the "it rejected our package"
    // case.
    if (c.rejectedThereDaysAgo)
      exec("ZorvStk", {"INSERT INTO POL_STATION_REJECT (P_STORE, P_PACKAGE, P_REJECTED, P_REASON, P_RECEIVED) VALUES (" +
                       db::quote(store) + ", 'M-2026-06-14-0000.#ZV', " + stamp(c.rejectedThereDaysAgo) +
                       ", 'The package key does not open it', " + stamp(0.1) + ")"});
    if (c.rejectedPackage) putRejected(store);
    if (c.takenInDay) putPackage(store, "Updated", c.takenInDay);
    std::vector<std::string> lines;
    for (const std::string& line : c.log) lines.push_back(forStore(line, store));
    // Written even when there are no lines, so every station has a log file, possibly empty.
    writeLog(store, lines);
  }
  stations::PollingData dm;
  const app::ExchangeStatus status = app::exchangeStatus(dm, settings());
  ASSERT_EQ(status.stations.size(), cases.size());
  EXPECT_TRUE(status.fromDatabases);
  // 72 is read back from the ini written in SetUp.
  EXPECT_EQ(status.lateAfterHours, 72);
  // At least one case is an Error, and that decides the overall verdict.
  EXPECT_EQ(status.overall(), Verdict::Error);
  for (size_t i = 0; i < cases.size(); ++i) {
    const app::StationStatus& s = status.stations[i];
    EXPECT_EQ(app::verdictText(s.verdict), app::verdictText(cases[i].expected)) << cases[i].name;
    EXPECT_EQ(s.role, 2) << cases[i].name;
    EXPECT_EQ(s.rejected, cases[i].rejected) << cases[i].name;
    EXPECT_EQ(s.lastError, forStore(cases[i].lastError, s.store)) << cases[i].name;
    // Any verdict other than Ok must come with at least one reason, and Ok with none.
    EXPECT_EQ(s.reasons.empty(), s.verdict == Verdict::Ok) << cases[i].name;
    if (!cases[i].reason.empty()) {
      // The expected reason only needs to be among the reasons. A failure message shows the first
      // one.
      EXPECT_NE(std::find(s.reasons.begin(), s.reasons.end(), cases[i].reason), s.reasons.end())
          << cases[i].name << ": " << (s.reasons.empty() ? "" : s.reasons.front());
    }
  }
}

TEST_F(ExchangeStatusTest, PackagesWaitingBothWaysAreCounted) {
  const test::ClockGuard clock(noon());
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_CONNECT) VALUES ('0001', 'T', " +
                   db::quote(dbTimestamp(daysAgo(0.25))) + ")"});
  // Creates the station's folders, which the ofstreams below need because they do not create them.
  settings::createStationDirectories(settings(), "0001");
  const std::string root = home.file("DB/Polling");
  for (const char* name : {"M-2026-06-14-0000.#ZV", "M-2026-06-15-0000.#zv", "notes.txt"})
    std::ofstream(root + "/Out/0001/Files/" + name) << "x";
  std::ofstream(root + "/In/0001/Files/M-2026-06-15-0001.#ZV") << "x";
  stations::PollingData dm;
  const auto status = app::exchangeStatus(dm, settings());
  ASSERT_EQ(status.stations.size(), 1u);
  const auto& s = status.stations[0];
  EXPECT_EQ(s.waitingOut, 2);  // the packages, not the other files
  EXPECT_EQ(s.waitingIn, 1);
  EXPECT_EQ(s.rejected, 0);
  EXPECT_EQ(s.active, "T");
  // P_STATUS was left unset, so no role is expected.
  EXPECT_FALSE(s.role.has_value());
  // P_CONNECT 0.25 days before noon, which is 06:00 on 15/06.
  EXPECT_EQ(s.lastConnect, daysAgo(0.25));
}

// Without the databases the stations come from their folders and logs, the last runs
// from the logs, what arrived from the Updated folder; what only the station table knows
// stays unknown.
TEST_F(ExchangeStatusTest, FromTheFilesAloneWithoutOpeningADatabase) {
  const test::ClockGuard clock(noon());
  // Station 0001 exists only as folders, 0002 only as a log and an Updated package, and 0003 only
  // as a rejected package. All three are expected as stations.
  settings::createStationDirectories(settings(), "0001");
  writeLog("0002", {topLine(1, "0002", "Process Out   (Start)"), topLine(1, "0002", "Process Out   (End)"),
                    topLine(0.5, "0002", "Process In   (Start)"), topLine(0.5, "0002", "Process In   (End)")});
  putPackage("0002", "Updated", "2026-06-15");
  // The file time is set because lastTakenIn is expected to come from it, here 00:00 on 15/06.
  fs::last_write_time(home.file("DB/Polling/In/0002/Updated/M-2026-06-15-0002.#ZV"),
                      std::chrono::file_clock::from_sys(daysAgo(0.5)));
  putRejected("0003");
  // The station table says otherwise: it must not be read.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0009', 'T')"});

  const auto status = app::exchangeStatusFromFiles(settings());
  EXPECT_FALSE(status.fromDatabases);
  ASSERT_EQ(status.stations.size(), 3u);
  const auto& [s1, s2, s3] = std::tie(status.stations[0], status.stations[1], status.stations[2]);
  EXPECT_EQ(s1.store, "0001");
  // Folders without any logged run are expected to count as Late.
  EXPECT_EQ(s1.verdict, Verdict::Late);  // no run logged
  EXPECT_EQ(s2.store, "0002");
  EXPECT_EQ(s2.lastProcessOut, daysAgo(1));
  EXPECT_EQ(s2.lastProcessIn, daysAgo(0.5));
  EXPECT_EQ(s2.lastTakenIn, daysAgo(0.5));  // what arrived: the package in Updated/
  EXPECT_EQ(s2.lastTakenInName, "M-2026-06-15-0002.#ZV");
  EXPECT_TRUE(s2.active.empty());
  EXPECT_FALSE(s2.lastConnect.has_value());
  EXPECT_EQ(s2.verdict, Verdict::Ok);
  EXPECT_EQ(s3.store, "0003");
  EXPECT_EQ(s3.verdict, Verdict::Error);

  const auto rows = app::stationRowsFromFiles(settings());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].lastProcessOut, shortDate(daysAgo(1)) + " " + longTime(daysAgo(1)));
  // The row of an Ok station reads "O.K." and that of the Late station reads "Warning". The
  // unknown active flag shows as "?".
  EXPECT_EQ(rows[1].state, "O.K.");
  EXPECT_EQ(rows[0].state, "Warning");
  EXPECT_EQ(rows[0].active, "?");
}

// A process id that no process has any more.
long long deadPid() {
  // The child exits at once and is reaped, so its pid no longer names a process (barring reuse)
  // and the run looks killed.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

struct RunCase {
  const char* name;
  std::function<void()> runs;  // what the record of runs is given
  std::string fault;           // the fault status names; empty: none
};

// A run that failed or started and never ended is an error until a later run of its
// kind goes well; one that is still going is none.
TEST_F(ExchangeStatusTest, RunsThatFailedOrWereKilledAreErrorsUntilALaterRunGoesWell) {
  const test::ClockGuard clock(noon());
  // Appends a start record in the record's tab-separated layout: start time 00:00 on 15/06 and a
  // dead pid, with the end fields left blank.
  const auto killedRun = [](const char* kind) {
    std::ofstream(logs::runRecordFile(), std::ios::app)
        << kind << "\t\t" << isoUtc(daysAgo(0.5)) << "\t\t" << deadPid() << "\t\t\n";
  };
  const std::vector<RunCase> cases{
      {"a run that went well",
       [] {
         logs::recordRunStart(logs::kRunProcessIn);
         logs::recordRunEnd(logs::kRunProcessIn, true);
       },
       ""},
      {"a run that failed",
       [] {
         logs::recordRunStart(logs::kRunProcessIn);
         logs::recordRunEnd(logs::kRunProcessIn, false, "Cannot write Polling.Log");
       },
       "Process In of 15/06/2026 12:00:00 failed: Cannot write Polling.Log"},
      {"a run killed", [&] { killedRun(logs::kRunProcessIn); },
       "Process In started 15/06/2026 00:00:00 was killed: it never ended"},
      {"a run still going", [] { logs::recordRunStart(logs::kRunProcessOut); }, ""},
      {"a run killed, then one that went well",
       [&] {
         // A later successful run of the same kind clears the killed one.
         killedRun(logs::kRunProcessOut);
         logs::recordRunStart(logs::kRunProcessOut);
         logs::recordRunEnd(logs::kRunProcessOut, true);
       },
       ""},
      {"a failed upload, then a good download",
       [] {
         logs::recordRunStart(logs::kRunUpload);
         logs::recordRunEnd(logs::kRunUpload, false, "see the polling log");
         logs::recordRunStart(logs::kRunDownload);
         logs::recordRunEnd(logs::kRunDownload, true);
       },
       "FTP Upload of 15/06/2026 12:00:00 failed: see the polling log"},
  };
  for (const RunCase& c : cases) {
    // Each case starts from an empty record of runs, so earlier cases leave nothing behind.
    fs::remove(logs::runRecordFile());
    c.runs();
    const auto status = app::exchangeStatusFromFiles(settings());
    if (c.fault.empty()) {
      EXPECT_TRUE(status.runFaults.empty()) << c.name << ": " << status.runFaults.front();
      continue;
    }
    ASSERT_EQ(status.runFaults.size(), 1u) << c.name;
    EXPECT_EQ(status.runFaults.front(), c.fault) << c.name;
    EXPECT_EQ(status.overall(), Verdict::Error) << c.name;
  }
}

// The last Process Out shows when it ran, not the midnight of the day the station table
// keeps.
TEST_F(ExchangeStatusTest, TheLastProcessOutIsTheRunsOwnTime) {
  // 14/06 22:00. The table keeps only the date 2026-06-14, which reads as midnight.
  test::ClockGuard clock(daysAgo(0.5) - std::chrono::hours(2));  // 14/06 22:00
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_PROCESS_OUT) VALUES ('0001', 'T', '2026-06-14')"});
  // The run is recorded at 22:00, before the clock moves on to 08:00 on 15/06.
  logs::recordStationRun(logs::kRunProcessOut, "0001", true);
  clock.set(noon() - std::chrono::hours(4));  // 15/06 08:00
  stations::PollingData dm;
  const auto status = app::exchangeStatus(dm, settings());
  ASSERT_EQ(status.stations.size(), 1u);
  // The expected time is 22:00 from the record, not the table's midnight.
  EXPECT_EQ(status.stations[0].lastProcessOut, daysAgo(0.5) - std::chrono::hours(2));
}

}  // namespace
}  // namespace polling
