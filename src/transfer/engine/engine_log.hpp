#pragma once
// The engine's own log, FtpE.Log beside the job file, written when CREATE_LOG_FILE is "1":
// one line per action, "DD/MM/YYYY HH:MM:SS [store] text", CRLF line ends, each line
// appended with its own open and close.
#include <filesystem>
#include <string>

namespace ftpe {

class EngineLog {
 public:
  // A log that writes nothing when `enabled` is false.
  EngineLog(std::filesystem::path file, bool enabled) : file_(std::move(file)), enabled_(enabled) {}
  // False when the line could not be written.
  bool line(const std::string& store, const std::string& text) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  bool enabled_;
};

}  // namespace ftpe
