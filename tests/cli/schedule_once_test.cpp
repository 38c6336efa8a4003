// `schedule --once`, as cron starts it every minute: it prints what it did and nothing
// else, so that cron mails only when something happened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/date_text.hpp"
#include "support/installation.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
// The tool that runs the executable with a shifted clock; both tests skip when it is not at this
// path.
constexpr const char* kFaketime = "/usr/bin/faketime";

class ScheduleOnceTest : public test::InstallationTest {
 protected:
  // Runs the executable against this test's installation with `args` and returns its exit code and
  // output.
  test::RunResult polling(const std::string& args) { return test::runPolling(home.path(), args); }
  // One tick at `time` of today.
  test::RunResult tickAt(const std::string& time) {
    // The quoted timestamp is today's date plus `time`, so "23:50:05" puts the run five seconds
    // into the 23:50 job minute. `schedule --once` then runs at that moment.
    return test::run(std::string(kFaketime) + " '" + packageDate(std::chrono::system_clock::now()) + " " + time +
                     "' " + POLLING_EXE + " --home '" + home.path().string() + "' schedule --once");
  }
  // A package sent `days` ago.
  std::string placeSentPackage(int days) {
    // The name is the same in every case, so only the write time set below tells a 2-day-old
    // package from a 40-day-old one.
    const fs::path file = home.path() / "DB/Polling/Out/0001/Sent/M-2026-01-01-0001.#ZV";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "package";
    // Backdates the file by `days`. With KEEP_DAYS 30, 40 days is old enough to remove and 2 days
    // is not.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::days{days});
    // Returns the folder, which the prune message names and which replaces "{sent}" in the
    // expected output.
    return file.parent_path().string();
  }
};

TEST_F(ScheduleOnceTest, PrintsOnlyWhatItDid) {
  if (!fs::exists(kFaketime)) GTEST_SKIP() << kFaketime << " is not installed (scripts/install-deps.sh)";
  // Today's date as the Process In line begins it, for example "<today> 23:50 Process In: ...".
  const std::string today = shortDate(std::chrono::system_clock::now());
  struct Case {
    const char* name;
    const char* time;
    const char* keepDays;
    int sentDaysAgo;  // 0: no package
    std::string output;
  };
  // At 12:00:05 neither job is due, and the output is empty unless an old enough package is
  // removed. At 23:50:05 only Process In is due, and it finds nothing to take in.
  const Case cases[] = {
      {"no job due, nothing to prune", "12:00:05", "0", 0, ""},
      {"no job due, nothing old enough to prune", "12:00:05", "30", 2, ""},
      {"the job's minute", "23:50:05", "0", 0, today + " 23:50 Process In: nothing done: no package to take in\n"},
      {"no job due, an old package pruned", "12:00:05", "30", 40,
       "Removed 1 file(s), 0.0 MB, older than 30 day(s): {sent}\n1 old file(s) removed, 0.0 MB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over and sets again every preference it relies on.
    fresh();
    // Process In is on at 23:50 and Process Out at 23:55, so a 12:00 tick meets neither job.
    for (const char* args : {"preferences set SCHEDULE PROCESS_IN_TF T", "preferences set SCHEDULE PROCESS_IN_TIME 23:50",
                             "preferences set SCHEDULE PROCESS_OUT_TF T",
                             "preferences set SCHEDULE PROCESS_OUT_TIME 23:55"})
      ASSERT_EQ(polling(args).exitCode, 0) << args;
    ASSERT_EQ(polling(std::string("preferences set HOUSEKEEPING KEEP_DAYS ") + c.keepDays).exitCode, 0);
    std::string expected = c.output;
    if (c.sentDaysAgo > 0) {
      const std::string sent = placeSentPackage(c.sentDaysAgo);
      // Replaces the 6 characters of "{sent}" with the folder; cases without a package have no
      // placeholder.
      if (const size_t at = expected.find("{sent}"); at != std::string::npos) expected.replace(at, 6, sent);
    }
    const auto tick = tickAt(c.time);
    EXPECT_EQ(tick.exitCode, 0) << tick.output;
    // Exact equality: any extra line, even an empty one, fails, because cron mails whenever there
    // is output.
    EXPECT_EQ(tick.output, expected);
  }
}

// A scheduled transfer that fails says where its reasons are: the polling and station
// logs, and the engine's own log only when CREATE_LOG_FILE has it written.
TEST_F(ScheduleOnceTest, AFailedTransferNamesTheLogsThatHoldItsReasons) {
  if (!fs::exists(kFaketime)) GTEST_SKIP() << kFaketime << " is not installed (scripts/install-deps.sh)";
  struct Case {
    const char* createLogFile;
    std::string where;
  };
  // The prefix both cases share; `home.file("Log/Polling/")` is the log folder as the message
  // names it.
  const std::string logs = "FTP Upload: failed: the reasons are in the polling log and the station's log in " +
                           home.file("Log/Polling/");
  // With CREATE_LOG_FILE 0 the line ends with how to switch FtpE.Log on; with 1 it names
  // FtpE.Log's path.
  const Case cases[] = {
      {"0", logs + " (for the FTP engine's own log, FtpE.Log: preferences set FTP CREATE_LOG_FILE 1)\n"},
      {"1", logs + ", the FTP engine's own in " + home.file("FtpE.Log") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("CREATE_LOG_FILE=") + c.createLogFile);
    fresh();
    addStores({"0001"});
    // A port that nothing listens on: the connection is refused at once.
    for (const std::string& args : std::vector<std::string>{
             "station set 0001 --role 0", "preferences set CONNECTION CONNECTION_TYPE FTP",
             "preferences set FTP SERVER_HOSTNAME 127.0.0.1:1",
             std::string("preferences set FTP CREATE_LOG_FILE ") + c.createLogFile,
             "preferences set SCHEDULE FTP_UPLOAD_TF T", "preferences set SCHEDULE FTP_UPLOAD 23:50"})
      ASSERT_EQ(polling(args).exitCode, 0) << args;
    // Gives the 23:50 FTP Upload a package for 0001 to send.
    const fs::path package = home.path() / "DB/Polling/Out/0001/Files/M-2026-01-01-0001.#ZV";
    fs::create_directories(package.parent_path());
    std::ofstream(package) << "package";
    const auto tick = tickAt("23:50:05");
    EXPECT_EQ(tick.exitCode, 1) << tick.output;
    // Only the end of the output is pinned: the line that names the logs must come last.
    EXPECT_TRUE(tick.output.ends_with(c.where)) << tick.output;
    EXPECT_NE(test::readFile(home.file("Log/Polling/Polling-0001.Log")).find("FTP Upload : "), std::string::npos);
    // FtpE.Log exists exactly when CREATE_LOG_FILE is 1.
    EXPECT_EQ(fs::exists(home.file("FtpE.Log")), c.createLogFile == std::string("1"));
  }
}

}  // namespace
}  // namespace polling
