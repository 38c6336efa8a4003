// Pruning of old packages and working copies: `tidy --keep-days N` and the schedule's
// [HOUSEKEEPING] KEEP_DAYS, run through the program on a polling root of old and new files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/installation.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;

struct PlacedFile {
  const char* path;  // below the polling root
  int ageDays;
  bool stays;
};

// With 30 days kept: what goes and what stays.
constexpr PlacedFile kTree[] = {
    {"Out/0001/Sent/00000001.ZIP", 40, false},
    {"Out/0001/Sent/00000002.ZIP", 29, true},
    {"Out/0001/Files/00000003.ZIP", 400, true},  // waits to be sent
    {"Out/0001/Process/ZeroSys1.gdb", 31, false},
    {"Out/0001/Process/ZeroSys.gdb", 1, true},
    {"Out/0001/Resume/SYS.#ZV", 45, false},
    {"Out/0001/Note.txt", 400, true},  // beside the folders, not in one that is pruned
    {"In/0001/Files/00010000.ZIP", 400, true},  // waits to be taken in
    {"In/0001/Updated/00010001.ZIP", 31, false},
    {"In/0001/Updated/00010002.ZIP", 0, true},
    {"In/0001/Rejected/00010003.ZIP", 90, false},
    {"In/0001/Received/SYS.#ZV", 60, false},
    {"In/0001/Process/ZeroStk.gdb", 60, false},
    {"In/0001/Updated/kept/00010004.ZIP", 90, true},  // in a subfolder
    {"Out/0009/Sent/00090001.ZIP", 365, false},        // a station removed since
    {"ZeroSys.gdb", 400, true},                         // the templates are the root's
};

class PruneTest : public test::InstallationTest {
 protected:
  fs::path root() const { return home.path() / "DB/Polling"; }

  void placeTree() {
    const auto now = fs::file_time_type::clock::now();
    for (const PlacedFile& f : kTree) {
      const fs::path file = root() / f.path;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "package " << f.path;
      fs::last_write_time(file, now - std::chrono::days{f.ageDays} - std::chrono::hours{1});
    }
  }

  void expectWhatStays(const std::string& output) {
    for (const PlacedFile& f : kTree)
      EXPECT_EQ(fs::exists(root() / f.path), f.stays)
          << f.path << ", " << f.ageDays << " days old, should " << (f.stays ? "stay" : "go") << "\n"
          << output;
  }
};

TEST_F(PruneTest, TidyKeepDaysRemovesOldSentTakenInRejectedAndWorkingFilesOnly) {
  placeTree();
  const auto result = test::runPolling(home.path(), "tidy --keep-days 30");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectWhatStays(result.output);
  EXPECT_NE(result.output.find("8 old file(s) removed"), std::string::npos) << result.output;
}

TEST_F(PruneTest, TidyWithoutKeepDaysRemovesNothing) {
  placeTree();
  const auto result = test::runPolling(home.path(), "tidy");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  for (const PlacedFile& f : kTree) EXPECT_TRUE(fs::exists(root() / f.path)) << f.path;
}

TEST_F(PruneTest, KeepDaysBelowOneIsAUsageError) {
  for (const char* args : {"tidy --keep-days 0", "tidy --keep-days -3", "tidy --keep-days x"})
    EXPECT_EQ(test::runPolling(home.path(), args).exitCode, 2) << args;
}

TEST_F(PruneTest, TheSchedulePrunesByKeepDaysOfPollingIni) {
  placeTree();
  writeIni("Polling.ini", "HOUSEKEEPING", "KEEP_DAYS", "30");
  const auto result = test::runPolling(home.path(), "schedule --once");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectWhatStays(result.output);
}

TEST_F(PruneTest, TheScheduleWithoutKeepDaysPrunesNothing) {
  placeTree();
  const auto result = test::runPolling(home.path(), "schedule --once");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  for (const PlacedFile& f : kTree) EXPECT_TRUE(fs::exists(root() / f.path)) << f.path;
}

}  // namespace
}  // namespace polling
