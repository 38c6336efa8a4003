#pragma once
// The health of the exchange at a glance: per station its role and active flag, its last
// connect, Process Out and Process In, the packages waiting both ways and those rejected,
// the last error of its log, what really arrived (the last package taken in from it, the
// last package of ours it acknowledged, its rejections of ours, from the health records
// its packages carry), and a verdict with its reasons; and the runs of this installation
// that failed or were killed (the record of runs, logs/run_record.hpp).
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
#include "logs/run_record.hpp"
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
  // What arrived: the last package taken in from the station (from the record of packages
  // taken in, or from the files the Updated folder holds); the last package of ours it
  // acknowledged and its last rejection of one of ours, with the rest of its health
  // record (from the databases only; `reportsHealth` false while it sent none).
  std::optional<TimePoint> lastTakenIn;
  std::string lastTakenInName;
  bool reportsHealth = false;
  std::optional<TimePoint> lastAcknowledged;
  std::string lastAcknowledgedName;
  std::optional<TimePoint> rejectedThere;  // when it rejected one of ours last
  std::string rejectedThereName;
  std::string rejectedThereReason;
  std::string version;
  std::optional<long long> clockOffsetSeconds;
  std::optional<unsigned long long> freeBytes;
  // The station's own last error, from its health record: its last run with us that
  // failed ("Process In: Error: ..."); empty when its last runs went well.
  std::string stationError;
  Verdict verdict = Verdict::Ok;
  // Why the verdict is what it is, worst first: "rejected M-...: reason", "nothing taken
  // in from it since ...". Empty when O.K.
  std::vector<std::string> reasons;
  // What the station's set-up leaves out without an error (sales that never travel).
  std::vector<std::string> warnings;
};

// The verdict of one station and its reasons, `limit` being lateLimit:
// - Error: a package it sent lies unresolved in Rejected/; the log has an error that no
//   clean run followed; it rejected a package of ours, and has acknowledged none since;
// - Late: it sends to us (active "T" or "I", or unknown) and nothing of it was taken in
//   since the limit; we send to it ("T" or "O", or unknown) and our last Process Out for
//   it is older than the limit (its real time: the record of runs, or the station log's
//   end line of the day the station table keeps), or its last acknowledgement of a
//   package of ours is older than the limit (one that never acknowledged may not have
//   met a package of ours yet: no verdict on that);
// - O.K. otherwise. A station active for neither direction is never late.
struct Judgement {
  Verdict verdict = Verdict::Ok;
  std::vector<std::string> reasons;
};
Judgement judge(const StationStatus& station, TimePoint limit);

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
  // The last run of each kind that failed or was killed (started, never ended, its
  // process gone), as "Process In of 13/12/2026 05:10:00 was killed: it started and never
  // ended"; a later run of the kind that goes well clears it. Each is an error.
  std::vector<std::string> runFaults;
  // The worst verdict of all stations and runs; O.K. with none.
  Verdict overall() const;
};

// The faults of the record of runs `record` (logs/run_record.hpp), by kind.
std::vector<std::string> runFaults(const std::vector<logs::RunEntry>& record);

// From the station table (in table order), the folders and the logs. Leaves stationTable
// on its first row.
ExchangeStatus exchangeStatus(stations::PollingData& dm, const settings::Settings& settings);
// From the files only: the stations are those with a folder under Out/ or In/ of the
// polling root or a station log; role, active flag and last connect are unknown, the
// last runs come from the station logs.
ExchangeStatus exchangeStatusFromFiles(const settings::Settings& settings);

}  // namespace polling::app
