/*
 * Maps the schedule setup dialog onto section SCHEDULE. loadScheduleSetup reads every key into a
 * ScheduleSetup. One ScheduleField per key pairs a getter, which gives the setup's value as text,
 * with a setter, which checks a text and stores it. The field list is built once, in the order
 * saveScheduleSetup writes it, and also serves lookup by section and key. invalidReason runs a
 * field's setter on a scratch setup to judge the value the setup holds.
 */
#include "scheduler/schedule_setup.hpp"

#include <regex>

#include "scheduler/schedule_jobs.hpp"
#include "settings/preferences.hpp"

namespace polling::scheduler {
namespace {

using settings::checkedFlag;
using settings::checkedNumber;

std::string tf(bool on) { return on ? "T" : "F"; }

// A daily time on the runner's two-digit clock.
std::string checkedTime(const settings::Key& key, const std::string& value) {
  // Hours need two digits here, although the runner also reads one: "08:30" passes, while "8:30"
  // and "24:00" are refused.
  static const std::regex pattern(R"(([01]\d|2[0-3]):[0-5]\d)");
  if (!std::regex_match(value, pattern)) settings::refuseValue(key, value, "a time HH:MM from 00:00 to 23:59");
  return value;
}

using JobText = std::function<std::string(const JobSetup&)>;
using JobSet = std::function<void(JobSetup&, const settings::Key&, const std::string&)>;

// One field per job for a key of JobInfo, in job order.
void addJobFields(std::vector<ScheduleField>& fields, const settings::Key* JobInfo::*key, const std::string& takes,
                  const JobText& text, const JobSet& set) {
  for (const JobInfo& info : kJobs) {
    const auto job = static_cast<size_t>(info.job);
    const settings::Key* k = info.*key;
    // The getter and setter capture the job's index and key by value. So each of the four fields
    // reads and checks its own job's entry, and names its own key when a value is refused.
    fields.push_back({k, takes, [job, text](const ScheduleSetup& s) { return text(s.jobs[job]); },
                      [job, k, set](ScheduleSetup& s, const std::string& v) { set(s.jobs[job], *k, v); }});
  }
}

std::vector<ScheduleField> makeScheduleFields() {
  // Two global fields come first. Each addJobFields call then appends four, one per job, for the
  // flags, times, positions and repeats: 18 fields in all.
  std::vector<ScheduleField> fields{
      {&settings::kProcessInOut, "0 (Process Out, In) or 1 (Process In, Out)",
       [](const ScheduleSetup& s) { return std::to_string(s.processInOut); },
       [](ScheduleSetup& s, const std::string& v) {
         // Only "1" or "0" is accepted; "1" stores 1 and "0" stores 0.
         s.processInOut = checkedFlag(settings::kProcessInOut, v, "1", "0") ? 1 : 0;
       }},
      {&settings::kMinimizeScreen, "T or F", [](const ScheduleSetup& s) { return tf(s.minimizeScreen); },
       [](ScheduleSetup& s, const std::string& v) {
         s.minimizeScreen = checkedFlag(settings::kMinimizeScreen, v, "T", "F");
       }},
  };
  addJobFields(
      fields, &JobInfo::flag, "T (the job runs) or F", [](const JobSetup& j) { return tf(j.enabled); },
      [](JobSetup& j, const settings::Key& k, const std::string& v) { j.enabled = checkedFlag(k, v, "T", "F"); });
  addJobFields(
      fields, &JobInfo::time, "its daily time HH:MM", [](const JobSetup& j) { return j.time; },
      [](JobSetup& j, const settings::Key& k, const std::string& v) { j.time = checkedTime(k, v); });
  addJobFields(
      fields, &JobInfo::setupSequence, "its position in the schedule, 1 to 4",
      [](const JobSetup& j) { return j.sequence; },
      [](JobSetup& j, const settings::Key& k, const std::string& v) { j.sequence = checkedNumber(k, v, 1, 4); });
  addJobFields(
      fields, &JobInfo::repeat, "minutes between its repeats, 0 to 9999 (0: none)",
      [](const JobSetup& j) { return j.minutes; },
      [](JobSetup& j, const settings::Key& k, const std::string& v) { j.minutes = checkedNumber(k, v, 0, 9999); });
  return fields;
}

}  // namespace

void JobSetup::setContinueAtEvery(bool on) {
  continueAtEvery = on;
  // An unticked box saves no repeat: the minutes go back to "0" whatever the box held.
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
    // Minutes that are no number leave the box unticked: the dialog still opens on them.
    job.continueAtEvery = settings::parseInteger(settings::trim(job.minutes)).value_or(0) >= 1;
  }
  return setup;
}

// The fields are in the order the dialog's OK writes them.
void saveScheduleSetup(settings::Settings& settings, const ScheduleSetup& setup) {
  std::vector<settings::Settings::KeyValue> values;
  // Values are written as the setup holds them; only each field's getter runs here, not its
  // setter's check.
  for (const ScheduleField& f : scheduleFields()) values.push_back({f.key, f.text(setup)});
  settings.writeAll(values);
}

const std::vector<ScheduleField>& scheduleFields() {
  // Built at the first call only, then shared by every later call.
  static const std::vector<ScheduleField> fields = makeScheduleFields();
  return fields;
}

const ScheduleField* findScheduleField(const std::string& section, const std::string& key) {
  for (const ScheduleField& f : scheduleFields())
    if (settings::upper(section) == f.key->section && settings::upper(key) == f.key->name) return &f;
  return nullptr;
}

std::string invalidReason(const ScheduleField& field, const ScheduleSetup& setup) {
  try {
    // A scratch setup takes the setter's write, so the setup being judged stays unchanged. Any
    // exception other than InvalidValue passes to the caller.
    ScheduleSetup scratch;
    field.set(scratch, field.text(setup));
    return "";
  } catch (const settings::InvalidValue& e) {
    return settings::reasonOf(e);
  }
}

}  // namespace polling::scheduler
