#pragma once
// What every window shares: the core's texts as Qt strings, and the core's errors shown
// as the message box of the one who asked.
#include <QString>

#include <exception>
#include <string>

#include "platform/prompter.hpp"

namespace polling::gui {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// Runs `handler`; an exception it throws is shown through `prompter` and goes no further.
template <class F>
void reportErrors(app::Prompter& prompter, F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    prompter.error(e.what());
  }
}

}  // namespace polling::gui
