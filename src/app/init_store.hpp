#pragma once
// Sets up an installation: the four central databases, the polling root with its four
// template databases, Register.ini, Polling.ini, the store's signing key
// (package/store_keys.hpp) and the own store's MAS_STORE row.
// Overwrites nothing that exists, so running it again changes nothing. A central database
// that Database.ini puts on a Firebird server is not created: it must open there first.
#include <string>
#include <vector>

#include "platform/store_identity.hpp"

namespace polling::app {

struct InitOptions {
  std::string store;
  std::string desc;
  StoreRole role = StoreRole::Main;
  bool stockPost = false;
  std::string pollingPath;  // empty: <program dir>/DB/Polling
};

// True when `programDir` holds an installation (its Register.ini).
bool installationExists(const std::string& programDir);

// Returns a line for each thing created. Throws DbError or std::runtime_error, also when
// the installation exists with another store code or role: "This installation is store
// 0000 (main store); init does not change it".
std::vector<std::string> initInstallation(const InitOptions& options);

}  // namespace polling::app
