#pragma once
// The single-instance lock of an installation: an exclusive, non-blocking flock on
// <name>.lock in the program directory, held until the object (in practice the process)
// ends. The descriptor is not inherited by started programs.
#include <optional>
#include <string>

namespace polling {

// The process that holds a lock, as far as /proc tells it.
struct LockHolder {
  int pid = 0;
  std::string commandLine;  // its arguments joined by blanks; empty when /proc hides them
  std::string service;      // the systemd service it runs in ("name.service"); empty for none
};

class InstanceLock {
 public:
  // Takes the lock; nothing when another process holds it. Throws std::runtime_error
  // when the lock file cannot be opened.
  static std::optional<InstanceLock> acquire(const std::string& directory, const std::string& name);
  // The same lock on `directory` itself (not through a symbolic link), for as long as
  // something is being built in it. Throws std::runtime_error when it cannot be opened.
  static std::optional<InstanceLock> acquireDirectory(const std::string& directory);
  // Who holds the lock of acquire(directory, name), from /proc/locks; nothing when no
  // process does or the kernel does not show it (a holder in another PID namespace).
  static std::optional<LockHolder> holder(const std::string& directory, const std::string& name);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  static std::optional<InstanceLock> lock(int fd, const std::string& path);
  int fd_ = -1;
};

// The systemd service named in the text of /proc/<pid>/cgroup: the last path component
// ending in ".service" (the innermost); empty when there is none.
std::string serviceOfCgroup(const std::string& cgroupText);

}  // namespace polling
