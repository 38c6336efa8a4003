#pragma once
// The polling directory tree: per station, Out/<store>/ (Process, Resume, Sent, Files)
// and In/<store>/ (Received, Process, Updated, Files) below the polling root.
//
// Paths are built by appending to the root as stored, so a root with a trailing "/"
// doubles the separator (the same directory) and an empty root gives paths from "/".
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace polling::settings {

// The polling root: POLLING_PATH, or the fallback root when the key is absent.
std::string pollingRoot(const Settings& settings);

// The eight directories of a station, in creation order, each ending in "/".
std::vector<std::string> stationDirectories(const std::string& root, const std::string& store);

// Creates the missing ones of the eight directories, with their parents, in order.
// Returns the directories it created. Throws std::runtime_error "Cannot create " + path
// at the first one that cannot be made, LinkOutOfRoot at the first one that leads out of
// the polling root through a symbolic link; those made before it stay.
std::vector<std::string> createStationDirectories(const Settings& settings, const std::string& store);

// Makes the polling root `root` this installation's (`programDir`) before a run works in
// it: the root's file "Installation.ini" names the program directory that uses it. Two
// installations working in one root would take each other's packages; when the one named
// there is another whose POLLING_PATH is this root too, throws std::runtime_error naming
// it. A root named by no other installation (one copied or moved away) becomes this one's;
// a root that does not exist is left alone.
void claimPollingRoot(const std::string& root, const std::string& programDir);

}  // namespace polling::settings
