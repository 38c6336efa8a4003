#pragma once
// Pruning of the polling root: old packages and working copies are removed so that the
// folders of a station do not grow for ever.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace polling::housekeeping {

// What one folder gave up.
struct PrunedFolder {
  std::string path;
  int files = 0;
  std::uintmax_t bytes = 0;
};

// Removes, below every store folder of <root>/Out/ and <root>/In/, the files last written
// more than `keepDays` days before `now`: packages sent (Out/<st>/Sent/), taken in
// (In/<st>/Updated/) or rejected (In/<st>/Rejected/), and the working copies of the runs
// (Out/<st>/Process/ and Resume/, In/<st>/Received/ and Process/). Files/ is never
// touched: its packages wait to be sent or taken in. Subfolders and anything but regular
// files stay, and so does a folder that leads out of the polling root (logged
// "(Skipped)"). Returns the folders that lost files. Throws std::runtime_error naming the
// file that cannot be removed.
std::vector<PrunedFolder> pruneOldFiles(const std::string& root, int keepDays,
                                        std::chrono::system_clock::time_point now);

}  // namespace polling::housekeeping
