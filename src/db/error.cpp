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

std::optional<long long> DbError::lockHolder() const {
  for (const StatusCode& s : status_)
    if (s.code == isc_concurrent_transaction && !s.arguments.empty()) return parseInteger(s.arguments.front());
  return std::nullopt;
}

}  // namespace polling::db
