#pragma once
// The packages of each station as they lie in the polling root: waiting to be sent
// (Out/<store>/Files), waiting to be taken in (In/<store>/Files), put aside
// (In/<store>/Rejected) and taken in (In/<store>/Updated); and what a person does with a
// package put aside: send it back to Files/ for the next Process In, or remove it.
#include <string>
#include <vector>

#include "platform/prompter.hpp"
#include "settings/settings.hpp"

namespace polling::app {

struct StationPackages {
  std::string store;
  std::vector<std::string> toSend;    // Out/<store>/Files
  std::vector<std::string> waiting;   // In/<store>/Files
  std::vector<std::string> rejected;  // In/<store>/Rejected, every file
  std::vector<std::string> takenIn;   // In/<store>/Updated
};

// Every station with a folder under Out/ or In/, in store order; names sorted. What
// leads out of the polling root through a symbolic link is not listed.
std::vector<StationPackages> stationPackages(const settings::Settings& settings);

// Moves a rejected package (its name, or its path) from In/<store>/Rejected/ back to
// In/<store>/Files/, under the name it arrived with (without the number of a package kept
// beside another of its name), and writes "<path>: back in Files/ for the next Process In   (Retry)"
// to the station log and the polling log. Throws std::runtime_error naming the file when
// no station has it in Rejected/, when Files/ holds one of that name, or when it cannot
// be moved; LinkOutOfRoot, logged "(Skipped)", when the package or its place in Files/
// leads out of the polling root through a symbolic link.
std::string retryRejected(const settings::Settings& settings, const std::string& file);

// Removes a rejected package after asking "Discard <path> ?": false (nothing removed) on
// No. Logs "<path>   (Discarded)" to the station log and the polling log. Throws as
// retryRejected.
bool discardRejected(const settings::Settings& settings, const std::string& file, Prompter& prompter);

}  // namespace polling::app
