// The engine against the FTP servers Debian ships, each set up as a store's administrator
// would, in clear and with TLS required: vsftpd (a local account chrooted to its login
// folder), ProFTPD with mod_tls and Pure-FTPd (a virtual account each). Packages of a
// realistic size (400 KB) and a large one (3 MB) go up and come down round after round,
// each round a new session as the schedule's runs are; every one must arrive whole.
// Over TLS 1.3 a client that closes an upload's data connection with the server's
// session tickets still unread makes vsftpd lose the end of the upload ("426"): about
// half the uploads failed that way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>

#include "support/ftp_daemons.hpp"
#include "support/ftp_login_wait.hpp"
#include "support/test_certificates.hpp"
#include "support/vsftpd_server.hpp"
#include "transfer/transfer_commands.hpp"
#include "transfer_fixture.hpp"

namespace polling::transfer {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// A server of the table while it runs, whatever its kind.
class RunningServer {
 public:
  virtual ~RunningServer() = default;
  virtual std::string host() const = 0;
  virtual int port() const = 0;
  virtual std::string user() const = 0;
  virtual std::string password() const = 0;
  virtual std::string diagnostics() const = 0;
};

template <class Server>
class Running : public RunningServer {
 public:
  template <class... Args>
  explicit Running(Args&&... args) : server_(std::forward<Args>(args)...) {}
  std::string host() const override { return server_.host(); }
  int port() const override { return server_.port(); }
  std::string user() const override { return server_.user(); }
  std::string password() const override { return server_.password(); }
  std::string diagnostics() const override { return server_.diagnostics(); }

 private:
  Server server_;
};

// How a kind of server is started: serving `root` as the account's login folder, with
// TLS required when `pem` names a certificate.
struct ServerKind {
  const char* name;
  std::function<std::string()> unavailable;
  std::function<std::unique_ptr<RunningServer>(const fs::path& root, const std::string& pem)> start;
};

const ServerKind kVsftpd{"vsftpd", &test::VsftpdServer::unavailable, [](const fs::path& root, const std::string& pem) {
                           const std::string tls = pem.empty() ? ""
                                                               : "ssl_enable=YES\nrsa_cert_file=" + pem +
                                                                     "\nrsa_private_key_file=" + pem +
                                                                     "\nforce_local_logins_ssl=YES\n"
                                                                     "force_local_data_ssl=YES\n";
                           return std::unique_ptr<RunningServer>(
                               std::make_unique<Running<test::VsftpdServer>>(root, true, tls));
                         }};
const ServerKind kProftpd{"ProFTPD", &test::ProftpdServer::unavailable,
                          [](const fs::path& root, const std::string& pem) {
                            return std::unique_ptr<RunningServer>(
                                std::make_unique<Running<test::ProftpdServer>>(root, pem));
                          }};
const ServerKind kPureFtpd{"PureFTPd", &test::PureFtpdServer::unavailable,
                           [](const fs::path& root, const std::string& pem) {
                             return std::unique_ptr<RunningServer>(
                                 std::make_unique<Running<test::PureFtpdServer>>(root, pem));
                           }};

struct InteropCase {
  const ServerKind* server;
  bool tls;                  // the server requires TLS, and the store sets USE_TLS 2
  const char* tlsMax = "";   // TLS_MAX_VERSION; empty: the default
};

std::string nameOf(const InteropCase& c) {
  return std::string(c.server->name) + (!c.tls ? "_Plain" : *c.tlsMax ? "_TlsRequired_Max13" : "_TlsRequired");
}

std::string caseName(const testing::TestParamInfo<InteropCase>& info) { return nameOf(info.param); }

void PrintTo(const InteropCase& c, std::ostream* out) { *out << nameOf(c); }

class FtpInteropTest : public test::TransferTest, public testing::WithParamInterface<InteropCase> {
 protected:
  void SetUp() override {
    if (const std::string why = GetParam().server->unavailable(); !why.empty()) GTEST_SKIP() << why;
    TransferTest::SetUp();
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "FTP");
    // The login folder belongs to root, /Polling in it to the account.
    fs::permissions(serverRoot.path(), fs::perms(0755));
    fs::create_directories(serverRoot.path() / "Polling");
    ASSERT_EQ(chown((serverRoot.path() / "Polling").c_str(), test::VsftpdServer::uid(), static_cast<gid_t>(-1)), 0);
  }

  // Starts the case's server and points the FTP keys at it, once it takes logins.
  std::unique_ptr<RunningServer> startServer() {
    std::string pem;
    if (GetParam().tls) pem = certificates.signedServer("server", "IP:127.0.0.1", test::TestCertificates::Key::Rsa);
    auto server = GetParam().server->start(serverRoot.path(), pem);
    const std::string notReady =
        test::awaitLogin(server->port(), server->user(), server->password(), GetParam().tls ? certificates.caFile() : "");
    EXPECT_EQ(notReady, "") << server->diagnostics();
    ftp("SERVER_HOSTNAME", server->host());
    ftp("USER_NAME", server->user());
    ftp("PASSWORD", server->password());
    ftp("USED_PASSIVE", "1");
    ftp("USE_TLS", GetParam().tls ? "2" : "0");
    ftp("TLS_CA_FILE", GetParam().tls ? certificates.caFile() : "");
    if (*GetParam().tlsMax) ftp("TLS_MAX_VERSION", GetParam().tlsMax);
    return server;
  }

  // One FTP command as the store `own` with the station `station` alone; what the
  // engine said of each file is added to `files`.
  CommandResult command(FtpJob job, const std::string& own, const std::string& mainStore, const std::string& station,
                        std::vector<EngineFile>& files) {
    exec("ZorvStk", {"DELETE FROM POL_STATION",
                     "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES (" + db::quote(station) + ", 'T')"});
    stations::PollingData dm;
    settings::Settings settings(home.file("Polling.ini"));
    const app::StoreIdentity identity{mainStore, false, "N", own};
    FtpContext context{dm, settings, identity, prompter, enginePath(), std::chrono::milliseconds(0)};
    const CommandResult result =
        job == FtpJob::Send ? ftpUpload(context, false, false) : ftpDownload(context, false, false);
    files.insert(files.end(), context.files.begin(), context.files.end());
    return result;
  }

  static std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator());
    return out;
  }

  test::TempDir serverRoot;
  test::TestCertificates certificates;
};

// One package of each size goes up (main store 0000 to station 0001) and comes down
// (station 0001, deleting the server's copy) per round; a new session each time.
TEST_P(FtpInteropTest, EveryPackageOfEveryRoundArrivesWhole) {
  struct Size {
    const char* label;
    size_t bytes;
  };
  constexpr Size kSizes[] = {{"400 KB", 400 * 1024}, {"3 MB", 3 * 1024 * 1024}};
  constexpr int kRounds = 10;
  const auto server = startServer();
  ftp("DELETE_FTP_FILE_AFTER_RECEIVED", "1");

  std::map<std::string, int> failures;  // "upload 400 KB": failed packages, only cells with failures
  for (int round = 1; round <= kRounds; ++round) {
    std::map<std::string, std::string> sent;  // package name: content
    for (const Size& size : kSizes) {
      const std::string name = "M-2024-03-" + std::to_string(10 + round) + "-0001-" + size.label[0] + ".#ZV";
      sent[name] = randomBytes(size.bytes, static_cast<unsigned>(round * 7 + size.bytes));
      writeText(root() + "/Out/0001/Files/" + name, sent[name]);
    }
    std::vector<EngineFile> up;
    command(FtpJob::Send, "0000", "Y", "0001", up);
    std::vector<EngineFile> down;
    command(FtpJob::Receive, "0001", "N", "0000", down);
    for (const Size& size : kSizes) {
      const std::string name = "M-2024-03-" + std::to_string(10 + round) + "-0001-" + size.label[0] + ".#ZV";
      const bool uploaded = std::any_of(up.begin(), up.end(), [&](const EngineFile& f) {
        return f.name == name && f.outcome == "Sent";
      });
      const bool downloaded = readFile(root() + "/In/0000/Files/" + name) == sent[name];
      if (!uploaded) ++failures[std::string("upload ") + size.label];
      if (!downloaded) ++failures[std::string("download ") + size.label];
      EXPECT_TRUE(uploaded && downloaded) << "round " << round << ", " << size.label << "\n"
                                          << pollingLog() << server->diagnostics();
    }
    EXPECT_TRUE(fs::is_empty(serverRoot.path() / kOutbox)) << "left on the server";
    fs::remove_all(root() + "/In/0000/Files");
  }
  for (const Size& size : kSizes)
    for (const char* direction : {"upload", "download"}) {
      const std::string cell = std::string(direction) + " " + size.label;
      const auto failed = failures.find(cell);
      std::cout << nameOf(GetParam()) << " " << cell << ": "
                << kRounds - (failed == failures.end() ? 0 : failed->second) << " of " << kRounds << " whole\n";
    }
  EXPECT_TRUE(failures.empty());
}

// ftp-check as an operator runs it: each step's line, and the exit code, with the right
// password, a wrong one, and TLS asked of a server that has none (USE_TLS 2) or not
// asked of one that requires it (USE_TLS 0).
TEST_P(FtpInteropTest, FtpCheckSaysWhichStepFailedAndWhatToDo) {
  const auto server = startServer();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int exitCode;
    std::vector<std::string> lines;  // each expected in the output, in this order
  };
  const std::string user = server->user();
  const std::vector<std::string> passed{"Connect to " + server->host() + " ", "TLS handshake ", "Login as " + user + " ",
                                        "Folder /Polling ", "List /Polling (data connection) ",
                                        "Create the probe file /Polling/ftp-check-", "Remove the probe file ",
                                        "FTP check passed"};
  const Case tlsMismatch =
      GetParam().tls
          ? Case{"USE_TLS 0 at a server that requires TLS", [&] { ftp("USE_TLS", "0"); }, 1,
                 {"Login as " + user + " ", "FAILED", "refuses logins in clear text", "set USE_TLS to 2"}}
          : Case{"USE_TLS 2 at a server without TLS", [&] { ftp("USE_TLS", "2"); }, 1,
                 {"TLS handshake ", "FAILED", "does not offer encryption (TLS)"}};
  const Case cases[] = {
      {"right password", [] {}, 0, passed},
      {"wrong password", [&] { ftp("PASSWORD", "wrong-" + server->password()); }, 1,
       {"Login as " + user + " ", "FAILED", "refused the account (5", "check USER_NAME and PASSWORD"}},
      tlsMismatch,
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ftp("PASSWORD", server->password());
    ftp("USE_TLS", GetParam().tls ? "2" : "0");
    c.arrange();
    const auto result = test::runPolling(home.path(), "ftp-check");
    std::cout << "--- " << nameOf(GetParam()) << ", " << c.what
              << ": exit " << result.exitCode << "\n"
              << result.output;
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output << server->diagnostics();
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = result.output.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << result.output;
      if (found != std::string::npos) at = found + line.size();
    }
    if (c.exitCode == 0) {
      EXPECT_EQ(result.output.find("FAILED"), std::string::npos) << result.output;
    }
  }
  // The probe file is gone again.
  EXPECT_TRUE(fs::is_empty(serverRoot.path() / "Polling"));
}

INSTANTIATE_TEST_SUITE_P(DebianServers, FtpInteropTest,
                         testing::Values(InteropCase{&kVsftpd, false}, InteropCase{&kVsftpd, true},
                                         InteropCase{&kProftpd, false}, InteropCase{&kProftpd, true},
                                         InteropCase{&kPureFtpd, false}, InteropCase{&kPureFtpd, true},
                                         // TLS 1.3 where the server and libcurl 7.88 agree on it.
                                         InteropCase{&kVsftpd, true, "1.3"}, InteropCase{&kPureFtpd, true, "1.3"}),
                         caseName);

}  // namespace
}  // namespace polling::transfer
