#pragma once
// Replacing and moving files so that a reader, or a process killed midway, never meets
// a half-written file under the final name.
#include <sys/types.h>

#include <filesystem>
#include <string>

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

// Replaces `target` with `text`: written to "<target>.tmp", created anew with `mode`
// (less the umask) before it holds a byte, then renamed over `target`. A file left under
// the temporary name is removed first rather than written through, so a secret is never
// readable by others, not even for a moment. Throws std::runtime_error naming the file;
// `target` is then unchanged.
void writeFileAtomically(const std::filesystem::path& target, const std::string& text, mode_t mode);

// Gives `source` the name `target` unless a file has that name: false then, and nothing
// moved. Across file systems the copy appears under `target` only when complete. Throws
// std::runtime_error naming both files.
bool moveIfAbsent(const std::filesystem::path& source, const std::filesystem::path& target);

// The name under which a file named `name` is kept when `copy` (2, 3, ...) earlier files
// of that name are there: "M-2024-03-05-S002~2.#ZV" for "M-2024-03-05-S002.#ZV". The
// number goes before the extension, so the name still ends as the first one does.
std::string keptName(const std::string& name, int copy);
// The name `kept` had before keptName numbered it; `kept` itself when it carries no number.
std::string originalName(const std::string& kept);
// Moves `source` into the folder `dir`, replacing nothing: under its own name when that
// is free there, else under the first free keptName. Returns the path it now has. Throws
// std::runtime_error naming both files.
std::filesystem::path moveKeepingBoth(const std::filesystem::path& source, const std::filesystem::path& dir);

}  // namespace polling
