// Transfers through the real engine (libFtpE.so) and a real FTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "support/ftp_server.hpp"
#include "support/server_process.hpp"
#include "support/silent_server.hpp"
#include "support/recording_prompter.hpp"
#include "support/recording_view.hpp"
#include "transfer/transfer_commands.hpp"
#include "transfer_fixture.hpp"

namespace polling::transfer {
namespace {

namespace fs = std::filesystem;
using test::readFile;

class FtpTransferTest : public test::TransferTest {
 protected:
  // One FTP server serves the whole suite. It is started over a temporary root with the account
  // poller/s3cret.
  static void SetUpTestSuite() {
    InstallationTest::SetUpTestSuite();
    serverRoot_ = std::make_unique<test::TempDir>();
    server_ = std::make_unique<test::FtpServer>(serverRoot_->path(), "poller", "s3cret");
  }
  static void TearDownTestSuite() {
    // The server is stopped before its root directory is destroyed, which is the reverse of the
    // order they were built in.
    server_.reset();
    serverRoot_.reset();
    InstallationTest::TearDownTestSuite();
  }
  void SetUp() override {
    TransferTest::SetUp();
    // The server root is emptied before each test, so files left by an earlier test cannot be
    // fetched or compared.
    for (const auto& entry : fs::directory_iterator(serverRoot_->path())) fs::remove_all(entry.path());
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "FTP");
    ftp("SERVER_HOSTNAME", server_->host());
    ftp("USER_NAME", "poller");
    ftp("PASSWORD", "s3cret");
    ftp("USED_PASSIVE", "1");
  }
  // This maps a server-relative path to its file under the server's root directory.
  fs::path onServer(const std::string& path) { return serverRoot_->path() / path; }

  static inline std::unique_ptr<test::TempDir> serverRoot_;
  static inline std::unique_ptr<test::FtpServer> server_;
};

TEST_F(FtpTransferTest, AnUploadPutsThePackageInTheStationsFolderAndKeepsItInSent) {
  addStations({{"0001", "T"}, {"0002", "T"}});
  // Passive and active mode alike.
  for (const char* passive : {"1", "0"}) {
    SCOPED_TRACE(std::string("USED_PASSIVE=") + passive);
    ftp("USED_PASSIVE", passive);
    // Sent is removed so the check below can only pass if this pass moved the package there.
    fs::remove_all(root() + "/Out/0001/Sent");
    writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
    EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Completed);
    EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), "package of 0001");
    EXPECT_EQ(readFile(root() + "/Out/0001/Sent/" + kPackage), "package of 0001");
    // A sent package is moved from Files to Sent, not copied.
    EXPECT_FALSE(fs::exists(root() + "/Out/0001/Files/" + kPackage));
    // Nothing half-sent is left on the server.
    EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage + ".part")));
  }
  EXPECT_NE(pollingLog().find("[] - FTP Connection-FTP Upload "), std::string::npos);
  EXPECT_EQ(pollingLog().find("(Error)"), std::string::npos) << pollingLog();
}

TEST_F(FtpTransferTest, ADownloadAtTheRemoteStoreFetchesThePackagesAddressedToIt) {
  addStations({{"0000", "T"}});
  // Only the package in store 0001's own folder is fetched. The text file and the package in
  // another store's folder stay behind.
  writeText(onServer(kOutbox + kPackage), "package for 0001");
  writeText(onServer(kOutbox + "notes.txt"), "not a package");
  writeText(onServer("Polling/Out/0002/Files/0000/M-2024-03-05-0002.#ZV"), "for someone else");
  EXPECT_EQ(command(FtpJob::Receive, "0001", "N"), CommandResult::Completed);
  EXPECT_EQ(readFile(root() + "/In/0000/Files/" + kPackage), "package for 0001");
  EXPECT_FALSE(fs::exists(root() + "/In/0000/Files/notes.txt"));
  EXPECT_FALSE(fs::exists(root() + "/In/0000/Files/M-2024-03-05-0002.#ZV"));
  EXPECT_FALSE(fs::exists(root() + "/In/0000/Files/" + kPackage + ".part"));
  // Without DELETE_FTP_FILE_AFTER_RECEIVED the server keeps its copy.
  EXPECT_TRUE(fs::exists(onServer(kOutbox + kPackage)));
}

// What a view showed, each run of equal values once.
template <class T>
std::vector<T> changes(std::vector<T> shown) {
  // std::unique drops only adjacent repeats. For example, {0, 0, 50, 50} becomes {0, 50}, while a
  // value that returns after another one is kept.
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  return shown;
}

TEST_F(FtpTransferTest, TheViewFollowsEachPackageAsItMoves) {
  using app::RunGauge;
  using app::RunLabel;
  using Texts = std::vector<std::string>;
  addStations({{"0001", "T"}, {"0002", "T"}});
  const std::string second = "M-2024-03-05-0002.#ZV";
  // 3 << 20 is 3 MiB, which is large enough for the progress gauge to be reported more than once
  // per package.
  const std::string big(3 << 20, 'x');
  writeText(root() + "/Out/0001/Files/" + kPackage, big);
  writeText(root() + "/Out/0002/Files/" + second, big);
  test::RecordingView sent;
  ASSERT_EQ(command(FtpJob::Send, "0000", "Y", &sent), CommandResult::Completed);
  EXPECT_EQ(changes(sent.textsOf(RunLabel::lblStation)), (Texts{"0001", "0002"}));
  EXPECT_EQ(changes(sent.textsOf(RunLabel::lblFiles)), (Texts{kPackage, second}));
  EXPECT_EQ(changes(sent.textsOf(RunLabel::lblStatus)), Texts{"Sending"});
  // With two stations, Gauge1 shows only 0 and then 50.
  EXPECT_EQ(changes(sent.positionsOf(RunGauge::Gauge1)), (std::vector<int>{0, 50}));
  const auto moved = sent.positionsOf(RunGauge::Gauge2);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front(), 0);
  EXPECT_EQ(moved.back(), 100);
  // This counts the raw positions, not the deduplicated ones. Two packages give two hits at 100.
  EXPECT_EQ(std::count(moved.begin(), moved.end(), 100), 2) << "each package reaches its end once";

  // The remote store 0001 fetches what was sent to it.
  exec("ZorvStk", {"DELETE FROM POL_STATION"});
  addStations({{"0000", "T"}});
  test::RecordingView fetched;
  ASSERT_EQ(command(FtpJob::Receive, "0001", "N", &fetched), CommandResult::Completed);
  EXPECT_EQ(changes(fetched.textsOf(RunLabel::lblFiles)), Texts{kPackage});
  EXPECT_EQ(changes(fetched.textsOf(RunLabel::lblStatus)), Texts{"Receiving"});
  EXPECT_EQ(fetched.positionsOf(RunGauge::Gauge2).back(), 100);
  // The whole 3 MiB package arrives unchanged.
  EXPECT_EQ(readFile(root() + "/In/0000/Files/" + kPackage), big);
}

TEST_F(FtpTransferTest, TheReplaceAndDeleteFlagsDecideWhatHappensToBothCopies) {
  addStations({{"0000", "T"}});
  struct Case {
    const char* replace;
    const char* remove;
    bool localBefore;
    const char* localAfter;
    bool serverAfter;
  };
  // Replace "0" keeps an existing local file. "1" overwrites it. Delete removes the server copy
  // only after a fetch, so a file that is kept because it exists locally stays on the server.
  const Case cases[] = {
      {"0", "0", true, "older", true},   // an existing local file is kept, and so is the server's
      {"1", "0", true, "newer", true},   // replaced
      {"F", "1", false, "newer", false}, // fetched, then deleted on the server
      {"0", "1", true, "older", true},   // not fetched: the server copy is not deleted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("replace ") + c.replace + " delete " + c.remove + (c.localBefore ? " local" : ""));
    ftp("REPLACE_LOCAL_EXISTS_FILE", c.replace);
    ftp("DELETE_FTP_FILE_AFTER_RECEIVED", c.remove);
    // Clearing the local Files folder lets localBefore alone decide whether a local copy exists.
    fs::remove_all(root() + "/In/0000/Files");
    if (c.localBefore) writeText(root() + "/In/0000/Files/" + kPackage, "older");
    writeText(onServer(kOutbox + kPackage), "newer");
    EXPECT_EQ(command(FtpJob::Receive, "0001", "N"), CommandResult::Completed);
    EXPECT_EQ(readFile(root() + "/In/0000/Files/" + kPackage), c.localAfter);
    EXPECT_EQ(fs::exists(onServer(kOutbox + kPackage)), c.serverAfter);
  }
}

TEST_F(FtpTransferTest, AServerThatRefusesOrDoesNotListenIsLoggedAndNoPackageIsLost) {
  addStations({{"0001", "T"}});
  struct Case {
    const char* what;
    std::string host;
    const char* password;
    const char* says;  // the step that failed and what to do
  };
  // A refused login and a closed port must each fail with a message that names the step.
  const Case cases[] = {
      {"refused login", server_->host(), "wrong",
       "Login failed: the FTP server refused the account (530 Authentication failed.): check USER_NAME and PASSWORD"},
      {"not listening", "127.0.0.1:" + std::to_string(test::closedPort()), "s3cret",
       "Connect failed: cannot reach the FTP server 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home.file("Log"));
    ftp("SERVER_HOSTNAME", c.host);
    ftp("PASSWORD", c.password);
    writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
    EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Failed);
    // A failed send leaves the package in Files and moves nothing to Sent.
    EXPECT_EQ(readFile(root() + "/Out/0001/Files/" + kPackage), "package of 0001");
    EXPECT_FALSE(fs::exists(root() + "/Out/0001/Sent/" + kPackage));
    EXPECT_NE(pollingLog().find("[0001] - FTP Upload : " + kPackage + ": "), std::string::npos) << pollingLog();
    EXPECT_NE(pollingLog().find("   (Error) \r\n"), std::string::npos) << pollingLog();
    EXPECT_NE(stationLog("0001").find("   (Error) \r\n"), std::string::npos);
    EXPECT_NE(stationLog("0001").find(c.says), std::string::npos) << stationLog("0001");

    // The receive that follows has the delete flag on and still must not remove the waiting server
    // copy when the connection fails.
    writeText(onServer(kOutbox + kPackage), "waiting");
    ftp("DELETE_FTP_FILE_AFTER_RECEIVED", "1");
    // Station 0000 replaces 0001 so that own store 0001 downloads from it.
    exec("ZorvStk", {"DELETE FROM POL_STATION", "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0000', 'T')"});
    EXPECT_EQ(command(FtpJob::Receive, "0001", "N"), CommandResult::Failed);
    EXPECT_TRUE(fs::exists(onServer(kOutbox + kPackage)));
    EXPECT_FALSE(fs::exists(root() + "/In/0000/Files/" + kPackage));
    EXPECT_NE(stationLog("0000").find("] - FTP Download : /Polling/Out/0001/Files/0000/: "), std::string::npos);
    // Station 0001 is restored for the next case's upload.
    exec("ZorvStk", {"DELETE FROM POL_STATION", "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES ('0001', 'T')"});
  }
}

// A part left by a client that was killed is replaced by the next upload.
TEST_F(FtpTransferTest, TheNextUploadReplacesAStalePart) {
  addStations({{"0001", "T"}});
  const std::string package(100 * 1024, 'p');
  writeText(root() + "/Out/0001/Files/" + kPackage, package);
  ftp("SERVER_HOSTNAME", server_->host());
  // This stale part must be replaced and then removed by a complete upload of 100 KiB.
  writeText(onServer(kOutbox + kPackage + ".part"), "left by a client that was killed");
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Completed) << pollingLog();
  EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), package);
  EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage + ".part")));
}

// A server that takes the connection but never greets, and one that greets but never
// answers the login: each time-out names its step, and the login's is its own.
TEST_F(FtpTransferTest, ATimeOutNamesTheStepThatTookTooLong) {
  addStations({{"0001", "T"}});
  struct Case {
    bool greets;
    const char* says;
  };
  const Case cases[] = {
      {false, "Connect timed out: the FTP server 127.0.0.1:"},
      {true, "Login timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove_all(home.file("Log"));
    // An empty greeting means the silent server accepts the connection but never speaks. The
    // server lives only for this iteration.
    const test::SilentServer silent(c.greets ? "220 Polling test server\r\n" : "");
    ftp("SERVER_HOSTNAME", "127.0.0.1:" + std::to_string(silent.port()));
    writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
    EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Failed);
    EXPECT_NE(stationLog("0001").find(c.says), std::string::npos) << stationLog("0001");
    // On a time-out the package stays in Files.
    EXPECT_EQ(readFile(root() + "/Out/0001/Files/" + kPackage), "package of 0001");
  }
}

TEST_F(FtpTransferTest, TheEngineWritesItsOwnLogWhenAsked) {
  addStations({{"0001", "T"}});
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  ftp("CREATE_LOG_FILE", "0");
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Completed);
  // With CREATE_LOG_FILE=0 the engine writes no FtpE.Log.
  EXPECT_FALSE(fs::exists(home.file("FtpE.Log")));
  // The first send moved the package to Sent, so it is written again for the second send.
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  ftp("CREATE_LOG_FILE", "1");
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Completed);
  const std::string log = readFile(home.file("FtpE.Log"));
  EXPECT_NE(log.find("[0001] Put "), std::string::npos) << log;
  EXPECT_NE(log.find(" to /Polling/Out/0001/Files/0000/   (Done)\r\n"), std::string::npos) << log;
}

TEST_F(FtpTransferTest, TheCommandLineExitsNonZeroWhenATransferFails) {
  addStations({{"0001", "T"}});
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  ftp("PASSWORD", "wrong");
  // test::runPolling runs the program as a command line. This is a different function from the
  // runPolling used in ftp_job_test.
  const auto refused = test::runPolling(home.path(), "ftp-upload");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  ftp("PASSWORD", "s3cret");
  const auto sent = test::runPolling(home.path(), "poll");
  // The poll command with the right password sends the package and exits with 0.
  EXPECT_EQ(sent.exitCode, 0) << sent.output;
  EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), "package of 0001");
}

TEST_F(FtpTransferTest, TheCommandLineSaysPerStationWhatWasSentFetchedKeptAndSkipped) {
  // The installation is the main store 0000; station 0001 sends to it and receives from it.
  addStations({{"0001", "T"}});
  // Station 0001 sends to main store 0000, so its packages wait on the server under 0000's folder
  // for 0001.
  const std::string inbox = "Polling/Out/0000/Files/0001/";
  const std::string kept = "S-2024-03-04-0001.#ZV";
  const std::string fresh = "S-2024-03-05-0001.#ZV";
  struct Case {
    const char* command;
    std::function<void()> arrange;
    std::vector<std::string> lines;  // each expected in the output, in this order
  };
  // In the download case, the dated package that already exists locally is kept because
  // REPLACE_LOCAL_EXISTS_FILE is unset. The fresh one is fetched and readme.txt is skipped. The
  // last upload has nothing left, because the upload before it moved the package to Sent.
  const Case cases[] = {
      {"ftp-download",
       [&] {
         writeText(onServer(inbox + kept), "newer");
         writeText(onServer(inbox + fresh), "fresh");
         writeText(onServer(inbox + "readme.txt"), "not a package");
         writeText(root() + "/In/0001/Files/" + kept, "older");
       },
       {"Station 0001\n", "  Kept     " + kept + "   (Exists)\n", "  Fetched  " + fresh + "\n",
        "  Skipped  readme.txt   (Not a package)\n", "FTP Download completed: 1 fetched, 1 kept, 1 skipped\n"}},
      {"ftp-upload", [&] { writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001"); },
       {"Station 0001\n", "  Sent     " + kPackage + "\n", "FTP Upload completed: 1 sent\n"}},
      {"ftp-upload", [] {}, {"FTP Upload completed: nothing to transfer\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    c.arrange();
    const auto result = test::runPolling(home.path(), c.command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Each search starts where the last match ended, so a line that appears out of order counts as
    // missing.
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = result.output.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << result.output;
      if (found != std::string::npos) at = found + line.size();
    }
  }
  // What was kept is what the engine's log says it kept.
  EXPECT_EQ(readFile(root() + "/In/0001/Files/" + kept), "older");
}

}  // namespace
}  // namespace polling::transfer
