/*
 * Replaces and reads a station's job rows through jobTable. A save deletes every row of the
 * current station, then inserts one row per chosen catalogue entry. A read locates each entry's
 * P_FILE and maps its P_STATUS letter back to a choice.
 */
#include "stations/station_jobs.hpp"

#include <string>

namespace polling::stations {

void deleteAllRows(db::Table& table) {
  table.first();
  // The count is taken once; each remove takes the current row, so the loop runs exactly that many
  // times.
  for (int n = table.recordCount(); n > 0; --n) table.remove();
}

void insertJobRows(db::Table& jobTable, const Choices& choices) {
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    // Entries set to None get no row at all; an empty choice still gets a row.
    if (choices[i] == Mode::None) continue;
    const CatalogueEntry& e = kCatalogue[i];
    jobTable.insert();
    jobTable.setField("P_FILE", e.file);
    jobTable.setField("P_TYPE", e.type);
    jobTable.setField("P_TABLE", e.table);
    jobTable.setField("P_FILENO", std::to_string(e.fileNo));
    jobTable.setField("P_DESC", e.desc);
    if (choices[i]) jobTable.setField("P_STATUS", modeLetter(*choices[i]));
    jobTable.post();
  }
}

Choice readChoice(db::Table& jobTable, const CatalogueEntry& entry) {
  // locate moves the table's cursor, so the row read after it belongs to this entry.
  if (!jobTable.locate({"P_FILE"}, {entry.file})) return Mode::None;
  return choiceOfLetter(entry, jobTable.text("P_STATUS"));
}

Choices readChoices(db::Table& jobTable) {
  Choices choices;
  for (size_t i = 0; i < kCatalogue.size(); ++i) choices[i] = readChoice(jobTable, kCatalogue[i]);
  return choices;
}

}  // namespace polling::stations
