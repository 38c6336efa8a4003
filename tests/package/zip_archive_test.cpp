// The zip archive owner: entries stay inside their target directory, and a failed
// extraction leaves nothing half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/zip_archive.hpp"
#include "support/temp_dir.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ZipArchive, BareEntryNameDropsEveryDirectoryPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"ZeroSys.gdb", "ZeroSys.gdb"}, {"dir/z", "z"},   {"../x", "x"},       {"/abs/y", "y"},
      {"a\\..\\w", "w"},              {"a/b/../c", "c"}, {"..", ""},         {"dir/..", ""},
      {"dir/", ""},                   {".", ""},         {"...", "..."},     {"C:\\Polling\\M01.#ZV", "M01.#ZV"},
  };
  for (const auto& [name, bare] : cases) EXPECT_EQ(bareEntryName(name), bare) << name;
}

TEST(ZipArchive, EntriesWithDirectoryPartsAreWrittenUnderTheirBareNamesInsideTheTarget) {
  TempDir dir;
  const fs::path base = dir.path();
  writeFile(base / "src" / "data", "payload");
  writeFile(base / "outside.txt", "keep");
  const fs::path target = base / "target";
  fs::create_directory(target);
  // A link planted under an entry's name must be replaced, not written through.
  fs::create_symlink(base / "outside.txt", target / "x");

  const fs::path archive = base / "evil.zip";
  ZipArchive writer = ZipArchive::create(archive);
  for (const char* name : {"../x", "/abs/y", "dir/z", "a\\..\\w", ".."}) writer.addFile(base / "src" / "data", name);
  writer.commit();
  const auto listed = test::run("unzip -Z1 '" + archive.string() + "'");
  ASSERT_EQ(listed.output, "../x\n/abs/y\ndir/z\na\\..\\w\n..\n");

  ZipArchive reader = ZipArchive::open(archive);
  reader.extractAll(target);

  EXPECT_EQ(namesIn(target), (std::vector<std::string>{"w", "x", "y", "z"}));
  for (const char* name : {"w", "x", "y", "z"}) {
    EXPECT_FALSE(fs::is_symlink(target / name)) << name;
    EXPECT_EQ(test::readFile(target / name), "payload") << name;
  }
  EXPECT_EQ(test::readFile(base / "outside.txt"), "keep");
  EXPECT_EQ(namesIn(base), (std::vector<std::string>{"evil.zip", "outside.txt", "src", "target"}));
  EXPECT_FALSE(fs::exists("/abs/y"));
}

TEST(ZipArchive, DamagedEntryLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const fs::path base = dir.path();
  writeFile(base / "src" / "ZeroApp.gdb", std::string(5000, 'A') + "MIDDLE" + std::string(5000, 'B'));
  // Stored without compression, so that one changed byte reaches the checksum.
  ASSERT_EQ(test::run("cd '" + base.string() + "/src' && zip -q -0 ../stored.zip ZeroApp.gdb").exitCode, 0);
  std::string bytes = test::readFile(base / "stored.zip");
  bytes[bytes.find("MIDDLE")] = 'X';
  writeFile(base / "stored.zip", bytes);
  writeFile(base / "target" / "ZeroApp.gdb", "old");

  ZipArchive reader = ZipArchive::open(base / "stored.zip");
  try {
    reader.extractAll(base / "target");
    FAIL() << "a damaged entry was extracted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot extract ZeroApp.gdb from " + (base / "stored.zip").string() + ": ", 0),
              0u)
        << e.what();
  }
  EXPECT_EQ(namesIn(base / "target"), std::vector<std::string>{"ZeroApp.gdb"});
  EXPECT_EQ(test::readFile(base / "target" / "ZeroApp.gdb"), "old");
}

// An entry that declares less than it inflates to is refused as soon as it passes its
// declared size, before it fills the disk; nothing of it stays.
TEST(ZipArchive, EntryLargerThanItsDeclaredSizeIsRefused) {
  TempDir dir;
  const fs::path base = dir.path();
  writeFile(base / "src" / "ZeroHis.gdb", std::string(std::size_t{4} << 20, '\0'));
  ASSERT_EQ(test::run("cd '" + base.string() + "/src' && zip -q ../lying.zip ZeroHis.gdb").exitCode, 0);
  // The uncompressed size in the local header (offset 22) and the central directory
  // (offset 24) both say 1,000 bytes.
  std::string bytes = test::readFile(base / "lying.zip");
  const auto declare = [&](const std::string& signature, size_t offset) {
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    const char small[4] = {static_cast<char>(0xE8), 0x03, 0, 0};
    bytes.replace(at + offset, 4, small, 4);
  };
  declare(std::string("PK\x03\x04", 4), 22);
  declare(std::string("PK\x01\x02", 4), 24);
  writeFile(base / "lying.zip", bytes);

  ZipArchive reader = ZipArchive::open(base / "lying.zip");
  ASSERT_EQ(reader.entries().size(), 1u);
  EXPECT_EQ(reader.entries().front().size, 1000u);
  fs::create_directories(base / "target");
  EXPECT_THROW(reader.extractAll(base / "target"), std::runtime_error);
  EXPECT_EQ(namesIn(base / "target"), std::vector<std::string>{});
}

// What this machine cannot write is told apart from a damaged archive.
TEST(ZipArchive, AFileThatCannotBeWrittenIsALocalError) {
  TempDir dir;
  writeFile(dir.path() / "src" / "ZeroSys.gdb", "database");
  ZipArchive writer = ZipArchive::create(dir.path() / "sound.zip");
  writer.addFile(dir.path() / "src" / "ZeroSys.gdb", "ZeroSys.gdb");
  writer.commit();
  // A file where the target directory should be.
  writeFile(dir.path() / "target", "not a directory");
  ZipArchive reader = ZipArchive::open(dir.path() / "sound.zip");
  EXPECT_THROW(reader.extractAll(dir.path() / "target"), LocalFileError);
}

TEST(ZipArchive, ErrorsNameTheArchive) {
  TempDir dir;
  writeFile(dir.path() / "plain.txt", "not an archive");
  const std::pair<fs::path, std::string> cases[] = {
      {dir.path() / "missing.zip", "Cannot open archive " + dir.file("missing.zip") + ": "},
      {dir.path() / "plain.txt", "Cannot open archive " + dir.file("plain.txt") + ": "},
  };
  for (const auto& [archive, message] : cases) {
    try {
      ZipArchive::open(archive);
      ADD_FAILURE() << archive << " opened";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
    }
  }
  ZipArchive writer = ZipArchive::create(dir.path() / "out.zip");
  writer.addFile(dir.path() / "absent.gdb", "absent.gdb");
  try {
    writer.commit();
    FAIL() << "an archive of a missing file was written";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot write archive " + dir.file("out.zip") + ": ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out.zip"));
}

}  // namespace
}  // namespace polling
