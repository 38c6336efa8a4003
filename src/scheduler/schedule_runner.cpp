#include "scheduler/schedule_runner.hpp"

#include <fmt/core.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "platform/file_replace.hpp"
#include "platform/kill_point.hpp"

namespace polling::scheduler {
namespace {

using namespace std::chrono;

// A daily time "H:MM" or "HH:MM" (seconds allowed, blanks around), as minutes after
// midnight; ConversionError naming the date and time otherwise.
minutes timeOfDay(const std::string& text, LocalMinute day) {
  static const std::regex pattern(R"(\s*(\d{1,2}):(\d{2})(?::\d{2})?\s*)");
  std::smatch m;
  if (std::regex_match(text, m, pattern)) {
    const int h = std::stoi(m[1]), min = std::stoi(m[2]);
    if (h < 24 && min < 60) return hours{h} + minutes{min};
  }
  const std::string date = minuteText(day).substr(0, 10);
  throw settings::ConversionError("'" + date + " " + text + "' is not a valid date and time");
}

local_days dayOf(LocalMinute m) { return floor<days>(m); }

// The first of start, start + step, start + 2 step ... that lies after `after`.
LocalMinute firstAfter(LocalMinute start, minutes step, LocalMinute after) {
  if (start > after) return start;
  return start + step * ((after - start) / step + 1);
}

// The first run at the time of day of `daily` that lies after `after`, on an earlier day
// than `daily`'s too.
LocalMinute firstDailyAfter(LocalMinute daily, LocalMinute after) {
  if (daily <= after) return firstAfter(daily, days{1}, after);
  return daily - days{1} * ((daily - after - minutes{1}) / days{1});
}

// Which job the schedule lists at a position: the first whose sequence equals it.
const JobInfo* jobAt(const settings::Settings& settings, int position) {
  for (const JobInfo& info : kJobs)
    if (settings::parseInteger(settings.read(*info.sequence)).value_or(1) == position) return &info;
  return nullptr;
}

}  // namespace

LocalMinute localMinute(TimePoint t) {
  const std::time_t secs = system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  const year_month_day day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                           std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  return local_days{day} + hours{local.tm_hour} + minutes{local.tm_min};
}

std::string minuteText(LocalMinute m) {
  const year_month_day day{dayOf(m)};
  const hh_mm_ss time{m - dayOf(m)};
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}", static_cast<unsigned>(day.day()),
                     static_cast<unsigned>(day.month()), static_cast<int>(day.year()), time.hours().count(),
                     time.minutes().count());
}

std::filesystem::path tickFileIn(const std::string& programDir) {
  return std::filesystem::path(programDir) / "Schedule.tick";
}

std::optional<TickMark> readTickMark(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    if (!std::filesystem::exists(file)) return std::nullopt;
    throw std::runtime_error("Cannot read " + file.string());
  }
  // "13/12/2026 22:00 1797195600"
  static const std::regex pattern(R"((\d{2}/\d{2}/\d{4}) (\d{2}):(\d{2}) (\d{1,12})\s*)");
  std::stringstream text;
  text << in.rdbuf();
  const std::string line = text.str();
  std::smatch m;
  const auto day = std::regex_match(line, m, pattern) ? parseShortDate(m[1]) : std::nullopt;
  if (!day || std::stoi(m[2]) > 23 || std::stoi(m[3]) > 59)
    throw std::runtime_error(file.string() + " holds no minute of the schedule: '" + line + "'");
  return TickMark{dayOf(localMinute(*day)) + hours{std::stoi(m[2])} + minutes{std::stoi(m[3])},
                  sys_time<minutes>{duration_cast<minutes>(seconds{std::stoll(m[4])})}};
}

void writeTickMark(const std::filesystem::path& file, const TickMark& mark) {
  writeFileAtomically(file,
                      minuteText(mark.local) + " " +
                          std::to_string(duration_cast<seconds>(mark.at.time_since_epoch()).count()) + "\n",
                      0600);
}

std::string ScheduleRow::caption() const {
  return std::string(infoOf(job).caption) + (repeat ? " (Cont.)" : "");
}

ScheduleRunner::ScheduleRunner(settings::Settings& settings, app::Prompter& prompter, JobTable jobs)
    : settings_(settings), prompter_(prompter), jobs_(std::move(jobs)) {}

void ScheduleRunner::toggle(const DateChooser& choose) {
  running_ = !running_;
  rows_.clear();
  if (running_ && build(choose) > 0 && rows_.empty()) {
    running_ = false;
    prompter_.error("The schedule was not started: no job could be read. Correct the key named, in Schedule "
                    "Setup or with `preferences set`.");
  }
  settings_.write(settings::kScheduleAuto, running_ ? "T" : "F");
}

void ScheduleRunner::startToday() {
  running_ = true;
  rows_.clear();
  build([](const std::string&, TimePoint today) { return today; });
}

bool ScheduleRunner::startAutomatic() {
  if (settings_.read(settings::kScheduleAuto) == "T") startToday();
  return running_;
}

void ScheduleRunner::startCatchingUp() {
  running_ = true;
  rows_.clear();
  std::optional<TickMark> mark;
  try {
    mark = readTickMark(tickFile_.value());
  } catch (const std::exception& e) {
    report("", std::string(e.what()) + ": no run is caught up");
  }
  const TimePoint t = clock().now();
  // A mark from a clock that has since been set back says nothing about what was missed.
  if (mark && mark->at > floor<minutes>(t)) mark.reset();
  build([](const std::string&, TimePoint today) { return today; }, mark);
  catchUp(localMinute(t));
}

int ScheduleRunner::build(const DateChooser& choose, std::optional<TickMark> from) {
  int unread = 0;
  const TimePoint now = clock().now();
  // Rows of the current minute are due at the first tick; when catching up, rows passed
  // since the mark are listed at their passed minute for catchUp() to judge, and the mark
  // of a local clock that went back an hour (summer time ending) holds back what it ran.
  lastTick_ = localMinute(now) - minutes{1};
  lastTickAt_ = floor<minutes>(now) - minutes{1};
  if (from) {
    lastTick_ = from->local;
    lastTickAt_ = from->at;
  }
  for (int position = 1; position <= 4; ++position) {
    const JobInfo* info = jobAt(settings_, position);
    if (!info || settings_.read(*info->flag) != "T") continue;
    const auto date = choose(std::string("Select Date - ") + info->caption, now);
    if (!date) continue;
    const LocalMinute day = dayOf(localMinute(*date));
    // A key that cannot be read leaves its own job out, named, and no other.
    const settings::Key* reading = info->time;
    try {
      const LocalMinute daily = day + timeOfDay(settings_.read(*info->time), day);
      reading = info->repeat;
      const long long repeat = settings_.number(*info->repeat);
      rows_.push_back({info->job, false, firstDailyAfter(daily, lastTick_)});
      if (repeat > 0)
        rows_.push_back({info->job, true, firstAfter(daily + minutes{repeat}, minutes{repeat}, lastTick_)});
    } catch (const settings::ConversionError& e) {
      report(info->caption, "[" + std::string(reading->section) + "] " + reading->name + ": " + e.what());
      ++unread;
    }
  }
  return unread;
}

void ScheduleRunner::catchUp(LocalMinute now) {
  std::optional<long long> hoursBack;
  for (ScheduleRow& row : rows_) {
    if (row.next >= now) continue;
    if (row.repeat) {
      // A repeat comes again within its interval: it moves on to its next run.
      const long long repeat = repeatOf(row.job).value_or(0);
      if (repeat > 0) row.next = firstAfter(row.next, minutes{repeat}, now - minutes{1});
      continue;
    }
    if (!hoursBack) hoursBack = catchUpHours().value_or(0);
    const LocalMinute latest = firstAfter(row.next, days{1}, now) - days{1};
    const LocalMinute oldest = now - hours{*hoursBack};
    if (row.next < oldest) {
      const LocalMinute lastMissed = firstAfter(row.next, days{1}, oldest - minutes{1}) - days{1};
      const long long count = (lastMissed - row.next) / days{1} + 1;
      const std::string runs =
          count == 1 ? "its run of " + minuteText(lastMissed)
                     : std::to_string(count) + " runs, the last of " + minuteText(lastMissed);
      log("Schedule " + row.caption() + " : missed " + runs + ", more than " + std::to_string(*hoursBack) +
          " hours ago ([SCHEDULE] CATCH_UP_HOURS)   (Missed)");
    }
    row.next = latest >= oldest ? latest : latest + days{1};
  }
}

std::optional<long long> ScheduleRunner::catchUpHours() {
  try {
    return settings::boundedNumber(settings_, settings::kCatchUpHours, 0, settings::kMaxCatchUpHours,
                                   "hours from 0 to " + std::to_string(settings::kMaxCatchUpHours));
  } catch (const std::exception& e) {
    report("", e.what());
    return std::nullopt;
  }
}

std::vector<ScheduleRunner::Ran> ScheduleRunner::tick() {
  if (ticking_) return {};
  const TimePoint t = clock().now();
  const sys_time<minutes> at = floor<minutes>(t);
  const LocalMinute now = localMinute(t);
  currentMinute_ = minuteText(now);
  // A clock set back starts afresh at its new minute.
  if (at < lastTickAt_) lastTick_ = now - minutes{1};
  std::vector<Ran> ran;
  ticking_ = true;
  const struct Done {
    bool& ticking;
    ~Done() { ticking = false; }
  } done{ticking_};
  // The rows are counted once: a tick never adds or removes one.
  const size_t count = rows_.size();
  for (size_t i = 0; i < count; ++i) {
    const ScheduleRow row = rows_[i];
    if (row.next <= lastTick_ || row.next > now) continue;
    if (row.next < now)
      log("Schedule " + row.caption() + " : runs late, at " + minuteText(now) + ", for " + row.nextRun() +
          "   (Late)");
    ran.push_back({row.caption(), runJob(row)});
    killPoint("schedule job ran");
    moveOn(i, now);
  }
  // The local clock that goes back an hour does not tick through that hour again.
  lastTick_ = std::max(lastTick_, now);
  lastTickAt_ = at;
  if (running_) remember();
  return ran;
}

void ScheduleRunner::log(const std::string& line) {
  try {
    logs::writePollingLog(logs::kTop, "", line);
  } catch (const std::exception& e) {
    prompter_.error(e.what());
  }
}

void ScheduleRunner::remember() {
  if (!tickFile_) return;
  const TickMark mark{lastTick_, lastTickAt_};
  if (remembered_ && remembered_->local == mark.local && remembered_->at == mark.at) return;
  try {
    writeTickMark(*tickFile_, mark);
    remembered_ = mark;
  } catch (const std::exception& e) {
    report("", e.what());
  }
}

JobOutcome ScheduleRunner::runJob(const ScheduleRow& row) {
  try {
    return jobs_[static_cast<size_t>(row.job)]();
  } catch (const std::exception& e) {
    report(row.caption(), e.what());
    return {JobOutcome::Kind::Failed, e.what()};
  }
}

std::optional<long long> ScheduleRunner::repeatOf(Job job) {
  try {
    return settings_.number(*infoOf(job).repeat);
  } catch (const settings::ConversionError& e) {
    report(infoOf(job).caption, e.what());
    return std::nullopt;
  }
}

void ScheduleRunner::moveOn(size_t i, LocalMinute now) {
  ScheduleRow& row = rows_[i];
  const auto repeat = repeatOf(row.job).value_or(0);
  if (row.repeat) {
    if (repeat > 0) row.next = now + minutes{repeat};
    return;
  }
  if (repeat > 0 && i + 1 < rows_.size() && rows_[i + 1].job == row.job && rows_[i + 1].repeat)
    rows_[i + 1].next = now + minutes{repeat};
  // The next run at the time of day after now: tomorrow's, or today's when a late run
  // came before it.
  const LocalMinute tomorrow = dayOf(now) + days{1};
  minutes time = row.next - dayOf(row.next);
  try {
    time = timeOfDay(settings_.read(*infoOf(row.job).time), tomorrow);
  } catch (const settings::ConversionError& e) {
    report(row.caption(), e.what());
  }
  row.next = firstAfter(dayOf(now) + time, days{1}, now);
}

void ScheduleRunner::report(const std::string& caption, const std::string& text) {
  prompter_.error(text);
  log("Schedule " + (caption.empty() ? "" : caption + " ") + ": " + text + "   (Error)");
}

}  // namespace polling::scheduler
