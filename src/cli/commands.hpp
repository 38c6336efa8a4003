#pragma once
// The headless commands. Each returns the process exit code: 0 when the command
// completed, 1 when it stopped on an error or a refusal. The system's messages go through
// the prompter; errors reach the caller as exceptions carrying the system's message.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/init_store.hpp"
#include "app/prompter.hpp"
#include "stations/catalogue.hpp"

namespace polling::cli {

int runInit(const app::InitOptions& options);

// `stations`: the station list.
int runStations(app::Prompter& prompter);

struct StationSetOptions {
  std::string code;
  std::optional<std::string> active;  // "T", "O", "I" or "F"
  std::optional<int> role;            // 0 to 3, 9 for none
  std::optional<int> price;           // 0 to 3, 9 for none
  std::vector<std::string> modes;     // FILECODE=N|C|A|I
  std::vector<std::string> addStores;
};
// "FILECODE=N|C|A|I" as a catalogue entry and a mode; nothing when it is not one.
std::optional<std::pair<const stations::CatalogueEntry*, stations::Mode>> parseModeArgument(
    const std::string& text);
// `station set`: the station properties dialog's Apply without the window.
int runStationSet(app::Prompter& prompter, const StationSetOptions& options);
// `station remove`: the Remove command on the station.
int runStationRemove(app::Prompter& prompter, const std::string& code);
// `log`: the polling log's tree (with its size warning first), or a station log's tree
// (with its size warning after).
int runLog(app::Prompter& prompter, const std::optional<std::string>& station);

}  // namespace polling::cli
