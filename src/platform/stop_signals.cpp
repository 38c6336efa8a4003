/*
 * Routes SIGINT, SIGTERM and SIGHUP to a signalfd. The constructor blocks them in the calling
 * thread and opens a non-blocking descriptor over the same set, take reads one queued signal, and
 * the destructor closes it. spawnDetached gives a child an empty mask and default handling for the
 * set instead of the blocked mask it would inherit.
 */
#include "platform/stop_signals.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace polling {
namespace {

// The one set shared by the constructor, the signalfd and spawnDetached, so all three always cover
// the same signals.
sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = stopSet();
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
    throw std::system_error(error, std::generic_category(), "Cannot hold back the stop signals");
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "Cannot watch the stop signals");
}

StopSignals::~StopSignals() { ::close(fd_); }

std::string StopSignals::take() {
  signalfd_siginfo info{};
  // With SFD_NONBLOCK an empty queue fails at once instead of waiting; that, any other error and a
  // short read all give the empty string.
  if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return "";
  return std::string("SIG") + sigabbrev_np(static_cast<int>(info.ssi_signo));
}

bool spawnDetached(const char* program, const std::string& argument) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  sigset_t none;
  sigemptyset(&none);
  const sigset_t defaults = stopSet();
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {program, argument.c_str(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program, nullptr, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  return error == 0;
}

}  // namespace polling
