#pragma once
// An installation (main store 0000) with stations, for the transfer tests.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "db/sql.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "support/fixed_clock.hpp"
#include "support/installation.hpp"
#include "support/temp_dir.hpp"

namespace polling::test {

class TransferTest : public InstallationTest {
 protected:
  void TearDown() override { setClock(nullptr); }

  // POL_STATION rows in this order, with their P_ACTIVE.
  void addStations(std::initializer_list<std::pair<std::string, std::string>> stations) {
    for (const auto& [store, active] : stations)
      exec("ZorvStk", {"INSERT INTO POL_STATION (P_STORE, P_ACTIVE) VALUES (" + db::quote(store) + ", " +
                       db::quote(active) + ")"});
  }
  std::string connectStamp(const std::string& store) {
    return scalar("ZorvStk", "SELECT P_CONNECT FROM POL_STATION WHERE P_STORE = " + db::quote(store)).value_or("");
  }
  // The engine the build puts beside the executable.
  static std::string enginePath() { return (std::filesystem::path(POLLING_EXE).parent_path() / "libFtpE.so").string(); }
  std::string root() { return home.file("DB/Polling"); }
  std::string pollingLog() { return readFile(home.file("Log/Polling/Polling.Log")); }
  std::string stationLog(const std::string& store) { return readFile(home.file("Log/Polling/Polling-" + store + ".Log")); }
};

}  // namespace polling::test
