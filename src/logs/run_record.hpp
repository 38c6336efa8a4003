#pragma once
// The record of runs (Runs.txt in the program directory): when each kind of run last
// started and ended and how, as a whole and per station, and the packages this store
// rejected lately. A run writes its start before it does anything and its end when it
// returns or throws; a run killed in between (kill -9, a power cut) leaves a start
// without an end, which status counts as a failure. The file is replaced whole at every
// write, so a reader never meets half of it.
//
// One line per entry, fields separated by tabs: kind, station (empty for the run as a
// whole), started, ended (UTC, ISO 8601; empty while running), process id, outcome,
// detail. Lines that do not read are passed over.
#include <chrono>
#include <optional>
#include <exception>
#include <string>
#include <vector>

#include "platform/date_text.hpp"

namespace polling::logs {

// The kinds of runs, and the kind of the entries that name a rejected package.
inline constexpr const char* kRunProcessOut = "Process Out";
inline constexpr const char* kRunProcessIn = "Process In";
inline constexpr const char* kRunUpload = "FTP Upload";
inline constexpr const char* kRunDownload = "FTP Download";
inline constexpr const char* kRejection = "Rejected";

// Outcomes.
inline constexpr const char* kOutcomeOk = "O.K.";
inline constexpr const char* kOutcomeError = "Error";

// Rejections are kept this long, and at most this many per station.
inline constexpr std::chrono::hours kRejectionsKept{14 * 24};
inline constexpr size_t kMostRejectionsKept = 50;

struct RunEntry {
  std::string kind;
  std::string station;  // empty: the run as a whole
  std::optional<TimePoint> started;
  std::optional<TimePoint> ended;  // none: running, or killed
  long long pid = 0;
  std::string outcome;  // kOutcomeOk or kOutcomeError; empty while running
  std::string detail;   // the error; of a rejection, the package's name and the reason

  bool operator==(const RunEntry&) const = default;
};

std::string runRecordFile();
// The entries of the record; none when there is no record. Throws std::runtime_error
// when the file exists but cannot be read.
std::vector<RunEntry> readRunRecord();

// A run of `kind` starts: its entry for the run as a whole gets this start, this
// process's id and no end. Throws std::runtime_error when the record cannot be written.
void recordRunStart(const std::string& kind);
// The run of `kind` ends; `detail` says why it failed.
void recordRunEnd(const std::string& kind, bool sound, const std::string& detail = {});
// The run of `kind` is done with `station`.
void recordStationRun(const std::string& kind, const std::string& station, bool sound,
                      const std::string& detail = {});
// The run of `kind` ends with the error `what`, at `station` when one is named (both
// entries written). Never throws: a record that cannot be written is named in the logs,
// and the run's own error is the one reported.
void recordFailure(const std::string& kind, const std::string& station, const std::string& what) noexcept;
// Runs `body` as the run of `kind`: an exception it throws is recorded as the run's
// failure and passed on; otherwise its result is returned.
template <class Body>
auto failureRecorded(const std::string& kind, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    recordFailure(kind, "", e.what());
    throw;
  }
}
// This store rejected `package` of `station` for `reason`; the oldest rejections beyond
// what is kept are dropped.
void recordRejection(const std::string& station, const std::string& package, const std::string& reason);

// The record's entries for `station` of `kind` (rejections: newest first), and the entry
// for the run of `kind` as a whole.
std::vector<RunEntry> entriesOf(const std::vector<RunEntry>& record, const std::string& kind,
                                const std::string& station);
std::optional<RunEntry> runOf(const std::vector<RunEntry>& record, const std::string& kind);

// A run that started and never ended, whose process is gone.
bool killed(const RunEntry& entry);

}  // namespace polling::logs
