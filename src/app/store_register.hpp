#pragma once
// The chain's stores (MAS_STORE of the system database) as the command line keeps them:
// a station must be a store before it can be set up. The suite's other programs keep the
// store master with all its columns; here a store is its code and description.
#include <string>
#include <vector>

#include "platform/store_identity.hpp"
#include "stations/station_data.hpp"

namespace polling::app {

struct StoreEntry {
  std::string code;  // M_CODE
  std::string desc;  // M_DESC
};

// Every store, by code.
std::vector<StoreEntry> listStores(stations::PollingData& dm);
// Adds a store. Throws std::runtime_error "Store Code Already Exists !" for a code in
// use, DbError from the database.
void addStore(stations::PollingData& dm, const std::string& code, const std::string& desc);
// Removes a store that nothing uses. Throws std::runtime_error naming the reason when
// the code is no store, is this installation's own store, a station or an additional
// store of a station.
void removeStore(stations::PollingData& dm, const StoreIdentity& identity, const std::string& code);

}  // namespace polling::app
