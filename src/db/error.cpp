/*
 * Answers questions about the engine status a DbError carries by scanning its stored entries for
 * particular iberror codes, so callers never parse the message text.
 */
#include "db/error.hpp"

#include <firebird/Interface.h>

#include <algorithm>

#include "platform/text.hpp"

namespace polling::db {

bool DbError::has(std::intptr_t code) const {
  return std::any_of(status_.begin(), status_.end(), [&](const StatusCode& s) { return s.code == code; });
}

bool DbError::lockNotGranted() const {
  return has(isc_lock_timeout) || has(isc_lock_conflict) || has(isc_update_conflict) || has(isc_deadlock);
}

// Takes the first concurrent-transaction entry that has arguments; its first argument is the
// holding transaction's number as text, converted by parseInteger.
std::optional<long long> DbError::lockHolder() const {
  for (const StatusCode& s : status_)
    if (s.code == isc_concurrent_transaction && !s.arguments.empty()) return parseInteger(s.arguments.front());
  return std::nullopt;
}

NetworkFault DbError::networkFault() const {
  static constexpr struct {
    std::intptr_t code;
    NetworkFault fault;
  } kFaults[] = {
      {isc_net_lookup_err, NetworkFault::HostUnknown}, {isc_host_unknown, NetworkFault::HostUnknown},
      {isc_net_connect_err, NetworkFault::NoAnswer},   {isc_connect_reject, NetworkFault::Rejected},
      {isc_net_read_err, NetworkFault::BrokenOff},     {isc_net_write_err, NetworkFault::BrokenOff},
      {isc_conn_lost, NetworkFault::BrokenOff},
  };
  // Codes are checked in table order, so the first listed code that is present decides, e.g. a
  // lookup error wins over a lost connection.
  for (const auto& f : kFaults)
    if (has(f.code)) return f.fault;
  return NetworkFault::None;
}

}  // namespace polling::db
