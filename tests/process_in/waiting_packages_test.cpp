// A main store (0000) and its remote store (0001) through the program's commands: a package
// written the day before waits until a run of its own day, or `--waiting`, takes it in;
// the status check follows a clean run, a late one, a rejected package and its retry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/date_text.hpp"
#include "process_in/two_homes_fixture.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;
// The tests that need a clock other than the real one skip themselves when this program is absent.
constexpr const char* kFaketime = "/usr/bin/faketime";

// Day arithmetic runs on sys_days, so offsets roll across month and year ends: for example, -1
// from 2024-03-01 gives 2024-02-29.
std::chrono::year_month_day daysFromToday(int days) {
  return std::chrono::year_month_day(std::chrono::sys_days(localDay(std::chrono::system_clock::now())) +
                                     std::chrono::days(days));
}
std::string shortDateOf(std::chrono::year_month_day day) { return shortDate(localMidnight(day)); }
// The file name the remote's process-out writes for that day. sendPackageOf copies by this name,
// so a mismatch makes the copy throw.
std::string packageOf(std::chrono::year_month_day day) { return "R-" + packageDate(localMidnight(day)) + "-0001.#ZV"; }

class WaitingPackagesTest : public TwoHomes {
 protected:
  // Each test starts with the main store taking transactions from 0001 (role 0) and the remote
  // sending SLSTRN to 0000.
  void SetUp() override {
    TwoHomes::SetUp();
    IniFile(remote.file("Polling.ini")).writeString("SALES_TRANSACTION", "POS_SALES", "1");
    runPollingOk(home, "station set 0001 --role 0");
    runPollingOk(remote, "station set 0000 --mode SLSTRN=A");
  }

  // The remote store's package of `day`, as the download leaves it at the main store.
  void sendPackageOf(std::chrono::year_month_day day) {
    // With from and to set to the same date, the package is written for that single day.
    const std::string date = shortDateOf(day);
    runPollingOk(remote, "process-out --from " + date + " --to " + date);
    const fs::path files = home.file("DB/Polling/In/0001/Files");
    fs::create_directories(files);
    // overwrite_existing lets a test send a package of the same day again without the copy
    // throwing.
    fs::copy_file(remote.file("DB/Polling/Out/0000/Files/" + packageOf(day)), files / packageOf(day),
                  fs::copy_options::overwrite_existing);
  }
  test::RunResult polling(const std::string& args, const std::string& faketime = "") {
    // With a time given, the command is wrapped in faketime so that the program sees that time.
    // The time is single-quoted because it holds a space between the date and the clock.
    return test::run((faketime.empty() ? "" : std::string(kFaketime) + " '" + faketime + "' ") + POLLING_EXE +
                     " --home '" + home.path().string() + "' " + args);
  }
  bool takenIn(std::chrono::year_month_day day) {
    return fs::exists(home.file("DB/Polling/In/0001/Updated/" + packageOf(day)));
  }
  // The log is read as one string, so checks search it for substrings rather than whole lines.
  std::string stationLog() { return test::readFile(home.file("Log/Polling/Polling-0001.Log")); }
};

TEST_F(WaitingPackagesTest, YesterdaysPackageIsNamedByProcessInAndTakenInWithWaiting) {
  const auto yesterday = daysFromToday(-1);
  sendPackageOf(yesterday);

  // A plain run takes in only packages of its own day. Yesterday's package stays in Files, yet the
  // run exits 0 and only warns, in its output and in both the station log and the general log.
  const auto plain = polling("process-in");
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  EXPECT_FALSE(takenIn(yesterday));
  const std::string warning = packageOf(yesterday) + ": package of " + shortDateOf(yesterday) +
                              " not taken in: run process-in --waiting (or process-in --date " +
                              shortDateOf(yesterday) + ")";
  EXPECT_NE(plain.output.find("Warning: "), std::string::npos) << plain.output;
  EXPECT_NE(plain.output.find(warning), std::string::npos) << plain.output;
  EXPECT_NE(stationLog().find(warning + "   (Waiting)"), std::string::npos) << stationLog();
  EXPECT_NE(test::readFile(home.file("Log/Polling/Polling.Log")).find(warning + "   (Waiting)"), std::string::npos);

  const auto waiting = polling("process-in --waiting");
  ASSERT_EQ(waiting.exitCode, 0) << waiting.output;
  EXPECT_TRUE(takenIn(yesterday)) << waiting.output;
  EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT P_PACKAGE FROM POL_PACKAGE_IN"), Lines{packageOf(yesterday)});
  // Today's run came last.
  EXPECT_EQ(IniFile(home.file("Polling.ini")).readString("HISTORY", "LAST_PROCESS_IN", ""),
            shortDateOf(daysFromToday(0)));
}

TEST_F(WaitingPackagesTest, PackagesOfSeveralDaysAreTakenInOldestFirst) {
  const auto before = daysFromToday(-2), yesterday = daysFromToday(-1), today = daysFromToday(0);
  // Sent newest first, so an order by arrival would fail the check below; the packages must come
  // out oldest first.
  for (const auto day : {today, yesterday, before}) sendPackageOf(day);
  const auto waiting = polling("process-in --waiting");
  ASSERT_EQ(waiting.exitCode, 0) << waiting.output;
  EXPECT_EQ(rowsOf(home, "ZorvStk", "SELECT P_PACKAGE FROM POL_PACKAGE_IN ORDER BY P_TAKEN_IN, P_FILE_DATE"),
            (Lines{packageOf(before), packageOf(yesterday), packageOf(today)}));
}

// The schedule's Process In at its minute, the day after the package was written.
TEST_F(WaitingPackagesTest, TheScheduleTakesInWaitingPackagesOnlyWithProcessInWaiting) {
  if (!fs::exists(kFaketime)) GTEST_SKIP() << kFaketime << " is not installed (scripts/install-deps.sh)";
  const auto yesterday = daysFromToday(-1);
  sendPackageOf(yesterday);
  runPollingOk(home, "preferences set SCHEDULE PROCESS_IN_TF T");
  // The schedule is switched on with Process In at 05:15, and the ticks below are faked to
  // 05:15:05 of today.
  runPollingOk(home, "preferences set SCHEDULE PROCESS_IN_TIME 05:15");
  struct Case {
    const char* waitingKey;
    const char* outcome;
    bool takenIn;
  };
  // The same morning twice: first as the described schedule, then with the key.
  for (const Case& c : {Case{"0", "Process In: nothing done: no package to take in", false},
                        Case{"1", "Process In: completed: 1 package taken in", true}}) {
    SCOPED_TRACE(std::string("PROCESS_IN_WAITING=") + c.waitingKey);
    runPollingOk(home, std::string("preferences set SCHEDULE PROCESS_IN_WAITING ") + c.waitingKey);
    // The schedule remembers the minute it ticked and would not run it again: forgotten,
    // the morning is played afresh.
    fs::remove(home.file("Schedule.tick"));
    const auto tick = polling("schedule --once", packageDate(localMidnight(daysFromToday(0))) + " 05:15:05");
    EXPECT_EQ(tick.exitCode, 0) << tick.output;
    EXPECT_NE(tick.output.find(c.outcome), std::string::npos) << tick.output;
    EXPECT_EQ(takenIn(yesterday), c.takenIn) << tick.output;
    // The waiting warning appears exactly when the package was left in Files.
    EXPECT_EQ(tick.output.find("not taken in: run process-in --waiting") != std::string::npos, !c.takenIn)
        << tick.output;
  }
}

TEST_F(WaitingPackagesTest, StatusCheckFollowsARejectedPackageUntilItsRetryIsTakenIn) {
  if (!fs::exists(kFaketime)) GTEST_SKIP() << kFaketime << " is not installed (scripts/install-deps.sh)";
  const auto today = daysFromToday(0);
  // Yesterday's package is taken in with --waiting, then a process-out follows: the clean run the
  // first status check is measured from.
  sendPackageOf(daysFromToday(-1));
  runPollingOk(home, "process-in --waiting");
  runPollingOk(home, "process-out");

  // Taken once, so both later checks are 30 hours past the same moment. 30 hours exceeds the
  // 26-hour limit, giving exit 1, but not the 48-hour one, giving 0.
  const TimePoint now = std::chrono::system_clock::now();
  const auto at = [](TimePoint t) { return packageDate(t) + " " + longTime(t); };
  struct Check {
    const char* name;
    const char* lateAfterHours;
    std::string faketime;  // "" the real time
    int exitCode;
  };
  for (const Check& c : {Check{"right after a clean run, defaults", "26", "", 0},
                         Check{"30 hours later", "26", at(now + std::chrono::hours(30)), 1},
                         Check{"30 hours later, LATE_AFTER_HOURS 48", "48", at(now + std::chrono::hours(30)), 0}}) {
    runPollingOk(home, std::string("preferences set STATUS LATE_AFTER_HOURS ") + c.lateAfterHours);
    const auto check = polling("status --check", c.faketime);
    EXPECT_NE(check.output.find("POLLING"), std::string::npos) << c.name << "\n" << check.output;
    EXPECT_EQ(check.exitCode, c.exitCode) << c.name << "\n" << check.output;
  }
  // Back to 26 hours, so the later checks are not eased by the 48 of the last case.
  runPollingOk(home, "preferences set STATUS LATE_AFTER_HOURS 26");

  // The remote store encrypts with a key the main store does not have yet.
  IniFile(remote.file("Polling.ini")).writeString("GENERAL", "PACKAGE_KEY", "chain key");
  // Today's package, so a plain process-in reaches it; it is refused because the main store has no
  // key yet.
  sendPackageOf(today);
  const auto refused = polling("process-in");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  const auto critical = polling("status --check");
  // Exit 2 for a rejected package, above the 1 of a late run.
  EXPECT_EQ(critical.exitCode, 2) << critical.output;
  const auto table = polling("status");
  EXPECT_NE(table.output.find("The package is encrypted and no package key (PACKAGE_KEY) is set   (Rejected)"),
            std::string::npos)
      << table.output;
  // A later clean run without that station's package does not settle it.
  runPollingOk(home, "process-out");
  // Still 2: the clean run does not clear a rejection of station 0001.
  EXPECT_EQ(polling("status --check").exitCode, 2);

  const auto listed = polling("packages");
  EXPECT_NE(listed.output.find("Rejected (In/0001/Rejected)"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find(packageOf(today)), std::string::npos) << listed.output;

  // The key is quoted because it holds a space. Retry then puts the package back in Files, where
  // the next plain run takes it in and status returns to 0.
  runPollingOk(home, "preferences set GENERAL PACKAGE_KEY 'chain key'");
  runPollingOk(home, "packages retry " + packageOf(today));
  EXPECT_TRUE(fs::exists(home.file("DB/Polling/In/0001/Files/" + packageOf(today))));
  runPollingOk(home, "process-in");
  EXPECT_TRUE(takenIn(today));
  const auto ok = polling("status --check");
  EXPECT_EQ(ok.exitCode, 0) << ok.output;
  EXPECT_NE(stationLog().find(packageOf(today) + ": back in Files/ for the next Process In   (Retry)"),
            std::string::npos);
}

TEST_F(WaitingPackagesTest, DiscardAsksAndRemovesOnlyOnYes) {
  const fs::path rejected = home.file("DB/Polling/In/0001/Rejected");
  fs::create_directories(rejected);
  // The file is not a real archive; discarding it must succeed without opening it.
  std::ofstream(rejected / "R-2026-01-02-0001.#ZV") << "damaged";
  // Without --yes the command refuses with exit 1 and the file stays; only the run with --yes
  // removes it and logs Discarded.
  const auto no = polling("packages discard R-2026-01-02-0001.#ZV");
  EXPECT_EQ(no.exitCode, 1) << no.output;
  EXPECT_TRUE(fs::exists(rejected / "R-2026-01-02-0001.#ZV"));
  runPollingOk(home, "--yes packages discard R-2026-01-02-0001.#ZV");
  EXPECT_FALSE(fs::exists(rejected / "R-2026-01-02-0001.#ZV"));
  EXPECT_NE(stationLog().find("R-2026-01-02-0001.#ZV   (Discarded)"), std::string::npos);
  // After the discard no Rejected folder holds the file, so a retry fails with exit 1 and names
  // where it looked.
  const auto unknown = polling("packages retry R-2026-01-02-0001.#ZV");
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.output.find("No station has R-2026-01-02-0001.#ZV in In/<store>/Rejected"), std::string::npos)
      << unknown.output;
}

}  // namespace
}  // namespace polling::process_in
