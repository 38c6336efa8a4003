// `status`, `stations` and `log` through the real executable: the verdicts as a
// monitoring system sees them, and looking at an installation while its schedule runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/start_up.hpp"
#include "db/attachment.hpp"
#include "db/sql.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/ini_file.hpp"
#include "platform/instance_lock.hpp"
#include "stations/station_data.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using test::runPolling;

class StatusCliTest : public ::testing::Test {
 protected:
  // A main store 0000 with stations 0001 and 0002, both run an hour ago; CHANGED_DAYS 3.
  void SetUp() override {
    ASSERT_EQ(polling("init --store 0000 --role main").exitCode, 0);
    IniFile(file("Polling.ini")).writeString("GENERAL", "CHANGED_DAYS", "3");
    {
      db::Attachment sys = db::Attachment::open(file("DB/ZorvSys.gdb"), stations::kDizera);
      for (const char* code : {"0001", "0002"})
        sys.executeImmediate(std::string("INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES ('") + code + "', 'Outlet')");
    }
    for (const char* code : {"0001", "0002"}) ASSERT_EQ(polling(std::string("station set ") + code).exitCode, 0);
    stamp("0001", 1.0 / 24);
    stamp("0002", 1.0 / 24);
  }
  void stamp(const std::string& store, double daysAgo) {
    const auto t = clock().now() - std::chrono::seconds(static_cast<long long>(daysAgo * 86400));
    db::Attachment stk = db::Attachment::open(file("DB/ZorvStk.gdb"), stations::kDizera);
    stk.executeImmediate("UPDATE POL_STATION SET P_PROCESS_OUT = " + db::quote(dbTimestamp(t)) +
                         ", P_PROCESS_IN = " + db::quote(dbTimestamp(t)) + " WHERE P_STORE = " + db::quote(store));
  }
  std::string file(const std::string& name) { return home.file(name); }
  test::RunResult polling(const std::string& args) { return runPolling(home.path(), args); }

  test::TempDir home;
};

TEST_F(StatusCliTest, CheckAndJsonNameTheLateAndTheFailingStation) {
  struct Case {
    const char* name;
    std::function<void()> change;
    int checkExit;
    const char* checkText;
  };
  const std::vector<Case> cases{
      {"all current", [] {}, 0, "POLLING OK - 2 station(s) O.K."},
      {"0001 ran ten days ago", [&] { stamp("0001", 10); }, 1, "POLLING WARNING - 2 station(s); late: 0001"},
      {"and 0002 has a rejected package",
       [&] {
         fs::create_directories(file("DB/Polling/In/0002/Rejected"));
         std::ofstream(file("DB/Polling/In/0002/Rejected/M-2026-06-14-0002.#ZV")) << "damaged";
       },
       2, "POLLING CRITICAL - 2 station(s); error: 0002; late: 0001"},
  };
  for (const Case& c : cases) {
    c.change();
    const auto check = polling("status --check");
    EXPECT_EQ(check.exitCode, c.checkExit) << c.name << "\n" << check.output;
    EXPECT_EQ(check.output, std::string(c.checkText) + "\n") << c.name;
  }
  const auto json = polling("status --json");
  ASSERT_EQ(json.exitCode, 0) << json.output;
  EXPECT_NE(json.output.find("\"source\": \"databases\""), std::string::npos) << json.output;
  const auto verdictOf = [&](const std::string& store) {
    const auto at = json.output.find("\"store\": \"" + store + "\"");
    const auto verdict = json.output.find("\"verdict\": \"", at);
    return at == std::string::npos ? "" : json.output.substr(verdict + 12, json.output.find('"', verdict + 12) - verdict - 12);
  };
  EXPECT_EQ(verdictOf("0001"), "Late");
  EXPECT_EQ(verdictOf("0002"), "Error");
}

// The schedule holds the installation: looking at it must work, must not stop it, and
// must leave its log as it was.
TEST_F(StatusCliTest, LookingWhileTheScheduleRunsLeavesItUndisturbed) {
  const auto started = test::run(std::string("'") + POLLING_EXE + "' --home '" + home.path().string() +
                                 "' schedule > '" + file("schedule.out") + "' 2>&1 & echo $!");
  const pid_t pid = std::stoi(started.output);
  const auto scheduleHoldsTheLock = [&] {
    return !InstanceLock::acquire(home.path().string(), app::kInstanceName).has_value();
  };
  for (int i = 0; i < 100 && !scheduleHoldsTheLock(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(scheduleHoldsTheLock()) << test::readFile(file("schedule.out"));
  const std::string logBefore = fs::exists(file("Log/Polling/Polling.Log")) ? test::readFile(file("Log/Polling/Polling.Log")) : "";

  struct Look {
    const char* args;
    const char* expected;
  };
  for (const Look& look : {Look{"log", ""},
                           Look{"stations", "stations shown from the logs and folders"},
                           Look{"status", "status shown from the logs and folders"},
                           Look{"status --json", "\"source\": \"logs and folders\""}}) {
    const auto r = polling(look.args);
    EXPECT_EQ(r.exitCode, 0) << look.args << "\n" << r.output;
    EXPECT_NE(r.output.find(look.expected), std::string::npos) << look.args << "\n" << r.output;
    EXPECT_EQ(r.output.find("Program Already Running"), std::string::npos) << look.args;
    if (std::string(look.args) != "log") EXPECT_NE(r.output.find("0001"), std::string::npos) << r.output;
  }
  // A command that changes something still waits for the schedule.
  EXPECT_EQ(polling("tidy").exitCode, 1);

  EXPECT_EQ(::kill(pid, 0), 0) << "the schedule ended";
  EXPECT_TRUE(scheduleHoldsTheLock());
  const std::string logAfter = fs::exists(file("Log/Polling/Polling.Log")) ? test::readFile(file("Log/Polling/Polling.Log")) : "";
  EXPECT_EQ(logAfter, logBefore);
  EXPECT_EQ(test::readFile(file("schedule.out")).find("rror"), std::string::npos);
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100 && scheduleHoldsTheLock(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace polling
