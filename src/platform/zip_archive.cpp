/*
 * Wraps a libzip archive. Writing records each source file with its compression and optional
 * AES-256 encryption, and libzip reads and writes them only at commit. Reading lists entries from
 * the central directory and streams each one, decrypted when needed, through a PendingFile that
 * fills a hidden temporary beside the target and renames it into place. Open codes and errno
 * become runtime_error, LocalFileError or WrongPassword, so callers can tell a broken archive from
 * a local fault or a bad password.
 */
#include "platform/zip_archive.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace polling {
namespace {

LocalFileError systemError(const std::string& what) {
  // Reads errno, so it belongs straight after the failing system call.
  return LocalFileError(what + ": " + std::strerror(errno));
}

// The entry being read, closed at the end of its scope.
struct EntryCloser {
  void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// A file written under a hidden temporary name beside its target and renamed over the
// target once complete: a reader never sees half a file, a failed extraction leaves
// the old file, and a symbolic link planted under the target's name is replaced, not
// followed.
class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path target) : target_(std::move(target)) {
    // A name that exists already (EEXIST) moves on to the next attempt number, so a leftover
    // temporary does not block; O_CREAT with O_EXCL never opens an existing file or link.
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
      temp_ = target_.parent_path() /
              ("." + target_.filename().string() + "." + std::to_string(getpid()) + "." +
               std::to_string(attempt) + ".tmp");
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) throw systemError("Cannot create " + temp_.string());
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Without commit the temporary is closed and removed and the target is left untouched; commit
  // clears temp_ so the renamed file is not unlinked.
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  void write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw systemError("Cannot write " + target_.string());
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  void commit() {
    // fd_ is cleared before close, so the destructor never closes it a second time, even when
    // close fails and this throws.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw systemError("Cannot write " + target_.string());
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw systemError("Cannot replace " + target_.string());
    temp_.clear();
  }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

// A zip_open failure has no archive to hold its error, so the code is turned into text here.
std::string openError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool isAes(zip_uint16_t method) {
  return method == ZIP_EM_AES_128 || method == ZIP_EM_AES_192 || method == ZIP_EM_AES_256;
}

// The file could not be opened or read at all, as opposed to holding no sound archive.
bool isLocalOpenError(int code) { return code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_MEMORY; }

bool isPasswordError(int code) { return code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD; }

}  // namespace

void ZipArchive::Discard::operator()(zip* archive) const noexcept { zip_discard(archive); }

ZipArchive::ZipArchive(zip* archive, std::string path) : zip_(archive), path_(std::move(path)) {}

ZipArchive ZipArchive::create(const std::filesystem::path& path) {
  int code = 0;
  zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("Cannot create archive " + path.string() + ": " + openError(code));
  return ZipArchive(archive, path.string());
}

ZipArchive ZipArchive::open(const std::filesystem::path& path) {
  int code = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  // These codes mean the file itself could not be opened or read, so the system's errno text is
  // added.
  if (!archive && isLocalOpenError(code))
    throw LocalFileError("Cannot open archive " + path.string() + ": " + openError(code) + ": " + std::strerror(errno));
  if (!archive) throw std::runtime_error("Cannot open archive " + path.string() + ": " + openError(code));
  return ZipArchive(archive, path.string());
}

void ZipArchive::fail(const std::string& what) const {
  throw std::runtime_error(what + ": " + zip_strerror(zip_.get()));
}

void ZipArchive::setPassword(const std::string& password) {
  if (zip_set_default_password(zip_.get(), password.c_str()) != 0) fail("Cannot set the password of " + path_);
}

void ZipArchive::setAesPassword(const std::string& password) { aesPassword_ = password; }

void ZipArchive::encryptWith(const std::string& password) { encryptPassword_ = password; }

void ZipArchive::addFile(const std::filesystem::path& file, const std::string& entryName, Method method) {
  const std::string what = "Cannot add " + file.string() + " to " + path_;
  // Start 0 and length -1 take the whole file; the source is read only when commit writes the
  // archive.
  zip_source_t* source = zip_source_file(zip_.get(), file.c_str(), 0, -1);
  if (!source) fail(what);
  const zip_int64_t index = zip_file_add(zip_.get(), entryName.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    // zip_file_add takes over the source only when it succeeds, so on failure it is freed here.
    zip_source_free(source);
    fail(what);
  }
  constexpr zip_uint32_t kDeflateLevel = 6;
  const bool deflate = method == Method::Deflate;
  if (zip_set_file_compression(zip_.get(), static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                               deflate ? kDeflateLevel : 0) != 0)
    fail(what);
  if (encryptPassword_.empty()) return;
  if (zip_file_set_encryption(zip_.get(), static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                              encryptPassword_.c_str()) != 0)
    fail("Cannot encrypt " + entryName + " in " + path_);
}

void ZipArchive::commit() {
  // On failure zip_close leaves the archive open and zip_ still owns it, so the destructor's
  // zip_discard drops it.
  if (zip_close(zip_.get()) != 0) fail("Cannot write archive " + path_);
  static_cast<void>(zip_.release());  // zip_close has freed it
}

std::vector<ZipEntry> ZipArchive::entries() const {
  const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
  std::vector<ZipEntry> out;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    if (zip_stat_index(zip_.get(), index, ZIP_FL_ENC_GUESS, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
      fail("Cannot read the entries of " + path_);
    // A size that was not recorded reads as 0, so extract then refuses the first byte of that
    // entry.
    out.push_back({index, stat.name, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0,
                   (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && isAes(stat.encryption_method)});
  }
  return out;
}

void ZipArchive::extractAll(const std::filesystem::path& dir) {
  for (const ZipEntry& entry : entries()) {
    // Directory parts are dropped, so "a/b/c.txt" lands in dir as "c.txt", and a later entry with
    // the same bare name replaces an earlier one.
    const std::string bare = bareEntryName(entry.name);
    if (!bare.empty()) extract(entry, dir / bare);
  }
}

void ZipArchive::extract(const ZipEntry& entry, const std::filesystem::path& target) {
  const std::string what = "Cannot extract " + entry.name + " from " + path_;
  // A null password is the default one.
  const char* password = entry.aes && !aesPassword_.empty() ? aesPassword_.c_str() : nullptr;
  Entry file(zip_fopen_index_encrypted(zip_.get(), entry.index, 0, password));
  // Only AES entries report a password error separately; any other entry that fails to open gets
  // the general error.
  if (!file && entry.aes && isPasswordError(zip_error_code_zip(zip_get_error(zip_.get()))))
    throw WrongPassword(what + ": " + zip_strerror(zip_.get()));
  if (!file) fail(what);
  // Created only after the entry opens, so a failed open leaves no temporary beside the target.
  PendingFile out(target);
  std::array<char, 1 << 16> buffer;
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) throw std::runtime_error(what + ": " + zip_file_strerror(file.get()));
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    // Checked before the chunk is written: with a declared size of 100, chunks of 80 and 40 stop
    // with 80 bytes written, and the temporary is then removed.
    if (written > entry.size) throw std::runtime_error(what + ": it inflates to more than its declared size");
    out.write(buffer.data(), static_cast<size_t>(n));
  }
  out.commit();
}

std::string bareEntryName(std::string_view entryName) {
  // Both slashes split, so "a\b" gives "b" here too; a name ending in a slash gives empty.
  const size_t cut = entryName.find_last_of("/\\");
  const std::string_view bare = cut == std::string_view::npos ? entryName : entryName.substr(cut + 1);
  // Refusing "." and ".." keeps extractAll from writing onto dir itself or its parent.
  if (bare == "." || bare == "..") return {};
  return std::string(bare);
}

}  // namespace polling
