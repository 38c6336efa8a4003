// `tidy` and `clear-customer-points`: the main window's housekeeping.
#include <iostream>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "housekeeping/housekeeping.hpp"

namespace polling::cli {
namespace {

// The progress window as lines: the caption and the bar whenever a package goes.
class ConsoleTidyProgress final : public housekeeping::TidyProgress {
 public:
  void show(const std::string& caption, int percent) override {
    std::cout << caption << " " << percent << " %\n";
  }
  void setProgress(int) override {}
  void close() override {}
};

}  // namespace

int runTidy(app::Prompter& prompter) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  ConsoleTidyProgress progress;
  const int moved = housekeeping::MoveOldFiles(core.dm, core.settings, core.identity, progress);
  std::cout << moved << " package(s) moved to Sent\n";
  return 0;
}

int runClearCustomerPoints(app::Prompter& prompter) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  return housekeeping::ClearCustomerPoints(core.dm, core.identity, prompter) ? 0 : 1;
}

}  // namespace polling::cli
