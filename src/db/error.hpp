#pragma once
// Errors raised by the database layer. The message is Firebird's own text.
#include <stdexcept>
#include <string>

namespace polling::db {

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace polling::db
