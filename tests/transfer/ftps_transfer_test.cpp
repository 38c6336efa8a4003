// Transfers through explicit TLS: the real engine against pyftpdlib's TLS handler on
// 127.0.0.1, with certificates the test makes. The TLS server refuses USER and PASS
// before AUTH TLS and encrypts every data connection; each server logs the commands it
// got and whether the control connection was encrypted at the time.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "support/ftp_server.hpp"
#include "support/recording_prompter.hpp"
#include "support/test_certificates.hpp"
#include "transfer/transfer_commands.hpp"
#include "transfer_fixture.hpp"

namespace polling::transfer {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// Each test gets its own server root, command log and server, and a Polling.ini set for FTP with
// the same user and password that serve() gives the server, plus one active station 0001.
class FtpsTransferTest : public test::TransferTest {
 protected:
  static void SetUpTestSuite() {
    // The three certificate files are made once, after the installation's suite setup, and are
    // shared by every test in the suite until TearDownTestSuite resets certificates_.
    InstallationTest::SetUpTestSuite();
    certificates_ = std::make_unique<test::TestCertificates>();
    loopback_ = certificates_->signedServer("loopback", "IP:127.0.0.1");
    elsewhere_ = certificates_->signedServer("elsewhere", "DNS:ftp.elsewhere.example");
    unknown_ = certificates_->selfSignedServer("unknown", "IP:127.0.0.1");
  }
  static void TearDownTestSuite() {
    // Teardown runs in the reverse order of SetUpTestSuite: the certificates go before the
    // installation.
    certificates_.reset();
    InstallationTest::TearDownTestSuite();
  }
  void SetUp() override {
    TransferTest::SetUp();
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "FTP");
    ftp("USER_NAME", "poller");
    ftp("PASSWORD", "s3cret");
    ftp("USED_PASSIVE", "1");
    addStations({{"0001", "T"}});
  }

  // Starts a server, with TLS when `pem` names its certificate and key, in clear otherwise,
  // and points SERVER_HOSTNAME at it; its command log starts empty.
  void serve(const std::string& pem) {
    // The previous server is destroyed before its log is removed, so the new server's log holds
    // only its own commands.
    server_.reset();
    fs::remove(commandLog());
    std::vector<std::string> options{"--log", commandLog()};
    // An empty pem leaves out --tls, so serve("") gives a server in clear.
    if (!pem.empty()) options.insert(options.end(), {"--tls", pem});
    server_ = std::make_unique<test::FtpServer>(serverRoot_.path(), "poller", "s3cret", options);
    // The host is read from each new server, so SERVER_HOSTNAME follows the server across calls to
    // serve().
    ftp("SERVER_HOSTNAME", server_->host());
  }
  std::string commandLog() const { return logDir_.file("commands.log"); }
  // The server's command log: one "<COMMAND> secure|clear" line per command.
  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    std::ifstream in(commandLog());
    // A missing log opens as a failed stream and gives an empty vector, which the tests read as
    // the server receiving no commands.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Matches lines such as "USER secure" or "PASS clear"; the trailing space leaves out other
  // commands that begin with the same letters.
  static bool isLogin(const std::string& line) { return line.starts_with("USER ") || line.starts_with("PASS "); }

  fs::path onServer(const std::string& path) { return serverRoot_.path() / path; }

  static inline std::unique_ptr<test::TestCertificates> certificates_;
  static inline std::string loopback_;   // signed by the test's CA, for 127.0.0.1
  static inline std::string elsewhere_;  // signed by the test's CA, for another name
  static inline std::string unknown_;    // self-signed, for 127.0.0.1
  test::TempDir serverRoot_;
  test::TempDir logDir_;
  std::unique_ptr<test::FtpServer> server_;
};

TEST_F(FtpsTransferTest, PackagesTravelEncryptedAndTheLoginOnlyAfterAuthTls) {
  serve(loopback_);
  ftp("TLS_CA_FILE", certificates_->caFile());
  // All four pairs of USE_TLS 2 or 1 with passive or active mode run against one TLS server. Each
  // round clears the command log, the server's Polling folder and the local In folder, so its
  // checks see only that round.
  for (const char* tls : {"2", "1"}) {
    for (const char* passive : {"1", "0"}) {
      // With TLS the engine goes passive whatever USED_PASSIVE says.
      SCOPED_TRACE(std::string("USE_TLS=") + tls + " USED_PASSIVE=" + passive);
      ftp("USE_TLS", tls);
      ftp("USED_PASSIVE", passive);
      fs::remove(commandLog());
      fs::remove_all(onServer("Polling"));
      fs::remove_all(root() + "/In");
      writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
      EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Completed) << pollingLog();
      EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), "package of 0001");
      EXPECT_EQ(readFile(root() + "/Out/0001/Sent/" + kPackage), "package of 0001");

      // The station row becomes 0000, so a receive as store 0001 fetches the main store's package
      // into In/0000. The row is set back to 0001 so the next round can send again.
      exec("ZorvStk", {"UPDATE POL_STATION SET P_STORE = '0000'"});
      EXPECT_EQ(command(FtpJob::Receive, "0001", "N"), CommandResult::Completed) << pollingLog();
      EXPECT_EQ(readFile(root() + "/In/0000/Files/" + kPackage), "package of 0001");
      exec("ZorvStk", {"UPDATE POL_STATION SET P_STORE = '0001'"});

      // Every session opens with AUTH TLS; nothing after it, the login above all, is in clear.
      const std::vector<std::string> got = commands();
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.front(), "AUTH clear");
      size_t logins = 0;
      // The send and the receive each open a session, so "AUTH clear" can appear more than once;
      // every other line must end in " secure".
      for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == "AUTH clear") continue;
        EXPECT_TRUE(got[i].ends_with(" secure")) << got[i];
        if (isLogin(got[i])) ++logins;
      }
      // At least one login has to be found, or the loop above would pass without checking
      // anything.
      EXPECT_GT(logins, 0u);
    }
  }
  // This is checked once, after all rounds, because the polling log keeps growing across them.
  EXPECT_EQ(pollingLog().find("(Error)"), std::string::npos) << pollingLog();
}

TEST_F(FtpsTransferTest, WithoutVerificationAnyCertificateIsTaken) {
  ftp("USE_TLS", "2");
  ftp("TLS_VERIFY", "0");
  // The server's certificate is either self-signed or signed for another name; with TLS_VERIFY 0,
  // both uploads must complete.
  for (const std::string& pem : {unknown_, elsewhere_}) {
    SCOPED_TRACE(pem);
    serve(pem);
    writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
    EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Completed) << pollingLog();
    EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), "package of 0001");
  }
}

TEST_F(FtpsTransferTest, TlsWhenOfferedGoesOnInClearOnlyAtAServerWithoutIt) {
  serve("");
  ftp("USE_TLS", "1");
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  // With USE_TLS 1, a server without TLS still gets AUTH first, in clear, and the upload then
  // completes.
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Completed) << pollingLog();
  EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), "package of 0001");
  const std::vector<std::string> got = commands();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "AUTH clear");
}

TEST_F(FtpsTransferTest, ATlsFailureSendsNoLoginKeepsThePackageAndSaysWhy) {
  struct Case {
    const char* what;
    std::string pem;  // the server's certificate; empty: a server without TLS
    const char* tls;
    std::string caFile;
    const char* reason;
  };
  // Each case sets the server's certificate, USE_TLS and TLS_CA_FILE, and gives the reason that
  // must appear after "TLS handshake failed: ".
  const Case cases[] = {
      {"a certificate no known CA signed", unknown_, "2", certificates_->caFile(),
       "The FTP server's certificate could not be verified: TLS_CA_FILE must name the CA that signed it"},
      {"a certificate for another name", elsewhere_, "2", certificates_->caFile(),
       "The FTP server's certificate could not be verified"},
      {"the system's CAs, which do not know the chain's", loopback_, "1", "",
       "The FTP server's certificate could not be verified"},
      {"a CA file that is not there", loopback_, "2", certificates_->file("none.pem"),
       "The CA file named in TLS_CA_FILE cannot be read"},
      {"required TLS at a server without it", "", "2", certificates_->caFile(),
       "The FTP server does not offer encryption (TLS), which USE_TLS 2 requires: the user name and password "
       "were not sent"},
  };
  // The FtpE.Log file is read below for every case, so the engine's log file is switched on here.
  ftp("CREATE_LOG_FILE", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve(c.pem);
    ftp("USE_TLS", c.tls);
    ftp("TLS_CA_FILE", c.caFile);
    // Both logs are removed for each case, so each search below finds only this case's reason.
    fs::remove_all(home.file("Log"));
    fs::remove(home.file("FtpE.Log"));
    writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
    EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Failed);
    EXPECT_EQ(readFile(root() + "/Out/0001/Files/" + kPackage), "package of 0001");
    EXPECT_FALSE(fs::exists(root() + "/Out/0001/Sent/" + kPackage));
    EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage)));
    // For example: "[0001] - FTP Upload : M-2024-03-05-0001.#ZV: TLS handshake failed: The CA file
    // named in TLS_CA_FILE cannot be read".
    const std::string line = "[0001] - FTP Upload : " + kPackage + ": TLS handshake failed: " + c.reason;
    EXPECT_NE(pollingLog().find(line), std::string::npos) << pollingLog();
    EXPECT_NE(stationLog("0001").find(std::string(c.reason)), std::string::npos) << stationLog("0001");
    EXPECT_NE(readFile(home.file("FtpE.Log")).find(c.reason), std::string::npos) << readFile(home.file("FtpE.Log"));
    // Whatever the server logged, none of it may be a USER or PASS command.
    for (const std::string& got : commands()) EXPECT_FALSE(isLogin(got)) << got;
  }
}

TEST_F(FtpsTransferTest, AUseTlsValueOtherThan012IsAnErrorNotPlainFtp) {
  serve("");
  // "yes" is none of 0, 1 or 2, so it is refused before any connection is made; that is why the
  // command log stays empty and the package stays in Files.
  ftp("USE_TLS", "yes");
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y"), CommandResult::Failed);
  EXPECT_NE(pollingLog().find("FTP Upload : USE_TLS 'yes' is not 0 (never), 1 (when the server offers it) or 2 "
                              "(required)   (Error)"),
            std::string::npos)
      << pollingLog();
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(fs::exists(root() + "/Out/0001/Files/" + kPackage));
}

TEST_F(FtpsTransferTest, TheCommandLineNamesTheTlsFailure) {
  serve("");
  ftp("USE_TLS", "2");
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  // This runs the polling executable itself with ftp-upload, rather than calling command()
  // in-process, so the exit code and the console output can be checked.
  const auto refused = test::runPolling(home.path(), "ftp-upload");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  // The console line starts with "Failed" and the package name, followed by the same TLS reason
  // the logs carry.
  EXPECT_NE(refused.output.find("Failed   " + kPackage + ": TLS handshake failed: The FTP server does not offer "
                                "encryption (TLS)"),
            std::string::npos)
      << refused.output;
}

}  // namespace
}  // namespace polling::transfer
