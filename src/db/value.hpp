#pragma once
// Field values as the layer's generic paths see them: text, or std::nullopt for NULL.
// Firebird converts between text and the column types (numbers "12.50", dates
// "YYYY-MM-DD", timestamps "YYYY-MM-DD HH:MM:SS.ffff"); fixed-length text comes back
// without its trailing blanks.
#include <optional>
#include <string>

namespace polling::db {

using Value = std::optional<std::string>;

}  // namespace polling::db
