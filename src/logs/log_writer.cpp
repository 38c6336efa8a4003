/*
 * Formats lines for the polling log and the per-station logs under Log/Polling/ in the program
 * directory, and appends them. Every writer builds its stamped text with logLine and passes it to
 * appendLine, which ensures the folder exists on each call, opens the file in append mode, writes
 * one CR LF terminated line and closes it. logRunError and logSkipped write the same "#12 " line
 * to the station log and the polling log through writeBoth.
 */
#include "logs/log_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/program_dir.hpp"

namespace polling::logs {
namespace {

void appendLine(const std::string& file, const std::string& line) {
  const std::string folder = logFolder();
  std::error_code ec;
  // The error code is ignored; success is judged by is_directory afterwards, so a folder that
  // already exists passes.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder)) throw std::runtime_error("Cannot create " + folder);
  FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) throw std::runtime_error("Cannot open " + file + ": " + std::strerror(errno));
  const std::string text = line + "\r\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose runs even after a short write, so the handle is closed before any throw.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) throw std::runtime_error("Cannot write " + file + ": " + std::strerror(errno));
}

// Both logs: the station's (when one is named) and the polling log.
void writeBoth(const std::string& station, const std::string& text) {
  // The station log is written first; if it throws, the polling log line is not written.
  if (!station.empty()) writeStationLog(kStep, station, text);
  writePollingLog(kStep, station, text);
}

}  // namespace

std::string logFolder() { return programDir() + "/Log/Polling/"; }
std::string pollingLogFile() { return logFolder() + "Polling.Log"; }
std::string stationLogFile(const std::string& store) { return logFolder() + "Polling-" + store + ".Log"; }

std::string logLine(const std::string& prefix, const std::string& store, const std::string& message) {
  const auto now = clock().now();
  // Top lines carry the date as well as the time; all other levels carry only the time.
  const std::string stamp = prefix == kTop ? shortDate(now) + " " + longTime(now) : longTime(now);
  // A message of several lines (a database error) stays one line of the log.
  std::string text = message;
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return prefix + stamp + " [" + store + "] - " + text + " ";
}

void writePollingLog(const std::string& prefix, const std::string& store, const std::string& message) {
  appendLine(pollingLogFile(), logLine(prefix, store, message));
}

void writeStationLog(const std::string& prefix, const std::string& store, const std::string& message) {
  appendLine(stationLogFile(store), logLine(prefix, store, message));
}

void logRunError(const std::string& station, const std::string& what) noexcept {
  try {
    // Swallows the failure of either write, so the caller's own error is what gets reported.
    writeBoth(station, what + "   (Error)");
  } catch (...) {
    // The error travels on to whoever shows it.
  }
}

// Unlike logRunError, a write failure here propagates to the caller.
void logSkipped(const std::string& station, const std::string& what) { writeBoth(station, what + "   (Skipped)"); }

}  // namespace polling::logs
