#pragma once
// The polling log and the station logs (Log/Polling/ under the program directory).
//
// Each line is written with its own open, append and close, so it is on disk when the
// writer returns. Errors: std::runtime_error "Cannot create " + folder when the log
// folder cannot be made; std::runtime_error naming the file when it cannot be written.
#include <string>

namespace polling::logs {

// Level prefixes of log lines.
inline constexpr const char* kTop = "#1  ";
inline constexpr const char* kStep = "#12 ";
inline constexpr const char* kPack = "#2  ";
inline constexpr const char* kPackStep = "#23 ";
inline constexpr const char* kPointDetail = "#13 ";

// The folder of the logs: program directory + "/Log/Polling/".
std::string logFolder();
std::string pollingLogFile();
std::string stationLogFile(const std::string& store);

// One log line without its line end: prefix, stamp (date and time for "#1  ", else the
// time), " [", store, "] - ", message, " ". Line breaks in the message become blanks.
std::string logLine(const std::string& prefix, const std::string& store, const std::string& message);

void writePollingLog(const std::string& prefix, const std::string& store, const std::string& message);
void writeStationLog(const std::string& prefix, const std::string& store, const std::string& message);
// The error that ends a run: "#12 " + what + "   (Error)" in the station's log (when a
// station was being processed) and in the polling log. Never throws: a log that cannot
// be written must not hide the error itself.
void logRunError(const std::string& station, const std::string& what) noexcept;
// A folder or file left alone (one that leads out of the polling root): "#12 " + what +
// "   (Skipped)" in the station's log (when a station is named) and in the polling log.
void logSkipped(const std::string& station, const std::string& what);

}  // namespace polling::logs
