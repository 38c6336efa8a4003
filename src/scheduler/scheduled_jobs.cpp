#include "scheduler/scheduled_jobs.hpp"

#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "process_out/process_out_run.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::scheduler {
namespace {

bool processOut(JobServices& s) {
  transfer::FtpContext& c = s.ftp;
  if (!stationCountAllowed("Process Out", c.identity, c.dm.tblStation.recordCount(), c.prompter)) return false;
  process_out::ProcessOut run(c.dm, c.settings, c.identity, s.view, c.prompter);
  return run.run() == process_out::ProcessOut::Result::Completed;
}

bool processIn(JobServices& s) {
  transfer::FtpContext& c = s.ftp;
  if (!stationCountAllowed("Process In", c.identity, c.dm.tblStation.recordCount(), c.prompter)) return false;
  if (!scheduledProcessInRuns(c.dm, c.identity)) return true;
  if (!s.processInRun) throw std::runtime_error("Process In is not available");
  return s.processInRun();
}

bool transferred(transfer::CommandResult result) { return result != transfer::CommandResult::Failed; }

}  // namespace

bool stationCountAllowed(const char* run, const app::StoreIdentity& identity, int stationCount,
                         app::Prompter& prompter) {
  const int maximum = identity.maximumStations();
  if (maximum == 0 || stationCount <= maximum) return true;
  prompter.error(std::string(run) + " Denied !\nAs a Remote Store, only accept Main Store in station list.\n\n" +
                 "Maximum Store : " + std::to_string(maximum));
  return false;
}

bool scheduledProcessInRuns(stations::TdmPolling& dm, const app::StoreIdentity& identity) {
  db::Transaction tra(dm.dbStk);
  db::Statement qryTmp(tra, "Select * From POL_Station Where P_Active = 'I' or P_Active = 'T'");
  db::Cursor rows = qryTmp.open();
  int count = 0;
  while (count < 2 && rows.fetch()) ++count;
  return count <= 1 || settings::upper(identity.mainStore) != "N";
}

bool processInAllowed(stations::TdmPolling& dm, const app::StoreIdentity& identity, app::Prompter& prompter) {
  if (scheduledProcessInRuns(dm, identity)) return true;
  prompter.error(
      "Process In Denied !\nAs a Remote Store, only accept Main Store in station list.\n\n"
      "Note : Only accept 1 Main Store do Process In.");
  return false;
}

ScheduleRunner::JobTable scheduledJobs(JobServices& services) {
  JobServices* s = &services;
  return {
      [s] { return processIn(*s); },
      [s] { return processOut(*s); },
      [s] { return transferred(transfer::FtpUpload(s->ftp, true, true)); },
      [s] { return transferred(transfer::FtpDownload(s->ftp, true, true)); },
  };
}

}  // namespace polling::scheduler
