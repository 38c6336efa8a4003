#include "cli/commands.hpp"

#include <iostream>

#include "stations/dm_MMGroupAccess.hpp"
#include "stations/dm_Polling.hpp"

namespace polling::cli {

int runInit(const app::InitOptions& options) {
  const auto created = app::initInstallation(options);
  for (const auto& line : created) std::cout << "created " << line << "\n";
  if (created.empty()) std::cout << "nothing to do: the installation is complete\n";
  return 0;
}

int runStations() {
  stations::TdmMMGroupAccess menu;
  stations::TdmPolling dm;
  auto& st = dm.tblStation;
  std::cout << "Station  Active  Status\n";
  for (st.first(); !st.eof(); st.next())
    std::cout << st.text("P_STORE") << "     " << st.text("P_ACTIVE") << "       "
              << st.text("P_STATUS") << "\n";
  std::cout << st.recordCount() << " station(s)\n";
  return 0;
}

}  // namespace polling::cli
