// The real desktop program on a real X server (Xvfb) with a window manager (openbox):
// how it ends on the signals a session, `kill` or a service manager send, and how it
// ends when its display cannot be opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/installation.hpp"

namespace polling {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A display number on which no X server runs: neither its socket nor its lock file exists.
int freeDisplay(int from) {
  for (int n = from; n < from + 100; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return n;
  throw std::runtime_error("no free X display number");
}

// The environment of the desktop program: the test's own, without the offscreen platform
// that the window tests use, on `display`.
std::vector<std::string> desktopEnvironment(const std::string& display) {
  std::vector<std::string> env;
  const char* const dropped[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "LC_ALL="};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(std::begin(dropped), std::end(dropped), [&](const char* d) { return entry.starts_with(d); }))
      env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("LC_ALL=C");
  return env;
}

// Starts a program in a process group of its own, with its output into `log`.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string logPath = log.string();
  // What the test has printed but not yet written would be written again by the child.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (FILE* out = std::freopen(logPath.c_str(), "a", stdout)) dup2(fileno(out), STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Waits for the process to end, up to `limit`; its wait status, or nothing.
std::optional<int> waitFor(pid_t pid, milliseconds limit) {
  const auto deadline = steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// Xvfb and openbox on a free display, for the test's life.
class VirtualDesktop {
 public:
  explicit VirtualDesktop(const fs::path& logDir) : display_(":" + std::to_string(freeDisplay(90))) {
    const auto env = desktopEnvironment(display_);
    xvfb_ = start({"Xvfb", display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, env, logDir / "xvfb.log");
    const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) std::this_thread::sleep_for(20ms);
    if (!fs::exists(socket)) throw std::runtime_error("Xvfb did not start on " + display_);
    openbox_ = start({"openbox"}, env, logDir / "openbox.log");
  }
  ~VirtualDesktop() {
    for (pid_t pid : {openbox_, xvfb_}) {
      kill(-pid, SIGTERM);
      if (!waitFor(pid, 5s)) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  const std::string& display() const { return display_; }

  // Whether a window of that exact title is shown.
  bool showsWindow(const std::string& title) const {
    return test::run("DISPLAY=" + display_ + " xdotool search --onlyvisible --name '^" + title + "$'").exitCode == 0;
  }

 private:
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
};

constexpr const char* kMainTitle = "Zorvan POS Polling Module";

class DesktopProgramTest : public test::InstallationTest {
 protected:
  // Starts the desktop program and waits until its main window shows.
  pid_t startDesktop(const VirtualDesktop& desktop) {
    const pid_t pid = start({POLLING_EXE, "--home", home.path().string()}, desktopEnvironment(desktop.display()),
                            home.file("desktop.log"));
    for (int i = 0; i < 600; ++i) {
      if (desktop.showsWindow(kMainTitle)) return pid;
      if (const auto status = waitFor(pid, 0ms))
        throw std::runtime_error("the desktop program ended at its start (status " + std::to_string(*status) +
                                 "): " + test::readFile(home.file("desktop.log")));
      std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("the main window did not show: " + test::readFile(home.file("desktop.log")));
  }
};

TEST_F(DesktopProgramTest, AStopSignalEndsItAsExitDoesAndASecondStartFollowsAtOnce) {
  VirtualDesktop desktop(home.path());
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    const pid_t pid = startDesktop(desktop);
    const auto sent = steady_clock::now();
    kill(pid, signal);
    // Far above what ending takes; the time it took is printed, not judged.
    auto status = waitFor(pid, 60s);
    if (!status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(status) << "still running a minute after SIG" << sigabbrev_np(signal);
    std::cout << "SIG" << sigabbrev_np(signal) << " ended the desktop program in "
              << duration_cast<milliseconds>(steady_clock::now() - sent).count() << " ms\n";
    EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  // The lock is free: a second copy starts, shows its window and is ended the same way.
  const pid_t again = startDesktop(desktop);
  kill(again, SIGTERM);
  const auto status = waitFor(again, 60s);
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(test::readFile(home.file("desktop.log")).find("already"), std::string::npos)
      << test::readFile(home.file("desktop.log"));
}

TEST_F(DesktopProgramTest, ADisplayThatCannotBeOpenedEndsWithTheNoDisplayMessage) {
  const int display = fs::exists("/tmp/.X11-unix/X99") ? freeDisplay(100) : 99;
  const test::RunResult result = test::run("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:" +
                                           std::to_string(display) + " " + POLLING_EXE + " --home '" +
                                           home.path().string() + "'");
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("zorvan-polling: no display for the desktop program; give a command instead"),
            std::string::npos)
      << result.output;
}

}  // namespace
}  // namespace polling
