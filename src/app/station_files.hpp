#pragma once
// What the files tell of a station without its databases: its package folders and the
// packages in them, what its station log says of its runs, and which stations the
// polling root and the log folder know. Reads files only, so that a running schedule,
// which holds the databases, is never disturbed by someone looking.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/date_text.hpp"
#include "settings/settings.hpp"

namespace polling::app {

// The four package lists of a station on the Summaries page. A folder that leads out of
// the polling root through a symbolic link is none (empty): nothing of it is listed.
struct SummaryDirs {
  std::string inFiles;   // Process In "FILES": <root>/In/<store>/Files/
  std::string updated;   // "UPDATED": <root>/In/<store>/Updated/
  std::string outFiles;  // Process Out "FILES": <root>/Out/<store>/Files/
  std::string sent;      // "SENT": <root>/Out/<store>/Sent/
};
SummaryDirs summaryDirs(const settings::Settings& settings, const std::string& store);
// `dir`, or empty when it leads out of the polling root through a symbolic link.
std::string insideRootOrNone(const settings::Settings& settings, const std::string& dir);
// The package files (*.#zv, any case) of a directory, by name; none when it is missing.
std::vector<std::string> packageFiles(const std::string& dir);

// What a station log says about the station's runs.
struct StationLogFindings {
  std::optional<TimePoint> lastProcessOut;  // the last "Process Out   (End)" line
  std::optional<TimePoint> lastProcessIn;   // the last "Process In   (End)" line
  // The last "(Error)" or "(Rejected)" line, without its prefix; a run's closing
  // "Compressing   (Error)" or "De-Compressing   (Error)" does not hide the reason
  // logged before it.
  std::string lastError;
  // An error line that no completed run without errors has followed since; a transfer's
  // error ("FTP Upload : ...") is followed up by the next transfer that sent or fetched a
  // package ("(Sent)", "(Fetched)") instead, a rejection also by the rejected package
  // put back or discarded ("(Retry)", "(Discarded)").
  bool errorOutstanding = false;
};
// Reads a station log; a missing file tells nothing. Throws std::runtime_error when the
// file exists but cannot be read.
StationLogFindings readStationLog(const std::string& file);

// A "(Rejected)" line of a station log: the day it was written (of the run's dated line
// before it when it carries the time only) and its message ("<folder><package>: <reason>
// (Rejected)").
struct LoggedRejection {
  TimePoint at;
  std::string message;
};
// The rejections a station log records, oldest first; a missing file records none.
// Throws std::runtime_error when the file exists but cannot be read.
std::vector<LoggedRejection> readLoggedRejections(const std::string& file);

// The names of the folders in `dir`; none when it is missing.
std::set<std::string> subfolders(const std::string& dir);
// The stores that have a folder under Out/ or In/ of the polling root or a station log,
// by code.
std::set<std::string> storesFromFiles(const settings::Settings& settings);

}  // namespace polling::app
