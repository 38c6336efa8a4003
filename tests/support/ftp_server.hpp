#pragma once
// A real FTP server on 127.0.0.1 for the transfer tests (Debian's python3-pyftpdlib,
// through ftp_server.py beside this file): started on a free port by the constructor,
// stopped by the destructor. Every wait is bounded; a server that does not start within
// ten seconds fails the constructor. `options` are passed on to the script: "--tls PEM"
// for a server that requires explicit TLS, "--log FILE" for a log of the commands it got.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace polling::test {

class FtpServer {
 public:
  FtpServer(const std::filesystem::path& root, const std::string& user, const std::string& password,
            const std::vector<std::string>& options = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string script = (std::filesystem::path(POLLING_SOURCE_DIR) / "tests/support/ftp_server.py").string();
    const std::string rootText = root.string();
    std::vector<const char*> argv{python.c_str(), script.c_str(), rootText.c_str(), user.c_str(), password.c_str()};
    for (const std::string& option : options) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawnp(&pid_, python.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (spawned != 0) {
      pid_ = -1;
      close(out[0]);
      throw std::runtime_error("the FTP server could not be started");
    }
    port_ = readPort(out[0]);
    close(out[0]);
    if (port_ <= 0) {
      stop();
      throw std::runtime_error("the FTP server did not start");
    }
  }
  ~FtpServer() { stop(); }
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  int port() const { return port_; }
  // SERVER_HOSTNAME for the job file.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static int readPort(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return -1;
      char buffer[64];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return -1;
      line.append(buffer, static_cast<size_t>(n));
    }
    return std::atoi(line.c_str());
  }

  void stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = -1;
};

}  // namespace polling::test
