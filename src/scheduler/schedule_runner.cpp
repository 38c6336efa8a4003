#include "scheduler/schedule_runner.hpp"

#include <fmt/core.h>

#include <ctime>
#include <regex>

#include "logs/log_writer.hpp"
#include "platform/clock.hpp"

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

int ScheduleRunner::build(const DateChooser& choose) {
  int unread = 0;
  const TimePoint now = clock().now();
  // Rows of the current minute are due at the first tick.
  lastTick_ = localMinute(now) - minutes{1};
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
      rows_.push_back({info->job, false, firstAfter(daily, days{1}, lastTick_)});
      if (repeat > 0)
        rows_.push_back({info->job, true, firstAfter(daily + minutes{repeat}, minutes{repeat}, lastTick_)});
    } catch (const settings::ConversionError& e) {
      report(info->caption, "[" + std::string(reading->section) + "] " + reading->name + ": " + e.what());
      ++unread;
    }
  }
  return unread;
}

std::vector<ScheduleRunner::Ran> ScheduleRunner::tick() {
  if (ticking_) return {};
  const LocalMinute now = localMinute(clock().now());
  currentMinute_ = minuteText(now);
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
    ran.push_back({row.caption(), runJob(row)});
    moveOn(i, now);
  }
  lastTick_ = now;
  return ran;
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
  const LocalMinute tomorrow = dayOf(now) + days{1};
  try {
    row.next = tomorrow + timeOfDay(settings_.read(*infoOf(row.job).time), tomorrow);
  } catch (const settings::ConversionError& e) {
    report(row.caption(), e.what());
    row.next = tomorrow + (row.next - dayOf(row.next));
  }
}

void ScheduleRunner::report(const std::string& caption, const std::string& text) {
  prompter_.error(text);
  try {
    logs::writePollingLog(logs::kTop, "", "Schedule " + caption + " : " + text + "   (Error)");
  } catch (const std::exception& e) {
    prompter_.error(e.what());
  }
}

}  // namespace polling::scheduler
