#pragma once
// The schedule runner: the schedule list of dated runs built from section SCHEDULE, and
// the tick of the schedule timer that runs each job when the clock reaches its minute.
// Time comes from the process-wide Clock; minutes are compared as local date and time.
//
// A row is due when its next run lies after the previous tick's minute and not after
// the current one, so a job whose minute passed while another job ran runs at the next
// tick, late, instead of being missed. A row already past when the list is built (a run
// date in the past, a time already gone today) moves on to its next run without running.
// Daily times are read with one or two hour digits ("8:30" runs at 08:30).
//
// Errors: a repeat or time that cannot be read while the list is built is shown through
// the prompter and logged with its section and key, and leaves that job out: the other
// jobs are listed and run. During a tick nothing escapes: an error in a job or in reading
// its settings is shown and logged, the row still moves on, and the tick goes on with the
// next row.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.hpp"
#include "platform/date_text.hpp"
#include "scheduler/schedule_jobs.hpp"
#include "settings/settings.hpp"

namespace polling::scheduler {

using LocalMinute = std::chrono::local_time<std::chrono::minutes>;

// The local date and minute of a time, and its text "DD/MM/YYYY HH:MM".
LocalMinute localMinute(TimePoint t);
std::string minuteText(LocalMinute m);

struct ScheduleRow {
  Job job;
  bool repeat;       // a "(Cont.)" row: the repeats after the daily run
  LocalMinute next;  // the next run

  // "Process In", "Process In (Cont.)".
  std::string caption() const;
  // "15/08/2009 08:30".
  std::string nextRun() const { return minuteText(next); }
};

// What a scheduled job did: it ran, it had nothing to do (or was not meant to run at
// this store), or it did not complete (and said why itself). The note says what it did
// or why it did nothing, for whoever watches the schedule.
struct JobOutcome {
  enum class Kind { Done, Nothing, Failed };
  Kind kind = Kind::Done;
  std::string note;
};

class ScheduleRunner {
 public:
  // Runs one job. Indexed by Job.
  using JobTable = std::array<std::function<JobOutcome()>, 4>;
  // The date dialog: given its caption ("Select Date - Process In") and today, the run
  // date chosen, or nothing for Cancel.
  using DateChooser = std::function<std::optional<TimePoint>(const std::string& caption, TimePoint today)>;

  // The settings and prompter must outlive the runner.
  ScheduleRunner(settings::Settings& settings, app::Prompter& prompter, JobTable jobs);

  bool running() const { return running_; }
  const std::vector<ScheduleRow>& list() const { return rows_; }
  // The current-minute text of the last tick.
  const std::string& currentMinuteText() const { return currentMinute_; }

  // "Schedule Start": toggles the schedule and writes AUTO ("T" running, "F" stopped).
  // Starting asks the chooser for each enabled job's run date and builds the list;
  // stopping empties it. When every enabled job has a key that cannot be read (each
  // named through the prompter), the schedule stays stopped: a running schedule with
  // nothing listed would look like one that works.
  void toggle(const DateChooser& choose);
  // Starts the schedule without writing AUTO, with today as every job's run date (the
  // automatic start, the headless `schedule`).
  void startToday();
  // The automatic start at program start: startToday() when AUTO is "T". Returns running().
  bool startAutomatic();

  struct Ran {
    std::string caption;
    JobOutcome outcome;
    bool completed() const { return outcome.kind != JobOutcome::Kind::Failed; }
  };
  // One tick of the schedule timer: runs the due rows in list order and moves each on
  // (a daily row to tomorrow at its time, its "(Cont.)" row and a "(Cont.)" row to the
  // current minute plus the repeat read again now). Returns what ran. A tick that comes
  // while a job of an earlier tick runs does nothing.
  std::vector<Ran> tick();

 private:
  // Builds the list; the number of enabled jobs left out for a key that cannot be read.
  int build(const DateChooser& choose);
  std::optional<long long> repeatOf(Job job);
  JobOutcome runJob(const ScheduleRow& row);
  void moveOn(size_t i, LocalMinute now);
  void report(const std::string& caption, const std::string& text);

  settings::Settings& settings_;
  app::Prompter& prompter_;
  JobTable jobs_;
  bool running_ = false;
  bool ticking_ = false;
  std::vector<ScheduleRow> rows_;
  LocalMinute lastTick_{};
  std::string currentMinute_;
};

}  // namespace polling::scheduler
