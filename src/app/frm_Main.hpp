#pragma once
// The desktop program's entry.

namespace polling::app {

int runDesktop(int argc, char** argv);

}  // namespace polling::app
