/*
 * Looks up a preference file's catalogue entry: the first entry, in catalogue order, whose P_TYPE
 * is exactly "STP" and whose P_TABLE equals `name` ignoring case, or nullptr.
 */
#include "stations/preference_file.hpp"

#include <algorithm>
#include <cctype>

namespace polling::stations {

const CatalogueEntry* preferenceFile(std::string_view name) {
  const auto sameNoCase = [](std::string_view a, std::string_view b) {
    // The four-iterator form also compares lengths, so "MAS" never matches "MAS_X".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
  };
  for (const CatalogueEntry& entry : kCatalogue)
    if (std::string_view(entry.type) == "STP" && sameNoCase(entry.table, name)) return &entry;
  return nullptr;
}

}  // namespace polling::stations
