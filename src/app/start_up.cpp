/*
 * Starts the program without a window: checkPreviousInstance takes the installation's lock in the
 * program directory and, when another process holds it, shows who holds it and how to stop it.
 * MainCore builds the main window's data in its members' declaration order, so menu and dm exist
 * before the default-store check uses menu.
 */
#include "app/start_up.hpp"

#include <clocale>

#include "stations/group_access_data.hpp"
#include "platform/program_dir.hpp"

namespace polling::app {
namespace {

// Step 2 and 3 of the creation: the formats, then the program directory.
std::string formatsAndProgramDir() {
  // Runs as programDir's initializer, so the process-wide LC_TIME locale is set before any later
  // member formats a time.
  setDateTimeFormats();
  return polling::programDir();
}

}  // namespace

std::string alreadyRunningMessage(const std::string& programDir, const std::optional<LockHolder>& holder) {
  std::string text = "Program Already Running !\n";
  if (!holder) {
    text += "Another process holds the lock of this installation (" + programDir + ").\n";
  } else {
    text += "Process " + std::to_string(holder->pid) + " holds the lock of this installation (" + programDir + ")" +
            (holder->commandLine.empty() ? "" : ": " + holder->commandLine) + ".\n";
    // A holder inside the schedule's service gets that unit's own stop and start commands and
    // skips the general advice below.
    if (holder->service.starts_with(kScheduleService))
      return text + "It is the schedule's service: stop it with systemctl stop '" + holder->service +
             "' while this runs, and start it again after with systemctl start '" + holder->service + "'.";
  }
  return text + "Wait for it to end; a schedule that runs as a service stops with systemctl stop \"" +
         kScheduleService + "$(systemd-escape --path '" + programDir + "').service\".";
}

std::optional<InstanceLock> checkPreviousInstance(const std::string& name, Prompter& prompter) {
  const std::string dir = polling::programDir();
  auto lock = InstanceLock::acquire(dir, name);
  // The holder is asked for only after acquire fails; when it is unknown, the message names no
  // pid.
  if (!lock) prompter.error(alreadyRunningMessage(dir, InstanceLock::holder(dir, name)));
  return lock;
}

void setDateTimeFormats() { std::setlocale(LC_TIME, ""); }

// Settings are still read when the default-store check fails, so terminateRequested is the only
// sign of that failure.
MainCore::MainCore(Prompter& prompter)
    : programDir(formatsAndProgramDir()),
      identity(readStoreIdentity(programDir)),
      defaultStoreFound(stations::checkDefaultStore(menu, prompter, identity.defaultStore)),
      settings(settings::Settings::fileIn(programDir)) {}

}  // namespace polling::app
