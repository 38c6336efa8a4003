#pragma once
// Replacing and moving files so that a reader, or a process killed midway, never meets
// a half-written file under the final name.
#include <filesystem>

namespace polling {

// Copies `source` to a temporary name beside `target`, then renames it over `target`.
// Throws std::runtime_error naming both files; `target` is then unchanged.
void replaceFile(const std::filesystem::path& source, const std::filesystem::path& target);
// Moves `source` to `target`, replacing it: a rename, or a replacing copy and then the
// removal of `source` across file systems. Throws std::runtime_error naming both files.
void moveFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace polling
