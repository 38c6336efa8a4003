#pragma once
// Debian's vsftpd on 127.0.0.1 for the transfer tests, set up as a store's administrator
// would: a local account, its login folder `root`, with or without a chroot to it. The
// server runs in the foreground with a configuration file of its own on a free port (and
// passive ports the kernel picks), in its own process group, and the destructor ends that
// group. It needs root (vsftpd logs in local accounts through PAM) and the account
// kFtpUser, created once as a system account without a home; its password is set to a
// random one for the server's lifetime and locked afterwards, so the account cannot log
// in anywhere between tests.
//
// The account is one for the machine: a server holds it, through a lock file, from before
// its password is set until it is locked again, so that test programs running side by
// side take turns instead of changing each other's password.
//
// unavailable() says why the server cannot run here (not root, no vsftpd), empty when it can.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace polling::test {

class VsftpdServer {
 public:
  static constexpr const char* kFtpUser = "zorvan-ftp-test";
  static constexpr const char* kBinary = "/usr/sbin/vsftpd";

  static std::string unavailable() {
    if (geteuid() != 0) return "vsftpd logs in local accounts only when started as root";
    if (!std::filesystem::exists(kBinary)) return std::string(kBinary) + " is not installed (scripts/install-deps.sh)";
    return "";
  }

  // Serves `root` as the login folder of kFtpUser; `chroot` confines the account to it.
  // `extra` lines are added to the configuration.
  VsftpdServer(const std::filesystem::path& root, bool chroot, const std::string& extra = "") {
    ensureUser();
    password_ = randomPassword();
    shell("echo '" + std::string(kFtpUser) + ":" + password_ + "' | chpasswd");
    try {
      std::filesystem::create_directories(dir_.path() / "empty");
      // The session processes of vsftpd run as the account: it must reach its folder.
      std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
      port_ = closedPort();
      const std::string conf = dir_.file("vsftpd.conf");
      std::ofstream(conf) << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                          << "listen_port=" << port_ << "\nbackground=NO\n"
                          << "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                          << "local_root=" << root.string() << "\n"
                          << "chroot_local_user=" << (chroot ? "YES" : "NO") << "\n"
                          << "pasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\nconnect_from_port_20=NO\n"
                          << "pam_service_name=vsftpd\nsecure_chroot_dir=" << dir_.file("empty") << "\n"
                          // Containers refuse the namespaces and the syscall filter vsftpd
                          // would otherwise set up for each session.
                          << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                          << "xferlog_enable=YES\nvsftpd_log_file=" << dir_.file("vsftpd.log") << "\n"
                          << "log_ftp_protocol=YES\n"
                          << extra;
      start(conf);
    } catch (...) {
      lockAccount();
      throw;
    }
  }
  ~VsftpdServer() {
    stop();
    lockAccount();
  }
  VsftpdServer(const VsftpdServer&) = delete;
  VsftpdServer& operator=(const VsftpdServer&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const char* user() const { return kFtpUser; }
  const std::string& password() const { return password_; }
  // What the server said on its own output and in its log, for failure messages.
  std::string diagnostics() const { return readFile(dir_.file("stderr")) + readFile(dir_.file("vsftpd.log")); }

  // The account's user id, for folders the administrator hands to it; creates the account.
  static uid_t uid() {
    ensureUser();
    const passwd* pw = getpwnam(kFtpUser);
    if (!pw) throw std::runtime_error(std::string("no account ") + kFtpUser);
    return pw->pw_uid;
  }

 private:
  static void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  static void lockAccount() { shell("passwd -l " + std::string(kFtpUser) + " >/dev/null 2>&1"); }

  // A system account without a home folder of its own ("/": vsftpd enters the home
  // before local_root) and with a shell of /etc/shells, which Debian's PAM set-up asks for.
  static void ensureUser() {
    if (getpwnam(kFtpUser)) return;
    shell("useradd --system --no-create-home --home-dir / --shell /bin/sh " + std::string(kFtpUser));
  }

  void start(const std::string& conf) {
    pid_ = spawnServer({kBinary, conf}, dir_.file("stderr"), "vsftpd");
    awaitListening(pid_, port_, "vsftpd", [this] { return diagnostics(); });
  }

  void stop() { stopServer(pid_); }

  // Holds the account for the server's lifetime; released after the destructor's body.
  class AccountLock {
   public:
    AccountLock() : fd_(open("/tmp/zorvan-ftp-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
      if (fd_ < 0) throw std::runtime_error("cannot open the lock of the FTP test account");
      if (flock(fd_, LOCK_EX) != 0) {
        close(fd_);
        throw std::runtime_error("cannot lock the FTP test account");
      }
    }
    ~AccountLock() { close(fd_); }
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

   private:
    int fd_;
  };

  AccountLock accountLock_;
  TempDir dir_;
  std::string password_;
  int port_ = -1;
  pid_t pid_ = -1;
};

}  // namespace polling::test
