#pragma once
// The desktop program's entry.

namespace polling::gui {

int runDesktop(int argc, char** argv);

}  // namespace polling::app
