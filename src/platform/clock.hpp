#pragma once
// The time source of the program. The core asks a Clock for the time, so that the
// scheduler and the date rules can be tested without waiting.
#include <chrono>

namespace polling {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

// The system's clock.
class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// The process-wide clock: the system's, unless a test put another in its place.
const Clock& clock();
// Replaces the process-wide clock; nullptr restores the system's. The clock must stay
// alive while it is in use.
void setClock(const Clock* clock);

}  // namespace polling
