#pragma once
// Helpers for the stations' health as `status` reports it: setting when a station last
// ran, and reading the verdicts out of `status --json`.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "db/attachment.hpp"
#include "db/sql.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "stations/package_intake.hpp"
#include "stations/station_data.hpp"

namespace polling::test {

// Makes the last Process Out and the last package taken in of `store` `ago` before now
// at the installation in the program directory `home`: stamps the station, dates its
// packages taken in then (recording one when there is none), and drops its entries from
// the record of runs, whose times would count first.
inline void stampLastRuns(const std::filesystem::path& home, const std::string& store, std::chrono::seconds ago) {
  db::Attachment stk = db::Attachment::open((home / "DB/ZorvStk.gdb").string(), stations::kDizera);
  stations::ensureIntakeTable(stk);
  const std::string at = db::quote(dbTimestamp(clock().now() - ago));
  stk.executeImmediate("UPDATE POL_STATION SET P_PROCESS_OUT = " + at + ", P_PROCESS_IN = " + at +
                       " WHERE P_STORE = " + db::quote(store));
  stk.executeImmediate("UPDATE OR INSERT INTO POL_PACKAGE_IN (P_SHA256, P_STORE, P_PACKAGE, P_TAKEN_IN) VALUES (" +
                       db::quote(std::string(60, '0') + store) + ", " + db::quote(store) + ", 'stamped', " + at +
                       ") MATCHING (P_SHA256)");
  stk.executeImmediate("UPDATE POL_PACKAGE_IN SET P_TAKEN_IN = " + at + " WHERE P_STORE = " + db::quote(store));
  const std::filesystem::path record = home / "Runs.txt";
  std::ifstream in(record);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find("\t" + store + "\t") == std::string::npos) kept += line + "\n";
  in.close();
  if (std::filesystem::exists(record)) std::ofstream(record, std::ios::trunc) << kept;
}

// Each station's verdict in the output of `status --json`, by store code.
inline std::map<std::string, std::string> verdicts(const nlohmann::json& status) {
  std::map<std::string, std::string> found;
  for (const auto& s : status.at("stations")) found[s.at("store")] = s.at("verdict");
  return found;
}

}  // namespace polling::test
