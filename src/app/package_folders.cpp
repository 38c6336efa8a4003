#include "app/package_folders.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "app/station_files.hpp"
#include "logs/log_writer.hpp"
#include "platform/file_replace.hpp"
#include "platform/root_guard.hpp"
#include "settings/polling_tree.hpp"

namespace polling::app {
namespace {

namespace fs = std::filesystem;

// The files of a folder; nothing of one that leads out of the polling root.
std::vector<std::string> filesIn(const RootGuard& guard, const fs::path& dir) {
  std::vector<std::string> names;
  if (!guard.inside(dir)) return names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && (!entry.is_symlink() || guard.inside(entry.path())))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Rejected {
  std::string store;
  fs::path path;
};

// Refuses, with a log line, a path of the station's that leads out of the polling root.
void requireInsideRoot(const settings::Settings& settings, const std::string& store, const fs::path& path) {
  try {
    RootGuard(settings::pollingRoot(settings)).require(path);
  } catch (const LinkOutOfRoot& e) {
    logs::logSkipped(store, e.what());
    throw;
  }
}

// The station whose Rejected/ holds `file` (a bare name, or a path ending in one).
Rejected findRejected(const settings::Settings& settings, const std::string& file) {
  const fs::path in = fs::path(settings::pollingRoot(settings)) / "In";
  const std::string name = fs::path(file).filename().string();
  for (const std::string& store : subfolders(in)) {
    const fs::path path = in / store / "Rejected" / name;
    std::error_code ec;
    if (name.empty() || !fs::exists(fs::symlink_status(path, ec))) continue;
    requireInsideRoot(settings, store, path);
    if (fs::is_regular_file(path)) return {store, path};
  }
  throw std::runtime_error("No station has " + name + " in In/<store>/Rejected: `packages` lists them");
}

void logBoth(const std::string& store, const std::string& line) {
  logs::writeStationLog(logs::kStep, store, line);
  logs::writePollingLog(logs::kStep, store, line);
}

}  // namespace

std::vector<StationPackages> stationPackages(const settings::Settings& settings) {
  const fs::path root = settings::pollingRoot(settings);
  const RootGuard guard(root);
  std::set<std::string> stores = subfolders(root / "Out");
  stores.merge(subfolders(root / "In"));
  std::vector<StationPackages> stations;
  for (const std::string& store : stores)
    stations.push_back({store, filesIn(guard, root / "Out" / store / "Files"),
                        filesIn(guard, root / "In" / store / "Files"), filesIn(guard, root / "In" / store / "Rejected"),
                        filesIn(guard, root / "In" / store / "Updated")});
  return stations;
}

std::string retryRejected(const settings::Settings& settings, const std::string& file) {
  const Rejected found = findRejected(settings, file);
  // A package kept beside an earlier one of its name goes back under the name it came with,
  // the one Process In looks for.
  const fs::path target =
      found.path.parent_path().parent_path() / "Files" / originalName(found.path.filename().string());
  requireInsideRoot(settings, found.store, target);
  if (fs::exists(target))
    throw std::runtime_error(target.string() + " exists: take it in or remove it first");
  fs::create_directories(target.parent_path());
  moveFile(found.path, target);
  logBoth(found.store, found.path.string() + ": back in Files/ for the next Process In   (Retry)");
  return target.string();
}

bool discardRejected(const settings::Settings& settings, const std::string& file, Prompter& prompter) {
  const Rejected found = findRejected(settings, file);
  if (!prompter.confirm("Discard " + found.path.string() + " ?")) return false;
  std::error_code ec;
  if (!fs::remove(found.path, ec)) throw std::runtime_error("Cannot remove " + found.path.string() + ": " + ec.message());
  logBoth(found.store, found.path.string() + "   (Discarded)");
  return true;
}

}  // namespace polling::app
