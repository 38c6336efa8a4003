/*
 * Checks the job rows a package brings before any of it is merged, and words the refusals.
 * jobRowRefusal applies three checks in order: the list of tables no package writes, then the
 * catalogue entry for the row's file, then the categories a store of the sender's kind sends. The
 * first check that fails gives the reason. refusedJobRow stops at the first refused row, and
 * describeJobRow words both rows and catalogue entries for these messages.
 */
#include "package/job_rows.hpp"

#include <algorithm>
#include <string_view>

#include "platform/text.hpp"
#include "stations/catalogue.hpp"

namespace polling::package {
namespace {

// Tables no package writes, whatever the catalogue says: the polling module's own
// tables (its stations, their job rows, the record of packages taken in), the update
// stamps Process Out reads, and the database's own tables.
struct NeverWritten {
  std::string_view name;  // in upper case
  // With `prefix` true, "pol_station" becomes "POL_STATION" after upper-casing and matches "POL_";
  // with it false, only the exact name matches.
  bool prefix;            // every table whose name begins so
  const char* what;
};
// This list is checked before the catalogue, so a catalogue entry naming one of these tables is
// still refused.
constexpr NeverWritten kNeverWritten[] = {
    {"POL_", true, "a table of the polling module"},
    {"MAS_DATE_UPDATE", false, "the update stamps of the files"},
    {"RDB$", true, "a system table of the database"},
    {"MON$", true, "a monitoring table of the database"},
    {"SEC$", true, "a security table of the database"},
};

// What each kind of sender writes: the files of the pages its station properties offer.
struct SenderKind {
  Sender sender;
  app::StoreRole installation;
  const char* name;
};
// Every Sender value must have an entry here, because jobRowRefusal dereferences the result of its
// search without checking it.
constexpr SenderKind kSenderKinds[] = {
    {Sender::RemoteStore, app::StoreRole::Remote, "a remote store"},
    {Sender::MainStore, app::StoreRole::Main, "a main store"},
};

std::string routineText(const std::optional<long long>& fileNo) {
  return fileNo ? std::to_string(*fileNo) : std::string("none");
}

bool sameTable(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

bool matchesEntry(const JobRow& row, const stations::CatalogueEntry& entry) {
  // Entries of type "STP" accept any routine number.
  const bool anyNumber = std::string_view(entry.type) == "STP";
  // The type must match exactly and the table without regard to case. The routine numbers must be
  // equal, or both absent.
  return row.type == entry.type && sameTable(row.table, entry.table) && (anyNumber || row.fileNo == entry.fileNo);
}

}  // namespace

Sender senderOf(char storeRole) {
  // '0' and '1' mean a remote store; any other character, '2' or a blank for instance, means a
  // main store.
  return storeRole == '0' || storeRole == '1' ? Sender::RemoteStore : Sender::MainStore;
}

std::string describeJobRow(const JobRow& row) {
  return "file " + row.file + " (type " + row.type + ", table " + row.table + ", routine " + routineText(row.fileNo) +
         ")";
}

std::optional<std::string> jobRowRefusal(const JobRow& row, Sender sender) {
  const std::string table = upper(row.table);
  for (const NeverWritten& n : kNeverWritten)
    if (n.prefix ? table.starts_with(n.name) : table == n.name)
      return row.table + " is " + n.what + ", which no package writes";
  const stations::CatalogueEntry* entry = stations::findEntry(row.file);
  if (!entry) return "the catalogue has no file " + row.file;
  // The message words the catalogue's own entry, with an empty mode, so it shows how the row
  // should have read.
  if (!matchesEntry(row, *entry))
    return "the catalogue has " +
           describeJobRow({entry->file, entry->type, entry->table, entry->fileNo, entry->desc, {}});
  const SenderKind& kind = *std::find_if(std::begin(kSenderKinds), std::end(kSenderKinds),
                                         [&](const SenderKind& k) { return k.sender == sender; });
  // This yields the categories offered to a store of the sender's installation role; a file is
  // refused when its category is not among them.
  const std::vector<stations::Category> sent = stations::offeredCategories(kind.installation, true);
  if (std::find(sent.begin(), sent.end(), entry->category) == sent.end())
    return std::string(kind.name) + " never sends file " + entry->file + " (" +
           stations::categoryInfo(entry->category).caption + ")";
  return std::nullopt;
}

// Rows are checked in order, and only the first refused one is reported.
std::optional<std::string> refusedJobRow(std::span<const JobRow> rows, Sender sender) {
  for (const JobRow& row : rows)
    if (const std::optional<std::string> reason = jobRowRefusal(row, sender))
      return "Job row of " + describeJobRow(row) + ": " + *reason;
  return std::nullopt;
}

}  // namespace polling::package
