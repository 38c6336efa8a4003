#pragma once
// The job rows of a station (POL_STATION_JOB) through jobTable, the detail of the station
// table: it shows the current station's rows, and a row inserted through it takes the
// station's P_STORE. Database errors (DbError) end the operation at that row; rows
// deleted or posted before it stay so.
#include "db/table.hpp"
#include "stations/catalogue.hpp"

namespace polling::stations {

// Deletes every row the table shows (for a detail table: every row of the master's
// current row), one by one from the first.
void deleteAllRows(db::Table& table);
// Inserts one job row per catalogue entry whose choice is not None, in catalogue order;
// a row with no choice gets no mode (P_STATUS left empty).
void insertJobRows(db::Table& jobTable, const Choices& choices);
// The choice of an entry from the current station's job row: None without a row.
Choice readChoice(db::Table& jobTable, const CatalogueEntry& entry);
Choices readChoices(db::Table& jobTable);

}  // namespace polling::stations
