// Where a path below the polling root leads, links followed, and whether it stays inside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/root_guard.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;

// The guard is given a link to the root rather than the root itself, so inside() and require()
// compare where paths lead. Every case goes through both calls, and through resolvedPath()
// wherever leadsTo is set.
TEST(RootGuard, ALinkIsFollowedWhileItStaysInsideTheRoot) {
  test::TempDir dir;
  const fs::path root = dir.path() / "Polling";
  const fs::path outside = dir.path() / "elsewhere";
  fs::create_directories(root / "In" / "0001" / "Files");
  fs::create_directories(root / "Archive");
  fs::create_directories(outside / "Sent");
  std::ofstream(outside / "secret.txt") << "secret\n";
  // A link that leads into the root, one that leads out, one out to nothing, and one that
  // climbs out with "..".
  fs::create_directory_symlink(root / "Archive", root / "In" / "0001" / "Updated");
  // Sent leads outside, so a later ".." climbs from outside and not from In/0001:
  // Sent/../../0001/Files goes to outside, then to dir, then to dir/0001/Files, which lies outside
  // the root.
  fs::create_directory_symlink(outside / "Sent", root / "In" / "0001" / "Sent");
  // A link to a missing file still resolves to its target, so a dangling link is judged by where
  // it points.
  fs::create_symlink(outside / "missing.#ZV", root / "In" / "0001" / "Files" / "gone.#ZV");
  fs::create_symlink("../../../../elsewhere/secret.txt", root / "In" / "0001" / "Files" / "climb.#ZV");
  // Two links that point at each other never resolve, and resolvedPath gives an empty path for
  // them. That is why the loop case for loop-a leaves leadsTo empty and the check comes after the
  // loop.
  fs::create_symlink("loop-b", root / "loop-a");
  fs::create_symlink("loop-a", root / "loop-b");
  // The root reached through a link of its own.
  fs::create_directory_symlink(root, dir.path() / "root-link");

  struct Case {
    fs::path path;
    bool inside;
    fs::path leadsTo;  // empty: not checked
  };
  const Case cases[] = {
      {root, true, root},
      {root / "In/0001/Files/", true, root / "In/0001/Files"},
      {root / "In/0001/Files/not-there-yet.#ZV", true, root / "In/0001/Files/not-there-yet.#ZV"},
      {root / "In/0001/Updated/M-2024.#ZV", true, root / "Archive/M-2024.#ZV"},
      {root / "In/0001/Sent", false, outside / "Sent"},
      {root / "In/0001/Sent/../../0001/Files", false, dir.path() / "0001/Files"},
      {root / "In/0001/Files/gone.#ZV", false, outside / "missing.#ZV"},
      {root / "In/0001/Files/climb.#ZV", false, outside / "secret.txt"},
      {root / "loop-a", false, ""},
      {dir.path() / "root-link" / "In" / "0001", true, root / "In/0001"},
  };
  const RootGuard guard(dir.path() / "root-link");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(guard.inside(c.path), c.inside);
    if (!c.leadsTo.empty()) {
      EXPECT_EQ(resolvedPath(c.path), c.leadsTo);
    }
    if (c.inside) {
      EXPECT_NO_THROW(guard.require(c.path));
      continue;
    }
    try {
      guard.require(c.path);
      ADD_FAILURE() << "expected LinkOutOfRoot";
    } catch (const LinkOutOfRoot& e) {
      // rfind at position 0 matches only at the start. The check is that the message begins with
      // the path as given and the root as named to the guard; the target after " to " is not
      // compared.
      EXPECT_EQ(std::string(e.what()).rfind(c.path.string() + " leads out of the polling root " +
                                                (dir.path() / "root-link").string() + " through a symbolic link, to ",
                                            0),
                0u)
          << e.what();
    }
  }
  EXPECT_EQ(resolvedPath(root / "loop-a"), fs::path());
}

}  // namespace
}  // namespace polling
