// Symbolic links that lead out of the polling root, met by the commands that walk and move
// the polling folders, through the real executable: whatever the link, no file outside
// changes (every file's SHA-256 and the tree's listing are the same after the command),
// and where a command comes to the link it skips it with a log line that names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "package/package_format.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/sha256.hpp"
#include "support/installation.hpp"
#include "support/vsftpd_server.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr year_month_day kFileDate{year{2024}, month{3}, day{5}};

// Where each link sits below the polling root; it leads to the same path below the
// outside tree, which holds what a station's folders hold.
struct LinkCase {
  const char* name;
  std::vector<std::string> links;  // relative paths; "<in>" and "<out>" stand for the packages' names
};

const LinkCase kLinkCases[] = {
    {"StationFolder", {"In/0001", "Out/0001"}},
    {"Sent", {"Out/0001/Sent"}},
    {"Received", {"In/0001/Received"}},
    {"Process", {"In/0001/Process", "Out/0001/Process"}},
    {"FileInFiles", {"In/0001/Files/<in>", "Out/0001/Files/<out>"}},
    {"FileInSent", {"Out/0001/Sent/<out>"}},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

enum class Command { ProcessIn, Tidy, PackagesRetry, PackagesDiscard, FtpUpload };

struct CommandCase {
  Command command;
  const char* name;
  // The link cases whose links this command comes to; it leaves the others untouched.
  std::vector<std::string> meets;
};

const CommandCase kCommands[] = {
    {Command::ProcessIn, "ProcessIn", {"StationFolder", "Received", "Process", "FileInFiles"}},
    {Command::Tidy, "TidyKeepDays", {"StationFolder", "Sent", "Received", "Process", "FileInFiles", "FileInSent"}},
    {Command::PackagesRetry, "PackagesRetry", {"StationFolder", "FileInFiles"}},
    {Command::PackagesDiscard, "PackagesDiscard", {"StationFolder"}},
    {Command::FtpUpload, "FtpUpload", {"StationFolder", "Sent", "FileInFiles", "FileInSent"}},
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Every file and folder below `dir` with the SHA-256 of each file.
std::map<std::string, std::string> treeDigest(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = fs::relative(entry.path(), dir).string();
    tree[path] = entry.is_symlink() ? "link" : entry.is_directory() ? "folder" : sha256OfFile(entry.path());
  }
  return tree;
}

class LinksOutOfRootTest : public test::InstallationTest,
                           public ::testing::WithParamInterface<std::tuple<LinkCase, CommandCase>> {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    addStores({"0001"});
    exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE, P_STATUS) VALUES ('0001', 'T', '0')"});
    // Tidy moves this store's packages of 1 to 30 days ago from Files/ to Sent/.
    writeIni("Polling.ini", "GENERAL", "DELETE_FROM_DAY", "1");
    writeIni("Polling.ini", "GENERAL", "DELETE_TO_DAY", "30");
    const package::PackageStation station{root().string(), "0001", "0000"};
    inPackage = package::receivedPackageNames('0', station, kFileDate).combined;
    const sys_days today{localDay(clock().now())};
    outPackage = package::writtenPackageNames(true, station, year_month_day{today - days{10}}).combined;
  }

  fs::path root() const { return home.path() / "DB" / "Polling"; }

  std::string named(std::string path) const {
    for (const auto& [mark, name] : {std::pair{"<in>", inPackage}, std::pair{"<out>", outPackage}})
      if (const auto at = path.find(mark); at != std::string::npos) path.replace(at, std::string(mark).size(), name);
    return path;
  }

  // A station's folders with their files, all written a month ago: old enough for tidy.
  // Inside, the package put aside waits to be sent back to Files/.
  void makeStationTree(const fs::path& base, const std::string& whose) {
    std::vector<std::string> files = {"In/0001/Received/ZeroSys.gdb", "In/0001/Process/ZeroSys.gdb",
                                      "In/0001/Updated/<in>",         "In/0001/Rejected/<in>",
                                      "Out/0001/Files/<out>",         "Out/0001/Sent/<out>",
                                      "Out/0001/Process/ZeroSys1.gdb", "Out/0001/Resume/M01-0001.#ZV"};
    if (whose == "outside") files.push_back("In/0001/Files/<in>");
    const auto monthAgo = fs::file_time_type::clock::now() - days{30};
    for (const std::string& file : files) {
      const fs::path path = base / named(file);
      fs::create_directories(path.parent_path());
      std::ofstream(path) << whose << " " << named(file) << "\n";
      fs::last_write_time(path, monthAgo);
    }
  }

  test::RunResult run(Command command) {
    switch (command) {
      case Command::ProcessIn: return test::runPolling(home.path(), "process-in --date 05/03/2024");
      case Command::Tidy: return test::runPolling(home.path(), "tidy --keep-days 1");
      case Command::PackagesRetry: return test::runPolling(home.path(), "packages retry '" + inPackage + "'");
      case Command::PackagesDiscard: return test::runPolling(home.path(), "--yes packages discard '" + inPackage + "'");
      case Command::FtpUpload: return upload();
    }
    return {};
  }

  // ftp-upload against vsftpd, serving a folder of its own.
  test::RunResult upload() {
    const test::TempDir serverRoot;
    fs::create_directories(serverRoot.path() / "Polling");
    EXPECT_EQ(chown((serverRoot.path() / "Polling").c_str(), test::VsftpdServer::uid(), static_cast<gid_t>(-1)), 0);
    fs::permissions(serverRoot.path(), fs::perms(0755));
    const test::VsftpdServer server(serverRoot.path(), true);
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "FTP");
    writeIni("Polling.ini", "FTP", "SERVER_HOSTNAME", server.host());
    writeIni("Polling.ini", "FTP", "USER_NAME", server.user());
    writeIni("Polling.ini", "FTP", "PASSWORD", server.password());
    writeIni("Polling.ini", "FTP", "USED_PASSIVE", "1");
    return test::runPolling(home.path(), "ftp-upload");
  }

  // The log lines, of every log, that name `link` as a symbolic link.
  std::vector<std::string> linesNaming(const std::string& link) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.path() / "Log" / "Polling", ec)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        if (line.find("/" + link) != std::string::npos && line.find("symbolic link") != std::string::npos)
          found.push_back(line);
    }
    return found;
  }

  std::string inPackage, outPackage;
};

TEST_P(LinksOutOfRootTest, NothingOutsideChangesAndTheLinkIsNamed) {
  const auto& [links, command] = GetParam();
  if (command.command == Command::FtpUpload)
    if (const std::string why = test::VsftpdServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
  const test::TempDir outside;
  makeStationTree(root(), "inside");
  makeStationTree(outside.path(), "outside");
  for (const std::string& link : links.links) {
    fs::remove_all(root() / named(link));
    fs::create_directories((root() / named(link)).parent_path());
    fs::create_symlink(outside.path() / named(link), root() / named(link));
  }
  const auto before = treeDigest(outside.path());

  const auto result = run(command.command);

  EXPECT_EQ(treeDigest(outside.path()), before) << result.output;
  const bool meets = std::find(command.meets.begin(), command.meets.end(), links.name) != command.meets.end();
  std::vector<std::string> naming;
  for (const std::string& link : links.links) {
    const auto lines = linesNaming(named(link));
    naming.insert(naming.end(), lines.begin(), lines.end());
  }
  if (meets)
    EXPECT_FALSE(naming.empty()) << "no log line names the link\n" << result.output;
  else
    EXPECT_EQ(naming, std::vector<std::string>{}) << "the command does not come to this link";
}

INSTANTIATE_TEST_SUITE_P(
    LinkByCommand, LinksOutOfRootTest, ::testing::Combine(::testing::ValuesIn(kLinkCases), ::testing::ValuesIn(kCommands)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace polling
