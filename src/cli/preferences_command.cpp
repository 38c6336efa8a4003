// `preferences` and `preferences set SECTION KEY VALUE`: the keys of the Preferences and
// Schedule Setup dialogs, shown and set without their windows. A value is set as the user
// would set its control and press OK: the dialog's opening, the control, Apply's checks
// and every key of the dialog written in its order.
#include <fmt/core.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "cli/commands.hpp"
#include "platform/program_dir.hpp"
#include "platform/store_identity.hpp"
#include "scheduler/schedule_setup.hpp"
#include "settings/command_line_keys.hpp"
#include "settings/preferences.hpp"

namespace polling::cli {
namespace {

using settings::Form;
using settings::PreferenceField;
using scheduler::ScheduleField;

// The sections in the order they are listed.
const char* const kSections[] = {"GENERAL", "CONFIRMATION", "CONNECTION",   "FTP",         "SALES_TRANSACTION",
                                 "SCHEDULE", "STATUS",      "PROCESS_IN", "HOUSEKEEPING"};

struct Row {
  const settings::Key* key;
  std::string value;
  std::string invalid;  // why the key does not take the value; empty when it does
};

size_t sectionRank(const settings::Key* key) {
  const auto* end = std::end(kSections);
  return static_cast<size_t>(std::find(std::begin(kSections), end, std::string(key->section)) - std::begin(kSections));
}

// The rows grouped by section, each section's keys in the order the dialogs write them.
std::vector<Row> bySection(std::vector<Row> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return sectionRank(a.key) < sectionRank(b.key); });
  return rows;
}

std::string shownValue(const PreferenceField& field, const settings::Preferences& preferences) {
  const std::string value = settings::fieldText(field, preferences);
  return field.form == Form::Password && !value.empty() ? "********" : value;
}

// A value its key does not take is marked, so that it can be found and set again.
void printRow(const Row& row) {
  if (row.invalid.empty()) fmt::print("{:<19}{:<32}{}\n", row.key->section, row.key->name, row.value);
  else fmt::print("{:<19}{:<32}'{}'   (invalid: {})\n", row.key->section, row.key->name, row.value, row.invalid);
}

settings::Settings openSettings() { return settings::Settings(settings::Settings::fileIn(programDir())); }

bool knownSection(const std::string& section) {
  return std::any_of(std::begin(kSections), std::end(kSections),
                     [&](const char* s) { return settings::upper(section) == s; });
}

int setPreference(app::Prompter& prompter, const PreferenceField& field, const std::string& value) {
  // The value is checked before the opening writes anything.
  settings::Preferences checked;
  settings::setField(field, checked, value);
  const std::string dir = programDir();
  const app::StoreIdentity identity = app::readStoreIdentity(dir);
  // A control the installation disables takes no input.
  if (!settings::fieldEnabled(field, settings::preferenceStates(identity))) {
    prompter.error(fmt::format("[{}] {} cannot be changed at this installation", field.key->section, field.key->name));
    return 1;
  }
  settings::Settings settings = openSettings();
  settings::Preferences preferences = settings::openPreferences(settings, identity, dir);
  settings::setField(field, preferences, value);
  // A polling path that is not there and is not to be created is refused when it is the
  // value given; otherwise Apply goes on, as the dialog does.
  if (!settings::createMissingPollingPath(preferences.pollingPath, prompter) && field.form == Form::Directory)
    return 1;
  settings::savePreferences(settings, preferences);
  printRow({field.key, shownValue(field, preferences), ""});
  return 0;
}

int setSchedule(const ScheduleField& field, const std::string& value) {
  scheduler::ScheduleSetup checked;
  field.set(checked, value);
  settings::Settings settings = openSettings();
  scheduler::ScheduleSetup setup = scheduler::loadScheduleSetup(settings);
  field.set(setup, value);
  scheduler::saveScheduleSetup(settings, setup);
  printRow({field.key, field.text(setup), ""});
  return 0;
}

// A key that no dialog shows is written alone.
int setCommandLineKey(const settings::CommandLineKey& entry, const std::string& value) {
  const std::string stored = entry.checked(value);
  settings::Settings settings = openSettings();
  settings.write(*entry.key, stored);
  printRow({entry.key, stored, ""});
  return 0;
}

// Why a key that no dialog shows does not take its stored value; empty when it does.
std::string invalidReason(const settings::CommandLineKey& entry, const std::string& value) {
  try {
    entry.checked(value);
    return "";
  } catch (const settings::InvalidValue& e) {
    return settings::reasonOf(e);
  }
}

// Every settable key, grouped by section, with what `preferenceRow`, `scheduleRow` and
// `commandLineRow` say of it.
template <class PreferenceRow, class ScheduleRow, class CommandLineRow>
std::vector<Row> keyRows(PreferenceRow preferenceRow, ScheduleRow scheduleRow, CommandLineRow commandLineRow) {
  std::vector<Row> rows;
  for (const PreferenceField& field : settings::preferenceFields()) rows.push_back(preferenceRow(field));
  for (const ScheduleField& field : scheduler::scheduleFields()) rows.push_back(scheduleRow(field));
  for (const settings::CommandLineKey& entry : settings::commandLineKeys()) rows.push_back(commandLineRow(entry));
  return bySection(std::move(rows));
}

}  // namespace

int runPreferences() {
  const std::string dir = programDir();
  const settings::Settings settings = openSettings();
  const settings::Preferences preferences = settings::readPreferences(settings, app::readStoreIdentity(dir), dir);
  const scheduler::ScheduleSetup setup = scheduler::loadScheduleSetup(settings);
  const auto rows = keyRows(
      [&](const PreferenceField& f) {
        return Row{f.key, shownValue(f, preferences), settings::invalidReason(f, preferences)};
      },
      [&](const ScheduleField& f) { return Row{f.key, f.text(setup), scheduler::invalidReason(f, setup)}; },
      [&](const settings::CommandLineKey& k) {
        const std::string value = settings.read(*k.key);
        return Row{k.key, value, invalidReason(k, value)};
      });
  for (const Row& row : rows) printRow(row);
  return 0;
}

int runPreferencesSet(app::Prompter& prompter, const std::string& section, const std::string& key,
                      const std::string& value) {
  if (const PreferenceField* field = settings::findPreferenceField(section, key))
    return setPreference(prompter, *field, value);
  if (const ScheduleField* field = scheduler::findScheduleField(section, key)) return setSchedule(*field, value);
  if (const settings::CommandLineKey* entry = settings::findCommandLineKey(section, key))
    return setCommandLineKey(*entry, value);
  prompter.error(knownSection(section) ? "Unknown key " + key + " in section " + settings::upper(section)
                                       : "Unknown section " + section);
  return 1;
}

std::string preferencesHelp() {
  const auto rows = keyRows([](const PreferenceField& f) { return Row{f.key, settings::formDescription(f), ""}; },
                            [](const ScheduleField& f) { return Row{f.key, f.takes, ""}; },
                            [](const settings::CommandLineKey& k) { return Row{k.key, k.takes, ""}; });
  std::string text =
      "Sets one key as the Preferences (or Schedule Setup) dialog's OK does: the dialog's other keys are\n"
      "written too, as it shows them. Sections and keys are matched without regard to case.\n\n"
      "Keys:\n";
  for (const Row& row : rows)
    text += fmt::format("  {:<18} {:<31} {}\n", row.key->section, row.key->name, row.value);
  return text;
}

}  // namespace polling::cli
