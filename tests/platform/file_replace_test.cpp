// Files that must never replace an earlier one of the same name: the packages taken in
// and rejected keep both, the later under a numbered name.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_replace.hpp"
#include "support/temp_dir.hpp"
#include "support/tmpfs_mount.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;

TEST(KeptName, NumbersTheNameBeforeItsExtensionAndBack) {
  struct Case {
    const char* kept;
    const char* original;
  };
  const Case cases[] = {
      {"R-2024-03-05-0001~2.#ZV", "R-2024-03-05-0001.#ZV"},
      {"R-2024-03-05-0001~17.#ZV", "R-2024-03-05-0001.#ZV"},
      {"notes~3", "notes"},
      // Names the numbering never makes stay as they are.
      {"R-2024-03-05-0001.#ZV", "R-2024-03-05-0001.#ZV"},
      {"R-2024-03-05-0001~1.#ZV", "R-2024-03-05-0001~1.#ZV"},
      {"R-2024-03-05-0001~02.#ZV", "R-2024-03-05-0001~02.#ZV"},
      {"R-2024-03-05-0001~.#ZV", "R-2024-03-05-0001~.#ZV"},
      {"R-2024-03-05-00~1a.#ZV", "R-2024-03-05-00~1a.#ZV"},
  };
  for (const Case& c : cases) EXPECT_EQ(originalName(c.kept), c.original) << c.kept;
  EXPECT_EQ(keptName("R-2024-03-05-0001.#ZV", 2), "R-2024-03-05-0001~2.#ZV");
  EXPECT_EQ(originalName(keptName("M-2024-03-05-S~2.#ZV", 12)), "M-2024-03-05-S~2.#ZV");
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Three packages of one name arrive one after the other, from the same folder or from
// another file system: each is kept, none is written over.
TEST(MoveKeepingBoth, KeepsEveryFileOfOneName) {
  const test::TempDir dir;
  const fs::path other = dir.path() / "other";
  const test::TmpfsMount mount(other, "size=1m");
  for (const bool acrossFileSystems : {false, true}) {
    SCOPED_TRACE(acrossFileSystems ? "across file systems" : "within one");
    if (acrossFileSystems && !mount.mounted()) GTEST_SKIP() << "tmpfs could not be mounted (not root?)";
    const fs::path from = (acrossFileSystems ? other : dir.path()) / "Files";
    const fs::path to = dir.path() / (acrossFileSystems ? "Rejected" : "Updated");
    fs::create_directories(from);
    fs::create_directories(to);
    for (const char* content : {"forged", "real", "again"}) {
      std::ofstream(from / "R-2024-03-05-0001.#ZV") << content;
      moveKeepingBoth(from / "R-2024-03-05-0001.#ZV", to);
      EXPECT_FALSE(fs::exists(from / "R-2024-03-05-0001.#ZV"));
    }
    EXPECT_EQ(contentOf(to / "R-2024-03-05-0001.#ZV"), "forged");
    EXPECT_EQ(contentOf(to / "R-2024-03-05-0001~2.#ZV"), "real");
    EXPECT_EQ(contentOf(to / "R-2024-03-05-0001~3.#ZV"), "again");
    EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator()), 3);
  }
}

TEST(MoveIfAbsent, MovesNothingOntoAName) {
  const test::TempDir dir;
  std::ofstream(dir.file("new")) << "new";
  std::ofstream(dir.file("taken")) << "taken";
  EXPECT_FALSE(moveIfAbsent(dir.path() / "new", dir.path() / "taken"));
  EXPECT_EQ(contentOf(dir.path() / "taken"), "taken");
  EXPECT_EQ(contentOf(dir.path() / "new"), "new");
  EXPECT_TRUE(moveIfAbsent(dir.path() / "new", dir.path() / "free"));
  EXPECT_EQ(contentOf(dir.path() / "free"), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

}  // namespace
}  // namespace polling
