#include "platform/ini_file.hpp"

// Bytes as given: the files are read and written without any character conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace polling {
namespace {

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

std::runtime_error writeError(const std::filesystem::path& file) {
  return std::runtime_error("Cannot write " + file.string() + ": " + std::strerror(errno));
}

// Writes `text` into `file`, created anew with `mode` (less the umask). A file left
// under that name (by an interrupted save, or put there by someone else) is removed
// first rather than written through: the new one has its final permissions before it
// holds a byte, so a password is never readable by others, not even for a moment.
void writeNewFile(const std::filesystem::path& file, const std::string& text, mode_t mode) {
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

}  // namespace

// CSimpleIniA matches section and key names without regard to case (CSimpleIniCaseA
// would match them exactly). A key written twice in a section keeps both lines, as the
// Windows profile functions do: the first is the one read and written.
struct IniFile::Impl {
  CSimpleIniA ini{false, true, false};
};

IniFile::IniFile(std::filesystem::path path, bool ownerOnly)
    : impl_(std::make_unique<Impl>()), path_(std::move(path)), ownerOnly_(ownerOnly) {
  impl_->ini.SetSpaces(false);
  std::error_code ec;
  if (std::filesystem::exists(path_, ec) && impl_->ini.LoadFile(path_.c_str()) < 0)
    throw std::runtime_error("Cannot read " + path_.string());
}

IniFile::~IniFile() = default;

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return value ? std::string(value) : defaultValue;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  CSimpleIniA& ini = impl_->ini;
  CSimpleIniA::TNamesDepend values;
  ini.GetAllValues(section.c_str(), key.c_str(), values);
  if (values.size() > 1) {
    // Only the first line changes; the later ones stay as they were, after it.
    values.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> kept;
    for (const auto& v : values) kept.emplace_back(v.pItem);
    kept.front() = value;
    ini.Delete(section.c_str(), key.c_str());
    for (const std::string& v : kept) ini.SetValue(section.c_str(), key.c_str(), v.c_str(), nullptr, false);
  } else {
    ini.SetValue(section.c_str(), key.c_str(), value.c_str(), nullptr, true);
  }
  save();
}

void IniFile::deleteSection(const std::string& section) {
  impl_->ini.Delete(section.c_str(), nullptr);
  save();
}

std::vector<std::string> IniFile::sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(section.c_str(), names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

void IniFile::save() {
  std::string text;
  if (impl_->ini.Save(text, false) < 0) throw std::runtime_error("Cannot write " + path_.string());
  const std::filesystem::path tmp = path_.string() + ".tmp";
  try {
    writeNewFile(tmp, text, ownerOnly_ ? S_IRUSR | S_IWUSR : 0666);
    if (::rename(tmp.c_str(), path_.c_str()) != 0) throw writeError(path_);
  } catch (const std::runtime_error&) {
    ::unlink(tmp.c_str());
    throw;
  }
}

}  // namespace polling
