// The schedule list and the tick on an injected clock, and the setup dialog's settings.
#include <gtest/gtest.h>

#include <map>

#include "platform/clock.hpp"
#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"
#include "scheduler/schedule_runner.hpp"
#include "scheduler/schedule_setup.hpp"
#include "support/recording_prompter.hpp"
#include "support/temp_dir.hpp"

namespace polling::scheduler {
namespace {

using namespace std::chrono;
using test::readFile;

// Local time "DD/MM/YYYY HH:MM".
TimePoint at(const std::string& text) {
  // Takes the first ten characters as the date and adds the hour and the minute from fixed
  // positions, so "15/08/2009 08:30" gives the start of 15/08/2009 plus 8 hours and 30 minutes.
  // The text must have this exact layout, because the parsed date is dereferenced without a check.
  return *parseShortDate(text.substr(0, 10)) + hours{std::stoi(text.substr(11, 2))} +
         minutes{std::stoi(text.substr(14, 2))};
}

// Time moves only when a test assigns or advances t, so each test decides which minute every tick
// sees.
class SettableClock final : public Clock {
 public:
  TimePoint now() const override { return t; }
  TimePoint t;
};

using Rows = std::vector<std::pair<std::string, std::string>>;

class ScheduleRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ini file, and the log that one test reads back, live under the program directory, so
    // pointing it at the temporary directory keeps each test's files apart.
    setProgramDir(home.path());
    setClock(&clock);
  }
  // The runner reads the clock installed here, and this clock belongs to the fixture, so it is
  // uninstalled before the fixture goes away.
  void TearDown() override { setClock(nullptr); }

  void set(const settings::Key& key, const std::string& value) { settings.write(key, value); }
  // Process In daily at 08:30, repeated every `minutes`.
  void processInAt0830Every(const std::string& minutes) {
    set(settings::kProcessInTF, "T");
    set(settings::kProcessInTime, "08:30");
    set(settings::kContinueIn, minutes);
  }

  // The jobs record "<caption>@<current minute>"; a job named in `failing` throws.
  ScheduleRunner::JobTable recordingJobs() {
    // The table is indexed by each job's enum value. A job records the clock's minute at the
    // moment it is called, so a job that moves the clock first records the later minute. The throw
    // comes after the record, so a failing job still shows in ran.
    ScheduleRunner::JobTable jobs;
    for (const JobInfo& info : kJobs)
      jobs[static_cast<size_t>(info.job)] = [this, &info] {
        ran.push_back(std::string(info.caption) + "@" + minuteText(localMinute(clock.now())));
        if (failing.count(info.job)) throw std::runtime_error(failing[info.job]);
        return JobOutcome{};
      };
    return jobs;
  }
  // One row per entry of the runner's list, in list order, as caption and next-run text.
  Rows rows(const ScheduleRunner& runner) {
    Rows out;
    for (const ScheduleRow& r : runner.list()) out.emplace_back(r.caption(), r.nextRun());
    return out;
  }
  // Ticks once a minute from the clock's minute up to `end`, as the timer would, and
  // records what ran as "<caption>@<current minute>".
  void tickUntil(ScheduleRunner& runner, const std::string& end) {
    // The loop includes end, so ticking from 08:00 to 08:30 takes 31 ticks. It leaves the clock
    // one minute past end, which the next line undoes. Each run is stamped with the runner's own
    // current minute, not with the clock.
    for (; clock.t <= at(end); clock.t += minutes{1})
      for (const auto& r : runner.tick()) ticked.push_back(r.caption + "@" + runner.currentMinuteText());
    clock.t = at(end);
  }
  // The positions as the setup dialog shows them when the keys are absent.
  void setupSequences() {
    // Without this step no sequence key is present, every job sits at position 1, and only one job
    // can be listed.
    for (const JobInfo& info : kJobs) set(*info.sequence, settings.read(*info.setupSequence));
  }
  // Records which caption asked for a date and answers with the given date, whatever time the
  // runner suggests.
  ScheduleRunner::DateChooser choose(const std::string& date) {
    return [this, date](const std::string& caption, TimePoint) {
      captions.push_back(caption);
      return parseShortDate(date);
    };
  }

  test::TempDir home;
  settings::Settings settings{home.file("Polling.ini")};
  test::RecordingPrompter prompter;
  SettableClock clock;
  std::vector<std::string> ran;
  std::vector<std::string> ticked;
  std::vector<std::string> captions;
  // Maps a job to the message its recording job throws.
  std::map<Job, std::string> failing;
};

TEST_F(ScheduleRunnerTest, ProcessInAt0830RepeatedEveryHourRunsDailyAndHourlyPastMidnight) {
  // The daily row is at 08:30, and the repeat row is 60 minutes after it, at 09:30.
  processInAt0830Every("60");
  clock.t = at("15/08/2009 08:00");
  ScheduleRunner runner(settings, prompter, recordingJobs());
  runner.toggle(choose("15/08/2009"));
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(settings.read(settings::kScheduleAuto), "T");
  EXPECT_EQ(captions, std::vector<std::string>{"Select Date - Process In"});
  EXPECT_EQ(rows(runner), (Rows{{"Process In", "15/08/2009 08:30"}, {"Process In (Cont.)", "15/08/2009 09:30"}}));

  tickUntil(runner, "15/08/2009 08:30");
  EXPECT_EQ(ticked, std::vector<std::string>{"Process In@15/08/2009 08:30"});
  EXPECT_EQ(ran, ticked);
  // Only the daily row moves on to the next day; the repeat keeps its own next time.
  EXPECT_EQ(rows(runner), (Rows{{"Process In", "16/08/2009 08:30"}, {"Process In (Cont.)", "15/08/2009 09:30"}}));
  tickUntil(runner, "15/08/2009 09:30");
  EXPECT_EQ(ticked.back(), "Process In (Cont.)@15/08/2009 09:30");
  EXPECT_EQ(rows(runner)[1].second, "15/08/2009 10:30");

  ticked.clear();
  tickUntil(runner, "16/08/2009 08:30");
  // Hourly from 10:30 to 07:30 the next morning, then the daily run, which sets the
  // repeats going from 09:30 again.
  ASSERT_EQ(ticked.size(), 23u);
  // Index 0 is 10:30, so index 13 is 23:30 and index 14 is the first repeat after midnight. The 22
  // hourly runs plus the daily run give the 23.
  EXPECT_EQ(ticked[13], "Process In (Cont.)@15/08/2009 23:30");
  EXPECT_EQ(ticked[14], "Process In (Cont.)@16/08/2009 00:30");
  EXPECT_EQ(ticked.back(), "Process In@16/08/2009 08:30");
  EXPECT_EQ(rows(runner), (Rows{{"Process In", "17/08/2009 08:30"}, {"Process In (Cont.)", "16/08/2009 09:30"}}));

  // The second toggle stops the schedule, clears the list and writes the automatic-start key as
  // "F".
  runner.toggle(choose("16/08/2009"));
  EXPECT_FALSE(runner.running());
  EXPECT_TRUE(runner.list().empty());
  EXPECT_EQ(settings.read(settings::kScheduleAuto), "F");
}

TEST_F(ScheduleRunnerTest, PositionsTakeTheFirstJobWithThatSequenceAndSameTimesRunInListOrder) {
  for (const JobInfo& info : kJobs) {
    set(*info.flag, "T");
    set(*info.time, "08:30");
  }
  clock.t = at("15/08/2009 08:00");
  {
    // No sequence keys: every job is at position 1, so only Process In is listed.
    ScheduleRunner runner(settings, prompter, recordingJobs());
    runner.startToday();
    EXPECT_EQ(rows(runner), (Rows{{"Process In", "15/08/2009 08:30"}}));
  }
  set(settings::kSequenceIn, "2");
  set(settings::kSequenceOut, "2");
  set(settings::kSequenceFtpUpload, "1");
  set(settings::kSequenceFtpDownload, "x");  // not a number: position 1, which FTP Upload takes
  // FTP Upload and FTP Download both end up at position 1, and FTP Upload takes it. Process In and
  // Process Out share position 2, and Process In takes it. Both listed rows fall due at 08:30, so
  // one tick runs them in list order.
  ScheduleRunner runner(settings, prompter, recordingJobs());
  runner.startToday();
  EXPECT_EQ(rows(runner), (Rows{{"FTP Upload", "15/08/2009 08:30"}, {"Process In", "15/08/2009 08:30"}}));
  tickUntil(runner, "15/08/2009 08:30");
  EXPECT_EQ(ticked, (std::vector<std::string>{"FTP Upload@15/08/2009 08:30", "Process In@15/08/2009 08:30"}));
}

TEST_F(ScheduleRunnerTest, AOneDigitHourRunsAtItsTime) {
  setupSequences();
  set(settings::kProcessOutTF, "T");
  set(settings::kProcessOutTime, " 8:30");  // the time box keeps a blank for the missing digit
  clock.t = at("15/08/2009 08:00");
  ScheduleRunner runner(settings, prompter, recordingJobs());
  runner.startToday();
  EXPECT_EQ(rows(runner), (Rows{{"Process Out", "15/08/2009 08:30"}}));
  tickUntil(runner, "15/08/2009 08:31");
  EXPECT_EQ(ticked, std::vector<std::string>{"Process Out@15/08/2009 08:30"});
}

TEST_F(ScheduleRunnerTest, ARunThatHasPassedMovesOnToTheNextOneWithoutRunning) {
  processInAt0830Every("45");
  clock.t = at("15/08/2009 09:50");
  ScheduleRunner runner(settings, prompter, recordingJobs());
  // 10/08/2009 is in the past, so the daily run moves to 16/08/2009 without running. The repeats
  // step by 45 minutes from 08:30 (08:30, 09:15, 10:00), so the first one not yet passed at 09:50
  // is 10:00.
  runner.toggle(choose("10/08/2009"));
  EXPECT_EQ(rows(runner), (Rows{{"Process In", "16/08/2009 08:30"}, {"Process In (Cont.)", "15/08/2009 10:00"}}));
  tickUntil(runner, "16/08/2009 08:30");
  EXPECT_EQ(ticked.front(), "Process In (Cont.)@15/08/2009 10:00");
  EXPECT_EQ(ticked.back(), "Process In@16/08/2009 08:30");
}

TEST_F(ScheduleRunnerTest, AJobDueWhileAnotherRunsRunsAtTheNextTick) {
  setupSequences();
  set(settings::kProcessOutTF, "T");
  set(settings::kProcessOutTime, "08:30");
  set(settings::kFtpUploadTF, "T");
  set(settings::kFtpUploadTime, "08:31");
  clock.t = at("15/08/2009 08:30");
  auto jobs = recordingJobs();
  // Kept so that the wrapper can still record through the original job after the table entry is
  // replaced.
  const auto processOut = jobs[static_cast<size_t>(Job::ProcessOut)];
  // Process Out takes five minutes.
  jobs[static_cast<size_t>(Job::ProcessOut)] = [&] {
    clock.t += minutes{5};
    return processOut();
  };
  ScheduleRunner runner(settings, prompter, jobs);
  runner.startToday();
  // FTP Upload falls due at 08:31, while Process Out is still running. The first tick runs only
  // Process Out, and the clock is then at 08:35. The second tick, still at 08:35, runs FTP Upload
  // instead of treating its 08:31 run as passed.
  runner.tick();
  EXPECT_EQ(ran, std::vector<std::string>{"Process Out@15/08/2009 08:35"});
  runner.tick();
  EXPECT_EQ(ran.back(), "FTP Upload@15/08/2009 08:35");
  EXPECT_EQ(rows(runner), (Rows{{"Process Out", "16/08/2009 08:30"}, {"FTP Upload", "16/08/2009 08:31"}}));
}

TEST_F(ScheduleRunnerTest, AJobThatFailsIsShownAndLoggedAndTheScheduleGoesOn) {
  setupSequences();
  set(settings::kProcessOutTF, "T");
  set(settings::kProcessOutTime, "08:30");
  set(settings::kContinueOut, "60");
  set(settings::kFtpUploadTF, "T");
  set(settings::kFtpUploadTime, "08:30");
  // A thrown message is shown to the user and logged. A Failed outcome, as FTP Upload returns,
  // adds nothing to prompter.errors, which is why only one message is expected.
  failing[Job::ProcessOut] = "Database unavailable";
  clock.t = at("15/08/2009 08:30");
  auto jobs = recordingJobs();
  jobs[static_cast<size_t>(Job::FtpUpload)] = [&] {
    ran.push_back("FTP Upload");
    return JobOutcome{JobOutcome::Kind::Failed, {}};
  };
  ScheduleRunner runner(settings, prompter, jobs);
  runner.startToday();
  const auto first = runner.tick();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].caption, "Process Out");
  EXPECT_FALSE(first[0].completed());
  EXPECT_EQ(first[1].caption, "FTP Upload");
  EXPECT_FALSE(first[1].completed());
  EXPECT_EQ(prompter.errors, std::vector<std::string>{"Database unavailable"});
  EXPECT_NE(readFile(home.file("Log/Polling/Polling.Log"))
                .find("[] - Schedule Process Out : Database unavailable   (Error) \r\n"),
            std::string::npos);
  // The failure does not stop the schedule: the repeat row stays at 09:30, and the daily rows move
  // on to the next day.
  EXPECT_EQ(rows(runner), (Rows{{"Process Out", "16/08/2009 08:30"},
                                {"Process Out (Cont.)", "15/08/2009 09:30"},
                                {"FTP Upload", "16/08/2009 08:30"}}));
  failing.clear();
  // With the failure cleared, the repeat runs at 09:30 as normal.
  tickUntil(runner, "15/08/2009 09:30");
  EXPECT_EQ(ticked.back(), "Process Out (Cont.)@15/08/2009 09:30");
}

// A key that cannot be read leaves only its own job out, and the message names it.
TEST_F(ScheduleRunnerTest, TheAutomaticStartUsesTodayAndABadKeyLeavesOnlyItsJobOut) {
  set(settings::kProcessInTF, "T");
  set(settings::kProcessInTime, "23:00");
  set(settings::kProcessOutTF, "T");
  set(settings::kSequenceOut, "2");
  set(settings::kContinueOut, "abc");
  set(settings::kFtpUploadTF, "T");
  set(settings::kSequenceFtpUpload, "3");
  set(settings::kFtpUploadTime, "9:1x");
  set(settings::kFtpDownloadTF, "T");
  set(settings::kSequenceFtpDownload, "4");
  clock.t = at("15/08/2009 08:00");
  {
    ScheduleRunner runner(settings, prompter, recordingJobs());
    // The automatic-start key is absent, so nothing starts. This start shows no message either,
    // since both errors counted later come from the second start.
    EXPECT_FALSE(runner.startAutomatic());
    EXPECT_TRUE(runner.list().empty());
  }
  set(settings::kScheduleAuto, "T");
  ScheduleRunner runner(settings, prompter, recordingJobs());
  EXPECT_TRUE(runner.startAutomatic());
  // Process Out is left out because CONTINUE_OUT is not a number, even though it has no time set.
  // FTP Upload is left out because its time "9:1x" cannot be read. The errors come in job order.
  ASSERT_EQ(prompter.errors.size(), 2u);
  EXPECT_EQ(prompter.errors[0], "[SCHEDULE] CONTINUE_OUT: 'abc' is not a valid integer value");
  EXPECT_EQ(prompter.errors[1].rfind("[SCHEDULE] FTP_UPLOAD: ", 0), 0u) << prompter.errors[1];
  // Process In is still due today at 23:00. FTP Download has no time key, so it is at 00:00, which
  // has already passed at 08:00 and moves to the next day.
  EXPECT_EQ(rows(runner), (Rows{{"Process In", "15/08/2009 23:00"}, {"FTP Download", "16/08/2009 00:00"}}));
}

TEST_F(ScheduleRunnerTest, ScheduleStartStaysOffWhenNoEnabledJobCanBeRead) {
  // What Schedule Setup saves when "Continue at every" is left empty.
  processInAt0830Every("");
  clock.t = at("15/08/2009 08:00");
  ScheduleRunner runner(settings, prompter, recordingJobs());
  runner.toggle(choose("15/08/2009"));
  EXPECT_FALSE(runner.running());
  EXPECT_TRUE(runner.list().empty());
  EXPECT_EQ(settings.read(settings::kScheduleAuto), "F");
  // The only enabled job cannot be read, so the start is refused. Besides the key error, a second
  // message says the schedule was not started.
  ASSERT_EQ(prompter.errors.size(), 2u);
  EXPECT_EQ(prompter.errors[0], "[SCHEDULE] CONTINUE_IN: '' is not a valid integer value");
  EXPECT_EQ(prompter.errors[1].rfind("The schedule was not started", 0), 0u) << prompter.errors[1];
  // Once the key is mended, the same Start switches it on.
  set(settings::kContinueIn, "0");
  runner.toggle(choose("15/08/2009"));
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(settings.read(settings::kScheduleAuto), "T");
  // A repeat interval of 0 adds no "(Cont.)" row.
  EXPECT_EQ(rows(runner), (Rows{{"Process In", "15/08/2009 08:30"}}));
  // With no job enabled at all, Start still switches on an empty schedule, as before.
  runner.toggle(choose("15/08/2009"));
  set(settings::kProcessInTF, "F");
  runner.toggle(choose("15/08/2009"));
  // The count still at 2 shows that starting an empty schedule reports nothing.
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(prompter.errors.size(), 2u);
}

TEST_F(ScheduleRunnerTest, TheSetupDialogShowsItsDefaultsAndWritesInItsOrder) {
  // Nothing has been written yet, so every field shows the dialog's default. The sequences run 1
  // to 4 in job order.
  ScheduleSetup setup = loadScheduleSetup(settings);
  EXPECT_EQ(setup.processInOut, 1);
  EXPECT_FALSE(setup.minimizeScreen);
  const char* sequences[] = {"1", "2", "3", "4"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(setup.jobs[i].enabled);
    EXPECT_EQ(setup.jobs[i].time, "00:00");
    EXPECT_EQ(setup.jobs[i].sequence, sequences[i]);
    EXPECT_EQ(setup.jobs[i].minutes, "0");
    EXPECT_FALSE(setup.jobs[i].continueAtEvery);
  }
  JobSetup& out = setup.jobs[static_cast<size_t>(Job::ProcessOut)];
  out.enabled = true;
  out.minutes = "15";
  out.setContinueAtEvery(true);
  setup.jobs[static_cast<size_t>(Job::FtpUpload)].minutes = "30";
  // The 30 minutes are not kept while "continue" is off: CONTINUE_UPLOAD is read back as "0".
  setup.jobs[static_cast<size_t>(Job::FtpUpload)].setContinueAtEvery(false);
  saveScheduleSetup(settings, setup);
  // Every key is written, including keys the edits never touched, in the dialog's order and not in
  // the order of the jobs.
  EXPECT_EQ(IniFile(home.file("Polling.ini")).keys("SCHEDULE"),
            (std::vector<std::string>{"PROCESS_INOUT", "MINIMIZE_SCREEN", "PROCESS_IN_TF", "PROCESS_OUT_TF",
                                      "FTP_UPLOAD_TF", "FTP_DOWNLOAD_TF", "PROCESS_IN_TIME", "PROCESS_OUT_TIME",
                                      "FTP_UPLOAD", "FTP_DOWNLOAD", "SEQUENCE_IN", "SEQUENCE_OUT",
                                      "SEQUENCE_FTP_UPLOAD", "SEQUENCE_FTP_DOWNLOAD", "CONTINUE_IN",
                                      "CONTINUE_OUT", "CONTINUE_UPLOAD", "CONTINUE_DOWNLOAD"}));
  const ScheduleSetup again = loadScheduleSetup(settings);
  EXPECT_TRUE(again.jobs[static_cast<size_t>(Job::ProcessOut)].continueAtEvery);
  EXPECT_EQ(settings.read(settings::kProcessOutTF), "T");
  EXPECT_EQ(settings.read(settings::kContinueUpload), "0");
  EXPECT_EQ(settings.read(settings::kSequenceFtpDownload), "4");
}

}  // namespace
}  // namespace polling::scheduler
