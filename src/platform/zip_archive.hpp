#pragma once
// A ZIP archive file through libzip; the object owns the open archive.
//
// Writing: `create` starts a new archive, `addFile` lists files (encrypted with WinZip
// AES-256 after `encryptWith`), `commit` writes them. Entries are deflated at level 6,
// the trade of `zip`'s default: the highest level costs more than twice the time for a
// fraction of a per cent; files that are compressed already (archives) are better stored.
// libzip writes into a temporary file and renames it over the archive, so a failed
// commit leaves an archive of the same name as it was. An archive dropped without
// commit is discarded.
// Reading: `open` opens an existing archive; `entries` lists what it holds, `extract`
// writes out one entry and `extractAll` every entry; they decrypt entries made with
// ZIP's standard password encryption (what `zip -P` makes) or WinZip AES when the
// password is set; WinZip AES entries take the AES password instead when one is set.
// Errors: std::runtime_error naming the archive (and the entry or file) and the reason;
// WrongPassword when a WinZip AES entry does not open with the password it was given;
// LocalFileError when this machine cannot open the archive or write an extracted file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace polling {

// A WinZip AES entry that the password given does not open.
class WrongPassword : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file of this machine that could not be read or written (no space, a read-only file
// system, no permission, an I/O error): a fault of the machine, not of the archive.
class LocalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry of an archive, as its central directory describes it.
struct ZipEntry {
  std::uint64_t index = 0;
  std::string name;        // as stored, with any directory part
  std::uint64_t size = 0;  // uncompressed, as declared
  bool aes = false;        // encrypted with WinZip AES
};

class ZipArchive {
 public:
  // A new archive at `path`; a file there is replaced when the archive is committed.
  static ZipArchive create(const std::filesystem::path& path);
  // An existing archive, read only.
  static ZipArchive open(const std::filesystem::path& path);

  ZipArchive(ZipArchive&&) noexcept = default;
  ZipArchive& operator=(ZipArchive&&) noexcept = default;
  ~ZipArchive() = default;

  // The password for reading encrypted entries.
  void setPassword(const std::string& password);
  // The password for reading WinZip AES entries; without one they take setPassword's.
  void setAesPassword(const std::string& password);
  // Entries added from now on are encrypted with WinZip AES-256 under `password`; an
  // empty password leaves them unencrypted.
  void encryptWith(const std::string& password);
  enum class Method { Deflate, Store };
  // Lists `file` to be stored under `entryName`, deflated or as it is; it is read at
  // commit.
  void addFile(const std::filesystem::path& file, const std::string& entryName,
               Method method = Method::Deflate);
  // Writes the archive and closes it; the object is then empty.
  void commit();
  // Every entry, in the order of the central directory.
  std::vector<ZipEntry> entries() const;
  // Writes `entry` into the file `target`, replacing a file of that name, never through
  // a symbolic link: under a temporary name beside it, renamed when complete. An entry
  // that inflates to more than its declared size is refused as soon as it passes it.
  void extract(const ZipEntry& entry, const std::filesystem::path& target);
  // Writes every entry into `dir` under its bare name (bareEntryName): never a path
  // outside `dir`. Directory entries and the names "." and ".." are passed over.
  void extractAll(const std::filesystem::path& dir);

 private:
  struct Discard {
    void operator()(zip* archive) const noexcept;
  };
  ZipArchive(zip* archive, std::string path);
  [[noreturn]] void fail(const std::string& what) const;

  std::unique_ptr<zip, Discard> zip_;
  std::string path_;
  std::string aesPassword_;      // empty: AES entries take the default password
  std::string encryptPassword_;  // empty: entries are added unencrypted
};

// An entry's name without any directory part: what follows the last "/" or "\".
// Empty for a directory entry and for "." and "..".
std::string bareEntryName(std::string_view entryName);

}  // namespace polling
