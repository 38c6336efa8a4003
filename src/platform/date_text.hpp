#pragma once
// The program's date and time texts: the short date "DD/MM/YYYY", the locale's long time
// (strftime "%X", HH:MM:SS in the C locale), dates in SQL text "mm/dd/yyyy" and dates in
// package names "yyyy-mm-dd". All in local time.
#include <chrono>
#include <optional>
#include <string>

namespace polling {

using TimePoint = std::chrono::system_clock::time_point;

std::string shortDate(TimePoint t);       // 15/08/2009
std::string longTime(TimePoint t);        // 14:05:09
std::string sqlDate(TimePoint t);         // 08/15/2009
std::string packageDate(TimePoint t);     // 2009-08-15
std::string dbTimestamp(TimePoint t);     // 2009-08-15 14:05:09, a timestamp field's text

// The local calendar day of a time, and the local midnight that starts a day.
std::chrono::year_month_day localDay(TimePoint t);
TimePoint localMidnight(std::chrono::year_month_day day);
// Reads a short date "D/M/YYYY" (one or two digits for day and month) as local midnight;
// nothing when the text is not such a date.
std::optional<TimePoint> parseShortDate(const std::string& text);
// Reads Firebird's text of a timestamp, "YYYY-MM-DD HH:MM:SS[.ffff]", or of a date,
// as local time; nothing when the text is not such a value.
std::optional<TimePoint> parseDbTimestamp(const std::string& text);

// A time as UTC in ISO 8601, "2009-08-15T12:05:09Z": what travels between stores, whose
// clocks may keep other zones.
std::string isoUtc(TimePoint t);
// Reads isoUtc's text exactly, from 1970 on; nothing when the text is not such a time.
std::optional<TimePoint> parseIsoUtc(const std::string& text);

}  // namespace polling
