#pragma once
// The station data module: every database connection of the program and the station
// tables shared by the whole program. Creating it connects the central databases, ends
// what a killed Process In left in limbo there (package_intake.hpp) and opens the
// tables; a database or table that is missing fails the creation with the database's
// message (DbError).
#include <array>
#include <string>

#include "db/attachment.hpp"
#include "db/table.hpp"

namespace polling::app {
class Prompter;
struct StoreIdentity;
}  // namespace polling::app

namespace polling::stations {

// The derived columns of a station, looked up from its MAS_STORE row; empty texts when
// the store has no row.
struct StationLookup {
  std::string desc;    // StationDesc: M_DESC
  std::string odesc;   // StationODesc: M_ODESC
  std::string region;  // StationRegion: M_DESC of its MAS_REGION row
  std::string type;    // StationType: M_DESC of its MAS_STORETYPE row
};

// The users through which the program reaches its databases.
inline const db::Credentials kDizera{"DIZERA", "plovertan"};
inline const db::Credentials kSysdba{"SYSDBA", "quinbodle"};
// The user of the station data module's central connection through `alias`: SYSDBA for
// the history database, DIZERA for the others.
const db::Credentials& centralUser(const std::string& alias);
// The central databases hold what every station's package brought in: they run with
// forced writes, so that a commit is on the disk when it returns and a power cut cannot
// lose a merged package or damage the database. Switches them on in the database that
// `central` (connected through `alias`) reaches, when they are off. Throws
// std::runtime_error naming the database and the next step when the user may not.
void ensureForcedWrites(db::Attachment& central, const std::string& alias);

class PollingData {
 public:
  PollingData();
  PollingData(const PollingData&) = delete;
  PollingData& operator=(const PollingData&) = delete;

  // Station tables.
  db::Attachment dbSys;  // ZoPollingSys
  db::Attachment dbStk;  // ZoPollingStk
  // Central side of Process Out and Process In ("From").
  db::Attachment dbFromSys;
  db::Attachment dbFromApp;
  db::Attachment dbFromStk;
  db::Attachment dbFromHis;
  // Package side ("To"): connected by Process Out and Process In to a package's files.
  db::Attachment dbToSys;
  db::Attachment dbToApp;
  db::Attachment dbToStk;
  db::Attachment dbToHis;

  db::Table stationTable;
  db::Table jobTable;
  db::Table additionalStoreTable;
  db::Table updateStampTable;
  db::Table storeTable;
  db::Table regionTable;
  db::Table storeTypeTable;
  db::Table stationSearchTable;

  // The station table's rules, whoever inserts, posts or deletes a station row:
  // Inserts a new row into stationTable after the station-count rule of a remote store
  // (refused: the error "Insert New Record Denied !" / "Maximum Store : n" is shown, the
  // table is left in browse state and the result is false); the new row's P_ACTIVE is
  // "I" at an information centre, otherwise "T".
  bool insertStation(const app::StoreIdentity& identity, app::Prompter& prompter);
  // Posts stationTable's current row, then refreshes stationSearchTable.
  void postStation();
  // Deletes stationTable's current row, then refreshes stationSearchTable.
  void removeStation();

  StationLookup lookupStation(const std::string& store);
  // True when the code is the M_CODE of a MAS_STORE row.
  bool storeExists(const std::string& code);

  // Points the four "To" connections at the package databases in `dir`: ZeroSys, ZeroApp,
  // ZeroStk and ZeroHis followed by `suffix` and ".gdb" (Process Out fills the working
  // copies "ZeroSys1.gdb" ...). Only the databases flagged in `which` (Sys, App, Stk,
  // His) are connected; the others stay closed. Throws DbError.
  void connectPackage(const std::string& dir, const std::string& suffix = "",
                      std::array<bool, 4> which = {true, true, true, true});
  // Connects one of them, `which` counting Sys, App, Stk, His from 0, closing it first.
  // Throws DbError.
  void connectPackageDatabase(const std::string& dir, size_t which, const std::string& suffix = "");
  // Closes them; throws DbError when Firebird refuses.
  void disconnectPackage();
  // Drops them without a word, after a failure that is already on its way.
  void dropPackage() noexcept;
  // Hands the four connections (Sys, App, Stk, His) over to the caller, who closes
  // them; none is connected here afterwards.
  std::array<db::Attachment, 4> releasePackage() noexcept;
};

}  // namespace polling::stations
