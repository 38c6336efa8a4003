#pragma once
// Small text helpers that every layer shares: the conversions of the settings, the
// station option string and table names all read and write text the same way.
#include <cstddef>
#include <optional>
#include <string>

namespace polling {

// A whole number: an optional sign and decimal digits, nothing else (no blanks).
std::optional<long long> parseInteger(const std::string& text);
// Trims blanks at both ends.
std::string trim(const std::string& text);
// Upper-cased, byte by byte.
std::string upper(std::string text);
// Trims blanks at both ends, then pads with `fill` or cuts to `width`.
std::string padText(const std::string& text, size_t width, char fill);

}  // namespace polling
