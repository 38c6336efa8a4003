/*
 * Gives typed access to Polling.ini on top of IniFile: each read passes the key's default, each
 * write goes straight through, and the flag, number and date forms are converted here from the
 * read text. Failed conversions throw ConversionError or std::runtime_error, with the text that
 * was read quoted in the message.
 */
#include "settings/settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace polling::settings {

long long toInteger(const std::string& text) {
  const auto value = parseInteger(text);
  if (!value) throw ConversionError("'" + text + "' is not a valid integer value");
  return *value;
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

// Two passes: every value is checked before the first write, so a line break in the third value
// leaves the first two unwritten instead of half the batch on disk.
void Settings::writeAll(const std::vector<KeyValue>& values) {
  for (const KeyValue& v : values) checkIniLine(v.key->section, v.key->name, v.value);
  for (const KeyValue& v : values) write(*v.key, v.value);
}

// Only "Y" or "y" counts as true; "Yes", " Y" or an empty value read as false.
bool Settings::yes(const Key& key) const { return upper(read(key)) == "Y"; }

void Settings::writeYes(const Key& key, bool value) { write(key, value ? "Y" : "N"); }

bool Settings::numberFlag(const Key& key) const {
  const auto value = parseInteger(read(key));
  return value && *value != 0;
}

void Settings::writeNumberFlag(const Key& key, bool value) { write(key, value ? "1" : "0"); }

long long Settings::number(const Key& key) const { return toInteger(trim(read(key))); }

// Unlike number(), this also refuses values outside [least, most], and it quotes the untrimmed
// text: with least 0 and most 168, " 200" fails with ' 200' in the message.
long long boundedNumber(const Settings& settings, const Key& key, long long least, long long most,
                        const std::string& what) {
  const std::string text = settings.read(key);
  const std::optional<long long> n = parseInteger(trim(text));
  if (!n || *n < least || *n > most)
    throw std::runtime_error("[" + std::string(key.section) + "] " + key.name + " '" + text +
                             "' is not a whole number of " + what);
  return *n;
}

std::optional<TimePoint> Settings::date(const Key& key) const {
  const std::string text = read(key);
  // An empty value means no date; any other text that parseShortDate rejects throws.
  if (text.empty()) return std::nullopt;
  const auto value = parseShortDate(text);
  if (!value) throw ConversionError("'" + text + "' is not a valid date");
  return value;
}

void Settings::writeDate(const Key& key, TimePoint value) { write(key, shortDate(value)); }

}  // namespace polling::settings
