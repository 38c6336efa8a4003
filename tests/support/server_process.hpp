#pragma once
// What the test servers started as processes of their own share: a free loopback port,
// starting one in a process group of its own, waiting until it takes connections, and
// ending its group.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace polling::test {

// A loopback port on which nothing listens.
inline int closedPort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

// Whether something takes connections on 127.0.0.1:`port`.
inline bool listensOnLoopback(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(s);
  return ok;
}

// Waits up to ten seconds until the server `pid`, the leader of a process group of its
// own, listens on 127.0.0.1:`port`. When it ends first, or does not listen in time (its
// group is then killed), `pid` becomes -1 and std::runtime_error names `what` with
// `diagnostics()`.
inline void awaitListening(pid_t& pid, int port, const std::string& what,
                           const std::function<std::string()>& diagnostics) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!listensOnLoopback(port)) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      throw std::runtime_error(what + " ended: " + diagnostics());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
      throw std::runtime_error(what + " did not listen within 10 s: " + diagnostics());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A password of 20 random letters and digits, for a test account.
inline std::string randomPassword() {
  static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::string out;
  for (int i = 0; i < 20; ++i) out += kChars[device() % (sizeof kChars - 1)];
  return out;
}

// Starts `argv` (the program first) as the leader of a process group of its own, its
// standard input /dev/null and its output and errors into `output`; returns its pid.
// Throws std::runtime_error naming `what` when it cannot be started.
inline pid_t spawnServer(const std::vector<std::string>& argv, const std::string& output, const std::string& what) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv.front().c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) throw std::runtime_error(what + " could not be started");
  return pid;
}

// Ends the server `pid` and the sessions it forked: its process group. The server gets
// two seconds to end after SIGTERM; then the group, with any session still ending, is
// killed. `pid` becomes -1.
inline void stopServer(pid_t& pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool reaped = false;
  while (!(reaped = waitpid(pid, nullptr, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(-pid, SIGKILL);
  if (!reaped) waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace polling::test
