/*
 * Builds the schedule runner's job table and the checks and outcomes its jobs use. The Process Out
 * job applies the station-count rule and then calls the run held in JobServices. The Process In
 * job does the same, with the single-receiving-station rule between the two. The FTP upload and
 * download jobs turn a transfer command's result into a JobOutcome. Each closure holds the address
 * of the JobServices given to scheduledJobs, so that object must outlive the table.
 */
#include "scheduler/scheduled_jobs.hpp"

#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "logs/log_writer.hpp"
#include "platform/program_dir.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::scheduler {
namespace {

using Kind = JobOutcome::Kind;

JobOutcome processOut(JobServices& s) {
  transfer::FtpContext& c = s.ftp;
  // The station count is the row count of the station table; on refusal stationCountAllowed has
  // already shown its error, so the job only reports "refused".
  if (!stationCountAllowed("Process Out", c.identity, c.dm.stationTable.recordCount(), c.prompter))
    return {Kind::Failed, "refused"};
  // The count check comes first, so with too many stations a missing run still gives "refused"
  // rather than this exception.
  if (!s.processOutRun) throw std::runtime_error("Process Out is not available");
  return s.processOutRun();
}

JobOutcome processIn(JobServices& s) {
  transfer::FtpContext& c = s.ftp;
  if (!stationCountAllowed("Process In", c.identity, c.dm.stationTable.recordCount(), c.prompter))
    return {Kind::Failed, "refused"};
  // scheduledProcessInRuns shows nothing, so this skip is reported only through the Nothing
  // outcome and its reason.
  if (!scheduledProcessInRuns(c.dm, c.identity))
    return {Kind::Nothing, "a remote store takes in from one station only, and more are active for receiving"};
  if (!s.processInRun) throw std::runtime_error("Process In is not available");
  return s.processInRun();
}

// Where a failed transfer's reasons are: the polling log and the station's log always; the
// engine's own FtpE.Log only when CREATE_LOG_FILE is "1", which it is not unless set.
std::string failedTransferNote(const settings::Settings& settings) {
  const std::string note = "the reasons are in the polling log and the station's log in " + logs::logFolder();
  // Only the stored text "1" points to FtpE.Log; any other value gives the hint on how to turn it
  // on.
  if (settings.read(settings::kCreateLogFile) == "1")
    return note + ", the FTP engine's own in " + programDir() + "/FtpE.Log";
  return note + " (for the FTP engine's own log, FtpE.Log: preferences set FTP CREATE_LOG_FILE 1)";
}

// Completed gives a default-built outcome. Skipped names the stored connection type, so "PCANY"
// gives Nothing with "the connection type is "PCANY", not FTP". Failed leaves the switch and gets
// the log note.
JobOutcome transferred(transfer::FtpContext& c, transfer::CommandResult result) {
  switch (result) {
    case transfer::CommandResult::Completed: return {};
    case transfer::CommandResult::Skipped:
      return {Kind::Nothing, "the connection type is \"" + c.settings.read(settings::kConnectionType) + "\", not FTP"};
    case transfer::CommandResult::Refused: return {Kind::Failed, "refused"};
    case transfer::CommandResult::Failed: break;
  }
  return {Kind::Failed, failedTransferNote(c.settings)};
}

}  // namespace

bool stationCountAllowed(const char* run, const app::StoreIdentity& identity, int stationCount,
                         app::Prompter& prompter) {
  const int maximum = identity.maximumStations();
  // A maximum of 0 means no limit. With a maximum of 1, one row passes, while two rows show
  // "Maximum Store : 1" and return false.
  if (maximum == 0 || stationCount <= maximum) return true;
  prompter.error(std::string(run) + " Denied !\nAs a Remote Store, only accept Main Store in station list.\n\n" +
                 "Maximum Store : " + std::to_string(maximum));
  return false;
}

bool scheduledProcessInRuns(stations::PollingData& dm, const app::StoreIdentity& identity) {
  db::Transaction tra(dm.dbStk);
  db::Statement qryTmp(tra, "Select * From POL_Station Where P_Active = 'I' or P_Active = 'T'");
  db::Cursor rows = qryTmp.open();
  int count = 0;
  while (count < 2 && rows.fetch()) ++count;
  // Only two or more rows with P_Active 'I' or 'T' and a mainStore of "N", in any case, give
  // false. An empty mainStore is not "N" and lets the run go ahead.
  return count <= 1 || settings::upper(identity.mainStore) != "N";
}

bool processInAllowed(stations::PollingData& dm, const app::StoreIdentity& identity, app::Prompter& prompter) {
  if (scheduledProcessInRuns(dm, identity)) return true;
  prompter.error(
      "Process In Denied !\nAs a Remote Store, only accept Main Store in station list.\n\n"
      "Note : Only accept 1 Main Store do Process In.");
  return false;
}

JobOutcome processOutOutcome(bool completed) {
  if (completed) return {};
  return {Kind::Failed, "a package could not be packed: see the station log"};
}

JobOutcome processInOutcome(bool completed, int packagesTakenIn) {
  if (!completed)
    return {Kind::Failed,
            "a package was refused, could not be unpacked or waits for a row another program holds: see the "
            "station log"};
  if (packagesTakenIn == 0) return {Kind::Nothing, "no package to take in"};
  // For example, 1 gives "1 package taken in" and 3 gives "3 packages taken in".
  return {Kind::Done, std::to_string(packagesTakenIn) + (packagesTakenIn == 1 ? " package" : " packages") + " taken in"};
}

// The entries are in this order: Process In, Process Out, upload, download. The pointer, not a
// copy, is captured, so run callbacks set on services after this call are still seen.
ScheduleRunner::JobTable scheduledJobs(JobServices& services) {
  JobServices* s = &services;
  return {
      [s] { return processIn(*s); },
      [s] { return processOut(*s); },
      [s] { return transferred(s->ftp, transfer::ftpUpload(s->ftp, true, true)); },
      [s] { return transferred(s->ftp, transfer::ftpDownload(s->ftp, true, true)); },
  };
}

}  // namespace polling::scheduler
