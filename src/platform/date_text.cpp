#include "platform/date_text.hpp"

#include <ctime>
#include <regex>

namespace polling {
namespace {

std::string format(TimePoint t, const char* pattern) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char text[64];
  const size_t n = std::strftime(text, sizeof text, pattern, &local);
  return std::string(text, n);
}

// Local time of the fields, or nothing when they name no such day and time.
std::optional<TimePoint> localTime(int year, int month, int day, int hour = 0, int minute = 0,
                                   int second = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  const std::tm asked = fields;
  const std::time_t secs = std::mktime(&fields);
  // mktime rolls 31/02 over into March: such a text is no date.
  if (secs == -1 || fields.tm_mday != asked.tm_mday || fields.tm_mon != asked.tm_mon ||
      fields.tm_year != asked.tm_year || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  return std::chrono::system_clock::from_time_t(secs);
}

}  // namespace

std::optional<TimePoint> parseShortDate(const std::string& text) {
  static const std::regex pattern(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  return localTime(std::stoi(m[3]), std::stoi(m[2]), std::stoi(m[1]));
}

std::optional<TimePoint> parseDbTimestamp(const std::string& text) {
  static const std::regex pattern(
      R"((\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}):(\d{2})(?:\.\d+)?)?)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  const auto number = [&](int i) { return m[i].matched ? std::stoi(m[i]) : 0; };
  return localTime(number(1), number(2), number(3), number(4), number(5), number(6));
}

std::string isoUtc(TimePoint t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

std::optional<TimePoint> parseIsoUtc(const std::string& text) {
  static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  using namespace std::chrono;
  const year_month_day day{year{std::stoi(m[1])}, month{static_cast<unsigned>(std::stoi(m[2]))},
                           std::chrono::day{static_cast<unsigned>(std::stoi(m[3]))}};
  const int hour = std::stoi(m[4]), minute = std::stoi(m[5]), second = std::stoi(m[6]);
  if (!day.ok() || day.year() < year{1970} || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days{day} + hours{hour} + minutes{minute} + seconds{second};
}

std::string shortDate(TimePoint t) { return format(t, "%d/%m/%Y"); }
std::string longTime(TimePoint t) { return format(t, "%X"); }
std::string sqlDate(TimePoint t) { return format(t, "%m/%d/%Y"); }
std::string packageDate(TimePoint t) { return format(t, "%Y-%m-%d"); }
std::string dbTimestamp(TimePoint t) { return format(t, "%Y-%m-%d %H:%M:%S"); }

std::chrono::year_month_day localDay(TimePoint t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  return std::chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
}

TimePoint localMidnight(std::chrono::year_month_day day) {
  return localTime(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                   static_cast<int>(static_cast<unsigned>(day.day())))
      .value();
}

}  // namespace polling
