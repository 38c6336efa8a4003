#include "app/start_up.hpp"

#include <clocale>

#include "stations/group_access_data.hpp"
#include "platform/program_dir.hpp"

namespace polling::app {
namespace {

// Step 2 and 3 of the creation: the formats, then the program directory.
std::string formatsAndProgramDir() {
  setDateTimeFormats();
  return polling::programDir();
}

}  // namespace

std::optional<InstanceLock> checkPreviousInstance(const std::string& name, Prompter& prompter) {
  auto lock = InstanceLock::acquire(polling::programDir(), name);
  if (!lock) prompter.error("Program Already Running !");
  return lock;
}

void setDateTimeFormats() { std::setlocale(LC_TIME, ""); }

MainCore::MainCore(Prompter& prompter)
    : programDir(formatsAndProgramDir()),
      identity(readStoreIdentity(programDir)),
      defaultStoreFound(stations::checkDefaultStore(menu, prompter, identity.defaultStore)),
      settings(settings::Settings::fileIn(programDir)) {}

}  // namespace polling::app
