#include "stations/station_data.hpp"

#include <stdexcept>

#include "platform/prompter.hpp"
#include "platform/store_identity.hpp"
#include "db/aliases.hpp"
#include "db/error.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "stations/package_intake.hpp"

namespace polling::stations {
namespace {

db::Attachment connectAlias(const char* alias) {
  return db::Attachment::open(db::resolveAlias(alias), centralUser(alias));
}

}  // namespace

const db::Credentials& centralUser(const std::string& alias) {
  return alias == db::kAliasHis ? kSysdba : kDizera;
}

void ensureForcedWrites(db::Attachment& central, const std::string& alias) {
  if (central.forcedWrites()) return;
  const db::Credentials& who = centralUser(alias);
  try {
    db::Attachment::switchOnForcedWrites(central.connection(), who);
  } catch (const db::DbError& e) {
    throw std::runtime_error("Forced writes are off in " + alias + " (" + central.connection() + ") and " +
                             who.user + " may not switch them on: the database's owner or administrator "
                             "switches them on with 'gfix -write sync'\n" + e.what());
  }
}

TdmPolling::TdmPolling()
    : dbSys(connectAlias(db::kAliasSys)),
      dbStk(connectAlias(db::kAliasStk)),
      dbFromSys(connectAlias(db::kAliasSys)),
      dbFromApp(connectAlias(db::kAliasApp)),
      dbFromStk(connectAlias(db::kAliasStk)),
      dbFromHis(connectAlias(db::kAliasHis)),
      tblStation(dbStk, "POL_STATION"),
      tblJob(dbStk, "POL_STATION_JOB"),
      tblStationAdd(dbStk, "POL_STATION_ADD"),
      tblMUpdate(dbStk, "MAS_DATE_UPDATE"),
      tblStore(dbSys, "MAS_STORE"),
      tblRegion(dbSys, "MAS_REGION"),
      tblStoreType(dbSys, "MAS_STORETYPE"),
      tblStationSearch(dbStk, "POL_STATION") {
  // A take-in killed between the two phases of its commit holds rows in limbo that no
  // one can read: it is ended before anything else reads the central databases.
  ensureForcedWrites(dbFromSys, db::kAliasSys);
  ensureForcedWrites(dbFromApp, db::kAliasApp);
  ensureForcedWrites(dbFromStk, db::kAliasStk);
  ensureForcedWrites(dbFromHis, db::kAliasHis);
  ensureIntakeTable(dbFromStk);
  resolveUnfinishedIntakes({&dbFromSys, &dbFromApp, &dbFromStk, &dbFromHis});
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

bool TdmPolling::insertStation(const app::StoreIdentity& identity, app::Prompter& prompter) {
  const int maximum = identity.maximumStations();
  if (maximum > 0 && tblStation.recordCount() >= maximum) {
    tblStation.cancel();
    prompter.error("Insert New Record Denied !\n\nMaximum Store : " + std::to_string(maximum));
    return false;
  }
  tblStation.insert();
  tblStation.setField("P_ACTIVE", identity.informationCenter ? "I" : "T");
  return true;
}

void TdmPolling::postStation() {
  tblStation.post();
  tblStationSearch.refresh();
}

void TdmPolling::removeStation() {
  tblStation.remove();
  tblStationSearch.refresh();
}

StationLookup TdmPolling::lookupStation(const std::string& store) {
  db::Transaction tra(dbSys);
  db::Statement stmt(tra,
                     "SELECT s.M_DESC, s.M_ODESC, r.M_DESC, t.M_DESC FROM MAS_STORE s "
                     "LEFT JOIN MAS_REGION r ON r.M_CODE = s.M_REGION "
                     "LEFT JOIN MAS_STORETYPE t ON t.M_CODE = s.M_TYPE WHERE s.M_CODE = ?");
  db::Cursor c = stmt.open({store});
  if (!c.fetch()) return {};
  return {c.value(0).value_or(""), c.value(1).value_or(""), c.value(2).value_or(""),
          c.value(3).value_or("")};
}

bool TdmPolling::storeExists(const std::string& code) {
  db::Transaction tra(dbSys);
  return tra.scalar("SELECT M_CODE FROM MAS_STORE WHERE M_CODE = ?", {code}).has_value();
}

void TdmPolling::connectPackage(const std::string& dir, const std::string& suffix, std::array<bool, 4> which) {
  disconnectPackage();
  for (size_t i = 0; i < which.size(); ++i)
    if (which[i]) connectPackageDatabase(dir, i, suffix);
}

void TdmPolling::connectPackageDatabase(const std::string& dir, size_t which, const std::string& suffix) {
  struct Package {
    db::Attachment& connection;
    const char* name;
    const db::Credentials& who;
  };
  const Package packages[] = {{dbToSys, "ZeroSys", kDizera},
                              {dbToApp, "ZeroApp", kDizera},
                              {dbToStk, "ZeroStk", kDizera},
                              {dbToHis, "ZeroHis", kSysdba}};
  const Package& p = packages[which];
  p.connection.close();
  p.connection = db::Attachment::open(dir + p.name + suffix + ".gdb", p.who);
}

void TdmPolling::dropPackage() noexcept {
  for (db::Attachment* a : {&dbToSys, &dbToApp, &dbToStk, &dbToHis}) *a = db::Attachment();
}

std::array<db::Attachment, 4> TdmPolling::releasePackage() noexcept {
  return {std::move(dbToSys), std::move(dbToApp), std::move(dbToStk), std::move(dbToHis)};
}

void TdmPolling::disconnectPackage() {
  dbToSys.close();
  dbToApp.close();
  dbToStk.close();
  dbToHis.close();
}

}  // namespace polling::stations
