#pragma once
// An ini file with the semantics of Windows private profiles: section and key names
// without regard to case, a default named on every read, every write on disk before it
// returns (written to a temporary file, then renamed). CRLF and LF files read alike.
//
// A file holds one setting per line. A section, key or value that holds a line end (CR,
// LF) or NUL is refused (IniLineError): written, it would end its line, and what follows
// would be read as sections and keys of their own. Lines the reader passes over (not a
// section header, a KEY=value line in a section, a comment or blank) are told to the
// warning receiver once per process, naming the file and the line.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace polling {

class IniLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws IniLineError "[SECTION] KEY: ..." when the section, the key or the value holds
// CR, LF or NUL.
void checkIniLine(const std::string& section, const std::string& key, const std::string& value);

// Where the warnings about lines passed over go: "<file> line <n>: ...". Standard error
// until a front end sets another receiver; an empty one restores it.
void setIniWarningReceiver(std::function<void(const std::string&)> receiver);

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
  // Throws IniLineError (nothing written) as checkIniLine, std::runtime_error when the
  // file cannot be written.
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
