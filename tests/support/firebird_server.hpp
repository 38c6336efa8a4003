#pragma once
// Debian's Firebird 3 server (/usr/sbin/firebird, package firebird3.0-server) on
// 127.0.0.1 for the tests of central databases on a server. The server runs in the
// foreground as SuperServer with a directory of its own: firebird.conf (loopback address,
// a free port), its own security database with the administrator SYSDBA and the password
// given (and any further users, each allowed to create databases), its lock and temporary
// folders, and `data/` for the databases. No system service
// is involved. The destructor kills the server and removes the directory; the server also
// dies with the test program (parent-death signal), so none is left running.
//
// unavailable() says why the server cannot run here, empty when it can.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/attachment.hpp"
#include "db/sql.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace polling::test {

class FirebirdServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/firebird";
  static constexpr const char* kIsql = "/usr/bin/isql-fb";

  static std::string unavailable() {
    for (const char* tool : {kBinary, kIsql})
      if (!std::filesystem::exists(tool))
        return std::string(tool) + " is not installed (scripts/install-deps.sh)";
    return "";
  }

  explicit FirebirdServer(const std::string& adminPassword, const std::vector<db::Credentials>& users = {}) {
    namespace fs = std::filesystem;
    for (const char* sub : {"lock", "tmp", "data"}) fs::create_directories(dir_.path() / sub);
    port_ = closedPort();
    std::ofstream(dir_.file("firebird.conf"))
        << "ServerMode = Super\n"
        << "RemoteBindAddress = 127.0.0.1\n"
        << "RemoteServicePort = " << port_ << "\n"
        << "SecurityDatabase = " << dir_.file("security3.fdb") << "\n"
        << "AuthServer = Srp\n";
    std::ofstream(dir_.file("databases.conf")) << "";
    createSecurityDatabase(adminPassword, users);
    start();
  }
  ~FirebirdServer() { stop(); }
  FirebirdServer(const FirebirdServer&) = delete;
  FirebirdServer& operator=(const FirebirdServer&) = delete;

  // The server as a connection string names it: "127.0.0.1/<port>".
  std::string host() const { return "127.0.0.1/" + std::to_string(port_); }
  // The folder the server keeps the tests' databases in.
  std::filesystem::path dataDir() const { return dir_.path() / "data"; }
  // The connection string of the database file `name` in dataDir().
  std::string connection(const std::string& name) const { return host() + ":" + (dataDir() / name).string(); }
  std::string diagnostics() const { return readFile(dir_.file("server.out")) + readFile(dir_.file("firebird.log")); }

 private:
  // The environment that points Firebird's tools and server at this directory.
  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("FIREBIRD=") && !entry.starts_with("FIREBIRD_LOCK=") &&
          !entry.starts_with("FIREBIRD_TMP=") && !entry.starts_with("ISC_"))
        env.push_back(entry);
    }
    env.push_back("FIREBIRD=" + dir_.path().string());
    env.push_back("FIREBIRD_LOCK=" + dir_.file("lock"));
    env.push_back("FIREBIRD_TMP=" + dir_.file("tmp"));
    return env;
  }

  // The security database, made with the embedded engine before the server opens it; its
  // user manager creates its own tables with the first user.
  void createSecurityDatabase(const std::string& adminPassword, const std::vector<db::Credentials>& users) {
    std::ofstream sql(dir_.file("security.sql"));
    sql << "CREATE DATABASE " << db::quote(dir_.file("security3.fdb")) << ";\n"
        << "CREATE USER SYSDBA PASSWORD " << db::quote(adminPassword) << " USING PLUGIN Srp;\n";
    for (const db::Credentials& user : users)
      sql << "CREATE USER " << user.user << " PASSWORD " << db::quote(user.password) << " USING PLUGIN Srp;\n"
          << "GRANT CREATE DATABASE TO USER " << user.user << ";\n";
    sql << "COMMIT;\n";
    sql.close();
    const std::vector<std::string> args{kIsql, "-q", "-bail", "-user", "SYSDBA", "-i", dir_.file("security.sql")};
    const int status = runWait(args, dir_.file("security.out"));
    if (status != 0) throw std::runtime_error("isql-fb could not create the security database: " +
                                              readFile(dir_.file("security.out")));
  }

  // Forks `args` with this directory's environment and output into `out`; the child
  // gets SIGKILL when the thread that started it ends.
  pid_t spawn(const std::vector<std::string>& args, const std::string& out) const {
    std::vector<std::string> env = environment();
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      setpgid(0, 0);
      dup2(inFd, 0);
      dup2(outFd, 1);
      dup2(outFd, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(outFd);
    close(inFd);
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
  }

  int runWait(const std::vector<std::string>& args, const std::string& out) const {
    const pid_t pid = spawn(args, out);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void start() {
    pid_ = spawn({kBinary}, dir_.file("server.out"));
    awaitListening(pid_, port_, "the Firebird server", [this] { return diagnostics(); });
  }

  // The databases are the tests' own: the server is killed, not shut down.
  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  TempDir dir_;
  int port_ = -1;
  pid_t pid_ = -1;
};

}  // namespace polling::test
