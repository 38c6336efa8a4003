#include "platform/file_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace polling {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& source, const fs::path& target, const std::error_code& ec) {
  throw std::runtime_error(std::string(what) + " " + source.string() + " to " + target.string() + ": " + ec.message());
}

// An open file descriptor, closed at the end of its scope unless closed before.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false when the last writes failed.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

std::runtime_error writeError(const fs::path& file) {
  return std::runtime_error("Cannot write " + file.string() + ": " + std::strerror(errno));
}

void writeNewFile(const fs::path& file, const std::string& text, mode_t mode) {
  ::unlink(file.c_str());
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) throw writeError(file);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw writeError(file);
    done += static_cast<size_t>(n);
  }
  if (!fd.close()) throw writeError(file);
}

constexpr int kMostKeptCopies = 9999;

}  // namespace

void writeFileAtomically(const fs::path& target, const std::string& text, mode_t mode) {
  const fs::path tmp = target.string() + ".tmp";
  try {
    writeNewFile(tmp, text, mode);
    if (::rename(tmp.c_str(), target.c_str()) != 0) throw writeError(target);
  } catch (const std::runtime_error&) {
    ::unlink(tmp.c_str());
    throw;
  }
}

bool moveIfAbsent(const fs::path& source, const fs::path& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  const int renameError = errno;
  if (renameError == EEXIST) return false;
  if (renameError != EXDEV && renameError != EINVAL && renameError != ENOSYS)
    fail("Cannot move", source, target, {renameError, std::generic_category()});
  // A file system that cannot rename without replacing, or another file system: a hard
  // link is made only while the name is free, to the file or to a complete copy of it.
  std::error_code ec;
  fs::path linked = source;
  if (renameError == EXDEV) {
    linked = target.parent_path() / ("." + target.filename().string() + ".part");
    fs::copy_file(source, linked, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("Cannot move", source, target, ec);
  }
  const bool made = ::link(linked.c_str(), target.c_str()) == 0;
  const int linkError = errno;
  if (linked != source) fs::remove(linked, ec);
  if (!made && linkError == EEXIST) return false;
  if (!made) fail("Cannot move", source, target, {linkError, std::generic_category()});
  fs::remove(source, ec);
  if (ec) fail("Cannot move", source, target, ec);
  return true;
}

std::string keptName(const std::string& name, int copy) {
  const fs::path path(name);
  return path.stem().string() + "~" + std::to_string(copy) + path.extension().string();
}

std::string originalName(const std::string& kept) {
  const fs::path path(kept);
  const std::string stem = path.stem().string();
  const size_t tilde = stem.rfind('~');
  if (tilde == std::string::npos) return kept;
  const std::string number = stem.substr(tilde + 1);
  const bool numbered = !number.empty() && number.front() != '0' && number != "1" &&
                        std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  return numbered ? stem.substr(0, tilde) + path.extension().string() : kept;
}

fs::path moveKeepingBoth(const fs::path& source, const fs::path& dir) {
  const std::string name = source.filename().string();
  for (int copy = 1; copy <= kMostKeptCopies; ++copy) {
    const fs::path target = dir / (copy == 1 ? name : keptName(name, copy));
    if (moveIfAbsent(source, target)) return target;
  }
  throw std::runtime_error("Cannot move " + source.string() + " to " + dir.string() + ": " +
                           std::to_string(kMostKeptCopies) + " files of that name are there already");
}

void replaceFile(const fs::path& source, const fs::path& target) {
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    fail("Cannot copy", source, target, ec);
  }
}

void moveFile(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::rename(source, target, ec);
  if (ec == std::errc::cross_device_link) {
    replaceFile(source, target);
    fs::remove(source, ec);
  }
  if (ec) fail("Cannot move", source, target, ec);
}

void linkOrCopyFile(const fs::path& source, const fs::path& target) {
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".link");
  std::error_code ec;
  fs::remove(temp, ec);
  fs::create_hard_link(source, temp, ec);
  if (ec) return replaceFile(source, target);
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    fail("Cannot link", source, target, ec);
  }
}

}  // namespace polling
