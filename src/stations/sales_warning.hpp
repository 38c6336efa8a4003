#pragma once
// A station set to receive sales while this store sends none: the sales exporter copies
// each sales table only when its SALES_TRANSACTION flag is 1, and every flag is 0 unless
// someone sets it, so such a station's packages carry no sales and nothing fails.
#include <optional>
#include <string>

#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

namespace polling::stations {

// The file of the catalogue whose tables follow the SALES_TRANSACTION flags.
inline constexpr const char* kSalesFile = "SLSTRN";

// True when every SALES_TRANSACTION flag is off.
bool salesFlagsAllOff(const settings::Settings& settings);

// The warning for `station`, whose sales file travels in `mode` (not "N") while every
// flag is off: it names the flags and the command that switches them on. Nothing at an
// installation whose rules keep the flags off (an information centre sends no sales).
std::optional<std::string> salesFlagsWarning(const app::StoreIdentity& identity, const std::string& station,
                                             const std::string& mode);

// The warning when the station's job rows send the sales file in a mode other than "N"
// while every flag is off, at this installation (Register.ini in the program directory);
// nothing otherwise. Reads POL_STATION_JOB (DbError).
std::optional<std::string> salesWarningFor(PollingData& dm, const settings::Settings& settings,
                                           const std::string& station);

// A warning of a run: "#12 " + text + "   (Warning)" in the polling log and the
// station's log. Throws as the log writers do.
void logWarning(const std::string& station, const std::string& text);

}  // namespace polling::stations
