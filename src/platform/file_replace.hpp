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
// Gives `target` the content of `source` without writing it again: a hard link where the
// file system allows, otherwise a copy. `target` is replaced by a rename, never written
// through, so a file it was linked to before keeps its content. Whoever writes either
// file later must replace it the same way. Throws std::runtime_error naming both files.
void linkOrCopyFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace polling
