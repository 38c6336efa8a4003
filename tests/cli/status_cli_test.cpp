// `status`, `stations` and `log` through the real executable: the verdicts as a
// monitoring system sees them, and looking at an installation while its schedule runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include "db/attachment.hpp"
#include "platform/ini_file.hpp"
#include "stations/station_data.hpp"
#include "support/running_schedule.hpp"
#include "support/station_status.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::runPolling;

// Each test gets a fresh installation in its own temporary home. The helpers below run the real
// executable against that home, so every command sees the files the earlier commands left behind.
class StatusCliTest : public ::testing::Test {
 protected:
  // A main store 0000 with stations 0001 and 0002, both run an hour ago; CHANGED_DAYS 3.
  void SetUp() override {
    // The later steps edit Polling.ini and DB/ZorvSys.gdb, which this init creates. If it fails,
    // the ASSERT ends SetUp before those steps run.
    ASSERT_EQ(polling("init --store 0000 --role main").exitCode, 0);
    // The cases below rely on a run an hour ago being within three days and a run ten days ago
    // being beyond them.
    IniFile(file("Polling.ini")).writeString("GENERAL", "CHANGED_DAYS", "3");
    {
      // The block closes this attachment before the station set commands below run against the
      // same database.
      db::Attachment sys = db::Attachment::open(file("DB/ZorvSys.gdb"), stations::kDizera);
      // Each code is inserted as a store in MAS_STORE first, and station set is then run on it.
      for (const char* code : {"0001", "0002"})
        sys.executeImmediate(std::string("INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('") + code + "', 'Outlet')");
    }
    for (const char* code : {"0001", "0002"}) ASSERT_EQ(polling(std::string("station set ") + code).exitCode, 0);
    // Back-dating both stations' last runs by one hour makes both current when each test begins.
    test::stampLastRuns(home.path(), "0001", 1h);
    test::stampLastRuns(home.path(), "0002", 1h);
  }
  std::string file(const std::string& name) { return home.file(name); }
  test::RunResult polling(const std::string& args) { return runPolling(home.path(), args); }

  test::TempDir home;
};

// When there is no newline, find gives npos and substr(0, npos) returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(StatusCliTest, CheckAndJsonNameTheLateAndTheFailingStation) {
  // The changes are never undone, so each case starts from the state the previous cases left.
  struct Case {
    const char* name;
    std::function<void()> change;
    int checkExit;
    const char* checkText;  // the first line
    std::vector<std::string> details;  // lines that follow it
  };
  // The exit code climbs from 0 to 1 to 2 as the state worsens, then falls back to 1 once the only
  // error is gone. The 0001 lateness set by the second case is still named in every case after it.
  const std::vector<Case> cases{
      {"all current", [] {}, 0, "POLLING OK - 2 station(s) O.K.", {}},
      {"0001 ran ten days ago", [&] { test::stampLastRuns(home.path(), "0001", 24h * 10); }, 1,
       "POLLING WARNING - 2 station(s); late: 0001",
       {"0001 Late: nothing taken in from it since ", "0001 Late: no Process Out for it since "}},
      {"and 0002 has a rejected package",
       [&] {
         // A file in 0002's Rejected folder is enough to make it an error. The last case discards
         // this same file by its name.
         fs::create_directories(file("DB/Polling/In/0002/Rejected"));
         std::ofstream(file("DB/Polling/In/0002/Rejected/M-2026-06-14-0002.#ZV")) << "damaged";
       },
       2,
       "POLLING CRITICAL - 2 station(s); error: 0002 (1 package(s) of it rejected here (packages retry FILE, "
       "packages discard FILE)); late: 0001",
       {"0002 Error: 1 package(s) of it rejected here", "0001 Late: nothing taken in from it since "}},
      {"the rejected package discarded: no longer critical, at once",
       [&] { ASSERT_EQ(polling("--yes packages discard M-2026-06-14-0002.#ZV").exitCode, 0); }, 1,
       "POLLING WARNING - 2 station(s); late: 0001", {}},
  };
  for (const Case& c : cases) {
    c.change();
    // The exit codes 0, 1 and 2 go with the OK, WARNING and CRITICAL first lines given in the
    // cases.
    const auto check = polling("status --check");
    EXPECT_EQ(check.exitCode, c.checkExit) << c.name << "\n" << check.output;
    EXPECT_EQ(firstLine(check.output), c.checkText) << c.name;
    // Each detail is searched with a leading newline, so it must start a line of its own after the
    // first line.
    for (const std::string& detail : c.details)
      EXPECT_NE(check.output.find("\n" + detail), std::string::npos) << c.name << ": " << detail << "\n" << check.output;
  }
  // By this point 0001 is still ten days late, and 0002's rejected package has been discarded.
  const auto json = polling("status --json");
  ASSERT_EQ(json.exitCode, 0) << json.output;
  const auto status = nlohmann::json::parse(json.output);
  EXPECT_EQ(status.at("source"), "databases") << json.output;
  const auto verdict = test::verdicts(status);
  EXPECT_EQ(verdict.at("0001"), "Late") << json.output;
  EXPECT_EQ(verdict.at("0002"), "O.K.") << json.output;
  // This takes the first entry of stations to be 0001, so it relies on the list coming in code
  // order.
  const auto& late = status.at("stations").at(0);
  EXPECT_EQ(late.at("lastTakenIn").at("package"), "stamped") << json.output;
  // Ten days is 10 * 24 * 3600 = 864000 seconds. The age must be at least that, since the stamp
  // was set ten days back.
  EXPECT_GE(late.at("lastTakenIn").at("ageSeconds").get<long long>(), 10 * 24 * 3600) << json.output;
  EXPECT_FALSE(late.at("reasons").empty()) << json.output;
  EXPECT_TRUE(status.at("runFaults").empty()) << json.output;
}

// What a monitoring system needs when there is nothing to judge: UNKNOWN (3) with a line
// saying why, never an OK over nothing.
TEST(StatusCheckUnknown, WithoutAnInstallationOrWithoutAStation) {
  // This home is never initialised, so there is no installation to judge.
  test::TempDir empty;
  const auto none = runPolling(empty.path(), "status --check");
  EXPECT_EQ(none.exitCode, 3) << none.output;
  EXPECT_EQ(firstLine(none.output), "POLLING UNKNOWN - No installation in " + empty.path().string() + ": run init");

  test::TempDir bare;
  ASSERT_EQ(runPolling(bare.path(), "init --store 0000 --role main").exitCode, 0);
  const auto noStation = runPolling(bare.path(), "status --check");
  EXPECT_EQ(noStation.exitCode, 3) << noStation.output;
  // The whole output is compared, not only its first line, so the UNKNOWN line must be all that is
  // printed.
  EXPECT_EQ(noStation.output, "POLLING UNKNOWN - no station is set up: add one with station set CODE\n");
}

// A head office of many stations: the first line names the worst few and counts the
// rest; every station's reason follows on a line of its own.
TEST_F(StatusCliTest, TheFirstLineStaysShortAtAHeadOfficeOfManyStations) {
  {
    // Stores go into ZorvSys.gdb and stations straight into POL_STATION in ZorvStk.gdb, without
    // going through station set.
    db::Attachment sys = db::Attachment::open(file("DB/ZorvSys.gdb"), stations::kDizera);
    db::Attachment stk = db::Attachment::open(file("DB/ZorvStk.gdb"), stations::kDizera);
    // Codes 3 to 59 give 57 new stations, padded by {:04} to 0003 through 0059. With 0001 and 0002
    // that makes 59 in all.
    for (int i = 3; i < 60; ++i) {
      const std::string code = fmt::format("{:04}", i);
      sys.executeImmediate("INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('" + code + "', 'Outlet')");
      // No last run is stamped for these stations, so every one of them has nothing taken in from
      // it.
      stk.executeImmediate("INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('" + code +
                           "', 'T', '20000000000000000000')");
    }
  }
  const auto check = polling("status --check");
  EXPECT_EQ(check.exitCode, 1) << check.output;
  // Only the 57 new stations are late, because 0001 and 0002 ran an hour ago. Three are named, and
  // 57 - 3 = 54 are counted.
  EXPECT_EQ(firstLine(check.output), "POLLING WARNING - 59 station(s); late: 0003, 0004, 0005 and 54 more");
  // Even the last station, past the ones the first line names, gets its own detail line.
  EXPECT_NE(check.output.find("\n0059 Late: nothing taken in from it ever\n"), std::string::npos) << check.output;
}

// The schedule holds the installation: looking at it must work, must not stop it, and
// must leave its log as it was.
TEST_F(StatusCliTest, LookingWhileTheScheduleRunsLeavesItUndisturbed) {
  // This starts the schedule in the background on the same home, and it takes the installation's
  // lock.
  const test::RunningSchedule schedule(home.path());
  ASSERT_TRUE(schedule.waitForTheLock()) << test::readFile(schedule.output());
  // The log may not exist yet, and an empty string then stands for its contents.
  const std::string logBefore = fs::exists(file("Log/Polling/Polling.Log")) ? test::readFile(file("Log/Polling/Polling.Log")) : "";

  struct Look {
    const char* args;
    const char* expected;
  };
  // The empty text expected from log is always found, at position 0. So for log only the exit code
  // and the absence of the running message are checked.
  for (const Look& look : {Look{"log", ""},
                           Look{"stations", "stations shown from the logs and folders"},
                           Look{"status", "status shown from the logs and folders"},
                           Look{"status --json", "\"source\": \"logs and folders\""}}) {
    const auto r = polling(look.args);
    EXPECT_EQ(r.exitCode, 0) << look.args << "\n" << r.output;
    EXPECT_NE(r.output.find(look.expected), std::string::npos) << look.args << "\n" << r.output;
    EXPECT_EQ(r.output.find("Program Already Running"), std::string::npos) << look.args;
    // Only the station views are required to name a station.
    if (std::string(look.args) != "log") {
      EXPECT_NE(r.output.find("0001"), std::string::npos) << r.output;
    }
  }
  // A command that changes something still waits for the schedule.
  EXPECT_EQ(polling("tidy").exitCode, 1);

  // Signal 0 sends nothing; kill only reports whether the process still exists.
  EXPECT_EQ(::kill(schedule.pid(), 0), 0) << "the schedule ended";
  EXPECT_TRUE(schedule.holdsTheLock());
  const std::string logAfter = fs::exists(file("Log/Polling/Polling.Log")) ? test::readFile(file("Log/Polling/Polling.Log")) : "";
  EXPECT_EQ(logAfter, logBefore);
  // "rror" matches both "Error" and "error".
  EXPECT_EQ(test::readFile(schedule.output()).find("rror"), std::string::npos);
}

}  // namespace
}  // namespace polling
