// `packages`, `packages retry FILE`, `packages discard FILE`: the packages of each station
// in the polling root, and what to do with one that Process In put aside.
#include <iostream>

#include "app/package_folders.hpp"
#include "app/start_up.hpp"
#include "cli/commands.hpp"
#include "platform/program_dir.hpp"

namespace polling::cli {
namespace {

// The log lines written below use the program's date and time formats.
settings::Settings openSettings() {
  app::setDateTimeFormats();
  return settings::Settings(settings::Settings::fileIn(programDir()));
}

void printGroup(const std::string& caption, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::cout << "  " << caption << "\n";
  for (const std::string& name : names) std::cout << "    " << name << "\n";
}

}  // namespace

int runPackages() {
  const auto stations = app::stationPackages(openSettings());
  if (stations.empty()) std::cout << "No station has a package folder yet\n";
  for (const app::StationPackages& s : stations) {
    std::cout << "Station " << s.store << "\n";
    printGroup("To send (Out/" + s.store + "/Files):", s.toSend);
    printGroup("Waiting (In/" + s.store + "/Files):", s.waiting);
    printGroup("Rejected (In/" + s.store + "/Rejected): packages retry FILE, packages discard FILE", s.rejected);
    printGroup("Taken in (In/" + s.store + "/Updated):", s.takenIn);
  }
  return 0;
}

int runPackagesRetry(const std::string& file) {
  std::cout << "Moved to " << app::retryRejected(openSettings(), file) << ": process-in --waiting takes it in\n";
  return 0;
}

int runPackagesDiscard(app::Prompter& prompter, const std::string& file) {
  if (!app::discardRejected(openSettings(), file, prompter)) return 1;
  std::cout << "Discarded " << file << "\n";
  return 0;
}

}  // namespace polling::cli
