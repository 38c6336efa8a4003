#pragma once
// SIGINT, SIGTERM and SIGHUP taken as a request to stop, read from a file descriptor by
// the program's own loop instead of by a handler.
//
// The embedded database engine installs handlers of its own for these signals, which
// shut its attachments down under a run and leave the process up. Held back from every
// thread (the mask is set before any other thread starts, and threads inherit it), the
// signals only queue on a signalfd, which the event loop watches.
//
// Errors: std::system_error when the mask cannot be set or the descriptor cannot be made.
#include <string>

namespace polling {

class StopSignals {
 public:
  // Holds the three signals back in the calling thread; call it before any thread starts.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable when a stop signal is pending.
  int fd() const { return fd_; }
  // Takes one pending signal; its name ("SIGTERM"), or empty when none was pending.
  std::string take();

 private:
  int fd_ = -1;
};

// Starts `program` with one argument, not waited for, with the signal mask and handlers a
// freshly started program expects (the stop signals are not held back in it).
// False when it could not be started.
bool spawnDetached(const char* program, const std::string& argument);

}  // namespace polling
