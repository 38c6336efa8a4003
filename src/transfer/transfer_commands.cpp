/*
 * Runs the main window's transfer commands: FTP upload and download share one path, and the
 * Polling command dispatches by CONNECTION_TYPE. ftpCommand empties context.files, returns Skipped
 * before touching the record of runs when the command may not run, then logs the top line, stamps
 * the current station, runs the job and records the outcome for the run and for each station
 * before the pause. runPolling either hands CONNECTION_FILE to the ShellOpen callback or sends and
 * then receives over FTP, without writing to the record of runs. transferSummary and
 * pollingEnabled only read their arguments.
 */
#include "transfer/transfer_commands.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <thread>

#include "logs/log_writer.hpp"
#include "logs/run_record.hpp"
#include "transfer/engine/ftpe_api.hpp"

namespace polling::transfer {
namespace {

// Exact, case-sensitive match: "ftp" or "FTP " is not FTP here.
bool isFtp(const settings::Settings& settings) { return settings.read(settings::kConnectionType) == "FTP"; }

CommandResult resultOf(bool transferred) { return transferred ? CommandResult::Completed : CommandResult::Failed; }

// The transfer's outcome in the record of runs, as a whole and for each station a file
// moved or failed for.
void recordTransfer(const std::string& kind, bool transferred, const std::vector<EngineFile>& files) {
  std::map<std::string, std::string> failedByStation;
  for (const EngineFile& file : files) {
    if (file.store.empty()) continue;
    // operator[] creates an empty entry, so a station with no failed file is still recorded, as a
    // success.
    std::string& failed = failedByStation[file.store];
    if (file.outcome == ftpe::kFailed && failed.empty()) failed = file.name + ": " + file.remark;
  }
  for (const auto& [station, failed] : failedByStation) logs::recordStationRun(kind, station, failed.empty(), failed);
  // The whole run's success is the engine's result, independent of the per-station entries.
  logs::recordRunEnd(kind, transferred, transferred ? "" : "see the polling log");
}

CommandResult ftpCommand(FtpContext& context, bool scheduleRunning, bool scheduled, FtpJob job) {
  // Cleared before the skip checks, so a skipped command leaves no files of an earlier run for the
  // caller to summarise.
  context.files.clear();
  // `scheduled` matters only while the schedule runs. With no schedule running, both commands go
  // on to the type check.
  if (scheduleRunning && !scheduled) return CommandResult::Skipped;
  if (!isFtp(context.settings)) return CommandResult::Skipped;
  const std::string kind = activityOf(job);
  // The start is recorded only after both skip checks, so skipped commands leave nothing in the
  // record of runs.
  logs::recordRunStart(kind);
  bool transferred = false;
  try {
    logs::writePollingLog(logs::kTop, "", "FTP Connection-" + kind);
    stampConnect(context.dm);
    transferred = runFtpJob(context, job);
  } catch (const std::exception& e) {
    logs::recordFailure(kind, "", e.what());
    // After rethrowing, recordTransfer and the pause are skipped; recordFailure is the only record
    // this run gets.
    throw;
  }
  recordTransfer(kind, transferred, context.files);
  // The pause comes after the outcome is recorded and happens on failure as well as success.
  std::this_thread::sleep_for(context.pause);
  return resultOf(transferred);
}

// The connection types that hand a file to another program, with their log lines.
struct OpenedConnection {
  const char* type;
  const char* logLine;
};
// runPolling walks this table before its FTP branch, so an entry here adds a type that is handled
// by opening the connection file.
constexpr OpenedConnection kOpenedConnections[] = {
    {"PCANY", "Call pc Anywhere Connection."},
    {"VORIVI", "Call VEL Web Server Connection."},
};

}  // namespace

CommandResult ftpUpload(FtpContext& context, bool scheduleRunning, bool scheduled) {
  return ftpCommand(context, scheduleRunning, scheduled, FtpJob::Send);
}

CommandResult ftpDownload(FtpContext& context, bool scheduleRunning, bool scheduled) {
  return ftpCommand(context, scheduleRunning, scheduled, FtpJob::Receive);
}

// Unlike ftpCommand, this ignores whether the schedule started it: any running schedule skips it.
// It does not write to the record of runs or to the per-station records.
CommandResult runPolling(FtpContext& context, bool scheduleRunning, const ShellOpen& open) {
  context.files.clear();
  if (scheduleRunning) return CommandResult::Skipped;
  const std::string type = context.settings.read(settings::kConnectionType);
  const std::string file = context.settings.read(settings::kConnectionFile);
  for (const OpenedConnection& c : kOpenedConnections) {
    if (type != c.type) continue;
    // The empty-file check applies only to the opened types. It refuses before anything is logged
    // or stamped.
    if (file.empty()) {
      context.prompter.error("No Connection File !\nPlease specifiy a connection file.");
      return CommandResult::Refused;
    }
    logs::writePollingLog(logs::kTop, "", c.logLine);
    stampConnect(context.dm);
    open(file);
    // Completed means only that the file was handed over. The opened program's outcome is never
    // seen.
    return CommandResult::Completed;
  }
  // Reached only when no table entry matched, so FTP is the one remaining accepted type.
  if (type != "FTP") {
    context.prompter.error("No Connection Type !\nPlease specifiy a connection type.");
    return CommandResult::Refused;
  }
  logs::writePollingLog(logs::kTop, "", "Call ftp Server Connection.");
  stampConnect(context.dm);
  // Receive runs even when send failed, and the pause separates them. An exception from either job
  // propagates uncaught.
  const bool sent = runFtpJob(context, FtpJob::Send);
  std::this_thread::sleep_for(context.pause);
  const bool received = runFtpJob(context, FtpJob::Receive);
  return resultOf(sent && received);
}

// FTP or a station other than the main store is always enabled. The main store with any other type
// needs VORIVI or an information center. Example: main store, PCANY, not an information center
// gives false.
bool pollingEnabled(const app::StoreIdentity& identity, const std::string& connectionType) {
  if (connectionType == "FTP" || !identity.isMainStore()) return true;
  return connectionType == "VORIVI" || identity.informationCenter;
}

// Counts each outcome name in a fixed order and lowercases its first letter: one "Fetched" and one
// "Kept" give "1 fetched, 1 kept". Outcomes outside the five names are not counted.
std::string transferSummary(const std::vector<EngineFile>& files) {
  std::string out;
  for (const char* outcome : {"Sent", "Fetched", "Kept", "Skipped", "Failed"}) {
    const auto n = std::count_if(files.begin(), files.end(), [&](const auto& f) { return f.outcome == outcome; });
    if (n == 0) continue;
    std::string word(outcome);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + word;
  }
  // An empty list, or one whose outcomes match none of the names, gives the fixed text.
  return out.empty() ? "nothing to transfer" : out;
}

}  // namespace polling::transfer
