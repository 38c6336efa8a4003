#include "scheduler/schedule_setup.hpp"

#include "scheduler/schedule_jobs.hpp"

namespace polling::scheduler {

void JobSetup::setContinueAtEvery(bool on) {
  continueAtEvery = on;
  if (!on) minutes = "0";
}

ScheduleSetup loadScheduleSetup(const settings::Settings& settings) {
  ScheduleSetup setup;
  setup.processInOut =
      static_cast<int>(settings::parseInteger(settings.read(settings::kProcessInOut)).value_or(1));
  setup.minimizeScreen = settings.read(settings::kMinimizeScreen) == "T";
  for (const JobInfo& info : kJobs) {
    JobSetup& job = setup.jobs[static_cast<size_t>(info.job)];
    job.enabled = settings.read(*info.flag) == "T";
    job.time = settings.read(*info.time);
    job.sequence = settings.read(*info.setupSequence);
    job.minutes = settings.read(*info.repeat);
    job.continueAtEvery = settings::toInteger(job.minutes) >= 1;
  }
  return setup;
}

void saveScheduleSetup(settings::Settings& settings, const ScheduleSetup& setup) {
  const auto flag = [](bool on) { return on ? "T" : "F"; };
  settings.write(settings::kProcessInOut, std::to_string(setup.processInOut));
  settings.write(settings::kMinimizeScreen, flag(setup.minimizeScreen));
  for (const JobInfo& info : kJobs) settings.write(*info.flag, flag(setup.jobs[static_cast<size_t>(info.job)].enabled));
  for (const JobInfo& info : kJobs) settings.write(*info.time, setup.jobs[static_cast<size_t>(info.job)].time);
  for (const JobInfo& info : kJobs) settings.write(*info.sequence, setup.jobs[static_cast<size_t>(info.job)].sequence);
  for (const JobInfo& info : kJobs) settings.write(*info.repeat, setup.jobs[static_cast<size_t>(info.job)].minutes);
}

}  // namespace polling::scheduler
