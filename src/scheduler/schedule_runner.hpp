#pragma once
// The schedule runner: the schedule list of dated runs built from section SCHEDULE, and
// the tick of the schedule timer that runs each job when the clock reaches its minute.
// Time comes from the process-wide Clock; minutes are compared as local date and time.
//
// A row is due when its next run lies after the previous tick's minute and not after
// the current one, so a job whose minute passed while another job ran runs at the next
// tick, late, instead of being missed. A row already past when the list is built (a run
// date in the past, a time already gone today) moves on to its next run without running.
// Daily times are read with one or two hour digits ("8:30" runs at 08:30). A late run is
// named in the polling log with the minute it was due.
//
// The schedule may remember its ticks in a file of the installation: the furthest local
// minute it has ticked, and when. The headless start catches up from there: a daily run
// whose minute passed since (the machine off, the service restarted, the hour skipped when
// summer time starts) runs once, late, at the first tick when it lies within [SCHEDULE]
// CATCH_UP_HOURS, and is logged as missed when older. Without a remembered minute nothing
// is caught up. The minute is written after the jobs of its tick: a run cut short by a
// kill is run again at the next start. When summer time ends, the hour the local clock
// repeats runs nothing a second time; a clock set back starts afresh from its new minute.
//
// Errors: a repeat or time that cannot be read while the list is built is shown through
// the prompter and logged with its section and key, and leaves that job out: the other
// jobs are listed and run. During a tick nothing escapes: an error in a job or in reading
// its settings is shown and logged, the row still moves on, and the tick goes on with the
// next row.
#include <array>
#include <chrono>
#include <filesystem>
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

// The last minute the schedule ticked: the furthest local minute, and the minute in time.
struct TickMark {
  LocalMinute local;
  std::chrono::sys_time<std::chrono::minutes> at;
};
// The file of an installation that holds its TickMark, "Schedule.tick" in the program
// directory: one line, the local minute's text and the minute as seconds since the epoch.
std::filesystem::path tickFileIn(const std::string& programDir);
// The mark the file holds; nothing when there is no file. std::runtime_error naming the
// file when it cannot be read or holds something else.
std::optional<TickMark> readTickMark(const std::filesystem::path& file);
// Replaces the file's mark, atomically. std::runtime_error naming the file.
void writeTickMark(const std::filesystem::path& file, const TickMark& mark);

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
  // The headless start: startToday(), then the daily runs passed since the remembered
  // minute are caught up or logged as missed. Needs rememberTicksIn().
  void startCatchingUp();
  // Every tick that reaches a new minute records it in `file` (a failure to write is
  // shown and logged; the schedule goes on).
  void rememberTicksIn(std::filesystem::path file) { tickFile_ = std::move(file); }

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
  // Builds the list with its rows after minute `from` (the minute before now unless
  // catching up); the number of enabled jobs left out for a key that cannot be read.
  int build(const DateChooser& choose, std::optional<TickMark> from = std::nullopt);
  std::optional<long long> repeatOf(Job job);
  JobOutcome runJob(const ScheduleRow& row);
  void moveOn(size_t i, LocalMinute now);
  // From the remembered mark at the start: each daily row's latest passed run within the
  // hours becomes due at the first tick, older ones are logged as missed.
  void catchUp(LocalMinute now);
  std::optional<long long> catchUpHours();
  // A line of the polling log; a failure to write it is shown.
  void log(const std::string& line);
  // Writes the mark of the last tick when it changed.
  void remember();
  void report(const std::string& caption, const std::string& text);

  settings::Settings& settings_;
  app::Prompter& prompter_;
  JobTable jobs_;
  bool running_ = false;
  bool ticking_ = false;
  std::vector<ScheduleRow> rows_;
  LocalMinute lastTick_{};
  // The time of the last tick; a later tick at an earlier minute means the clock was set back.
  std::chrono::sys_time<std::chrono::minutes> lastTickAt_{};
  std::optional<std::filesystem::path> tickFile_;
  std::optional<TickMark> remembered_;
  std::string currentMinute_;
};

}  // namespace polling::scheduler
