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

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace polling
