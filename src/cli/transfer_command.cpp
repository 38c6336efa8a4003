// `ftp-upload`, `ftp-download` and `poll`: the main window's transfer commands.
#include <spawn.h>

#include <iostream>

#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "transfer/transfer_commands.hpp"

extern char** environ;

namespace polling::cli {
namespace {

using transfer::CommandResult;

// The desktop's "Open" action, started and not waited for; what it does with the file
// is its own affair.
void xdgOpen(const std::string& file) {
  const char* argv[] = {"xdg-open", file.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    std::cerr << "xdg-open could not be started for " << file << "\n";
}

int exitCodeOf(CommandResult result, const std::string& command) {
  switch (result) {
    case CommandResult::Completed:
      std::cout << command << " completed\n";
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

int runFtp(app::Prompter& prompter, transfer::FtpJob job) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  transfer::FtpContext context{core.dm, core.settings, core.identity, prompter};
  const CommandResult result = job == transfer::FtpJob::Send
                                   ? transfer::FtpUpload(context, core.scheduleRunning, false)
                                   : transfer::FtpDownload(context, core.scheduleRunning, false);
  return exitCodeOf(result, transfer::activityOf(job));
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
  return exitCodeOf(transfer::Polling(context, core.scheduleRunning, xdgOpen), "Polling");
}

}  // namespace polling::cli
