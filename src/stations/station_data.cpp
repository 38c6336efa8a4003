/*
 * Holds every database connection and the shared station tables, and keeps the station table's
 * insert, post and delete rules. The constructor's order matters: the central connections are
 * opened, forced writes are checked, and unfinished take-ins are resolved before any table is
 * opened, so no table reads rows left in limbo. The "To" connections stay closed until
 * connectPackage or connectPackageDatabase points them at a package's files. They end through
 * disconnectPackage, which can throw, through dropPackage, which cannot, or through
 * releasePackage, which hands them over.
 */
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

// Each central connection uses the user that centralUser picks for its alias.
db::Attachment connectAlias(const char* alias) {
  return db::Attachment::open(db::resolveAlias(alias), centralUser(alias));
}

}  // namespace

const db::Credentials& centralUser(const std::string& alias) {
  // Only the history alias gets SYSDBA; any other alias, an unknown one included, gets DIZERA.
  return alias == db::kAliasHis ? kSysdba : kDizera;
}

void ensureForcedWrites(db::Attachment& central, const std::string& alias) {
  // When forced writes are already on, nothing is switched and no extra rights are needed.
  if (central.forcedWrites()) return;
  const db::Credentials& who = centralUser(alias);
  try {
    // A refusal becomes a runtime_error that names the alias, the connection and the gfix command,
    // with the database's own text after a newline.
    db::Attachment::switchOnForcedWrites(central.connection(), who);
  } catch (const db::DbError& e) {
    throw std::runtime_error("Forced writes are off in " + alias + " (" + central.connection() + ") and " +
                             who.user + " may not switch them on: the database's owner or administrator "
                             "switches them on with 'gfix -write sync'\n" + e.what());
  }
}

// Members are built in their declaration order: all attachments before the tables that use dbStk
// and dbSys. dbSys and dbFromSys are two separate connections to the same alias, as are dbStk and
// dbFromStk.
PollingData::PollingData()
    : dbSys(connectAlias(db::kAliasSys)),
      dbStk(connectAlias(db::kAliasStk)),
      dbFromSys(connectAlias(db::kAliasSys)),
      dbFromApp(connectAlias(db::kAliasApp)),
      dbFromStk(connectAlias(db::kAliasStk)),
      dbFromHis(connectAlias(db::kAliasHis)),
      stationTable(dbStk, "POL_STATION"),
      jobTable(dbStk, "POL_STATION_JOB"),
      additionalStoreTable(dbStk, "POL_STATION_ADD"),
      updateStampTable(dbStk, "MAS_DATE_UPDATE"),
      storeTable(dbSys, "MAS_STORE"),
      regionTable(dbSys, "MAS_REGION"),
      storeTypeTable(dbSys, "MAS_STORETYPE"),
      stationSearchTable(dbStk, "POL_STATION") {
  // A take-in killed between the two phases of its commit holds rows in limbo that no
  // one can read: it is ended before anything else reads the central databases.
  ensureForcedWrites(dbFromSys, db::kAliasSys);
  ensureForcedWrites(dbFromApp, db::kAliasApp);
  ensureForcedWrites(dbFromStk, db::kAliasStk);
  ensureForcedWrites(dbFromHis, db::kAliasHis);
  // The intake table must exist on the Stk side before the unfinished take-ins on all four central
  // connections are resolved.
  ensureIntakeTable(dbFromStk);
  resolveUnfinishedIntakes({&dbFromSys, &dbFromApp, &dbFromStk, &dbFromHis});
  // The master links are set before any table opens, so each detail opens already filtered by its
  // master's current row. The chain runs three levels deep: station to job rows (P_STORE), then
  // job row to update stamps (P_FILE to M_FILE).
  jobTable.setMaster(stationTable, {{"P_STORE", "P_STORE"}});
  jobTable.setOrder({"P_STORE", "P_TYPE"});
  additionalStoreTable.setMaster(stationTable, {{"P_STORE", "P_STORE"}});
  additionalStoreTable.setOrder({"P_STORE"});
  updateStampTable.setMaster(jobTable, {{"M_FILE", "P_FILE"}});
  updateStampTable.setOrder({"M_FILE"});
  storeTable.setOrder({"M_CODE"});
  // Masters open before their details.
  stationTable.open();
  jobTable.open();
  additionalStoreTable.open();
  updateStampTable.open();
  storeTable.open();
  regionTable.open();
  storeTypeTable.open();
  stationSearchTable.open();
}

bool PollingData::insertStation(const app::StoreIdentity& identity, app::Prompter& prompter) {
  const int maximum = identity.maximumStations();
  // A maximum of 0 or less means no limit. With a maximum of 5 and 5 rows the insert is refused;
  // cancel leaves the table in browse state.
  if (maximum > 0 && stationTable.recordCount() >= maximum) {
    stationTable.cancel();
    prompter.error("Insert New Record Denied !\n\nMaximum Store : " + std::to_string(maximum));
    return false;
  }
  stationTable.insert();
  stationTable.setField("P_ACTIVE", identity.informationCenter ? "I" : "T");
  return true;
}

void PollingData::postStation() {
  stationTable.post();
  // stationSearchTable is a second view of POL_STATION; it is refreshed so that apply's
  // duplicate-code check sees the change.
  stationSearchTable.refresh();
}

void PollingData::removeStation() {
  stationTable.remove();
  stationSearchTable.refresh();
}

StationLookup PollingData::lookupStation(const std::string& store) {
  db::Transaction tra(dbSys);
  db::Statement stmt(tra,
                     "SELECT s.M_DESC, s.M_ODESC, r.M_DESC, t.M_DESC FROM MAS_STORE s "
                     "LEFT JOIN MAS_REGION r ON r.M_CODE = s.M_REGION "
                     "LEFT JOIN MAS_STORETYPE t ON t.M_CODE = s.M_TYPE WHERE s.M_CODE = ?");
  db::Cursor c = stmt.open({store});
  // A store with no row gives four empty texts; a missing region or type row comes out of the LEFT
  // JOIN as NULL, which reads as "".
  if (!c.fetch()) return {};
  return {c.value(0).value_or(""), c.value(1).value_or(""), c.value(2).value_or(""),
          c.value(3).value_or("")};
}

bool PollingData::storeExists(const std::string& code) {
  db::Transaction tra(dbSys);
  return tra.scalar("SELECT M_CODE FROM MAS_STORE WHERE M_CODE = ?", {code}).has_value();
}

void PollingData::connectPackage(const std::string& dir, const std::string& suffix, std::array<bool, 4> which) {
  // All four connections are closed first, so a database not flagged in `which` stays closed even
  // if an earlier package had connected it.
  disconnectPackage();
  for (size_t i = 0; i < which.size(); ++i)
    if (which[i]) connectPackageDatabase(dir, i, suffix);
}

void PollingData::connectPackageDatabase(const std::string& dir, size_t which, const std::string& suffix) {
  struct Package {
    db::Attachment& connection;
    const char* name;
    const db::Credentials& who;
  };
  // The array index is `which`: 0 Sys, 1 App, 2 Stk, 3 His. Only the history package connects as
  // SYSDBA.
  const Package packages[] = {{dbToSys, "ZeroSys", kDizera},
                              {dbToApp, "ZeroApp", kDizera},
                              {dbToStk, "ZeroStk", kDizera},
                              {dbToHis, "ZeroHis", kSysdba}};
  const Package& p = packages[which];
  p.connection.close();
  // The path is plain concatenation, so `dir` must end with its separator: "/pkg/" and suffix "1"
  // give "/pkg/ZeroSys1.gdb".
  p.connection = db::Attachment::open(dir + p.name + suffix + ".gdb", p.who);
}

void PollingData::dropPackage() noexcept {
  // Assigning an empty attachment drops the connection without a close call that could throw.
  for (db::Attachment* a : {&dbToSys, &dbToApp, &dbToStk, &dbToHis}) *a = db::Attachment();
}

std::array<db::Attachment, 4> PollingData::releasePackage() noexcept {
  // The members are left moved from, so nothing here still refers to the handed-over connections.
  return {std::move(dbToSys), std::move(dbToApp), std::move(dbToStk), std::move(dbToHis)};
}

void PollingData::disconnectPackage() {
  // The connections close in the order Sys, App, Stk, His; if one close throws, the ones after it
  // stay open.
  dbToSys.close();
  dbToApp.close();
  dbToStk.close();
  dbToHis.close();
}

}  // namespace polling::stations
