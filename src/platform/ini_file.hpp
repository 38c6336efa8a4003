#pragma once
// An ini file with the semantics of Windows private profiles: section and key names
// without regard to case, a default named on every read, every write on disk before it
// returns (written to a temporary file, then renamed). CRLF and LF files read alike.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace polling {

class IniFile {
 public:
  // Loads the file if it exists; a missing file reads as empty. `ownerOnly` writes the
  // file, and its temporary copy from the moment it is created, readable by its owner
  // alone (for files that hold passwords).
  explicit IniFile(std::filesystem::path path, bool ownerOnly = false);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Throws std::runtime_error when the file cannot be written.
  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void deleteSection(const std::string& section);
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(const std::string& section) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  void save();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path path_;
  bool ownerOnly_;
};

}  // namespace polling
