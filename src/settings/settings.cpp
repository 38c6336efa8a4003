#include "settings/settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace polling::settings {

std::optional<long long> parseInteger(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes a minus sign but not a plus sign.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  long long value = 0;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || stop != end || begin == end) return std::nullopt;
  return value;
}

long long toInteger(const std::string& text) {
  const auto value = parseInteger(text);
  if (!value) throw ConversionError("'" + text + "' is not a valid integer value");
  return *value;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

Settings::Settings(std::filesystem::path file) : ini_(std::move(file), true) {}

std::filesystem::path Settings::fileIn(const std::string& programDir) {
  return programDir + "/Polling.ini";
}

std::string Settings::read(const Key& key) const {
  return ini_.readString(key.section, key.name, key.defaultValue);
}

void Settings::write(const Key& key, const std::string& value) {
  ini_.writeString(key.section, key.name, value);
}

bool Settings::yes(const Key& key) const { return upper(read(key)) == "Y"; }

void Settings::writeYes(const Key& key, bool value) { write(key, value ? "Y" : "N"); }

bool Settings::numberFlag(const Key& key) const {
  const auto value = parseInteger(read(key));
  return value && *value != 0;
}

void Settings::writeNumberFlag(const Key& key, bool value) { write(key, value ? "1" : "0"); }

long long Settings::number(const Key& key) const { return toInteger(trim(read(key))); }

std::optional<TimePoint> Settings::date(const Key& key) const {
  const std::string text = read(key);
  if (text.empty()) return std::nullopt;
  const auto value = parseShortDate(text);
  if (!value) throw ConversionError("'" + text + "' is not a valid date");
  return value;
}

void Settings::writeDate(const Key& key, TimePoint value) { write(key, shortDate(value)); }

}  // namespace polling::settings
