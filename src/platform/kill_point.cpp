/*
 * Raises SIGKILL at the named point; the variable is read once, at the first call.
 */
#include "platform/kill_point.hpp"

#include <csignal>
#include <cstdlib>

namespace polling {

void killPoint(std::string_view point) {
  static const char* const target = std::getenv("ZORVAN_POLLING_KILL_AT");
  if (target && point == target) std::raise(SIGKILL);
}

}  // namespace polling
