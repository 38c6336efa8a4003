#pragma once
// The real executable's `schedule` started in the background against a program directory,
// its output in <home>/schedule.out. The destructor ends it, so that a failed assertion
// never leaves it running.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/start_up.hpp"
#include "platform/instance_lock.hpp"
#include "support/temp_dir.hpp"

namespace polling::test {

class RunningSchedule {
 public:
  explicit RunningSchedule(const std::filesystem::path& home) : home_(home) {
    const auto started = run("'" + std::string(POLLING_EXE) + "' --home '" + home.string() + "' schedule > '" +
                             output().string() + "' 2>&1 & echo $!");
    pid_ = std::stoi(started.output);
  }
  ~RunningSchedule() { stop(); }
  RunningSchedule(const RunningSchedule&) = delete;
  RunningSchedule& operator=(const RunningSchedule&) = delete;

  std::filesystem::path output() const { return home_ / "schedule.out"; }
  pid_t pid() const { return pid_; }
  bool holdsTheLock() const { return !InstanceLock::acquire(home_.string(), app::kInstanceName).has_value(); }
  // Waits up to ten seconds for the schedule to take the installation's lock; true if it did.
  bool waitForTheLock() const {
    for (int i = 0; i < 100 && !holdsTheLock(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return holdsTheLock();
  }
  bool tookIn() const {
    return std::filesystem::exists(output()) && readFile(output()).find("Process In: ") != std::string::npos;
  }
  // Ends the schedule and waits up to ten seconds for it to give up the lock.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && holdsTheLock(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pid_ = -1;
  }

 private:
  std::filesystem::path home_;
  pid_t pid_ = -1;
};

}  // namespace polling::test
