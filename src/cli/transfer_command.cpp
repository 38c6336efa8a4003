// `ftp-upload`, `ftp-download` and `poll`: the main window's transfer commands; `ftp-check`.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "cli/console_view.hpp"
#include "platform/program_dir.hpp"
#include "stations/sales_warning.hpp"
#include "platform/stop_signals.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::cli {
namespace {

using transfer::CommandResult;

// The desktop's "Open" action, started and not waited for; what it does with the file
// is its own affair.
void xdgOpen(const std::string& file) {
  if (!spawnDetached("xdg-open", file)) std::cerr << "xdg-open could not be started for " << file << "\n";
}

// What the engine did, per station in the order it met them: each file sent or fetched,
// kept (a local copy of that name exists and stays, and so does the server's) or skipped,
// and what failed. "completed" alone would hide a package that did not come in.
void printFiles(const std::vector<transfer::EngineFile>& files) {
  std::vector<std::string> stations;
  for (const auto& f : files)
    if (std::find(stations.begin(), stations.end(), f.store) == stations.end()) stations.push_back(f.store);
  for (const std::string& store : stations) {
    std::cout << (store.empty() ? std::string("All stations") : "Station " + store) << "\n";
    for (const auto& f : files) {
      if (f.store != store) continue;
      std::cout << "  " << f.outcome << std::string(f.outcome.size() < 9 ? 9 - f.outcome.size() : 1, ' ');
      if (f.outcome == "Failed") std::cout << f.remark << "\n";
      else if (f.outcome == "Kept" || f.outcome == "Skipped") std::cout << f.name << "   (" << f.remark << ")\n";
      else std::cout << f.name << "\n";
    }
  }
}

int exitCodeOf(CommandResult result, const std::string& command, const std::vector<transfer::EngineFile>& files) {
  printFiles(files);
  switch (result) {
    case CommandResult::Completed:
      std::cout << command << " completed: " << transfer::transferSummary(files) << "\n";
      return 0;
    case CommandResult::Skipped:
      std::cerr << command << " does nothing: CONNECTION_TYPE is not FTP\n";
      return 1;
    case CommandResult::Refused:
      return 1;
    case CommandResult::Failed:
      std::cerr << command << " failed: see the polling log\n";
      return 1;
  }
  return 1;
}

// On a terminal a status line follows the packages as they move; in a file or a pipe
// the lines of what became of each package say it afterwards.
template <class Transfer>
CommandResult withStatusLine(transfer::FtpContext& context, const char* activity, Transfer transfer) {
  std::optional<ConsoleView> view;
  if (isatty(STDOUT_FILENO) == 1) {
    view.emplace(ConsoleView::onStandardOutput(activity));
    context.view = &*view;
  }
  const CommandResult result = transfer();
  context.view = nullptr;
  return result;
}

// An FTP job lists the stations of the station list only: without one, nothing travels
// however many packages wait on the server.
void warnOfNoStation(stations::PollingData& dm) {
  if (!dm.stationTable.isEmpty()) return;
  const std::string warning =
      "The station list is empty: nothing is sent or fetched until the stores this store exchanges with (at a "
      "remote store, its main store) are stations: stores add CODE --desc TEXT, then station set CODE";
  stations::logWarning("", warning);
  printWarnings({warning});
}

int runFtp(app::Prompter& prompter, transfer::FtpJob job) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  transfer::FtpContext context{core.dm, core.settings, core.identity, prompter};
  const CommandResult result = withStatusLine(context, transfer::activityOf(job), [&] {
    return job == transfer::FtpJob::Send ? transfer::ftpUpload(context, core.scheduleRunning, false)
                                         : transfer::ftpDownload(context, core.scheduleRunning, false);
  });
  if (result == CommandResult::Completed) warnOfNoStation(core.dm);
  return exitCodeOf(result, transfer::activityOf(job), context.files);
}

}  // namespace

int runFtpUpload(app::Prompter& prompter) { return runFtp(prompter, transfer::FtpJob::Send); }

int runFtpDownload(app::Prompter& prompter) { return runFtp(prompter, transfer::FtpJob::Receive); }

int runPoll(app::Prompter& prompter) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  if (!transfer::pollingEnabled(core.identity, core.settings.read(settings::kConnectionType))) {
    std::cerr << "Polling is not available at this installation with this connection type\n";
    return 1;
  }
  transfer::FtpContext context{core.dm, core.settings, core.identity, prompter};
  const CommandResult result =
      withStatusLine(context, "Polling", [&] { return transfer::runPolling(context, core.scheduleRunning, xdgOpen); });
  return exitCodeOf(result, "Polling", context.files);
}

int runFtpCheck() {
  const settings::Settings settings(settings::Settings::fileIn(programDir()));
  std::cout << "FTP check of " << settings.read(settings::kJobServerHostname) << " as "
            << settings.read(settings::kJobUserName) << " (USE_TLS " << settings.read(settings::kUseTls) << ")\n";
  if (const std::string type = settings.read(settings::kConnectionType); type != "FTP")
    std::cout << "Note: CONNECTION_TYPE is \"" << type << "\", not FTP: the transfers do not use this server\n";
  std::vector<transfer::EngineCheckStep> steps;
  try {
    steps = transfer::checkFtpServer(settings, transfer::defaultEnginePath());
  } catch (const std::exception& e) {
    std::cerr << "FTP check failed: " << e.what() << "\n";
    return 1;
  }
  constexpr size_t kWidth = 52;
  for (const auto& step : steps) {
    std::cout << "  " << step.step << " " << std::string(step.step.size() < kWidth ? kWidth - step.step.size() : 1, '.')
              << " " << (step.ok ? "OK" : "FAILED");
    if (step.ok && !step.text.empty()) std::cout << "  (" << step.text << ")";
    std::cout << "\n";
    if (!step.ok) std::cout << "      " << step.text << "\n";
  }
  const auto failed = std::find_if(steps.begin(), steps.end(), [](const auto& s) { return !s.ok; });
  if (steps.empty() || failed != steps.end()) {
    std::cerr << "FTP check failed" << (failed != steps.end() ? ": " + failed->step : std::string()) << "\n";
    return 1;
  }
  std::cout << "FTP check passed\n";
  return 0;
}

}  // namespace polling::cli
