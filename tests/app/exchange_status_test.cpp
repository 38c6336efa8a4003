// The health of the exchange on a real installation: the verdict of each station from
// its row, its folders and its log; and the same read from the files alone.
#include "app/exchange_status.hpp"
#include "app/start_up.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/core.h>

#include "db/sql.hpp"
#include "logs/log_writer.hpp"
#include "settings/polling_tree.hpp"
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
std::string topLine(double days, const std::string& store, const std::string& message) {
  const TimePoint t = daysAgo(days);
  return std::string(logs::kTop) + shortDate(t) + " " + longTime(t) + " [" + store + "] - " + message + " ";
}
std::string stepLine(const std::string& store, const std::string& message) {
  return std::string(logs::kStep) + "10:00:00 [" + store + "] - " + message + " ";
}
// The line without its level prefix and trailing blank.
std::string withoutLevel(const std::string& line) { return line.substr(4, line.size() - 5); }

class ExchangeStatusTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    app::setDateTimeFormats();
    writeIni("Polling.ini", "GENERAL", "CHANGED_DAYS", "3");  // the station list's rule
    writeIni("Polling.ini", "STATUS", "LATE_AFTER_HOURS", "72");
  }
  settings::Settings settings() { return settings::Settings(settings::Settings::fileIn(home.path())); }
  void writeLog(const std::string& store, const std::vector<std::string>& lines) {
    fs::create_directories(logs::logFolder());
    std::ofstream out(logs::stationLogFile(store), std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  void putPackage(const std::string& store, const std::string& folder, const std::string& day) {
    const std::string dir = home.file("DB/Polling/In/" + store + "/" + folder);
    fs::create_directories(dir);
    std::ofstream(dir + "/M-" + day + "-" + store + ".#ZV") << "package";
  }
  void putRejected(const std::string& store) { putPackage(store, "Rejected", "2026-06-14"); }
};

struct VerdictCase {
  const char* name;
  const char* active;
  std::optional<double> outDaysAgo;
  std::optional<double> inDaysAgo;
  bool rejectedPackage;
  std::vector<std::string> log;  // station log lines, "S" standing for the store
  Verdict expected;
  int rejected = 0;            // files counted in the Rejected folder
  std::string lastError = {};  // "S" standing for the store
  const char* takenInDay = nullptr;  // a package of this day in the Updated folder
};

std::string forStore(std::string line, const std::string& store) {
  const auto at = line.find("[S]");
  if (at != std::string::npos) line.replace(at, 3, "[" + store + "]");
  return line;
}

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
      {"no Process In ever", "T", 1, std::nullopt, false, {}, Verdict::Late},
      {"no Process In at a station that only sends", "O", 1, std::nullopt, false, {}, Verdict::Ok},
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
  };
  const test::ClockGuard clock(noon());
  for (size_t i = 0; i < cases.size(); ++i) {
    const VerdictCase& c = cases[i];
    const std::string store = fmt::format("{:04}", i + 1);
    const auto stamp = [](const std::optional<double>& days) {
      return days ? db::quote(dbTimestamp(daysAgo(*days))) : std::string("NULL");
    };
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS, P_PROCESS_OUT, P_PROCESS_IN) VALUES (" +
                     db::quote(store) + ", " + db::quote(c.active) + ", '20000000000000000000', " +
                     stamp(c.outDaysAgo) + ", " + stamp(c.inDaysAgo) + ")"});
    if (c.rejectedPackage) putRejected(store);
    if (c.takenInDay) putPackage(store, "Updated", c.takenInDay);
    std::vector<std::string> lines;
    for (const std::string& line : c.log) lines.push_back(forStore(line, store));
    writeLog(store, lines);
  }
  stations::PollingData dm;
  const app::ExchangeStatus status = app::exchangeStatus(dm, settings());
  ASSERT_EQ(status.stations.size(), cases.size());
  EXPECT_TRUE(status.fromDatabases);
  EXPECT_EQ(status.lateAfterHours, 72);
  EXPECT_EQ(status.overall(), Verdict::Error);
  for (size_t i = 0; i < cases.size(); ++i) {
    const app::StationStatus& s = status.stations[i];
    EXPECT_EQ(app::verdictText(s.verdict), app::verdictText(cases[i].expected)) << cases[i].name;
    EXPECT_EQ(s.role, 2) << cases[i].name;
    EXPECT_EQ(s.rejected, cases[i].rejected) << cases[i].name;
    EXPECT_EQ(s.lastError, forStore(cases[i].lastError, s.store)) << cases[i].name;
  }
}

TEST_F(ExchangeStatusTest, PackagesWaitingBothWaysAreCounted) {
  const test::ClockGuard clock(noon());
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_CONNECT) VALUES ('0001', 'T', " +
                   db::quote(dbTimestamp(daysAgo(0.25))) + ")"});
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
  EXPECT_FALSE(s.role.has_value());
  EXPECT_EQ(s.lastConnect, daysAgo(0.25));
}

// Without the databases the stations come from their folders and logs, the last runs
// from the logs; what only the station table knows stays unknown.
TEST_F(ExchangeStatusTest, FromTheFilesAloneWithoutOpeningADatabase) {
  const test::ClockGuard clock(noon());
  settings::createStationDirectories(settings(), "0001");
  writeLog("0002", {topLine(1, "0002", "Process Out   (Start)"), topLine(1, "0002", "Process Out   (End)"),
                    topLine(0.5, "0002", "Process In   (Start)"), topLine(0.5, "0002", "Process In   (End)")});
  putRejected("0003");
  // The station table says otherwise: it must not be read.
  exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0009', 'T')"});

  const auto status = app::exchangeStatusFromFiles(settings());
  EXPECT_FALSE(status.fromDatabases);
  ASSERT_EQ(status.stations.size(), 3u);
  const auto& [s1, s2, s3] = std::tie(status.stations[0], status.stations[1], status.stations[2]);
  EXPECT_EQ(s1.store, "0001");
  EXPECT_EQ(s1.verdict, Verdict::Late);  // no run logged
  EXPECT_EQ(s2.store, "0002");
  EXPECT_EQ(s2.lastProcessOut, daysAgo(1));
  EXPECT_EQ(s2.lastProcessIn, daysAgo(0.5));
  EXPECT_TRUE(s2.active.empty());
  EXPECT_FALSE(s2.lastConnect.has_value());
  EXPECT_EQ(s2.verdict, Verdict::Ok);
  EXPECT_EQ(s3.store, "0003");
  EXPECT_EQ(s3.verdict, Verdict::Error);

  const auto rows = app::stationRowsFromFiles(settings());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].lastProcessOut, shortDate(daysAgo(1)) + " " + longTime(daysAgo(1)));
  EXPECT_EQ(rows[1].state, "O.K.");
  EXPECT_EQ(rows[0].state, "Warning");
  EXPECT_EQ(rows[0].active, "?");
}

}  // namespace
}  // namespace polling
