#pragma once
// The polling log and the station logs (Log/Polling/ under the program directory), and
// the small shared text helper PadText.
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
// time), " [", store, "] - ", message, " ".
std::string logLine(const std::string& prefix, const std::string& store, const std::string& message);

void WritePollingLog(const std::string& prefix, const std::string& store, const std::string& message);
void WriteStationLog(const std::string& prefix, const std::string& store, const std::string& message);

// Trims blanks at both ends, then pads with `fill` or cuts to `width`.
std::string PadText(const std::string& text, size_t width, char fill);

}  // namespace polling::logs
