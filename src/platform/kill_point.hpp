#pragma once
// Named points at which crash tests stop the program dead. When the environment
// variable ZORVAN_POLLING_KILL_AT names `point`, the process kills itself there with
// SIGKILL, as a power cut or `kill -9` would: no destructor, no clean-up runs. Without
// the variable nothing happens.
#include <string_view>

namespace polling {

void killPoint(std::string_view point);

}  // namespace polling
