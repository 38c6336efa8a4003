#include "process_in/package_closer.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.hpp"
#include "support/tmpfs_mount.hpp"

namespace polling::process_in {
namespace {

namespace fs = std::filesystem;

// A station's working folders as a merged package leaves them: its part archive in
// Received/, its databases in Process/ (one of them still connected).
class PackageCloserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"Received", "Process"}) fs::create_directories(in / dir);
    std::ofstream(in / "Received" / "R03-0001.#ZV") << "part";
    stock = test::createEmptyDatabase((in / "Process" / "ZeroStk.gdb").string());
  }
  std::array<db::Attachment, 4> connections() { return {db::Attachment(), db::Attachment(), std::move(stock), db::Attachment()}; }
  bool empty(const char* dir) const { return fs::is_empty(in / dir); }

  test::TempDir home;
  const std::string root = home.file("Polling");
  const package::PackageStation station{root, "0001", "0000"};
  const fs::path in = root + "/In/0001";
  db::Attachment stock;
};

TEST_F(PackageCloserTest, ClosesTheDatabasesAndEmptiesTheFoldersBeforeWaitReturns) {
  PackageCloser closer;
  closer.close(connections(), station);
  closer.wait();
  EXPECT_TRUE(empty("Received"));
  EXPECT_TRUE(empty("Process"));
}

// The closing runs beside the next station's work: a folder it cannot empty is reported
// by the next wait, once.
TEST_F(PackageCloserTest, AFolderThatCannotBeEmptiedIsReportedByTheNextWait) {
  stock = db::Attachment();
  test::TmpfsMount mount(in / "Process", "size=1m");
  if (!mount.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  std::ofstream((in / "Process" / "ZeroStk.gdb").string()) << "database";
  ASSERT_EQ(::mount("tmpfs", (in / "Process").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);

  PackageCloser closer;
  closer.close(connections(), station);
  try {
    closer.wait();
    FAIL() << "no error reported";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((in / "Process" / "ZeroStk.gdb").string()), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(closer.wait());
  EXPECT_TRUE(empty("Received"));
}

}  // namespace
}  // namespace polling::process_in
