// `schedule --once` of the real program under faketime, started as cron or a restarted
// service starts it: a daily run whose minute passed since the last tick runs once, late,
// with a line in the polling log; an older one is logged as missed and not run; the hour
// that summer time skips or repeats runs each job once.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/installation.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
constexpr const char* kFaketime = "/usr/bin/faketime";

// How many lines of `text` match `pattern`.
int linesMatching(const std::string& text, const std::string& pattern) {
  const std::regex line("(^|\n)" + pattern);
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()));
}

class ScheduleCatchUpTest : public test::InstallationTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kFaketime)) GTEST_SKIP() << kFaketime << " is not installed (scripts/install-deps.sh)";
    InstallationTest::SetUp();
  }
  // `schedule --once` at `at` (faketime's time: Berlin time unless it names UTC).
  test::RunResult once(const std::string& at, const std::string& environment = "") {
    return test::run(environment + " TZ=Europe/Berlin " + kFaketime + " '" + at + "' " + POLLING_EXE + " --home '" +
                     home.path().string() + "' schedule --once");
  }
  void polling(const std::string& args) {
    const auto result = test::runPolling(home.path(), args);
    ASSERT_EQ(result.exitCode, 0) << args << "\n" << result.output;
  }
  // How often a tick's output says the job ran.
  static int runsOf(const test::RunResult& tick, const std::string& caption) {
    return linesMatching(tick.output, R"(\d\d/\d\d/\d{4} \d\d:\d\d )" + caption + ": ");
  }
  std::string pollingLog() {
    const fs::path log = home.file("Log/Polling/Polling.Log");
    return fs::exists(log) ? test::readFile(log) : "";
  }
};

struct Tick {
  std::string at;       // faketime's time
  int runs;             // how often the job runs in this tick
  std::string lateFor;  // the passed minute its late run names in the polling log; "" none
};

struct CatchUpCase {
  const char* name;
  const char* time;  // FTP_UPLOAD, the job's daily time
  std::vector<Tick> ticks;
  std::string missed;  // what the "(Missed)" line names; "" none
};

TEST_F(ScheduleCatchUpTest, APassedMinuteRunsOnceLateAndAnOlderOneIsLoggedAsMissed) {
  const std::vector<CatchUpCase> cases{
      {"started a minute late", "22:00",
       {{"2026-12-10 21:58:05", 0, ""}, {"2026-12-10 22:01:05", 1, "10/12/2026 22:00"}, {"2026-12-10 22:02:05", 0, ""}},
       ""},
      {"the first minute after a reboot",
       "22:00",
       {{"2026-12-10 21:40:05", 0, ""},
        {"2026-12-10 22:17:05", 1, "10/12/2026 22:00"},
        {"2026-12-10 22:18:05", 0, ""},
        {"2026-12-11 22:00:05", 1, ""}},
       ""},
      {"the first run ever catches nothing up", "22:00",
       {{"2026-12-10 22:01:05", 0, ""}, {"2026-12-10 22:02:05", 0, ""}}, ""},
      {"twice in one minute", "22:00",
       {{"2026-12-10 21:59:05", 0, ""}, {"2026-12-10 22:00:05", 1, ""}, {"2026-12-10 22:00:45", 0, ""}}, ""},
      {"off until within CATCH_UP_HOURS", "22:00",
       {{"2026-12-10 21:00:05", 0, ""}, {"2026-12-11 03:30:05", 1, "10/12/2026 22:00"}, {"2026-12-11 22:00:05", 1, ""}},
       ""},
      {"off for longer than CATCH_UP_HOURS", "22:00",
       {{"2026-12-10 21:00:05", 0, ""}, {"2026-12-11 04:30:05", 0, ""}, {"2026-12-11 22:00:05", 1, ""}},
       "missed its run of 10/12/2026 22:00, more than 6 hours ago"},
      {"off for two nights", "22:00",
       {{"2026-12-08 21:00:05", 0, ""}, {"2026-12-10 23:00:05", 1, "10/12/2026 22:00"}},
       "missed 2 runs, the last of 09/12/2026 22:00, more than 6 hours ago"},
      {"the clock set back a day", "22:00",
       {{"2026-12-11 21:59:05", 0, ""}, {"2026-12-10 21:59:05", 0, ""}, {"2026-12-10 22:00:05", 1, ""}}, ""},
      {"summer time starts: the skipped 02:30 runs at 03:00",
       "02:30",
       {{"2026-03-29 01:59:05", 0, ""},
        {"2026-03-29 03:00:05", 1, "29/03/2026 02:30"},
        {"2026-03-29 03:01:05", 0, ""},
        {"2026-03-30 02:30:05", 1, ""}},
       ""},
      {"summer time ends: the repeated 02:30 runs once",
       "02:30",
       {{"2026-10-25 00:29:05 UTC", 0, ""},
        {"2026-10-25 00:30:05 UTC", 1, ""},
        {"2026-10-25 01:00:05 UTC", 0, ""},
        {"2026-10-25 01:30:05 UTC", 0, ""},
        {"2026-10-25 02:00:05 UTC", 0, ""},
        {"2026-10-26 02:30:05", 1, ""}},
       ""},
      {"off across the end of summer time",
       "02:30",
       {{"2026-10-25 00:20:05 UTC", 0, ""},
        {"2026-10-25 01:35:05 UTC", 1, "25/10/2026 02:30"},
        {"2026-10-25 01:36:05 UTC", 0, ""}},
       ""},
  };
  bool first = true;
  for (const CatchUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) fresh();
    first = false;
    polling("preferences set SCHEDULE FTP_UPLOAD_TF T");
    polling(std::string("preferences set SCHEDULE FTP_UPLOAD ") + c.time);
    int late = 0;
    for (const Tick& t : c.ticks) {
      const auto tick = once(t.at);
      EXPECT_EQ(tick.exitCode, 0) << t.at << "\n" << tick.output;
      EXPECT_EQ(runsOf(tick, "FTP Upload"), t.runs) << t.at << "\n" << tick.output;
      if (t.lateFor.empty()) continue;
      ++late;
      EXPECT_NE(pollingLog().find("Schedule FTP Upload : runs late, at "), std::string::npos) << t.at;
      EXPECT_NE(pollingLog().find(", for " + t.lateFor + "   (Late)"), std::string::npos) << t.at << "\n" << pollingLog();
    }
    const std::string log = pollingLog();
    EXPECT_EQ(linesMatching(log, R"([^\n]*\(Late\))"), late) << log;
    EXPECT_EQ(linesMatching(log, R"([^\n]*\(Missed\))"), c.missed.empty() ? 0 : 1) << log;
    if (!c.missed.empty())
      EXPECT_NE(log.find("Schedule FTP Upload : " + c.missed + " ([SCHEDULE] CATCH_UP_HOURS)   (Missed)"),
                std::string::npos)
          << log;
  }
}

TEST_F(ScheduleCatchUpTest, CatchUpHoursIsASettingAndZeroCatchesNothingUp) {
  polling("preferences set SCHEDULE FTP_UPLOAD_TF T");
  polling("preferences set SCHEDULE FTP_UPLOAD 22:00");
  const auto refused = test::runPolling(home.path(), "preferences set SCHEDULE CATCH_UP_HOURS 169");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("a whole number from 0 to 168"), std::string::npos) << refused.output;
  polling("preferences set SCHEDULE CATCH_UP_HOURS 0");
  EXPECT_EQ(runsOf(once("2026-12-10 21:59:05"), "FTP Upload"), 0);
  EXPECT_EQ(runsOf(once("2026-12-10 22:01:05"), "FTP Upload"), 0);
  EXPECT_NE(pollingLog().find("Schedule FTP Upload : missed its run of 10/12/2026 22:00, more than 0 hours ago"),
            std::string::npos)
      << pollingLog();
  // A value that cannot be read is named, and nothing is caught up.
  writeIni("Polling.ini", "SCHEDULE", "CATCH_UP_HOURS", "six");
  EXPECT_EQ(runsOf(once("2026-12-11 22:01:05"), "FTP Upload"), 0);
  EXPECT_NE(pollingLog().find("[SCHEDULE] CATCH_UP_HOURS 'six' is not a whole number of hours from 0 to 168"),
            std::string::npos)
      << pollingLog();
}

// The real Process Out job of a main store with one station: caught up once, late; a run
// killed after its job, before the minute was remembered, runs again at the next start
// and replaces the day's package with one of the same name.
TEST_F(ScheduleCatchUpTest, AProcessOutRunsLateOnceAndAgainAfterAKillBeforeTheMinuteIsRemembered) {
  polling("stores add 0001 --desc Riverside");
  polling("station set 0001 --role 0 --price 0 --mode REGION=A");
  polling("preferences set SCHEDULE PROCESS_OUT_TF T");
  polling("preferences set SCHEDULE PROCESS_OUT_TIME 22:00");
  const fs::path files = home.file("DB/Polling/Out/0001/Files");
  const auto packages = [&] {
    std::vector<std::string> names;
    if (fs::exists(files))
      for (const auto& e : fs::directory_iterator(files)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  EXPECT_EQ(runsOf(once("2026-12-10 21:59:05"), "Process Out"), 0);
  const auto late = once("2026-12-10 22:03:05");
  EXPECT_EQ(late.exitCode, 0) << late.output;
  EXPECT_EQ(linesMatching(late.output, R"(\d\d/\d\d/\d{4} \d\d:\d\d Process Out: completed)"), 1) << late.output;
  EXPECT_NE(pollingLog().find("Schedule Process Out : runs late, at 10/12/2026 22:03, for 10/12/2026 22:00   (Late)"),
            std::string::npos)
      << pollingLog();
  EXPECT_EQ(runsOf(once("2026-12-10 22:04:05"), "Process Out"), 0);
  ASSERT_EQ(packages().size(), 1u);

  // Killed after the job ran, before the tick's minute was written.
  const auto killed = once("2026-12-11 22:00:05", "ZORVAN_POLLING_KILL_AT='schedule job ran'");
  EXPECT_NE(killed.exitCode, 0) << killed.output;
  ASSERT_EQ(packages().size(), 2u);
  const auto again = once("2026-12-11 22:01:05");
  EXPECT_EQ(linesMatching(again.output, R"(\d\d/\d\d/\d{4} \d\d:\d\d Process Out: completed)"), 1) << again.output;
  EXPECT_NE(pollingLog().find("Schedule Process Out : runs late, at 11/12/2026 22:01, for 11/12/2026 22:00   (Late)"),
            std::string::npos)
      << pollingLog();
  EXPECT_EQ(runsOf(once("2026-12-11 22:02:05"), "Process Out"), 0);
  // The second run replaced the day's package: one per day.
  EXPECT_EQ(packages().size(), 2u);
}

}  // namespace
}  // namespace polling
