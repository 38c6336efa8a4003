#pragma once
// Errors raised by the database layer. The message is Firebird's own text; the engine's
// error codes and number arguments travel with it, so that callers can tell a kind of
// failure (a lock that was not granted in time) without reading the text.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace polling::db {

// One entry of the engine's status: an error code (iberror.h) and the arguments that
// follow it, numbers as text (the engine passes 64-bit numbers as text).
struct StatusCode {
  std::intptr_t code = 0;
  std::vector<std::string> arguments;
};

// Why a server was not reached: its host name unknown, no Firebird server answering at
// its address (refused, timed out, or something else answering), a rejection by what
// answered, a connection that broke off.
enum class NetworkFault { None, HostUnknown, NoAnswer, Rejected, BrokenOff };

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, std::vector<StatusCode> status = {})
      : std::runtime_error(message), status_(std::move(status)) {}

  // True when the engine's status holds `code`.
  bool has(std::intptr_t code) const;
  // A row or table another transaction holds was not granted within the transaction's
  // lock time-out (or at once, for a transaction that does not wait): for a row, the
  // engine reports an update conflict with the transaction that holds it; a deadlock
  // counts too. Either passes once the other transaction ends.
  bool lockNotGranted() const;
  // The number of the transaction that holds it, when the engine named one.
  std::optional<long long> lockHolder() const;
  // Why the server was not reached; None for any other error.
  NetworkFault networkFault() const;

 private:
  std::vector<StatusCode> status_;
};

}  // namespace polling::db
