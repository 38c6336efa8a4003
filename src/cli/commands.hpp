#pragma once
// The headless commands. Each returns the process exit code: 0 when the command
// completed, 1 when it stopped on an error or a refusal. Errors reach the caller as
// exceptions carrying the system's message.
#include "app/init_store.hpp"

namespace polling::cli {

int runInit(const app::InitOptions& options);
int runStations();

}  // namespace polling::cli
