/*
 * Resolves paths by hand, one component at a time, following each symbolic link, so that RootGuard
 * can compare where a path really leads with where the root leads. Components wait on a stack and
 * each link is replaced by the components of its target.
 */
#include "platform/root_guard.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace polling {
namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows in one path before it gives up.
constexpr int kMostLinks = 40;

// The parts of `path` still to walk, the first at the back.
void pushParts(std::vector<fs::path>& pending, const fs::path& path) {
  std::vector<fs::path> parts(path.begin(), path.end());
  // Reversed so the first part is popped first: "/a/b" pushes "b", "a", "/".
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

}  // namespace

fs::path resolvedPath(const fs::path& path) {
  std::vector<fs::path> pending;
  pushParts(pending, fs::absolute(path));
  fs::path done = "/";
  int links = 0;
  while (!pending.empty()) {
    const fs::path part = std::move(pending.back());
    pending.pop_back();
    // "/" is skipped because `done` already starts at the root.
    if (part.empty() || part == "." || part == "/") continue;
    if (part == "..") {
      // ".." applies to the resolved directory, so it climbs from where a link led; at "/" it
      // stays "/".
      done = done.parent_path();
      continue;
    }
    const fs::path next = done / part;
    std::error_code ec;
    // A missing component is no link and is taken as written.
    if (!fs::is_symlink(fs::symlink_status(next, ec))) {
      done = next;
      continue;
    }
    const fs::path target = fs::read_symlink(next, ec);
    if (ec || ++links > kMostLinks) return {};
    // A relative target is resolved against the link's own directory, which `done` still names.
    if (target.is_absolute()) done = "/";
    pushParts(pending, target);
  }
  return done;
}

RootGuard::RootGuard(const fs::path& root) : root_(root), resolved_(resolvedPath(root)) {}

bool RootGuard::inside(const fs::path& path) const {
  const fs::path where = resolvedPath(path);
  if (where.empty() || resolved_.empty()) return false;
  // Compares by components, so "/srv/root2" is not inside "/srv/root".
  return std::mismatch(resolved_.begin(), resolved_.end(), where.begin(), where.end()).first == resolved_.end();
}

void RootGuard::require(const fs::path& path) const {
  if (inside(path)) return;
  // Resolved again only to name the destination in the message.
  const fs::path where = resolvedPath(path);
  throw LinkOutOfRoot(path.string() + " leads out of the polling root " + root_.string() +
                      " through a symbolic link, to " + (where.empty() ? "a loop of links" : where.string()));
}

}  // namespace polling
