/*
 * Writes and reads the "Health." manifest items a sender includes about itself. formatHealth is
 * lenient: it cuts texts to their bounds, replaces bytes that are not printable ASCII, turns
 * semicolons in non-final fields into commas, and drops list entries beyond their bounds.
 * parseHealth is strict: an over-long, non-printable, malformed or duplicated field, a missing
 * Version or Clock, or a list over its bound throws through bad, so a record either reads whole or
 * not at all.
 */
#include "package/health_record.hpp"

#include <algorithm>
#include <charconv>

namespace polling::package {
namespace {

constexpr size_t kMostVersion = 40;
constexpr size_t kMostName = 80;
constexpr size_t kMostPackageId = 32;

// Every parse failure surfaces as a std::runtime_error with this prefix.
[[noreturn]] void bad(const std::string& what) { throw std::runtime_error("Health record: " + what); }

// Printable ASCII only: a byte the receiver's database might not take as text (a control
// character, half of a multi-byte character) becomes '?'.
std::string clean(const std::string& text, size_t most) {
  std::string out = text.substr(0, most);
  // Where char is signed, bytes 0x80 and above are negative, so the c < 0x20 test also catches
  // them.
  std::replace_if(out.begin(), out.end(), [](char c) { return c < 0x20 || c > 0x7e; }, '?');
  return out;
}

std::string checked(const std::string& text, size_t most, const char* what, bool mayBeEmpty = false) {
  // Rejects rather than repairs: the length is checked first, then the text must equal its cleaned
  // form, which means printable ASCII only.
  if (text.size() > most) bad(std::string(what) + " longer than " + std::to_string(most));
  if ((text.empty() && !mayBeEmpty) || clean(text, most) != text) bad(std::string("malformed ") + what);
  return text;
}

TimePoint time(const std::string& text) {
  const std::optional<TimePoint> t = parseIsoUtc(text);
  // The message echoes at most 40 characters of the bad text.
  if (!t) bad("malformed time " + text.substr(0, kMostVersion));
  return *t;
}

// `value` split at its first `count - 1` semicolons: the last field may hold more.
std::vector<std::string> fields(const std::string& value, size_t count) {
  std::vector<std::string> out;
  size_t start = 0;
  // fields("a;b;c;d;e", 4) gives "a", "b", "c" and "d;e"; fields("a;b", 4) throws when it looks
  // for the third semicolon.
  while (out.size() + 1 < count) {
    const size_t semicolon = value.find(';', start);
    if (semicolon == std::string::npos) bad("too few fields in " + value.substr(0, kMostName));
    out.push_back(value.substr(start, semicolon - start));
    start = semicolon + 1;
  }
  out.push_back(value.substr(start));
  return out;
}

bool isHex(const std::string& text) {
  // Only lowercase hex passes. An empty id passes here but is then rejected by checked.
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A list item, counted against its bound.
template <class T>
void add(std::vector<T>& list, T item, size_t most, const char* what) {
  // The bound is checked before the push, so a list holds at most `most` items; a ninth Run
  // throws.
  if (list.size() >= most) bad(std::string("more than ") + std::to_string(most) + " " + what);
  list.push_back(std::move(item));
}

// A field before the last one never holds the separator; the last one may.
std::string noSemicolon(const std::string& text, size_t most) {
  std::string out = clean(text, most);
  // Semicolons become commas so that fields() splits the value back at the same places; the last
  // field of each item needs no such change, because fields() leaves the rest of the value whole.
  std::replace(out.begin(), out.end(), ';', ',');
  return out;
}

}  // namespace

std::string formatHealth(const HealthRecord& r) {
  std::string text = std::string(kHealthPrefix) + "Version=" + clean(r.version, kMostVersion) + "\r\n";
  text += std::string(kHealthPrefix) + "Clock=" + isoUtc(r.clock) + "\r\n";
  // FreeBytes is omitted when unknown, and parseHealth treats it as optional.
  if (r.freeBytes) text += std::string(kHealthPrefix) + "FreeBytes=" + std::to_string(*r.freeBytes) + "\r\n";
  for (size_t i = 0; i < r.runs.size() && i < kMostHealthRuns; ++i)
    text += std::string(kHealthPrefix) + "Run=" + noSemicolon(r.runs[i].kind, kMostName) + ";" +
            noSemicolon(r.runs[i].outcome, kMostName) + ";" + isoUtc(r.runs[i].at) + ";" +
            clean(r.runs[i].detail, kMostHealthText) + "\r\n";
  for (size_t i = 0; i < r.rejections.size() && i < kMostHealthRejections; ++i)
    text += std::string(kHealthPrefix) + "Rejected=" + isoUtc(r.rejections[i].at) + ";" +
            noSemicolon(r.rejections[i].package, kMostName) + ";" + clean(r.rejections[i].reason, kMostHealthText) +
            "\r\n";
  for (size_t i = 0; i < r.acks.size() && i < kMostHealthAcks; ++i)
    text += std::string(kHealthPrefix) + "Ack=" + isoUtc(r.acks[i].at) + ";" +
            noSemicolon(r.acks[i].packageId, kMostPackageId) + ";" + clean(r.acks[i].package, kMostName) + "\r\n";
  return text;
}

HealthRecord parseHealth(const std::vector<std::pair<std::string, std::string>>& items) {
  HealthRecord r;
  bool version = false, clock = false;
  for (const auto& [key, value] : items) {
    if (key == "Version") {
      // A second Version or Clock throws rather than replacing the first.
      if (version) bad("two Version items");
      r.version = checked(value, kMostVersion, "version");
      version = true;
    } else if (key == "Clock") {
      if (clock) bad("two Clock items");
      r.clock = time(value);
      clock = true;
    } else if (key == "FreeBytes") {
      std::uint64_t bytes = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
      // from_chars takes no sign or blanks; the end check rejects trailing characters such as
      // "12x", an out-of-range value sets ec, and a second FreeBytes is caught by the freeBytes
      // test.
      if (r.freeBytes || value.empty() || ec != std::errc() || end != value.data() + value.size())
        bad("malformed FreeBytes");
      r.freeBytes = bytes;
    } else if (key == "Run") {
      // kind;outcome;time;detail, where the detail may be empty and may hold semicolons.
      const auto f = fields(value, 4);
      add(r.runs,
          {checked(f[0], kMostName, "run kind"), checked(f[1], kMostName, "outcome"), time(f[2]),
           checked(f[3], kMostHealthText, "detail", true)},
          kMostHealthRuns, "runs");
    } else if (key == "Rejected") {
      const auto f = fields(value, 3);
      add(r.rejections,
          {time(f[0]), checked(f[1], kMostName, "package name"), checked(f[2], kMostHealthText, "reason", true)},
          kMostHealthRejections, "rejections");
    } else if (key == "Ack") {
      const auto f = fields(value, 3);
      // The id must be lowercase hex and, through checked, non-empty and at most 32 characters;
      // the package name may be empty.
      if (!isHex(f[1])) bad("malformed package id");
      add(r.acks, {time(f[0]), checked(f[1], kMostPackageId, "package id"), checked(f[2], kMostName, "package name", true)},
          kMostHealthAcks, "acknowledgements");
    }
    // Items of a later version are passed over.
  }
  // Version and Clock are the only required items; the lists and FreeBytes may be absent.
  if (!version || !clock) bad("no Version or Clock");
  return r;
}

}  // namespace polling::package
