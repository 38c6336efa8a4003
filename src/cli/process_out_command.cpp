// `process-out [--from DD/MM/YYYY] [--to DD/MM/YYYY]`: the main window's "Process Out"
// command and the OK button of its dialog, with the dates given or the dialog's own.
#include <iostream>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "cli/console_view.hpp"
#include "platform/date_text.hpp"
#include "process_out/process_out_run.hpp"
#include "scheduler/scheduled_jobs.hpp"

namespace polling::cli {
namespace {

std::chrono::year_month_day dayOf(const std::string& text) {
  const auto day = parseShortDate(text);
  if (!day) throw std::runtime_error("'" + text + "' is not a valid date");
  return localDay(*day);
}

}  // namespace

int runProcessOut(app::Prompter& prompter, const std::optional<std::string>& from,
                  const std::optional<std::string>& to) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  // The command is disabled at an information centre: it only receives.
  if (core.identity.installation() == app::StoreRole::InfoCenter) {
    prompter.error("Process Out is not available at an information centre");
    return 1;
  }
  if (!scheduler::stationCountAllowed("Process Out", core.identity, core.dm.stationTable.recordCount(), prompter))
    return 1;
  ConsoleView view = ConsoleView::onStandardOutput("Process Out");
  process_out::ProcessOut run(core.dm, core.settings, core.identity, view, prompter);
  std::cout << run.caption() << "\n";
  // Dates given on the command line stand as given, even a From date that the dialog
  // keeps at To minus CHANGED_DAYS: the command line is how scripts set the range.
  if (to) run.setTo(dayOf(*to));
  if (from) run.setFrom(dayOf(*from));
  run.setJournal(&view);
  const auto result = run.run();
  if (run.runStarted()) view.printSummary();
  switch (result) {
    case process_out::ProcessOut::Result::Completed: return 0;
    case process_out::ProcessOut::Result::DateRangeError: return 1;
    case process_out::ProcessOut::Result::PackingFailed:
      std::cerr << "Process Out: a package could not be packed: see the station log\n";
      return 1;
  }
  return 1;
}

}  // namespace polling::cli
