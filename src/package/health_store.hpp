#pragma once
// The health records of the stations in the central stock database (the tables that
// stations/package_intake.hpp creates): written by Process In in the unit that takes the
// package in, read by status; and the acknowledgements this store sends back.
#include <optional>
#include <string>
#include <vector>

#include "db/attachment.hpp"
#include "db/transaction.hpp"
#include "package/health_record.hpp"

namespace polling::package {

// Acknowledgements are sent for the packages taken in this long ago at most.
inline constexpr std::chrono::hours kAcknowledgedFor{14 * 24};

// The packages of `station` taken in since `since`, newest first, with their ids (those
// without an id are none), at most kMostHealthAcks.
std::vector<HealthAck> packagesTakenInFrom(db::Transaction& stock, const std::string& station, TimePoint since);

// A package of ours that a station says it has taken in.
struct Acknowledgement {
  std::string station;
  std::string package;
  TimePoint at{};  // when the station took it in
};
// The acknowledgements recorded since `since`, from every station. Throws DbError.
std::vector<Acknowledgement> acknowledgementsSince(db::Attachment& stock, TimePoint since);

// Records the health record of `station`'s package, `arrived` being when the package
// arrived here, in the transaction that takes the package in.
void recordHealth(db::Transaction& stock, const std::string& station, const HealthRecord& record, TimePoint arrived);

struct StationRunHealth {
  std::optional<TimePoint> at;
  std::string outcome;  // "O.K.", or "Error: " and the detail
};
// What status shows of a station from its records.
struct StationHealth {
  std::optional<TimePoint> lastTakenIn;  // the last package of the station taken in here
  std::string lastTakenInName;
  // From its health record; empty or none when it sent none.
  bool reported = false;
  std::string version;
  std::optional<TimePoint> clock;
  std::optional<long long> clockOffsetSeconds;  // its clock when packing, less the package's arrival here
  std::optional<unsigned long long> freeBytes;
  StationRunHealth processOut, processIn, transfer;
  std::optional<TimePoint> received;  // when its last record was taken in
  // The last package of ours it acknowledged, and its last rejection of one of ours.
  std::optional<TimePoint> lastAck;
  std::string lastAckName;
  std::optional<TimePoint> lastRejection;
  std::string lastRejectedName;
  std::string lastRejectionReason;
};
// Throws DbError.
StationHealth stationHealth(db::Attachment& stock, const std::string& station);

}  // namespace polling::package
