/*
 * Builds the station data module. The constructor attaches the central databases by alias and
 * links the detail tables to their masters, then opens every table. connectPackage later points
 * the four "To" attachments at one package's files, and disconnectPackage closes them.
 */
#include "stations/dm_Polling.hpp"

#include "db/aliases.hpp"

namespace polling::stations {
namespace {

db::Attachment connectAlias(const char* alias, const db::Credentials& who) {
  return db::Attachment::open(db::resolveAlias(alias), who);
}

}  // namespace

// Members are initialised in declaration order, so each attachment is open before any table built
// on it; only the history connection uses kSysdba.
TdmPolling::TdmPolling()
    : dbSys(connectAlias(db::kAliasSys, kDizera)),
      dbStk(connectAlias(db::kAliasStk, kDizera)),
      dbFromSys(connectAlias(db::kAliasSys, kDizera)),
      dbFromApp(connectAlias(db::kAliasApp, kDizera)),
      dbFromStk(connectAlias(db::kAliasStk, kDizera)),
      dbFromHis(connectAlias(db::kAliasHis, kSysdba)),
      tblStation(dbStk, "POL_STATION"),
      tblJob(dbStk, "POL_STATION_JOB"),
      tblStationAdd(dbStk, "POL_STATION_ADD"),
      tblMUpdate(dbStk, "MAS_DATE_UPDATE"),
      tblStore(dbSys, "MAS_STORE"),
      tblRegion(dbSys, "MAS_REGION"),
      tblStoreType(dbSys, "MAS_STORETYPE"),
      tblStationSearch(dbStk, "POL_STATION") {
  // Links and orders are set before the tables open. tblMUpdate follows tblJob by M_FILE = P_FILE,
  // and tblJob follows tblStation by P_STORE, so moving through stations walks two levels down.
  tblJob.setMaster(tblStation, {{"P_STORE", "P_STORE"}});
  tblJob.setOrder({"P_STORE", "P_TYPE"});
  tblStationAdd.setMaster(tblStation, {{"P_STORE", "P_STORE"}});
  tblStationAdd.setOrder({"P_STORE"});
  tblMUpdate.setMaster(tblJob, {{"M_FILE", "P_FILE"}});
  tblMUpdate.setOrder({"M_FILE"});
  tblStore.setOrder({"M_CODE"});
  tblStation.open();
  tblJob.open();
  tblStationAdd.open();
  tblMUpdate.open();
  tblStore.open();
  tblRegion.open();
  tblStoreType.open();
  tblStationSearch.open();
}

void TdmPolling::connectPackage(const std::string& dir) {
  // Closing first lets a repeated call replace the previous package's connections.
  disconnectPackage();
  // `dir` is joined by plain concatenation, so it must end with a separator. If a later open
  // throws, the attachments assigned before it stay open.
  dbToSys = db::Attachment::open(dir + "ZeroSys.gdb", kDizera);
  dbToApp = db::Attachment::open(dir + "ZeroApp.gdb", kDizera);
  dbToStk = db::Attachment::open(dir + "ZeroStk.gdb", kDizera);
  dbToHis = db::Attachment::open(dir + "ZeroHis.gdb", kSysdba);
}

void TdmPolling::disconnectPackage() {
  dbToSys.close();
  dbToApp.close();
  dbToStk.close();
  dbToHis.close();
}

}  // namespace polling::stations
