#pragma once
// The four scheduled jobs and their keys in section SCHEDULE of Polling.ini, in the
// order in which the schedule tests their positions.
#include <array>

#include "settings/settings.hpp"

namespace polling::scheduler {

enum class Job { ProcessIn, ProcessOut, FtpUpload, FtpDownload };

struct JobInfo {
  Job job;
  const char* caption;                  // the schedule list's caption of the daily row
  const settings::Key* flag;            // "T": the job is enabled
  const settings::Key* time;            // the daily time "HH:MM"
  const settings::Key* sequence;        // its position, as the runner reads it
  const settings::Key* setupSequence;   // the same key, as the setup dialog shows it
  const settings::Key* repeat;          // minutes between repeats, "0" for none
};

inline constexpr std::array<JobInfo, 4> kJobs{{
    {Job::ProcessIn, "Process In", &settings::kProcessInTF, &settings::kProcessInTime, &settings::kSequenceIn,
     &settings::kSetupSequenceIn, &settings::kContinueIn},
    {Job::ProcessOut, "Process Out", &settings::kProcessOutTF, &settings::kProcessOutTime, &settings::kSequenceOut,
     &settings::kSetupSequenceOut, &settings::kContinueOut},
    {Job::FtpUpload, "FTP Upload", &settings::kFtpUploadTF, &settings::kFtpUploadTime,
     &settings::kSequenceFtpUpload, &settings::kSetupSequenceFtpUpload, &settings::kContinueUpload},
    {Job::FtpDownload, "FTP Download", &settings::kFtpDownloadTF, &settings::kFtpDownloadTime,
     &settings::kSequenceFtpDownload, &settings::kSetupSequenceFtpDownload, &settings::kContinueDownload},
}};

inline const JobInfo& infoOf(Job job) { return kJobs[static_cast<size_t>(job)]; }

}  // namespace polling::scheduler
