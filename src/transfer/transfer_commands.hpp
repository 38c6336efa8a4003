#pragma once
// The main window's transfer commands without the window: "FTP Upload", "FTP Download"
// and "Polling". The caller refreshes the station list and the polling log afterwards.
//
// Errors: as runFtpJob (DbError, std::runtime_error from the logs and the job file).
#include <functional>
#include <string>

#include "transfer/exec_ftp.hpp"

namespace polling::transfer {

enum class CommandResult {
  Skipped,    // the command did nothing and said nothing
  Refused,    // a message was shown and nothing was done
  Completed,  // the transfer ran; the engine reported no failure
  Failed,     // the transfer ran or was meant to; a failure was shown or logged
};

// "FTP Upload" (job "S") and "FTP Download" (job "R"). While the schedule runs they do
// nothing unless the schedule itself started them (`scheduled`); with a CONNECTION_TYPE
// other than "FTP" they do nothing. Otherwise: the "#1  " line "FTP Connection-FTP
// Upload" (or "-FTP Download"), P_CONNECT of the current station, runFtpJob, the pause.
CommandResult ftpUpload(FtpContext& context, bool scheduleRunning, bool scheduled);
CommandResult ftpDownload(FtpContext& context, bool scheduleRunning, bool scheduled);

// Hands a connection file to the desktop's "Open" action without waiting for it.
using ShellOpen = std::function<void(const std::string& file)>;

// "Polling": nothing while the schedule runs; by CONNECTION_TYPE, "PCANY" and "VORIVI"
// log their line, stamp the current station and open CONNECTION_FILE ("No Connection
// File !" when it is empty); "FTP" logs "Call ftp Server Connection.", stamps, sends,
// pauses and receives; any other type is refused with "No Connection Type !".
CommandResult runPolling(FtpContext& context, bool scheduleRunning, const ShellOpen& open);

// What became of the files of a transfer, counted by outcome in the order sent, fetched,
// kept, skipped, failed: "1 fetched, 1 kept", or "nothing to transfer".
std::string transferSummary(const std::vector<EngineFile>& files);

// Whether the "Polling" button and menu item are enabled at this installation.
bool pollingEnabled(const app::StoreIdentity& identity, const std::string& connectionType);

}  // namespace polling::transfer
