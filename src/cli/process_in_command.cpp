// `process-in [--date DD/MM/YYYY] [--waiting]`: the main window's "Process In" command and
// the OK button of its dialog, with the File Date given or today; with --waiting the
// packages of other days that wait are taken in first.
#include <iostream>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "cli/console_view.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "process_in/process_in_run.hpp"
#include "process_in/waiting_packages.hpp"
#include "scheduler/scheduled_jobs.hpp"

namespace polling::cli {

int runProcessIn(app::Prompter& prompter, const std::optional<std::string>& fileDate, bool waiting) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  if (!scheduler::stationCountAllowed("Process In", core.identity, core.dm.stationTable.recordCount(), prompter))
    return 1;
  if (!scheduler::processInAllowed(core.dm, core.identity, prompter)) return 1;
  const auto day = fileDate ? parseShortDate(*fileDate) : clock().now();
  if (!day) throw std::runtime_error("'" + *fileDate + "' is not a valid date");
  ConsoleView view = ConsoleView::onStandardOutput("Process In");
  process_in::NullProgressView progress;
  std::cout << process_in::ProcessIn(core.dm, core.settings, core.identity, view, progress, localDay(*day)).caption()
            << "\n";
  std::vector<std::string> warnings;
  const process_in::TakeIn result = process_in::takeIn(core.dm, core.settings, core.identity, view, progress,
                                                       localDay(*day), waiting, warnings, &view);
  view.printSummary();
  printWarnings(warnings);
  if (result.completed) return 0;
  std::cerr << "Process In: a package was refused, could not be unpacked or waits for a row another program "
               "holds: see the station log\n";
  return 1;
}

}  // namespace polling::cli
