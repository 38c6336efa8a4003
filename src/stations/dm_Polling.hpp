#pragma once
// The station data module: every database connection of the program and the station
// tables shared by the whole program. Creating it connects the central databases and
// opens the tables; a database or table that is missing fails the creation with the
// database's message (DbError).
#include <string>

#include "db/attachment.hpp"
#include "db/table.hpp"

namespace polling::stations {

// The users through which the program reaches its databases.
inline const db::Credentials kDizera{"DIZERA", "plovertan"};
inline const db::Credentials kSysdba{"SYSDBA", "quinbodle"};

class TdmPolling {
 public:
  TdmPolling();
  TdmPolling(const TdmPolling&) = delete;
  TdmPolling& operator=(const TdmPolling&) = delete;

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

  db::Table tblStation;
  db::Table tblJob;
  db::Table tblStationAdd;
  db::Table tblMUpdate;
  db::Table tblStore;
  db::Table tblRegion;
  db::Table tblStoreType;
  db::Table tblStationSearch;

  // Points the four "To" connections at the package databases in `dir`
  // (ZeroSys.gdb, ZeroApp.gdb, ZeroStk.gdb, ZeroHis.gdb).
  void connectPackage(const std::string& dir);
  void disconnectPackage();
};

}  // namespace polling::stations
