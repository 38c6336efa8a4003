#pragma once
// A clock that stands still, for tests of what depends on the date and time.
#include <cstdio>

#include "platform/clock.hpp"
#include "platform/date_text.hpp"

namespace polling::test {

class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimePoint t) : t_(t) {}
  TimePoint now() const override { return t_; }
  // Moves the clock to another standstill.
  void set(TimePoint t) { t_ = t; }

 private:
  TimePoint t_;
};

// Puts a fixed clock in place for the scope.
class ClockGuard {
 public:
  explicit ClockGuard(TimePoint t) : clock_(t) { setClock(&clock_); }
  ~ClockGuard() { setClock(nullptr); }
  ClockGuard(const ClockGuard&) = delete;
  ClockGuard& operator=(const ClockGuard&) = delete;
  void set(TimePoint t) { clock_.set(t); }

 private:
  FixedClock clock_;
};

// The local time of the fields.
inline TimePoint localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return *parseDbTimestamp(text);
}

}  // namespace polling::test
