#pragma once
// The single-instance lock of an installation: an exclusive, non-blocking flock on
// <name>.lock in the program directory, held until the object (in practice the process)
// ends. The descriptor is not inherited by started programs.
#include <optional>
#include <string>

namespace polling {

class InstanceLock {
 public:
  // Takes the lock; nothing when another process holds it. Throws std::runtime_error
  // when the lock file cannot be opened.
  static std::optional<InstanceLock> acquire(const std::string& directory, const std::string& name);
  // The same lock on `directory` itself (not through a symbolic link), for as long as
  // something is being built in it. Throws std::runtime_error when it cannot be opened.
  static std::optional<InstanceLock> acquireDirectory(const std::string& directory);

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

}  // namespace polling
