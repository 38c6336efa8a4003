#include "app/station_files.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "logs/log_writer.hpp"
#include "package/package_format.hpp"
#include "platform/root_guard.hpp"
#include "settings/polling_tree.hpp"

namespace polling::app {
namespace {

namespace fs = std::filesystem;

// "DD/MM/YYYY HH:MM:SS" of a top-level line; the date alone when the time (the locale's
// long time) is no "HH:MM:SS".
std::optional<TimePoint> topStamp(const std::string& stamp) {
  const auto blank = stamp.find(' ');
  const auto day = parseShortDate(stamp.substr(0, blank));
  if (!day || blank == std::string::npos) return day;
  int h = 0, m = 0, s = 0;
  if (std::sscanf(stamp.c_str() + blank + 1, "%d:%d:%d", &h, &m, &s) != 3) return day;
  return *day + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
}

// A run's closing line, which repeats that it failed: the reason is on the line before.
bool closingErrorLine(const std::string& message) {
  return message == "Compressing   (Error)" || message == "De-Compressing   (Error)";
}

// The message of a log line without its stamp and store: what follows "] - ".
std::string messageOf(const std::string& rest) {
  const auto dash = rest.find("] - ");
  return dash == std::string::npos ? rest : rest.substr(dash + 4);
}

}  // namespace

SummaryDirs summaryDirs(const settings::Settings& settings, const std::string& store) {
  const package::PackageStation where{settings::pollingRoot(settings), store, ""};
  const std::string in = package::inDir(where);
  const std::string out = package::outDir(where);
  return {insideRootOrNone(settings, in + "Files/"), insideRootOrNone(settings, in + "Updated/"),
          insideRootOrNone(settings, out + "Files/"), insideRootOrNone(settings, out + "Sent/")};
}

std::string insideRootOrNone(const settings::Settings& settings, const std::string& dir) {
  return RootGuard(settings::pollingRoot(settings)).inside(dir) ? dir : std::string();
}

std::vector<std::string> packageFiles(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.size() >= 4 &&
        settings::upper(name.substr(name.size() - 4)) == ".#ZV")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

StationLogFindings readStationLog(const std::string& file) {
  StationLogFindings found;
  if (!fs::exists(file)) return found;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + file);
  // An error stays outstanding until a run completes with no error line since the end
  // of the run before it: a package rejected while a take-in starts is logged before
  // that run's "(Start)", so the span between two ends is what counts.
  bool errorInSpan = false;
  bool rejectionInSpan = false;
  bool runErrorOutstanding = false;
  bool transferErrorOutstanding = false;
  // A rejected package is followed up by a clean run, or by putting it back or
  // discarding it ("(Retry)", "(Discarded)").
  bool rejectionOutstanding = false;
  const auto outstanding = [&] {
    found.errorOutstanding = runErrorOutstanding || transferErrorOutstanding || rejectionOutstanding;
  };
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = settings::trim(line);
    if (line.size() < 4) continue;
    const std::string prefix = line.substr(0, 4);
    const std::string rest = line.substr(4);
    const std::string message = messageOf(rest);
    const bool transfer = message.starts_with("FTP Upload : ") || message.starts_with("FTP Download : ");
    if (rest.ends_with("(Rejected)")) {
      found.lastError = rest;
      rejectionOutstanding = rejectionInSpan = true;
    } else if (rest.ends_with("(Error)")) {
      const bool closing = closingErrorLine(message);
      if (!(closing && (errorInSpan || rejectionInSpan))) found.lastError = rest;
      // The closing line of an unpacking that rejected its package tells nothing more.
      if (!(closing && rejectionInSpan && !errorInSpan)) {
        (transfer ? transferErrorOutstanding : runErrorOutstanding) = true;
        errorInSpan = errorInSpan || !transfer;
      }
    } else if (rest.ends_with("(Retry)") || rest.ends_with("(Discarded)")) {
      rejectionOutstanding = false;
    } else if (transfer && (rest.ends_with("(Sent)") || rest.ends_with("(Fetched)"))) {
      transferErrorOutstanding = false;
    } else if (prefix == logs::kTop) {
      const auto stampEnd = rest.find(" [");
      const std::string_view kEnds[] = {"Process Out   (End)", "Process In   (End)"};
      if (stampEnd == std::string::npos || rest.find("] - ") == std::string::npos ||
          std::find(std::begin(kEnds), std::end(kEnds), message) == std::end(kEnds))
        continue;
      (message == kEnds[0] ? found.lastProcessOut : found.lastProcessIn) = topStamp(rest.substr(0, stampEnd));
      if (!errorInSpan) runErrorOutstanding = false;
      if (!rejectionInSpan) rejectionOutstanding = false;
      errorInSpan = rejectionInSpan = false;
    }
    outstanding();
  }
  if (in.bad()) throw std::runtime_error("Cannot read " + file);
  return found;
}

std::vector<LoggedRejection> readLoggedRejections(const std::string& file) {
  std::vector<LoggedRejection> found;
  if (!fs::exists(file)) return found;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + file);
  // A step line carries the time only: its day is that of the run's top line before it.
  std::optional<TimePoint> day;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = settings::trim(line);
    if (line.size() < 4) continue;
    const std::string rest = line.substr(4);
    const auto stampEnd = rest.find(" [");
    if (stampEnd == std::string::npos) continue;
    if (line.substr(0, 4) == logs::kTop)
      if (const auto at = topStamp(rest.substr(0, stampEnd))) day = at;
    if (day && rest.ends_with("(Rejected)")) found.push_back({*day, messageOf(rest)});
  }
  if (in.bad()) throw std::runtime_error("Cannot read " + file);
  return found;
}

std::set<std::string> subfolders(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_directory()) names.insert(entry.path().filename().string());
  return names;
}

std::set<std::string> storesFromFiles(const settings::Settings& settings) {
  const std::string root = settings::pollingRoot(settings);
  std::set<std::string> stores = subfolders(root + "/Out");
  stores.merge(subfolders(root + "/In"));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(logs::logFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 12 && name.starts_with("Polling-") && name.ends_with(".Log"))
      stores.insert(name.substr(8, name.size() - 12));
  }
  return stores;
}

}  // namespace polling::app
