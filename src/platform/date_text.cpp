#include "platform/date_text.hpp"

#include <ctime>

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

}  // namespace

std::string shortDate(TimePoint t) { return format(t, "%d/%m/%Y"); }
std::string longTime(TimePoint t) { return format(t, "%X"); }
std::string sqlDate(TimePoint t) { return format(t, "%m/%d/%Y"); }
std::string packageDate(TimePoint t) { return format(t, "%Y-%m-%d"); }

}  // namespace polling
