/*
 * Loads the STORE section of Register.ini into a StoreIdentity and derives from it the
 * installation role, the station limit and the status-bar text.
 */
#include "platform/store_identity.hpp"

#include "platform/ini_file.hpp"
#include "platform/text.hpp"

namespace polling::app {

StoreRole StoreIdentity::installation() const {
  if (!isMainStore()) return StoreRole::Remote;
  return informationCenter ? StoreRole::InfoCenter : StoreRole::Main;
}

int StoreIdentity::maximumStations() const {
  // Compared upper-cased, unlike isMainStore: "n" and "N" both mark a limited remote store here,
  // while "y" is remote for isMainStore but gives 0, no limit.
  if (upper(mainStore) != "N") return 0;
  const std::string post = upper(stockPost);
  if (post == "N") return 1;
  if (post == "Y") return 2;
  return 0;
}

StoreIdentity readStoreIdentity(const std::string& programDir) {
  const IniFile ini(programDir + "/Register.ini");
  StoreIdentity identity;
  identity.mainStore = ini.readString("STORE", "MAIN_STORE", "");
  const auto center = parseInteger(ini.readString("STORE", "INFORMATION_CENTER", "0"));
  // A value that is not a whole number reads as false: "abc" and "" give no number, "2" and "-1"
  // give true.
  identity.informationCenter = center && *center != 0;
  identity.stockPost = ini.readString("STORE", "STOCK_POST", "");
  identity.defaultStore = ini.readString("STORE", "DEFAULT_STORE", "");
  return identity;
}

std::string roleStatusText(const StoreIdentity& identity) {
  const std::string code = " : [ " + identity.defaultStore + " ]";
  if (!identity.isMainStore()) return (identity.isStockPost() ? "Remote Store InvPost" : "Remote Store") + code;
  return (identity.informationCenter ? "Main Store InfoCtr" : "Main Store") + code;
}

}  // namespace polling::app
