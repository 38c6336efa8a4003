#include "stations/station_jobs.hpp"

#include <string>

namespace polling::stations {

void deleteAllRows(db::Table& table) {
  table.first();
  for (int n = table.recordCount(); n > 0; --n) table.remove();
}

void insertJobRows(db::Table& tblJob, const Choices& choices) {
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    if (choices[i] == Mode::None) continue;
    const CatalogueEntry& e = kCatalogue[i];
    tblJob.insert();
    tblJob.setField("P_FILE", e.file);
    tblJob.setField("P_TYPE", e.type);
    tblJob.setField("P_TABLE", e.table);
    tblJob.setField("P_FILENO", std::to_string(e.fileNo));
    tblJob.setField("P_DESC", e.desc);
    if (choices[i]) tblJob.setField("P_STATUS", modeLetter(*choices[i]));
    tblJob.post();
  }
}

Choice readChoice(db::Table& tblJob, const CatalogueEntry& entry) {
  if (!tblJob.locate({"P_FILE"}, {entry.file})) return Mode::None;
  return choiceOfLetter(entry, tblJob.text("P_STATUS"));
}

Choices readChoices(db::Table& tblJob) {
  Choices choices;
  for (size_t i = 0; i < kCatalogue.size(); ++i) choices[i] = readChoice(tblJob, kCatalogue[i]);
  return choices;
}

}  // namespace polling::stations
