#pragma once
// The logs as the main window shows them: a tree of runs, stations and steps built from
// the level prefixes of the lines, the size warning and the clearing of a log.
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace polling::app {
class Prompter;
}

namespace polling::logs {

// One node of a log tree, in file order: its text (the line without its four-character
// prefix) and the index of its parent node, -1 at the top level.
struct LogNode {
  std::string text;
  int parent = -1;
};

// showPollingLog and showStationLog: "#1  " lines at the top, "#12 " and "#2  " lines under
// the last "#1  ", "#23 " lines under the last "#2  "; a line whose parent has not come
// yet goes to the top; every other line is skipped. A missing file gives an empty tree.
// Throws std::runtime_error when the file exists but cannot be read.
std::vector<LogNode> loadLogTree(const std::string& file);

// "###,###,##0": thousands grouped with ",", no decimals.
std::string groupThousands(long long value);

// The size warning (checkPollingLogSize for the polling log with POLLINGLOG_FILESIZE, the end of
// showStationLog with STATIONLOG_FILESIZE): when the file exists and is larger than the
// key's kilobytes, asks "File Over Size !" ... and deletes the file on Yes. A key of 0 or
// absent sets no limit. Returns true when it deleted the file. A key that is not a number
// throws settings::ConversionError.
bool checkLogSize(const std::string& file, const settings::Settings& settings,
                  const settings::Key& sizeKey, app::Prompter& prompter);

// Clear: asks "Are You Sure To Clear ?"; on Yes deletes the file (when it exists).
// Returns true on Yes: the caller reloads the tree.
bool clearLog(const std::string& file, app::Prompter& prompter);

}  // namespace polling::logs
