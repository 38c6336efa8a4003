// Transfers through the real engine against Debian's vsftpd, set up as a store's
// administrator would. vsftpd shows a local account the whole file system unless it is
// chrooted, so the engine's "/Polling" is then sought at the system's root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "support/ftp_login_wait.hpp"
#include "support/recording_prompter.hpp"
#include "support/test_certificates.hpp"
#include "support/tmpfs_mount.hpp"
#include "support/vsftpd_server.hpp"
#include "transfer/transfer_commands.hpp"
#include "transfer_fixture.hpp"

namespace polling::transfer {
namespace {

namespace fs = std::filesystem;
using test::readFile;

class VsftpdTransferTest : public test::TransferTest {
 protected:
  void SetUp() override {
    if (const std::string why = test::VsftpdServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TransferTest::SetUp();
    writeIni("Polling.ini", "CONNECTION", "CONNECTION_TYPE", "FTP");
    fs::permissions(serverRoot.path(), fs::perms(0755));
  }

  void useServer(const test::VsftpdServer& server) {
    ftp("SERVER_HOSTNAME", server.host());
    ftp("USER_NAME", server.user());
    ftp("PASSWORD", server.password());
  }
  // Runs one FTP command in-process as the store `own` ("Y" main store, else remote),
  // with the station `station` alone.
  CommandResult command(FtpJob job, const std::string& own, const std::string& mainStore, const std::string& station) {
    exec("ZorvStk", {"DELETE FROM POL_STATION",
                     "INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES (" + db::quote(station) + ", 'T')"});
    return TransferTest::command(job, own, mainStore);
  }
  fs::path onServer(const std::string& path) { return serverRoot.path() / path; }
  void ownedByFtpAccount(const fs::path& path) {
    fs::create_directories(path);
    ASSERT_EQ(chown(path.c_str(), test::VsftpdServer::uid(), static_cast<gid_t>(-1)), 0);
  }

  test::TempDir serverRoot;
};

TEST_F(VsftpdTransferTest, AChrootedAccountExchangesPackagesThroughPollingAtItsRoot) {
  struct Setup {
    const char* what;
    const char* extra;  // configuration lines
    bool writableRoot;  // else the administrator made /Polling for the account
  };
  const Setup setups[] = {
      {"root-owned login folder holding /Polling", "", false},
      {"writable login folder", "allow_writeable_chroot=YES\n", true},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    for (const auto& entry : fs::directory_iterator(serverRoot.path())) fs::remove_all(entry.path());
    fs::remove_all(root() + "/Out");
    fs::remove_all(root() + "/In");
    ownedByFtpAccount(s.writableRoot ? serverRoot.path() : onServer("Polling"));
    const test::VsftpdServer server(serverRoot.path(), true, s.extra);
    useServer(server);

    ftp("USED_PASSIVE", "1");
    writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
    EXPECT_EQ(command(FtpJob::Send, "0000", "Y", "0001"), CommandResult::Completed) << pollingLog()
                                                                                     << server.diagnostics();
    EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), "package of 0001");
    EXPECT_EQ(readFile(root() + "/Out/0001/Sent/" + kPackage), "package of 0001");
    EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage + ".part")));

    // The station fetches it, in active mode this time, and removes the server's copy.
    ftp("USED_PASSIVE", "0");
    ftp("DELETE_FTP_FILE_AFTER_RECEIVED", "1");
    EXPECT_EQ(command(FtpJob::Receive, "0001", "N", "0000"), CommandResult::Completed) << pollingLog()
                                                                                        << server.diagnostics();
    EXPECT_EQ(readFile(root() + "/In/0000/Files/" + kPackage), "package of 0001");
    EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage)));
    ftp("DELETE_FTP_FILE_AFTER_RECEIVED", "0");
  }
  EXPECT_EQ(pollingLog().find("(Error)"), std::string::npos) << pollingLog();
}

TEST_F(VsftpdTransferTest, AFolderTheAccountCannotCreateOrEnterIsNamedWithTheCause) {
  struct Setup {
    const char* what;
    bool chroot;
    bool pollingOwnedByAccount;
    const char* cause;
  };
  const Setup setups[] = {
      // The login folder holds /Polling, but without a chroot "/" is the system's root,
      // where the account may create nothing.
      {"no chroot", false, true,
       "Cannot create or enter /Polling at the FTP account's root: the account must be chrooted to its home"},
      {"chroot, /Polling not writable by the account", true, false,
       "Cannot create or enter /Polling/Out/0001/Files/0000/: the FTP account must be allowed to create folders "
       "in /Polling"},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    for (const auto& entry : fs::directory_iterator(serverRoot.path())) fs::remove_all(entry.path());
    fs::remove_all(home.file("Log"));
    fs::create_directories(onServer("Polling"));
    if (s.pollingOwnedByAccount) ownedByFtpAccount(onServer("Polling"));
    const test::VsftpdServer server(serverRoot.path(), s.chroot);
    useServer(server);
    ftp("USED_PASSIVE", "1");

    writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
    EXPECT_EQ(command(FtpJob::Send, "0000", "Y", "0001"), CommandResult::Failed);
    EXPECT_EQ(readFile(root() + "/Out/0001/Files/" + kPackage), "package of 0001");
    EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage)));
    EXPECT_NE(pollingLog().find("[0001] - FTP Upload : " + kPackage + ": "), std::string::npos) << pollingLog();
    EXPECT_NE(stationLog("0001").find(s.cause), std::string::npos) << stationLog("0001") << server.diagnostics();

    EXPECT_EQ(command(FtpJob::Receive, "0001", "N", "0000"), CommandResult::Failed);
    EXPECT_NE(stationLog("0000").find("FTP Download : /Polling/Out/0001/Files/0000/: "), std::string::npos)
        << stationLog("0000");
    EXPECT_NE(stationLog("0000").find(s.cause), std::string::npos) << stationLog("0000");
  }
  EXPECT_FALSE(fs::exists("/Polling"));
}

// The server's disk runs full during an upload: the upload fails with the server's
// answer, the package stays to be sent, and the part it left on the server is removed, so
// that the station does not find a "Not a package" there at every download.
TEST_F(VsftpdTransferTest, AnUploadThatFailsRemovesItsPartFromTheServer) {
  fs::create_directories(onServer("Polling"));
  const std::string options = "size=256k,mode=0755,uid=" + std::to_string(test::VsftpdServer::uid());
  const test::TmpfsMount full(onServer("Polling"), options.c_str());
  if (!full.mounted()) GTEST_SKIP() << "a tmpfs could not be mounted (not root?)";
  const test::VsftpdServer server(serverRoot.path(), true);
  useServer(server);
  ftp("USED_PASSIVE", "1");

  // One megabyte that does not compress: more than the server's disk holds.
  std::string package(1 << 20, '\0');
  unsigned seed = 12345;
  for (char& c : package) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  writeText(root() + "/Out/0001/Files/" + kPackage, package);
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y", "0001"), CommandResult::Failed) << pollingLog();
  EXPECT_TRUE(fs::exists(root() + "/Out/0001/Files/" + kPackage));
  EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage)));
  EXPECT_FALSE(fs::exists(onServer(kOutbox + kPackage + ".part"))) << server.diagnostics();
  EXPECT_NE(stationLog("0001").find("Transfer failed"), std::string::npos) << stationLog("0001");
}

// vsftpd as the README sets it up for FTPS: the server itself refuses logins and data in
// clear, and the engine checks its certificate against the chain's CA. Asked for active
// mode, the engine goes passive.
TEST_F(VsftpdTransferTest, PackagesTravelThroughTlsThatTheServerRequires) {
  const test::TestCertificates certificates;
  const std::string pem = certificates.signedServer("vsftpd", "IP:127.0.0.1", test::TestCertificates::Key::Rsa);
  ownedByFtpAccount(serverRoot.path() / "Polling");
  const test::VsftpdServer server(serverRoot.path(), true,
                                  "ssl_enable=YES\nrsa_cert_file=" + pem + "\nrsa_private_key_file=" + pem +
                                      "\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\n");
  useServer(server);
  const std::string notReady = test::awaitLogin(server.port(), server.user(), server.password(), certificates.caFile());
  ASSERT_EQ(notReady, "") << server.diagnostics();
  ftp("USE_TLS", "2");
  ftp("TLS_CA_FILE", certificates.caFile());
  ftp("USED_PASSIVE", "0");
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y", "0001"), CommandResult::Completed) << pollingLog()
                                                                                   << server.diagnostics();
  EXPECT_EQ(readFile(onServer(kOutbox + kPackage)), "package of 0001");
  EXPECT_EQ(command(FtpJob::Receive, "0001", "N", "0000"), CommandResult::Completed) << pollingLog()
                                                                                      << server.diagnostics();
  EXPECT_EQ(readFile(root() + "/In/0000/Files/" + kPackage), "package of 0001");

  // Without TLS the server's own rule refuses the login.
  ftp("USE_TLS", "0");
  writeText(root() + "/Out/0001/Files/" + kPackage, "package of 0001");
  EXPECT_EQ(command(FtpJob::Send, "0000", "Y", "0001"), CommandResult::Failed) << server.diagnostics();
  EXPECT_TRUE(fs::exists(root() + "/Out/0001/Files/" + kPackage));
}

}  // namespace
}  // namespace polling::transfer
