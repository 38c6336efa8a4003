/*
 * Lists the Polling.ini keys that no dialog shows. Each one has a text saying what it takes and a
 * checker that returns the value in stored form, or throws InvalidValue through checkedFlag or
 * checkedNumber. The list is built once, on the first call, as a function-local static.
 * findCommandLineKey searches it in order, comparing upper-cased input with each Key's section and
 * name.
 */
#include "settings/command_line_keys.hpp"

#include <algorithm>
#include <utility>

#include "settings/preferences.hpp"

namespace polling::settings {
namespace {

// A "1"/"0" flag.
CommandLineKey numberFlagKey(const Key& key, std::string takes) {
  // Whatever form checkedFlag accepts, the stored value is exactly "1" or "0". Any other text
  // throws InvalidValue naming the key.
  return {&key, std::move(takes),
          [&key](const std::string& v) { return std::string(checkedFlag(key, v, "1", "0") ? "1" : "0"); }};
}

}  // namespace

const std::vector<CommandLineKey>& commandLineKeys() {
  // The numeric keys are stored as checkedNumber rewrites them, so " 24 " for the late-after hours
  // is stored as "24". Values outside the bounds named in each description are refused.
  static const std::vector<CommandLineKey> keys{
      numberFlagKey(kProcessInWaiting, "1 (the schedule's Process In also takes in packages of earlier days) or 0"),
      {&kLateAfterHours, "hours after which status calls a station late, " + numberDescription(1, 99999),
       [](const std::string& v) { return checkedNumber(kLateAfterHours, v, 1, 99999); }},
      numberFlagKey(kAcceptPlainPackages, "1 (while a chain moves to a package key: plain packages are taken in too) or 0"),
      numberFlagKey(kRequireSignedPackages,
                    "1 (reject a package not signed with the key recorded for its station) or 0 (take it in with a "
                    "warning)"),
      numberFlagKey(kTrustFirstKey, "1 (record the key of a station's first signed package when none is recorded) or 0"),
      {&kMaxPackageMb, "the most one received package may unpack to, in MB, " + numberDescription(1, 1099511627776),
       [](const std::string& v) { return checkedNumber(kMaxPackageMb, v, 1, 1099511627776); }},
      {&kCatchUpHours,
       "hours after its minute within which a job the schedule did not tick through still runs, late (0: none), " +
           numberDescription(0, kMaxCatchUpHours),
       [](const std::string& v) { return checkedNumber(kCatchUpHours, v, 0, kMaxCatchUpHours); }},
      {&kKeepDays, "days the schedule keeps sent, taken-in and rejected packages (0: all), " + numberDescription(0, 36500),
       [](const std::string& v) { return checkedNumber(kKeepDays, v, 0, 36500); }},
  };
  return keys;
}

const CommandLineKey* findCommandLineKey(const std::string& section, const std::string& key) {
  const auto& keys = commandLineKeys();
  const auto found = std::find_if(keys.begin(), keys.end(), [&](const CommandLineKey& k) {
    // Only the input is upper-cased; the Key's section and name are compared as they are, so a key
    // defined with lower-case letters could never be found.
    return upper(section) == k.key->section && upper(key) == k.key->name;
  });
  return found == keys.end() ? nullptr : &*found;
}

}  // namespace polling::settings
