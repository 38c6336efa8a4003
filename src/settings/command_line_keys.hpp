#pragma once
// Keys of Polling.ini that no dialog shows: they are set with `preferences set` (or in the
// file) and listed by `preferences`.
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace polling::settings {

struct CommandLineKey {
  const Key* key;
  std::string takes;
  // The value as stored; InvalidValue naming the key when it does not fit.
  std::function<std::string(const std::string&)> checked;
};
const std::vector<CommandLineKey>& commandLineKeys();
// The entry of a key, section and key compared without regard to case; nullptr when none.
const CommandLineKey* findCommandLineKey(const std::string& section, const std::string& key);

}  // namespace polling::settings
