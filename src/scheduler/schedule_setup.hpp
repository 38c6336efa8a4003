#pragma once
// The Schedule Setup dialog without its window: what it shows when it opens and what
// "OK" writes to section SCHEDULE. Nothing is validated; the runner reads the values
// when the schedule is next started.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace polling::scheduler {

struct JobSetup {
  bool enabled = false;          // the job's check box
  std::string time = "00:00";    // the time box, as shown
  std::string sequence;          // the "Schedule Sequence" box, as typed
  std::string minutes = "0";     // the minutes box, as typed
  bool continueAtEvery = false;  // "Continue at every"

  // Ticking enables the minutes box; unticking sets it to "0".
  void setContinueAtEvery(bool on);
};

struct ScheduleSetup {
  int processInOut = 1;  // the hidden "Process Sequence" item
  bool minimizeScreen = false;
  std::array<JobSetup, 4> jobs;  // indexed by Job
};

// Opening: every key with the dialog's defaults; "Continue at every" ticked when the
// minutes are a whole number of 1 or more. Nothing stored keeps it from opening.
ScheduleSetup loadScheduleSetup(const settings::Settings& settings);

// "OK": writes PROCESS_INOUT, MINIMIZE_SCREEN, the four flags ("T"/"F"), the four times,
// the four sequences and the four minutes, in that order.
void saveScheduleSetup(settings::Settings& settings, const ScheduleSetup& setup);

// The keys of the setup one by one, in the order "OK" writes them: what each takes, the
// value "OK" writes for it, and how a value given in its stored form sets the setup
// (settings::InvalidValue naming the key when it does not fit: flags "T" or "F", times
// "HH:MM", positions 1 to 4, minutes 0 to 9999).
struct ScheduleField {
  const settings::Key* key;
  std::string takes;
  std::function<std::string(const ScheduleSetup&)> text;
  std::function<void(ScheduleSetup&, const std::string&)> set;
};
const std::vector<ScheduleField>& scheduleFields();
// The field of a key, section and key compared without regard to case; nullptr when none.
const ScheduleField* findScheduleField(const std::string& section, const std::string& key);
// Why the value the setup shows for the field is one its key does not take; empty when
// it takes it.
std::string invalidReason(const ScheduleField& field, const ScheduleSetup& setup);

}  // namespace polling::scheduler
