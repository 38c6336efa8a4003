/*
 * Byte-wise text helpers: strict integer parsing through std::from_chars, trimming of spaces,
 * upper-casing and fixed-width padding.
 */
#include "platform/text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace polling {

std::optional<long long> parseInteger(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes a minus sign but not a plus sign.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  long long value = 0;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  // Refuses out-of-range values, trailing text and empty input; "+-5" keeps its plus and fails,
  // and a lone "+" is not stripped and fails too.
  if (ec != std::errc() || stop != end || begin == end) return std::nullopt;
  return value;
}

std::string trim(const std::string& text) {
  // Only the space character counts as a blank; tabs and newlines stay.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string padText(const std::string& text, size_t width, char fill) {
  std::string out = trim(text);
  // "  ab " at width 4 with '.' gives "ab..", at width 1 gives "a".
  if (out.size() < width) out.append(width - out.size(), fill);
  else out.resize(width);
  return out;
}

}  // namespace polling
