// `tidy` and `clear-customer-points`: the main window's housekeeping.
#include <fmt/core.h>

#include <iostream>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "housekeeping/housekeeping.hpp"
#include "housekeeping/prune.hpp"
#include "platform/clock.hpp"
#include "settings/polling_tree.hpp"

namespace polling::cli {
namespace {

// The progress window as lines: the caption and the bar whenever a package goes.
class ConsoleTidyProgress final : public housekeeping::TidyProgress {
 public:
  void show(const std::string& caption, int percent) override {
    // Every show call prints one line; setProgress and close do nothing, so only captions with
    // their percentages reach the output.
    std::cout << caption << " " << percent << " %\n";
  }
  void setProgress(int) override {}
  void close() override {}
};

}  // namespace

void pruneOldFiles(const settings::Settings& settings, int keepDays, PruneReport report) {
  // Sizes are reported in decimal megabytes: 2,500,000 bytes prints as 2.5 MB.
  const auto pruned = housekeeping::pruneOldFiles(settings::pollingRoot(settings), keepDays, clock().now());
  int files = 0;
  std::uintmax_t bytes = 0;
  for (const housekeeping::PrunedFolder& folder : pruned) {
    fmt::print("Removed {} file(s), {:.1f} MB, older than {} day(s): {}\n", folder.files,
               static_cast<double>(folder.bytes) / 1e6, keepDays, folder.path);
    files += folder.files;
    bytes += folder.bytes;
  }
  // Unless report is Always, the total line appears only when at least one file was removed.
  if (files > 0 || report == PruneReport::Always)
    fmt::print("{} old file(s) removed, {:.1f} MB\n", files, static_cast<double>(bytes) / 1e6);
  std::cout.flush();
}

int runTidy(app::Prompter& prompter, std::optional<int> keepDays) {
  app::MainCore core(prompter);
  // If setting up the core asks the run to stop, nothing is moved and the exit code is 1.
  if (core.terminateRequested()) return 1;
  ConsoleTidyProgress progress;
  const int moved = housekeeping::moveOldFiles(core.dm, core.settings, core.identity, progress);
  std::cout << moved << " package(s) moved to Sent\n";
  // Pruning runs only after the move, and only when a day count was given.
  if (keepDays) pruneOldFiles(core.settings, *keepDays, PruneReport::Always);
  return 0;
}

int runClearCustomerPoints(app::Prompter& prompter) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  // A false result from clearCustomerPoints, including a declined confirmation, gives exit code 1.
  return housekeeping::clearCustomerPoints(core.dm, core.identity, prompter) ? 0 : 1;
}

}  // namespace polling::cli
