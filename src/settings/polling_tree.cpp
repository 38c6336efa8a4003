#include "settings/polling_tree.hpp"

#include <filesystem>
#include <stdexcept>

namespace polling::settings {
namespace {

struct StationDirectory {
  const char* side;
  const char* name;
};

const StationDirectory kStationDirectories[] = {
    {"/Out/", "/Process/"}, {"/Out/", "/Resume/"},  {"/Out/", "/Sent/"},    {"/Out/", "/Files/"},
    {"/In/", "/Received/"}, {"/In/", "/Process/"}, {"/In/", "/Updated/"}, {"/In/", "/Files/"},
};

}  // namespace

std::string pollingRoot(const Settings& settings) { return settings.read(kPollingPath); }

std::vector<std::string> stationDirectories(const std::string& root, const std::string& store) {
  std::vector<std::string> dirs;
  for (const StationDirectory& d : kStationDirectories) dirs.push_back(root + d.side + store + d.name);
  return dirs;
}

std::vector<std::string> createStationDirectories(const Settings& settings, const std::string& store) {
  std::vector<std::string> created;
  for (const std::string& dir : stationDirectories(pollingRoot(settings), store)) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) continue;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) throw std::runtime_error("Cannot create " + dir);
    created.push_back(dir);
  }
  return created;
}

}  // namespace polling::settings
