#pragma once
// Helpers for the stations' health as `status` reports it: setting when a station last
// ran, and reading the verdicts out of `status --json`.
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "db/attachment.hpp"
#include "db/sql.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "stations/station_data.hpp"

namespace polling::test {

// Stamps the last Process Out and Process In of `store` `ago` before now, in the stock
// database of the program directory `home`.
inline void stampLastRuns(const std::filesystem::path& home, const std::string& store, std::chrono::seconds ago) {
  db::Attachment stk = db::Attachment::open((home / "DB/ZorvStk.gdb").string(), stations::kDizera);
  const std::string at = db::quote(dbTimestamp(clock().now() - ago));
  stk.executeImmediate("UPDATE POL_STATION SET P_PROCESS_OUT = " + at + ", P_PROCESS_IN = " + at +
                       " WHERE P_STORE = " + db::quote(store));
}

// Each station's verdict in the output of `status --json`, by store code.
inline std::map<std::string, std::string> verdicts(const nlohmann::json& status) {
  std::map<std::string, std::string> found;
  for (const auto& s : status.at("stations")) found[s.at("store")] = s.at("verdict");
  return found;
}

}  // namespace polling::test
