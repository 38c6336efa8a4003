/*
 * Builds and creates each station's directories below the polling root, and keeps two
 * installations from sharing one root. claimPollingRoot records the program directory in the
 * root's Installation.ini and refuses when another installation still points at the same root.
 * createStationDirectories takes the eight paths from stationDirectories and checks each with
 * RootGuard before creating it.
 */
#include "settings/polling_tree.hpp"

#include <filesystem>
#include <stdexcept>

#include "platform/root_guard.hpp"

namespace polling::settings {
namespace {

struct StationDirectory {
  const char* side;
  const char* name;
};

// The table order is the creation order. With root "/p" and store "S01", the first path is
// "/p/Out/S01/Process/" and the last is "/p/In/S01/Files/".
const StationDirectory kStationDirectories[] = {
    {"/Out/", "/Process/"}, {"/Out/", "/Resume/"},  {"/Out/", "/Sent/"},    {"/Out/", "/Files/"},
    {"/In/", "/Received/"}, {"/In/", "/Process/"}, {"/In/", "/Updated/"}, {"/In/", "/Files/"},
};

// The default is empty, so an Installation.ini without this key reads as naming no installation.
const Key kRootInstallation{"INSTALLATION", "PROGRAM_DIR", ""};

// The same directory, however it was spelt; a path that does not exist is itself.
bool sameDirectory(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  // std::filesystem::equivalent reports an error when either path is missing, and then the
  // lexically normalised spellings are compared, so "/a/b/../c" equals "/a/c".
  return ec ? std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal() : same;
}

}  // namespace

void claimPollingRoot(const std::string& root, const std::string& programDir) {
  // A root not made yet belongs to no one; the run that makes it claims it next time.
  if (!std::filesystem::is_directory(root)) return;
  Settings marker(std::filesystem::path(root) / "Installation.ini");
  const std::string other = marker.read(kRootInstallation);
  if (!other.empty() && !sameDirectory(other, programDir)) {
    const std::filesystem::path otherSettings = Settings::fileIn(other);
    // When the other installation's settings file is gone, or its root is elsewhere, the root is
    // taken over by this installation.
    if (std::filesystem::exists(otherSettings) && sameDirectory(pollingRoot(Settings(otherSettings)), root))
      throw std::runtime_error("The polling root " + root + " is used by the installation in " + other +
                               " as well: give each installation a polling root of its own (POLLING_PATH)");
  }
  // The comparison here is on the exact text, so the same directory spelt another way is rewritten
  // with this installation's spelling.
  if (other != programDir) marker.write(kRootInstallation, programDir);
}

std::string pollingRoot(const Settings& settings) { return settings.read(kPollingPath); }

std::vector<std::string> stationDirectories(const std::string& root, const std::string& store) {
  std::vector<std::string> dirs;
  for (const StationDirectory& d : kStationDirectories) dirs.push_back(root + d.side + store + d.name);
  return dirs;
}

std::vector<std::string> createStationDirectories(const Settings& settings, const std::string& store) {
  std::vector<std::string> created;
  const RootGuard guard(pollingRoot(settings));
  for (const std::string& dir : stationDirectories(pollingRoot(settings), store)) {
    // The guard checks the path before anything is created, so a path leading out of the root
    // leaves the earlier directories in place.
    guard.require(dir);
    std::error_code ec;
    // An existing directory is skipped and not returned. An error from the check counts as
    // missing, and creation is then tried.
    if (std::filesystem::is_directory(dir, ec)) continue;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) throw std::runtime_error("Cannot create " + dir);
    created.push_back(dir);
  }
  return created;
}

}  // namespace polling::settings
