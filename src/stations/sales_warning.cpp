/*
 * Decides whether a station's job rows send the sales file while every SALES_TRANSACTION flag is
 * off, builds the warning for that case, and writes warnings to the polling and station logs.
 * salesWarningFor runs the checks cheapest first: the flags in memory, then the station's job row
 * for kSalesFile in POL_Station_Job, and last the installation's preference states through
 * salesFlagsWarning, which can still return nothing. logWarning does not depend on the others and
 * takes any text.
 */
#include "stations/sales_warning.hpp"

#include <algorithm>

#include "db/sql.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "logs/log_writer.hpp"
#include "platform/program_dir.hpp"
#include "settings/preferences.hpp"

namespace polling::stations {
namespace {

// The seven flags checked, in the order their names appear in the warning.
constexpr const settings::Key* kSalesFlags[] = {
    &settings::kPosSales,    &settings::kPosSalesDtl,   &settings::kPosPayment,        &settings::kPosPaySumm,
    &settings::kPosCloseInfo, &settings::kPosTransVoid, &settings::kPosTimeAttendance,
};

}  // namespace

bool salesFlagsAllOff(const settings::Settings& settings) {
  // True only when numberFlag is 0 for all seven keys; the first flag that is on ends the scan.
  return std::none_of(std::begin(kSalesFlags), std::end(kSalesFlags),
                      [&](const settings::Key* key) { return settings.numberFlag(*key); });
}

std::optional<std::string> salesFlagsWarning(const app::StoreIdentity& identity, const std::string& station,
                                             const std::string& mode) {
  // At an installation whose preference states leave sales checks off there is no warning,
  // whatever the mode.
  if (!settings::preferenceStates(identity).salesChecks) return std::nullopt;
  std::string keys;
  // Joins the key names with ", ", the first one without a separator: names A, B, C give "A, B,
  // C".
  for (const settings::Key* key : kSalesFlags) keys += std::string(keys.empty() ? "" : ", ") + key->name;
  return "Station " + station + ": Sales Transaction (" + kSalesFile + ") travels in mode " + mode +
         ", but every [SALES_TRANSACTION] flag (" + keys +
         ") is 0: its packages carry no sales. Switch them on with preferences set SALES_TRANSACTION POS_SALES 1, "
         "and so on for each";
}

std::optional<std::string> salesWarningFor(PollingData& dm, const settings::Settings& settings,
                                           const std::string& station) {
  // Any flag on means the packages do carry sales, so the database is not read at all.
  if (!salesFlagsAllOff(settings)) return std::nullopt;
  db::Transaction tra(dm.dbStk);
  db::Statement query(tra, "Select P_Status From POL_Station_Job Where P_Store = " + db::quote(station) +
                               " and P_File = " + db::quote(kSalesFile));
  db::Cursor rows = query.open();
  // A station with no job row for the sales file does not send it.
  if (!rows.fetch()) return std::nullopt;
  // A NULL status reads as empty; empty or "N" in either case ("n" becomes "N") means the file
  // does not travel.
  const std::string mode = rows.value(0u).value_or("");
  if (mode.empty() || settings::upper(mode) == "N") return std::nullopt;
  // The store identity is read again from the program directory on each call.
  return salesFlagsWarning(app::readStoreIdentity(programDir()), station, mode);
}

void logWarning(const std::string& station, const std::string& text) {
  const std::string line = text + "   (Warning)";
  // The line always goes to the polling log; it goes to the station's log only when a station is
  // named.
  logs::writePollingLog(logs::kStep, station, line);
  if (!station.empty()) logs::writeStationLog(logs::kStep, station, line);
}

}  // namespace polling::stations
