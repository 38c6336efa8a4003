#pragma once
// The job rows of a package: what the sender's POL_Station_Job holds for the receiving
// store, which Process In merges row by row. They come from another store, so they are
// checked against the transmission catalogue before anything of the package is merged:
// a row names one of the catalogue's files as the catalogue spells it, for a file that
// a store of the sender's kind sends, and never a table of the polling module, the
// update stamps or a system table.
#include <optional>
#include <span>
#include <string>

namespace polling::package {

struct JobRow {
  std::string file;                 // P_FILE
  std::string type;                 // P_TYPE
  std::string table;                // P_TABLE
  std::optional<long long> fileNo;  // P_FILENO
  std::string desc;                 // P_DESC
  std::string mode;                 // P_STATUS: "A" All, "C" Differences, "I" All If Changed
};

// The sender of a package as the receiver's station table knows it: the first character
// of the station's P_STATUS, "0" or "1" a remote store, anything else a main store.
enum class Sender { RemoteStore, MainStore };
Sender senderOf(char storeRole);

// The row in plain words: "file REGION (type SYS, table MAS_Region, routine 1)".
std::string describeJobRow(const JobRow& row);

// Why a sender of kind `sender` never writes `row`, in plain words; nothing when it may.
// Compared with the catalogue: the file code and the type exactly, the table without
// regard to case (the merges and SQL read it so), the routine number as a number, any
// number for the preference files (whose routine takes every number). P_DESC and
// P_STATUS are free. A remote store sends only the files of the pages its station
// properties offer (stock journals, stock movements, sales); a main store any file.
std::optional<std::string> jobRowRefusal(const JobRow& row, Sender sender);

// The first row of `rows` that `sender` never writes, as "Job row of " + the row in
// plain words + ": " + the reason; nothing when every row may be merged.
std::optional<std::string> refusedJobRow(std::span<const JobRow> rows, Sender sender);

}  // namespace polling::package
