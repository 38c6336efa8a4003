#pragma once
// The four jobs as the schedule runs them: the checks of the main window's "Process Out"
// and "Process In" commands, then their runs as the dialogs' OK button starts them; FTP
// Upload and FTP Download as started by the schedule.
#include <functional>

#include "platform/prompter.hpp"
#include "platform/store_identity.hpp"
#include "scheduler/schedule_runner.hpp"
#include "stations/station_data.hpp"
#include "transfer/exec_ftp.hpp"

namespace polling::scheduler {

// The station-count rule of the "Process Out" and "Process In" commands at a remote
// store: more rows in POL_STATION than it may have shows "<run> Denied !" with the
// maximum and returns false. `run` is "Process Out" or "Process In".
bool stationCountAllowed(const char* run, const app::StoreIdentity& identity, int stationCount,
                         app::Prompter& prompter);

// Whether the scheduled Process In runs: at most one station active for receiving, or a
// store that is not a remote store. Otherwise it is skipped without a message.
bool scheduledProcessInRuns(stations::PollingData& dm, const app::StoreIdentity& identity);
// The Process In command's own check: the same rule, refused with "Process In Denied !".
bool processInAllowed(stations::PollingData& dm, const app::StoreIdentity& identity, app::Prompter& prompter);

struct JobServices {
  transfer::FtpContext& ftp;  // the data module, settings, identity and prompter
  // The Process Out and Process In dialogs' OK buttons: what the run did.
  std::function<JobOutcome()> processOutRun;
  std::function<JobOutcome()> processInRun;
};

// What a Process Out run did: Failed when a package could not be packed.
JobOutcome processOutOutcome(bool completed);
// What a Process In run did: Failed when a package was refused or could not be
// unpacked, Nothing when no package was there to take in.
JobOutcome processInOutcome(bool completed, int packagesTakenIn);

// The job table of the runner. Process Out and Process In fail after a refusal or a run
// that did not complete; the FTP jobs fail when a transfer failed. A job with nothing to
// do says why: a CONNECTION_TYPE other than "FTP", a remote store that takes in from more
// than one station, no package to take in. Without processInRun the Process In job fails
// with "Process In is not available".
ScheduleRunner::JobTable scheduledJobs(JobServices& services);

}  // namespace polling::scheduler
