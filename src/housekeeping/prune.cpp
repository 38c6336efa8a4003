#include "housekeeping/prune.hpp"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "logs/log_writer.hpp"
#include "platform/root_guard.hpp"

namespace polling::housekeeping {
namespace {

namespace fs = std::filesystem;

struct PrunedKind {
  const char* side;
  const char* folder;
};

// Files/ is not here on purpose: what waits there is still to be sent or taken in.
constexpr PrunedKind kPrunedFolders[] = {
    {"Out", "Sent"},    {"Out", "Process"},  {"Out", "Resume"},  {"In", "Updated"},
    {"In", "Rejected"}, {"In", "Received"},  {"In", "Process"},
};

fs::file_time_type toFileTime(std::chrono::system_clock::time_point t) {
  return fs::file_time_type::clock::from_sys(t);
}

// The store folders of one side of the root (Out/ or In/); none when it is missing.
std::vector<fs::path> storeFolders(const fs::path& side) {
  std::vector<fs::path> stores;
  std::error_code ec;
  for (fs::directory_iterator it(side, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory()) stores.push_back(it->path());
  return stores;
}

PrunedFolder pruneFolder(const fs::path& folder, fs::file_time_type cutoff) {
  PrunedFolder pruned{folder.string()};
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path file = it->path();
    if (!fs::is_regular_file(it->symlink_status())) continue;
    const auto written = it->last_write_time();
    if (written >= cutoff) continue;
    const std::uintmax_t size = it->file_size();
    std::error_code removeError;
    if (!fs::remove(file, removeError) || removeError)
      throw std::runtime_error("Cannot delete " + file.string() + ": " + removeError.message());
    ++pruned.files;
    pruned.bytes += size;
  }
  return pruned;
}

}  // namespace

std::vector<PrunedFolder> pruneOldFiles(const std::string& root, int keepDays,
                                        std::chrono::system_clock::time_point now) {
  const fs::file_time_type cutoff = toFileTime(now - std::chrono::days{keepDays});
  const RootGuard guard(root);
  std::set<std::string> skipped;
  std::vector<PrunedFolder> result;
  for (const PrunedKind& kind : kPrunedFolders) {
    for (const fs::path& store : storeFolders(fs::path(root) / kind.side)) {
      // A folder that leads out of the polling root is left alone, and named once: the
      // store folder itself when it is the link.
      try {
        guard.require(store);
        guard.require(store / kind.folder);
      } catch (const LinkOutOfRoot& e) {
        if (skipped.insert(e.what()).second) logs::logSkipped(store.filename().string(), e.what());
        continue;
      }
      PrunedFolder pruned = pruneFolder(store / kind.folder, cutoff);
      if (pruned.files > 0) result.push_back(std::move(pruned));
    }
  }
  return result;
}

}  // namespace polling::housekeeping
