// Which job rows a receiving store takes from a package: those the catalogue holds, for
// a file the sender's kind sends, and never a table of the polling module, the update
// stamps or a system table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "package/job_rows.hpp"
#include "stations/catalogue.hpp"

namespace polling::package {
namespace {

// Copies a catalogue entry into a job row field for field, in the order file, type, table, routine
// number, description and mode, with mode "A". Such a row describes its file exactly as the
// catalogue does, so a main store should take it unchanged.
JobRow rowOf(const stations::CatalogueEntry& e) { return {e.file, e.type, e.table, e.fileNo, e.desc, "A"}; }

// The files a remote store's station properties offer: the two stock journal pages,
// the stock movements and the sales.
bool remoteStoreSends(const stations::CatalogueEntry& e) {
  using C = stations::Category;
  // Only these four categories pass from a remote store. The first test counts the entries that
  // fall in them, and the verdicts for remote senders below follow the same split.
  return e.category == C::StockAREntry || e.category == C::StockAPEntry || e.category == C::StockMovement ||
         e.category == C::SalesTransaction;
}

// Walks the whole catalogue. Every entry is taken from a main store, and from a remote store an
// entry is refused exactly when remoteStoreSends is false for it.
TEST(PackageJobRowsTest, EveryRowProcessOutWritesIsTakenFromItsSender) {
  int remote = 0;
  for (const stations::CatalogueEntry& e : stations::kCatalogue) {
    // Puts the file code into any failure message, so a catalogue entry that breaks the rule can
    // be found among all of them.
    SCOPED_TRACE(e.file);
    JobRow row = rowOf(e);
    EXPECT_EQ(jobRowRefusal(row, Sender::MainStore), std::nullopt);
    // A refusal is present exactly when the remote store does not send the file. Comparing
    // has_value with the negation checks both directions at once.
    EXPECT_EQ(jobRowRefusal(row, Sender::RemoteStore).has_value(), !remoteStoreSends(e));
    // Adding the bool counts one for each entry a remote store sends.
    remote += remoteStoreSends(e);
    // Rows pasted or entered outside the dialog: any mode and description, the table in
    // another case.
    for (const char* mode : {"", "C", "I", "x"}) {
      // Mode, description and the case of the table are varied here while file, type and routine
      // stay as catalogued. Only a missing verdict is accepted, so the check ignores mode and
      // description and compares table names without regard to case. The verdict table below shows
      // that file code and type are compared with case.
      row.mode = mode;
      row.desc = "typed by hand";
      // The table is reset from the catalogue on each pass before it is lowered, so every mode is
      // tried with the same lowered name.
      row.table = std::string(e.table);
      // The lambda takes unsigned char because std::tolower is undefined for negative char values
      // other than EOF.
      std::transform(row.table.begin(), row.table.end(), row.table.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      EXPECT_EQ(jobRowRefusal(row, Sender::MainStore), std::nullopt) << mode;
    }
  }
  // The catalogue must hold exactly 18 entries in the four remote categories. Adding or
  // recategorising one changes this count and fails the test.
  EXPECT_EQ(remote, 18);
}

// One verdict case: a name for the trace, the row, the sender kind, and the exact refusal text
// expected.
struct Refused {
  const char* name;
  JobRow row;
  Sender sender;
  const char* reason;  // nullptr: taken
};

// The texts show how the checks are ordered. A forbidden table is named with its reason before the
// catalogue is consulted, so LMMOVE with POL_STATION gets the polling-module reason. A catalogue
// mismatch quotes the catalogue's own entry for the file, not the row: REGION with MAS_STORE names
// table MAS_Region. A preference file (type STP) passes with any routine number or none, but
// REGION without one is refused. A remote refusal names the file's category in parentheses.
TEST(PackageJobRowsTest, EachRowHasItsVerdict) {
  const Sender main = Sender::MainStore, remote = Sender::RemoteStore;
  const std::vector<Refused> cases = {
      {"a preference file with any routine number", {"SETUPX", "STP", "Setup.ini", 7, "", "A"}, main, nullptr},
      {"a preference file without a routine number", {"BARCOD", "STP", "barcode.INI", {}, "", "A"}, main, nullptr},
      {"the station table under a stock movement routine",
       {"LMMOVE", "STK", "POL_STATION", 12, "", "A"}, main,
       "POL_STATION is a table of the polling module, which no package writes"},
      {"the job rows", {"MYMOVE", "STK", "pol_station_job", 12, "", "A"}, main,
       "pol_station_job is a table of the polling module, which no package writes"},
      {"the record of packages taken in", {"SUPPIF", "STK", "POL_PACKAGE_IN", 13, "", "A"}, main,
       "POL_PACKAGE_IN is a table of the polling module, which no package writes"},
      {"the update stamps", {"LYMOVE", "STK", "MAS_DATE_UPDATE", 12, "", "A"}, main,
       "MAS_DATE_UPDATE is the update stamps of the files, which no package writes"},
      {"a system table", {"LYMOVE", "STK", "RDB$RELATIONS", 12, "", "A"}, main,
       "RDB$RELATIONS is a system table of the database, which no package writes"},
      {"the region file naming the store table", {"REGION", "SYS", "MAS_STORE", 1, "", "A"}, main,
       "the catalogue has file REGION (type SYS, table MAS_Region, routine 1)"},
      {"a type in another case", {"REGION", "Sys", "MAS_Region", 1, "", "A"}, main,
       "the catalogue has file REGION (type SYS, table MAS_Region, routine 1)"},
      {"another routine number", {"STOCKX", "APP", "MAS_Stock", 1, "", "A"}, main,
       "the catalogue has file STOCKX (type APP, table MAS_Stock, routine 3)"},
      {"no routine number", {"REGION", "SYS", "MAS_Region", {}, "", "A"}, main,
       "the catalogue has file REGION (type SYS, table MAS_Region, routine 1)"},
      {"a table without the routine's key columns", {"LMMOVE", "STK", "MAS_BRAND", 12, "", "A"}, main,
       "the catalogue has file LMMOVE (type STK, table STK_Movement_LMth, routine 12)"},
      {"SQL in the table name", {"CUSTOM", "APP", "MAS_Customer Where 1=1 or M_Code", 3, "", "A"}, main,
       "the catalogue has file CUSTOM (type APP, table MAS_Customer, routine 3)"},
      {"a file code in another case", {"region", "SYS", "MAS_Region", 1, "", "A"}, main,
       "the catalogue has no file region"},
      {"a file the catalogue lacks", {"STRTYP", "SYS", "MAS_StoreType", 2, "", "A"}, main,
       "the catalogue has no file STRTYP"},
      {"masters from a remote store", {"REGION", "SYS", "MAS_Region", 1, "", "A"}, remote,
       "a remote store never sends file REGION (Store Setup)"},
      {"preferences from a remote store", {"SETUPX", "STP", "Setup.ini", 0, "", "A"}, remote,
       "a remote store never sends file SETUPX (Preferences)"},
      {"vouchers from a remote store", {"VOCHER", "STK", "MAS_VOUCHER", 14, "", "A"}, remote,
       "a remote store never sends file VOCHER (Data Entry)"},
      {"suppliers' stock information from a remote store", {"SUPPIF", "STK", "STK_Stock_Supp", 13, "", "C"}, remote,
       nullptr},
      {"sales from a main store", {"SLSTRN", "POS", "POS_Sales", 21, "", "C"}, main, nullptr},
  };
  // Each case is traced by its name, so a failing verdict shows which row produced it.
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    // A null reason in the case means the row must be taken, so the result has to be nullopt.
    // Otherwise the text must match exactly.
    const std::optional<std::string> reason = jobRowRefusal(c.row, c.sender);
    if (c.reason)
      EXPECT_EQ(reason, std::optional<std::string>(c.reason));
    else
      EXPECT_EQ(reason, std::nullopt);
  }
}

// refusedJobRow reports only the first refused row, prefixed with "Job row of file F (type T,
// table N, routine R): ". Taking first(1) leaves only BRANDX, which a main store may send, so
// nothing is refused. From a main store all three rows give the LMMOVE row, not the later REGION
// row. From a remote store BRANDX itself is already refused as Data Entry.
TEST(PackageJobRowsTest, ThePackageIsRefusedByItsFirstRefusedRowNamedInPlainWords) {
  const std::vector<JobRow> rows = {{"BRANDX", "APP", "MAS_Brand", 1, "Brand Maintenance", "A"},
                                    {"LMMOVE", "STK", "POL_STATION", 12, "Station", "A"},
                                    {"REGION", "SYS", "MAS_STORE", 1, "Region", "A"}};
  EXPECT_EQ(refusedJobRow(std::span(rows).first(1), Sender::MainStore), std::nullopt);
  EXPECT_EQ(refusedJobRow(rows, Sender::MainStore),
            "Job row of file LMMOVE (type STK, table POL_STATION, routine 12): POL_STATION is a table of the "
            "polling module, which no package writes");
  EXPECT_EQ(refusedJobRow(rows, Sender::RemoteStore),
            "Job row of file BRANDX (type APP, table MAS_Brand, routine 1): a remote store never sends file BRANDX "
            "(Data Entry)");
}

// Only '0' and '1' give a remote store. Every other character tried, including '9', a space and a
// letter, counts as a main store.
TEST(PackageJobRowsTest, TheSendersKindIsTheFirstCharacterOfItsOptionString) {
  for (const char role : {'0', '1'}) EXPECT_EQ(senderOf(role), Sender::RemoteStore) << role;
  for (const char role : {'2', '3', '9', ' ', 'x'}) EXPECT_EQ(senderOf(role), Sender::MainStore) << role;
}

}  // namespace
}  // namespace polling::package
