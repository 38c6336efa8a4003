// The demonstration chain end to end through the real executable: its health afterwards
// as a monitoring system sees it, and the main store looked at while its schedule takes in
// the sales of both remote stores.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "db/attachment.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/ini_file.hpp"
#include "process_in/merge_fixture.hpp"
#include "stations/station_data.hpp"
#include "support/ftp_server.hpp"
#include "support/running_schedule.hpp"
#include "support/station_status.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process_in::Lines;
using process_in::queryRows;

// The demonstration script that each DemoChain runs with sh, its settings given to it as
// environment variables.
const fs::path kChainScript = fs::path(POLLING_SOURCE_DIR) / "scripts/demo-chain.sh";

// One chain in a directory of its own, with its own FTP server.
class DemoChain {
 public:
  // dir_ is declared before ftp_, so it is constructed first and its path exists when makeFtpRoot
  // is called; swapping the two declarations would hand the FTP server the folder of a TempDir not
  // yet made.
  explicit DemoChain(bool stopBeforeMainIn) : ftp_(makeFtpRoot(dir_.path()), "polling", "demo-secret") {
    // The script gets the executable, the chain's folder, the FTP server's port and account, and
    // the constructor's flag as STOP_BEFORE_MAIN_IN, 1 or 0.
    const auto r = test::run("BIN='" + std::string(POLLING_EXE) + "' DEMO='" + dir_.path().string() +
                             "' FTP_PORT=" + std::to_string(ftp_.port()) +
                             " FTP_USER=polling FTP_PASSWORD=demo-secret STOP_BEFORE_MAIN_IN=" +
                             (stopBeforeMainIn ? "1" : "0") + " sh '" + kChainScript.string() + "'");
    // A failed script throws, so the test constructing the chain ends with the script's whole
    // output.
    if (r.exitCode != 0) throw std::runtime_error("the demonstration chain failed:\n" + r.output);
  }
  fs::path main() const { return dir_.path() / "main"; }
  test::RunResult polling(const std::string& args) const { return test::runPolling(main(), args); }

 private:
  // Creates the FTP root under the chain's folder before the server is constructed on it.
  static fs::path makeFtpRoot(const fs::path& dir) {
    fs::create_directories(dir / "ftp");
    return dir / "ftp";
  }
  test::TempDir dir_;
  test::FtpServer ftp_;
};

TEST(DemoChainTest, StatusAfterTheRunNamesTheStationThatFellBehind) {
  const DemoChain chain(false);
  // With CHANGED_DAYS at 3 in the main store's INI, stamping 0002's last runs ten days back below
  // makes it Late while 0001 stays O.K.
  IniFile((chain.main() / "Polling.ini").string()).writeString("GENERAL", "CHANGED_DAYS", "3");

  const auto healthy = chain.polling("status --json");
  ASSERT_EQ(healthy.exitCode, 0) << healthy.output;
  EXPECT_EQ(test::verdicts(nlohmann::json::parse(healthy.output)),
            (std::map<std::string, std::string>{{"0001", "O.K."}, {"0002", "O.K."}}))
      << healthy.output;
  EXPECT_EQ(chain.polling("status --check").exitCode, 0);

  test::stampLastRuns(chain.main(), "0002", 24h * 10);
  const auto late = chain.polling("status --json");
  ASSERT_EQ(late.exitCode, 0) << late.output;
  const auto json = nlohmann::json::parse(late.output);
  EXPECT_EQ(test::verdicts(json), (std::map<std::string, std::string>{{"0001", "O.K."}, {"0002", "Late"}})) << late.output;
  // One Late station makes the chain's overall verdict Late, and status --check then exits 1 with
  // a WARNING line rather than 0.
  EXPECT_EQ(json.at("verdict"), "Late");
  const auto check = chain.polling("status --check");
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_EQ(check.output.substr(0, check.output.find('\n')), "POLLING WARNING - 2 station(s); late: 0002");
  EXPECT_NE(check.output.find("\n0002 Late: nothing taken in from it since "), std::string::npos) << check.output;
}

// The main store downloads and takes in at the next whole minute, at least 15 s ahead so
// that the schedule is running before it comes.
std::string scheduleAtNextMinute(const fs::path& home) {
  // Worked example: at 10:20:50, adding 15 s and a minute gives 10:22:05, floored to 10:22; at
  // 10:20:40 it gives 10:21:55, floored to 10:21, still 20 s ahead.
  const auto at = std::chrono::floor<std::chrono::minutes>(clock().now() + 15s + 1min);
  // Characters 11 to 15 of the timestamp are taken as the HH:MM after the date, the form the INI's
  // time entries hold.
  const std::string time = dbTimestamp(at).substr(11, 5);
  IniFile ini((home / "Polling.ini").string());
  // Download and Process In are switched on for the same minute; the SEQUENCE entries number them
  // 1 and 2, with out and upload at 3 and 4.
  for (const auto& [key, value] :
       std::initializer_list<std::pair<const char*, std::string>>{{"FTP_DOWNLOAD_TF", "T"},
                                                                  {"FTP_DOWNLOAD", time},
                                                                  {"SEQUENCE_FTP_DOWNLOAD", "1"},
                                                                  {"PROCESS_IN_TF", "T"},
                                                                  {"PROCESS_IN_TIME", time},
                                                                  {"SEQUENCE_IN", "2"},
                                                                  {"SEQUENCE_OUT", "3"},
                                                                  {"SEQUENCE_FTP_UPLOAD", "4"}})
    ini.writeString("SCHEDULE", key, value);
  return time;
}

Lines rows(const fs::path& home, const std::string& query) {
  // Each call opens the main store's ZorvStk database afresh and returns the query's rows as
  // Lines.
  db::Attachment stk = db::Attachment::open((home / "DB/ZorvStk.gdb").string(), stations::kDizera);
  return queryRows(stk, query);
}

// A log with its stamps, its installation's folder and the fingerprints of its stores'
// keys (each chain makes its own) taken out, so that two runs of the same chain compare.
std::string comparableLog(const fs::path& home, const std::string& name) {
  std::string text = test::readFile(home / "Log/Polling" / name);
  text = std::regex_replace(text, std::regex(home.parent_path().string()), "DEMO");
  // Eight groups of four lowercase hex digits joined by dashes.
  text = std::regex_replace(text, std::regex("([0-9a-f]{4}-){7}[0-9a-f]{4}"), "FINGERPRINT");
  // Two digits, a separator, two digits, a separator and two or four digits become "#": "06:30:05"
  // and "12/12/2026" both turn into "#".
  return std::regex_replace(text, std::regex(R"(\d\d[:/.-]\d\d[:/.-]\d\d(\d\d)?)"), "#");
}

TEST(DemoChainTest, LookingWhileTheScheduleTakesInLeavesItsRunAsWithout) {
  // Two identical chains; only the first is queried while its schedule runs, so any difference
  // between them afterwards comes from the looking.
  const DemoChain looked(true);
  const DemoChain alone(true);
  scheduleAtNextMinute(looked.main());
  scheduleAtNextMinute(alone.main());
  test::RunningSchedule lookedRun(looked.main());
  test::RunningSchedule aloneRun(alone.main());

  int looks = 0;
  // At most 1500 rounds, each sleeping 100 ms after its commands, so the wait lasts at least 150 s
  // when neither store takes in.
  for (int i = 0; i < 1500 && !(lookedRun.tookIn() && aloneRun.tookIn()); ++i) {
    for (const char* args : {"log", "status", "status --json", "stations", "log --station 0001"}) {
      const auto r = looked.polling(args);
      // A look counts only if the schedule holds the lock once it returns; looks made before or
      // after the run still execute but are not checked.
      if (!lookedRun.holdsTheLock()) continue;
      EXPECT_EQ(r.exitCode, 0) << args << "\n" << r.output;
      EXPECT_EQ(r.output.find("Program Already Running"), std::string::npos) << args;
      ++looks;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(lookedRun.tookIn()) << test::readFile(lookedRun.output());
  ASSERT_TRUE(aloneRun.tookIn()) << test::readFile(aloneRun.output());
  // At least one look must have landed during the locked run, or the comparison below would prove
  // nothing.
  EXPECT_GT(looks, 0);
  lookedRun.stop();
  aloneRun.stop();

  const std::string schedule = test::readFile(lookedRun.output());
  EXPECT_NE(schedule.find("FTP Download: completed"), std::string::npos) << schedule;
  EXPECT_NE(schedule.find("Process In: completed"), std::string::npos) << schedule;

  const std::string sales = "SELECT SALES_STORE, SALES_CTRNO, SALES_TRANSNO FROM POS_SALES ORDER BY 1, 2, 3";
  const std::string lines = "SELECT SDTL_STORE, SDTL_TRANSNO, SDTL_SEQNO FROM POS_SALESDTL ORDER BY 1, 2, 3";
  // Two sales from each remote store, both on counter 01.
  EXPECT_EQ(rows(looked.main(), sales), (Lines{"0001|01|1", "0001|01|2", "0002|01|1", "0002|01|2"}));
  EXPECT_EQ(rows(looked.main(), sales), rows(alone.main(), sales));
  EXPECT_EQ(rows(looked.main(), lines), rows(alone.main(), lines));
  // Each log, with stamps, folder and fingerprints replaced, must read the same in the looked-at
  // chain as in the one left alone.
  for (const char* log : {"Polling.Log", "Polling-0001.Log", "Polling-0002.Log"}) {
    const std::string text = comparableLog(looked.main(), log);
    EXPECT_NE(text.find("Process In"), std::string::npos) << log << "\n" << text;
    EXPECT_EQ(text, comparableLog(alone.main(), log)) << log;
  }
}

}  // namespace
}  // namespace polling
