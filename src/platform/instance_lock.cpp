#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace polling {

std::optional<InstanceLock> InstanceLock::lock(int fd, const std::string& path) {
  if (fd < 0) throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
  InstanceLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
  if (errno == EWOULDBLOCK) return std::nullopt;
  throw std::runtime_error("Cannot lock " + path + ": " + std::strerror(errno));
}

std::optional<InstanceLock> InstanceLock::acquire(const std::string& directory, const std::string& name) {
  const std::string file = directory + "/" + name + ".lock";
  return lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644), file);
}

std::optional<InstanceLock> InstanceLock::acquireDirectory(const std::string& directory) {
  return lock(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), directory);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace polling
