#pragma once
// What the test servers started as processes of their own share: a free loopback port,
// and waiting until one takes connections on it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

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

}  // namespace polling::test
