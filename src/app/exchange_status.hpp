#pragma once
// The health of the exchange at a glance: per station its role and active flag, its last
// connect, Process Out and Process In, the packages waiting both ways and those rejected,
// the last error of its log, and a verdict.
//
// Two sources: the station table when this process may open the central databases, and
// otherwise (another copy of the program holds them, the schedule above all) what the
// station logs, Polling.ini and the package folders tell. The second reads files only, so
// that a running schedule is never disturbed by someone looking at it.
#include <optional>
#include <string>
#include <vector>

#include "app/station_files.hpp"
#include "app/station_list.hpp"
#include "platform/date_text.hpp"
#include "settings/settings.hpp"

namespace polling::stations {
class PollingData;
}

namespace polling::app {

enum class Verdict { Ok, Late, Error };
// "O.K.", "Late", "Error".
const char* verdictText(Verdict verdict);

struct StationStatus {
  std::string store;
  std::optional<int> role;  // the option string's first digit, 0 to 3; none when unknown
  std::string active;       // P_ACTIVE ("T", "O", "I", "F"); empty when unknown
  std::optional<TimePoint> lastConnect;
  std::optional<TimePoint> lastProcessOut;
  std::optional<TimePoint> lastProcessIn;
  int waitingOut = 0;  // packages in Out/<store>/Files
  int waitingIn = 0;   // packages in In/<store>/Files
  int rejected = 0;    // files in In/<store>/Rejected
  // Of those, the ones not yet followed up: a package of the same or a later day of the
  // station in In/<store>/Updated (taken in) settles a rejected package.
  int rejectedUnresolved = 0;
  // Packages taken in without a signature of the station's recorded key (unsigned, or
  // signed with a key not recorded), from the record of packages taken in; unknown when
  // read from the files.
  std::optional<int> unsignedTakenIn;
  // When the station log's last "Process Out (End)" and "Process In (End)" lines were
  // written: the station table keeps the day of a Process Out only.
  std::optional<TimePoint> loggedProcessOut;
  std::optional<TimePoint> loggedProcessIn;
  std::string lastError;
  bool errorOutstanding = false;
  Verdict verdict = Verdict::Ok;
  // What the station's set-up leaves out without an error (sales that never travel).
  std::vector<std::string> warnings;
};

// The verdict of one station, `limit` being lateLimit:
// - Error: a rejected package is unresolved, or the log has an error that no clean run
//   followed;
// - Late: a direction the station is active for (both when its flag is unknown) had its
//   last run before the limit, or none at all (the station table's time, or the station
//   log's end line of the same day where the table keeps the day only);
// - O.K. otherwise. A station active for neither direction is never late.
Verdict judge(const StationStatus& station, TimePoint limit);

// Now minus [STATUS] LATE_AFTER_HOURS. Throws settings::ConversionError when the value
// is not a whole number.
TimePoint lateLimit(const settings::Settings& settings);

struct ExchangeStatus {
  bool fromDatabases = true;  // false: from the logs, Polling.ini and the folders
  TimePoint at{};
  long long lateAfterHours = 0;
  std::vector<StationStatus> stations;
  // Packages waiting in the folders of a store that is no station: nothing takes them in
  // or sends them. From the databases only.
  std::vector<std::string> warnings;
  // The worst verdict of all stations; O.K. with none.
  Verdict overall() const;
};

// From the station table (in table order), the folders and the logs. Leaves stationTable
// on its first row.
ExchangeStatus exchangeStatus(stations::PollingData& dm, const settings::Settings& settings);
// From the files only: the stations are those with a folder under Out/ or In/ of the
// polling root or a station log; role, active flag and last connect are unknown, the
// last runs come from the station logs.
ExchangeStatus exchangeStatusFromFiles(const settings::Settings& settings);

}  // namespace polling::app
