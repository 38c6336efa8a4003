// `schedule [--once]`: the schedule runner without the window, started as the automatic
// start does (today for every job) and catching up the runs passed since its last tick;
// it ticks every second until SIGINT or SIGTERM. With `--once` (cron, every minute) it
// prints only what it did: a tick that ran no job and a prune that removed nothing print
// nothing.
#include <fmt/core.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <iostream>
#include <optional>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "cli/console_view.hpp"
#include "housekeeping/prune.hpp"
#include "platform/date_text.hpp"
#include "platform/clock.hpp"
#include "process_in/process_in_run.hpp"
#include "process_in/waiting_packages.hpp"
#include "process_out/process_out_run.hpp"
#include "scheduler/scheduled_jobs.hpp"

namespace polling::cli {
namespace {

// SIGINT and SIGTERM, held back from every thread and taken by the main thread between
// ticks: a signal that reached a thread of the database engine would leave it unable to
// close its databases.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Waits a second; true when a stop signal came.
bool stopRequestedWithin1s(const sigset_t& set) {
  const timespec second{1, 0};
  return sigtimedwait(&set, nullptr, &second) > 0;
}

void printList(const scheduler::ScheduleRunner& runner) {
  if (runner.list().empty()) std::cout << "Schedule: no job listed\n";
  for (const scheduler::ScheduleRow& row : runner.list())
    fmt::print("{:<22}{}\n", row.caption(), row.nextRun());
  std::cout.flush();
}

std::string outcomeText(const scheduler::JobOutcome& o) {
  static constexpr const char* kWords[] = {"completed", "nothing done", "failed"};
  const std::string word = kWords[static_cast<int>(o.kind)];
  return o.note.empty() ? word : word + ": " + o.note;
}

// Prints what a tick ran; false when a job did not complete.
bool printRan(const scheduler::ScheduleRunner& runner, const std::vector<scheduler::ScheduleRunner::Ran>& ran) {
  bool completed = true;
  for (const auto& r : ran) {
    fmt::print("{} {}: {}\n", runner.currentMinuteText(), r.caption, outcomeText(r.outcome));
    completed = completed && r.completed();
  }
  std::cout.flush();
  return completed;
}

// Prunes once a day when Polling.ini asks for it ([HOUSEKEEPING] KEEP_DAYS above 0) and
// says so when files went. A failure is reported and the schedule goes on, as after a
// job's error.
class DailyPrune {
 public:
  explicit DailyPrune(const settings::Settings& settings) : settings_(settings) {}
  void runOnNewDay() {
    const auto today = localDay(clock().now());
    if (lastDay_ == today) return;
    lastDay_ = today;
    try {
      const long long keepDays = settings_.number(settings::kKeepDays);
      if (keepDays > 0)
        pruneOldFiles(settings_, static_cast<int>(std::min(keepDays, 36500LL)), PruneReport::WhenRemoved);
    } catch (const std::exception& e) {
      std::cerr << "Pruning failed: " << e.what() << "\n";
    }
  }

 private:
  const settings::Settings& settings_;
  std::optional<std::chrono::year_month_day> lastDay_;
};

}  // namespace

int runSchedule(app::Prompter& prompter, bool once) {
  // Before the data modules start the engine's threads, which inherit the mask.
  const sigset_t stop = stopSignals();
  if (!once && pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) throw std::runtime_error("Cannot hold back SIGINT");
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  core.scheduleRunning = true;
  ConsoleView outView = ConsoleView::onStandardOutput("Process Out");
  ConsoleView inView = ConsoleView::onStandardOutput("Process In");
  process_in::NullProgressView progress;
  const auto processOut = [&] {
    process_out::ProcessOut run(core.dm, core.settings, core.identity, outView, prompter);
    run.setJournal(&outView);
    return scheduler::processOutOutcome(run.run() == process_out::ProcessOut::Result::Completed);
  };
  // Under the schedule the Process In dialog opens on today's packages; PROCESS_IN_WAITING
  // takes in those of earlier days first.
  const auto processIn = [&] {
    std::vector<std::string> warnings;
    const process_in::TakeIn taken =
        process_in::takeIn(core.dm, core.settings, core.identity, inView, progress, localDay(clock().now()),
                           core.settings.read(settings::kProcessInWaiting) == "1", warnings, &inView);
    printWarnings(warnings);
    return scheduler::processInOutcome(taken.completed, taken.packagesTakenIn);
  };
  transfer::FtpContext ftp{core.dm, core.settings, core.identity, prompter};
  scheduler::JobServices services{ftp, processOut, processIn};
  scheduler::ScheduleRunner runner(core.settings, prompter, scheduler::scheduledJobs(services));
  runner.rememberTicksIn(scheduler::tickFileIn(core.programDir));
  runner.startCatchingUp();
  DailyPrune prune(core.settings);
  if (once) {
    prune.runOnNewDay();
    return printRan(runner, runner.tick()) ? 0 : 1;
  }
  printList(runner);
  prune.runOnNewDay();
  do {
    prune.runOnNewDay();
    const auto ran = runner.tick();
    printRan(runner, ran);
    if (!ran.empty()) printList(runner);
  } while (!stopRequestedWithin1s(stop));
  return 0;
}

}  // namespace polling::cli
