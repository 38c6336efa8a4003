#pragma once
// The health record of a package's sender: items of the manifest ("Health.*" lines,
// above the Signer, so the sender's signature covers them), which readers of the first
// manifest version pass over.
//   Health.Version=1.0.0                       the sender's program version
//   Health.Clock=2026-12-13T21:00:05Z          its clock when it packed (UTC)
//   Health.FreeBytes=81234567168               free space of its polling root
//   Health.Run=Process In;O.K.;2026-12-13T05:10:00Z;detail
//                                              its last run of each kind with the receiver
//   Health.Rejected=2026-12-12T05:10:00Z;M-2026-12-11-0001.#ZV;reason
//                                              packages of the receiver it rejected lately
//   Health.Ack=2026-12-13T05:10:00Z;<package id>;M-2026-12-12-0001.#ZV
//                                              packages of the receiver it took in lately
// The record comes from another store: every length and count is bounded, and a record
// that breaks a bound or does not read is ignored whole (the package is taken in all the
// same). Texts are printable ASCII.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/date_text.hpp"

namespace polling::package {

inline constexpr const char* kHealthPrefix = "Health.";

struct HealthRun {
  std::string kind;     // "Process Out", "Process In", "FTP Upload", "FTP Download"
  std::string outcome;  // "O.K." or "Error"
  TimePoint at{};
  std::string detail;

  bool operator==(const HealthRun&) const = default;
};
struct HealthRejection {
  TimePoint at{};
  std::string package;
  std::string reason;

  bool operator==(const HealthRejection&) const = default;
};
struct HealthAck {
  TimePoint at{};  // when the sender took the package in
  std::string packageId;
  std::string package;

  bool operator==(const HealthAck&) const = default;
};

struct HealthRecord {
  std::string version;
  TimePoint clock{};
  std::optional<std::uint64_t> freeBytes;
  std::vector<HealthRun> runs;
  std::vector<HealthRejection> rejections;
  std::vector<HealthAck> acks;

  bool operator==(const HealthRecord&) const = default;
};

// The bounds a record keeps to, writing and reading.
inline constexpr size_t kMostHealthRuns = 8;
inline constexpr size_t kMostHealthRejections = 50;
inline constexpr size_t kMostHealthAcks = 200;
inline constexpr size_t kMostHealthText = 200;  // a detail or a reason

// The record's manifest lines, each ending in CR LF. Texts are cut to their bounds, and
// every byte that is not printable ASCII becomes '?'; lists beyond their bounds keep
// their first entries.
std::string formatHealth(const HealthRecord& record);
// Reads the "Health.*" items of a manifest, by key (without the prefix) and value.
// Throws std::runtime_error saying what is wrong.
HealthRecord parseHealth(const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace polling::package
