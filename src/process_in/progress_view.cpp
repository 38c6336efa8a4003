/*
 * Shows one record's progress in a ProgressView: message, counter and bar, with the bar held at 0
 * when the total is 0, then pending events.
 */
#include "process_in/progress_view.hpp"

#include "platform/run_view.hpp"

namespace polling::process_in {

void refreshScreen(ProgressView& view, const std::string& message, int n, int total) {
  view.setMessage(message);
  view.setCounter(std::to_string(n) + " / " + std::to_string(total));
  view.setPercent(total > 0 ? app::percentOf(n, total) : 0);
  view.processEvents();
}

}  // namespace polling::process_in
