#pragma once
// ProFTPD (with mod_tls) and Pure-FTPd on 127.0.0.1 for the transfer tests, each set up as
// a store's administrator would for one virtual account of its own (ProFTPD's
// AuthUserFile, Pure-FTPd's PureDB made with pure-pw), confined to its login folder and
// mapped to the system account of the vsftpd tests, which owns the folders the test
// hands to it. With a certificate (PEM: certificate and key) the server requires TLS for
// the login and the data. Debian lets only one FTP server package be installed, so these
// two run from their packages unpacked by scripts/install-deps.sh under kServers. The
// servers run in the foreground, in a process group of their own, on a free port (and
// passive ports the kernel picks); the destructor ends that group.
//
// unavailable() says why a server cannot run here (not root, not unpacked), empty when it can.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/vsftpd_server.hpp"

namespace polling::test {

inline constexpr const char* kServers = "/opt/zorvan-test-ftp-servers";
inline constexpr const char* kVirtualUser = "polling";

// Why `binary` of the unpacked servers cannot run here; empty when it can.
inline std::string daemonUnavailable(const std::string& binary) {
  if (geteuid() != 0) return "the FTP servers switch to the account's user id only when started as root";
  if (!std::filesystem::exists(binary)) return binary + " is not unpacked (scripts/install-deps.sh)";
  return "";
}

// What the unpacked daemons share: a folder of their own, the virtual account with its
// password, the port, and the server process, stopped when the object ends (also when
// the daemon's constructor fails after starting it).
class UnpackedDaemon {
 public:
  UnpackedDaemon(const UnpackedDaemon&) = delete;
  UnpackedDaemon& operator=(const UnpackedDaemon&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const char* user() const { return kVirtualUser; }
  const std::string& password() const { return password_; }

 protected:
  UnpackedDaemon() : password_(randomPassword()) {}
  ~UnpackedDaemon() { stopServer(pid_); }

  TempDir dir_;
  std::string password_;
  int port_ = -1;
  pid_t pid_ = -1;
};

class ProftpdServer : public UnpackedDaemon {
 public:
  static std::string binary() { return std::string(kServers) + "/proftpd-core/usr/sbin/proftpd"; }
  static std::string unavailable() { return daemonUnavailable(binary()); }

  // Serves `root` as the login folder of the virtual account; TLS required when `pem`
  // names a certificate.
  ProftpdServer(const std::filesystem::path& root, const std::string& pem = "") {
    const uid_t uid = VsftpdServer::uid();
    const RunResult hash = run("printf '%s\\n' '" + password_ + "' | openssl passwd -6 -stdin");
    if (hash.exitCode != 0) throw std::runtime_error("openssl passwd failed: " + hash.output);
    std::string hashText = hash.output.substr(0, hash.output.find('\n'));
    std::ofstream(dir_.file("ftpd.passwd")) << kVirtualUser << ":" << hashText << ":" << uid << ":" << uid
                                            << "::" << root.string() << ":/bin/false\n";
    std::ofstream(dir_.file("ftpd.group")) << kVirtualUser << ":x:" << uid << ":\n";
    std::filesystem::permissions(dir_.file("ftpd.passwd"), std::filesystem::perms(0600));
    port_ = closedPort();
    const std::string conf = dir_.file("proftpd.conf");
    std::ofstream out(conf);
    out << "ServerType standalone\nServerName \"Polling\"\nDefaultServer on\nUseIPv6 off\n"
        << "DefaultAddress 127.0.0.1\nSocketBindTight on\nPort " << port_ << "\n"
        << "User nobody\nGroup nogroup\nUmask 022\nMaxInstances 30\n"
        << "PidFile " << dir_.file("proftpd.pid") << "\nScoreboardFile " << dir_.file("proftpd.scoreboard") << "\n"
        << "DelayTable " << dir_.file("proftpd.delay") << "\nWtmpLog off\nUseReverseDNS off\n"
        << "SystemLog " << dir_.file("proftpd.log") << "\nTransferLog " << dir_.file("xferlog") << "\n"
        << "AuthOrder mod_auth_file.c\nAuthUserFile " << dir_.file("ftpd.passwd") << "\n"
        << "AuthGroupFile " << dir_.file("ftpd.group") << "\nRequireValidShell off\n"
        << "DefaultRoot ~\nAllowOverwrite on\n";
    if (!pem.empty())
      out << "ModulePath " << kServers << "/proftpd-mod-crypto/usr/lib/proftpd\nLoadModule mod_tls.c\n"
          << "TLSEngine on\nTLSRequired on\nTLSProtocol TLSv1.2 TLSv1.3\n"
          << "TLSECCertificateFile " << pem << "\nTLSECCertificateKeyFile " << pem << "\n"
          << "TLSLog " << dir_.file("tls.log") << "\n";
    out.close();
    pid_ = spawnServer({binary(), "--nodaemon", "--config", conf}, dir_.file("stderr"), "proftpd");
    awaitListening(pid_, port_, "proftpd", [this] { return diagnostics(); });
  }
  std::string diagnostics() const {
    return readFile(dir_.file("stderr")) + readFile(dir_.file("proftpd.log")) + readFile(dir_.file("tls.log"));
  }
};

class PureFtpdServer : public UnpackedDaemon {
 public:
  static std::string binary() { return std::string(kServers) + "/pure-ftpd/usr/sbin/pure-ftpd"; }
  static std::string pw() { return std::string(kServers) + "/pure-ftpd/usr/bin/pure-pw"; }
  static std::string unavailable() { return daemonUnavailable(binary()); }

  // Serves `root` as the login folder of the virtual account; TLS required for the
  // login and the data (-Y 3) when `pem` names a certificate.
  PureFtpdServer(const std::filesystem::path& root, const std::string& pem = "") {
    const std::string uid = std::to_string(VsftpdServer::uid());
    const std::string passwd = dir_.file("pureftpd.passwd");
    const std::string pdb = dir_.file("pureftpd.pdb");
    const RunResult added = run("printf '%s\\n%s\\n' '" + password_ + "' '" + password_ + "' | '" + pw() +
                                "' useradd " + kVirtualUser + " -u " + uid + " -g " + uid + " -d '" +
                                root.string() + "' -f '" + passwd + "' -m -F '" + pdb + "'");
    if (added.exitCode != 0) throw std::runtime_error("pure-pw failed: " + added.output);
    port_ = closedPort();
    std::vector<std::string> argv{binary(),
                                  "--bind", "127.0.0.1," + std::to_string(port_),
                                  "--login", "puredb:" + pdb,
                                  "--noanonymous", "--dontresolve", "--minuid", "1",
                                  "--forcepassiveip", "127.0.0.1",
                                  "--pidfile", dir_.file("pure-ftpd.pid"),
                                  "--altlog", "clf:" + dir_.file("transfer.log")};
    if (!pem.empty()) argv.insert(argv.end(), {"--tls", "3", "--certfile", pem});
    pid_ = spawnServer(argv, dir_.file("stderr"), "pure-ftpd");
    awaitListening(pid_, port_, "pure-ftpd", [this] { return diagnostics(); });
  }
  std::string diagnostics() const { return readFile(dir_.file("stderr")) + readFile(dir_.file("transfer.log")); }
};

}  // namespace polling::test
