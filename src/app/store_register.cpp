/*
 * Keeps MAS_STORE in the system database. listStores reads every code and description in code
 * order, addStore inserts one after checking the code is free, and removeStore deletes one after
 * refusing a code that is missing, is the installation's own store, or is still used by the
 * station tables of the stock database. Each refusal is a std::runtime_error carrying the text the
 * user sees, thrown before the write transaction opens.
 */
#include "app/store_register.hpp"

#include <stdexcept>

#include "db/statement.hpp"
#include "db/transaction.hpp"

namespace polling::app {

std::vector<StoreEntry> listStores(stations::PollingData& dm) {
  db::Transaction tra(dm.dbSys);
  db::Statement stmt(tra, "SELECT M_CODE, M_DESC FROM MAS_STORE ORDER BY M_CODE");
  // A NULL code or description becomes an empty string.
  db::Cursor c = stmt.open();
  std::vector<StoreEntry> stores;
  while (c.fetch()) stores.push_back({c.value(0).value_or(""), c.value(1).value_or("")});
  return stores;
}

void addStore(stations::PollingData& dm, const std::string& code, const std::string& desc) {
  if (dm.storeExists(code)) throw std::runtime_error("Store Code Already Exists !\nStore " + code + " is listed.");
  db::Transaction tra(dm.dbSys);
  tra.execute("INSERT INTO MAS_STORE (M_CODE, M_DESC) VALUES (?, ?)", {code, desc});
  tra.commit();
}

void removeStore(stations::PollingData& dm, const StoreIdentity& identity, const std::string& code) {
  if (!dm.storeExists(code)) throw std::runtime_error("Station Code Not Found !\nPlease key in the valid station code.");
  if (code == identity.defaultStore) throw std::runtime_error("Store " + code + " is this installation's own store.");
  {
    // The stock database checks sit in their own block, so this transaction has ended before the
    // system database's delete transaction opens.
    db::Transaction stk(dm.dbStk);
    if (stk.scalar("SELECT P_STORE FROM POL_STATION WHERE P_STORE = ?", {code}))
      throw std::runtime_error("Store " + code + " is a station: remove the station first.");
    // Only an additional store whose owning station still exists in POL_STATION blocks the
    // removal; the join supplies that station's code for the message.
    if (const db::Value station = stk.scalar("SELECT A.P_STORE FROM POL_STATION_ADD A JOIN POL_STATION S ON S.P_STORE = A.P_STORE "
                                                        "WHERE A.P_STORE_ADD = ?",
                                                        {code}))
      throw std::runtime_error("Store " + code + " is an additional store of station " + *station + ".");
  }
  db::Transaction tra(dm.dbSys);
  tra.execute("DELETE FROM MAS_STORE WHERE M_CODE = ?", {code});
  tra.commit();
}

}  // namespace polling::app
