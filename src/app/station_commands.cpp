/*
 * Runs the station list's commands against the shared station context. Each command other than Add
 * first passes mayRun, which does nothing while the schedule runs and otherwise asks for a
 * selected station. It then passes confirmed, which asks the user only when the settings say yes
 * for the command's key. Copy reads the selected station's job rows into buffer_ as texts and
 * enables Paste. Paste writes them, in one transaction, to whichever station is selected at that
 * time.
 */
#include "app/station_commands.hpp"

#include "stations/station_jobs.hpp"

namespace polling::app {
namespace {

// A copied field as it is written back: an empty text is an empty (NULL) field.
db::Value fieldValue(const std::string& text) {
  // An empty copied text becomes an empty field, not an empty string; a field that held an empty
  // string is pasted as empty too.
  return text.empty() ? db::Value() : db::Value(text);
}

}  // namespace

StationCommands::StationCommands(const stations::StationContext& context, const bool& scheduleRunning)
    : ctx_(context), scheduleRunning_(scheduleRunning) {}

bool StationCommands::mayRun(bool stationSelected) {
  // The flag is read through the reference on every call, so a command started while the schedule
  // runs returns false without any message.
  if (scheduleRunning_) return false;
  if (!stationSelected) ctx_.prompter.information("Please Specify Store At Station List!");
  return stationSelected;
}

bool StationCommands::confirmed(const settings::Key& key, const std::string& question) {
  // When the key says no, the question is never asked and the command goes ahead.
  return !ctx_.settings.yes(key) || ctx_.prompter.confirm(question);
}

std::unique_ptr<stations::StationProperties> StationCommands::add() {
  if (scheduleRunning_) return nullptr;
  return stations::StationProperties::openAdd(ctx_);
}

std::unique_ptr<stations::StationProperties> StationCommands::properties(bool stationSelected) {
  if (!mayRun(stationSelected)) return nullptr;
  return stations::StationProperties::openEdit(ctx_);
}

bool StationCommands::remove(bool stationSelected) {
  if (!mayRun(stationSelected) ||
      !confirmed(settings::kConfirmRemove, "Are You Sure To Remove Station ?"))
    return false;
  stations::deleteAllRows(ctx_.dm.jobTable);
  ctx_.dm.removeStation();
  return true;
}

bool StationCommands::copy(bool stationSelected) {
  if (!mayRun(stationSelected) ||
      !confirmed(settings::kConfirmCopy, "Are You Sure To Copy Station Properties ?"))
    return false;
  auto& job = ctx_.dm.jobTable;
  buffer_.clear();
  for (job.first(); !job.eof(); job.next())
    buffer_.push_back({job.text("P_FILE"), job.text("P_STATUS"), job.text("P_TYPE"),
                       job.text("P_Table"), job.text("P_FileNo"), job.text("P_Desc")});
  // Puts the job cursor back on the first row after the walk.
  job.first();
  pasteEnabled_ = true;
  pasteHint_.clear();
  copyHint_ = "Recently Copy From " + ctx_.dm.stationTable.text("P_STORE");
  return true;
}

bool StationCommands::paste(bool stationSelected) {
  // The Paste button and menu item stay disabled until the first copy.
  if (!pasteEnabled_) return false;
  if (!mayRun(stationSelected) ||
      !confirmed(settings::kConfirmPaste, "Are You Sure Paste To Station Properties ?"))
    return false;
  auto& job = ctx_.dm.jobTable;
  // The rows are replaced in one transaction: an error on the way loses none.
  db::TableTransaction edits(ctx_.dm.dbStk, {&job});
  stations::deleteAllRows(job);
  for (const CopiedJob& c : buffer_) {
    job.insert();
    job.setField("P_FILE", fieldValue(c.file));
    job.setField("P_STATUS", fieldValue(c.status));
    job.setField("P_TYPE", fieldValue(c.type));
    job.setField("P_Table", fieldValue(c.table));
    job.setField("P_FileNo", fieldValue(c.fileNo));
    job.setField("P_Desc", fieldValue(c.desc));
    job.post();
  }
  edits.commit();
  // The copy hint is left as it was, so both buttons then name the last station each one used.
  pasteHint_ = "Latest Paste To " + ctx_.dm.stationTable.text("P_STORE");
  return true;
}

}  // namespace polling::app
