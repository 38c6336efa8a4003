#pragma once
// The program's date and time texts: the short date "DD/MM/YYYY", the locale's long time
// (strftime "%X", HH:MM:SS in the C locale), dates in SQL text "mm/dd/yyyy" and dates in
// package names "yyyy-mm-dd". All in local time.
#include <chrono>
#include <string>

namespace polling {

using TimePoint = std::chrono::system_clock::time_point;

std::string shortDate(TimePoint t);       // 15/08/2009
std::string longTime(TimePoint t);        // 14:05:09
std::string sqlDate(TimePoint t);         // 08/15/2009
std::string packageDate(TimePoint t);     // 2009-08-15

}  // namespace polling
