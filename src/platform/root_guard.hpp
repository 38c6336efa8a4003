#pragma once
// The boundary of a folder tree that the program works in (the polling root): a path
// below it is used only when it leads to somewhere below it. A symbolic link on the way
// is followed while it stays inside; one that leads out (a station folder, Sent/ or a
// package linked elsewhere, by hand or by someone else) makes the path refused, so that
// nothing outside is read, emptied, overwritten or deleted through it.
#include <filesystem>
#include <stdexcept>

namespace polling {

// A path that leads out of the root through a symbolic link; the text names the path,
// where it leads and the root.
class LinkOutOfRoot : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where `path` leads: every symbolic link on the way followed (one that leads to nothing
// too), the rest taken as written, "." and ".." as they fall. Absolute; empty for a loop
// of links.
std::filesystem::path resolvedPath(const std::filesystem::path& path);

class RootGuard {
 public:
  // The root may itself be reached through links; what it leads to is the boundary.
  explicit RootGuard(const std::filesystem::path& root);

  // Whether `path` leads to the root or to somewhere below it.
  bool inside(const std::filesystem::path& path) const;
  // Throws LinkOutOfRoot "<path> leads out of the polling root <root> through a symbolic
  // link, to <where>" unless `path` is inside.
  void require(const std::filesystem::path& path) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path resolved_;
};

}  // namespace polling
