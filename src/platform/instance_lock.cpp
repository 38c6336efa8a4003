/*
 * Takes and reports the program's single-instance lock. acquire and acquireDirectory open a
 * descriptor and pass it to lock, which takes an exclusive, non-blocking flock on it and returns
 * nothing when another process already holds one. holder finds the lock file's device and inode in
 * /proc/locks, then reads the holding process's command line and cgroup from /proc. A move hands
 * the descriptor over and leaves -1 behind, so only one object ever closes it.
 */
#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace polling {
namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pid of the flock on the file of device `dev` and inode `ino` in the text of
// /proc/locks, whose lines read "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"
// (the numbers of the device in hex); a line with "->" is a process waiting for it.
std::optional<int> flockHolder(const std::string& locks, dev_t dev, ino_t ino) {
  std::istringstream lines(locks);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, type, advisory, mode, file;
    int pid = 0;
    // Lines that do not parse, POSIX locks and waiting lines are passed over; in a waiting line
    // "->" stands where the type is read, so the type test drops it.
    if (!(fields >> id >> type >> advisory >> mode >> pid >> file) || type != "FLOCK" || pid <= 0) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // The device numbers are hex and the inode decimal: "08:02:1234" gives major 8, minor 2, inode
    // 1234.
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (major == ::major(dev) && minor == ::minor(dev) && inode == ino) return pid;
  }
  return std::nullopt;
}

}  // namespace

std::optional<InstanceLock> InstanceLock::lock(int fd, const std::string& path) {
  if (fd < 0) throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
  // Wrapped before the flock, so the descriptor is closed when nothing is returned or an error is
  // thrown.
  InstanceLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
  // EWOULDBLOCK means another descriptor holds the lock; any other errno is a real failure.
  if (errno == EWOULDBLOCK) return std::nullopt;
  throw std::runtime_error("Cannot lock " + path + ": " + std::strerror(errno));
}

std::optional<InstanceLock> InstanceLock::acquire(const std::string& directory, const std::string& name) {
  const std::string file = directory + "/" + name + ".lock";
  // O_CREAT lets the first run create the lock file.
  return lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644), file);
}

std::optional<InstanceLock> InstanceLock::acquireDirectory(const std::string& directory) {
  // O_DIRECTORY refuses anything but a directory, and O_NOFOLLOW refuses a symbolic link given as
  // `directory`.
  return lock(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), directory);
}

std::optional<LockHolder> InstanceLock::holder(const std::string& directory, const std::string& name) {
  struct stat file {};
  // No lock file means no process can hold its lock.
  if (::stat((directory + "/" + name + ".lock").c_str(), &file) != 0) return std::nullopt;
  const std::optional<int> pid = flockHolder(fileText("/proc/locks"), file.st_dev, file.st_ino);
  if (!pid) return std::nullopt;
  const std::string proc = "/proc/" + std::to_string(*pid);
  std::string commandLine = fileText(proc + "/cmdline");
  while (!commandLine.empty() && commandLine.back() == '\0') commandLine.pop_back();
  std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
  return LockHolder{*pid, commandLine, serviceOfCgroup(fileText(proc + "/cgroup"))};
}

std::string serviceOfCgroup(const std::string& cgroupText) {
  std::string service;
  std::istringstream lines(cgroupText);
  for (std::string line; std::getline(lines, line);) {
    // "<hierarchy>:<controllers>:<path>"
    const size_t second = line.find(':', line.find(':') + 1);
    if (second == std::string::npos) continue;
    std::istringstream path(line.substr(second + 1));
    // A later match, on this line or a later one, replaces an earlier one, so the last wins.
    for (std::string part; std::getline(path, part, '/');)
      if (part.ends_with(".service")) service = part;
  }
  return service;
}

// The moved-from object keeps -1, so its destructor closes nothing.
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
