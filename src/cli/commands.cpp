#include "cli/commands.hpp"
#include "stations/sales_warning.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <iostream>

#include "app/start_up.hpp"
#include "app/station_commands.hpp"
#include "app/station_list.hpp"
#include "app/store_register.hpp"
#include "logs/log_tree.hpp"
#include "logs/log_writer.hpp"
#include "platform/program_dir.hpp"
#include "platform/run_view.hpp"
#include "settings/settings.hpp"
#include "stations/station_properties.hpp"

namespace polling::cli {
namespace {

using stations::Mode;

struct ModeLetter {
  char letter;
  Mode mode;
};
// This is the only table linking typed letters to modes; letterOf, parseModeArgument and
// fileCodeHelp all read it, so a new mode needs only an entry here.
const ModeLetter kModeLetters[] = {
    {'N', Mode::None}, {'C', Mode::Differences}, {'A', Mode::All}, {'I', Mode::AllIfChanged}};

char letterOf(Mode mode) {
  for (const ModeLetter& m : kModeLetters)
    if (m.mode == mode) return m.letter;
  return '?';
}

// 9 on the command line is "none chosen".
std::optional<int> indexOrNone(int value) { return value == 9 ? std::nullopt : std::optional<int>(value); }

// What `station set` may change at this installation, for a refusal to name.
std::string settableOptions(stations::StationProperties& dialog, std::optional<int> role) {
  // Lists the flags whose controls are enabled, then the category pages that are both in the tree
  // and enabled for the given role. With only the role control enabled and pages A and B open, it
  // returns "--role, --mode for the files of A, B".
  std::string options;
  const auto add = [&](const std::string& text) { options += (options.empty() ? "" : ", ") + text; };
  if (dialog.activeEnabled()) add("--active");
  if (dialog.roleEnabled()) add("--role");
  if (dialog.priceEnabled()) add("--price");
  std::string pages;
  for (const stations::Category category : dialog.categories())
    if (stations::StationProperties::categoryEnabledFor(role, category))
      pages += std::string(pages.empty() ? "" : ", ") + stations::categoryInfo(category).caption;
  if (!pages.empty()) add("--mode for the files of " + pages);
  return options.empty() ? "nothing" : options;
}

// "Station Code Not Found !" at the command line, with the way on.
std::string storeNotFound(const std::string& code) {
  return fmt::format(
      "Station Code Not Found !\nPlease key in the valid station code.\n{} is no store of MAS_STORE: add it first "
      "with stores add {} --desc TEXT.",
      code, code);
}

// The checks of the controls the command line stands for: a disabled control, a page not
// in the tree or disabled, or a column the row does not show takes no input. A refusal
// says what may be set here, and that nothing was applied.
bool accepted(stations::StationProperties& dialog, stations::PollingData& dm,
              const StationSetOptions& o, std::optional<int> role, app::Prompter& prompter) {
  // The pages open to the Store Status asked for, or to the station's own when the
  // refusal is of a control.
  const auto refuseFor = [&](std::optional<int> pagesRole, const std::string& text) {
    prompter.error(text + "\nAt this installation station set may set: " + settableOptions(dialog, pagesRole) +
                   ".\nNothing applied.");
    return false;
  };
  const auto refuse = [&](const std::string& text) { return refuseFor(role, text); };
  if (o.active && !dialog.activeEnabled())
    return refuseFor(dialog.role(), "Activate Station For Processing cannot be changed at this installation");
  if (o.role && !dialog.roleEnabled())
    return refuseFor(dialog.role(), "Store Status cannot be changed at this installation");
  if (o.price && !dialog.priceEnabled())
    return refuseFor(dialog.role(), "Process Out Price Level cannot be changed at this installation");
  // Additional stores are accepted only when the role that results is the information centre,
  // whether it is requested now or already held.
  if (!o.addStores.empty() && role != stations::kInformationCentre)
    return refuse("Additional stores need the Store Status \"Main Store - Information Centre\"");
  for (const std::string& code : o.addStores)
    if (!dm.storeExists(code)) {
      prompter.error(storeNotFound(code) + "\nNothing applied.");
      return false;
    }
  const auto tree = dialog.categories();
  for (const std::string& text : o.modes) {
    // Dereferenced without a check: every text in o.modes must already have parsed with
    // parseModeArgument.
    const auto [entry, mode] = *parseModeArgument(text);
    const char* caption = stations::categoryInfo(entry->category).caption;
    // The checks run in order: the page must be in the tree, then enabled for the role, then must
    // offer the mode, and the first failure decides the message.
    if (std::find(tree.begin(), tree.end(), entry->category) == tree.end())
      return refuse(fmt::format("{}: \"{}\" is not offered at this installation", entry->file, caption));
    if (!stations::StationProperties::categoryEnabledFor(role, entry->category))
      return refuse(fmt::format("{}: \"{}\" is disabled for this Store Status", entry->file, caption));
    if (!stations::offers(*entry, mode))
      return refuse(fmt::format("{}: mode {} is not offered", entry->file, letterOf(mode)));
  }
  return true;
}

// What the user would do in the open dialog: the controls named, in the order a role
// change applies at once; then Apply and the additional stores. False on a refusal.
bool setStation(stations::StationProperties& dialog, stations::PollingData& dm,
                const StationSetOptions& o, app::Prompter& prompter) {
  // This role governs every check: the requested one, with 9 as none, or else the station's
  // current one.
  const std::optional<int> role = o.role ? indexOrNone(*o.role) : dialog.role();
  if (!accepted(dialog, dm, o, role, prompter)) return false;
  if (o.active) dialog.setActive(*o.active);
  if (o.price) dialog.setPrice(indexOrNone(*o.price));
  // When chooseRole refuses, nothing further is applied; active and price are already set on the
  // dialog, which the caller cancels afterwards.
  if (o.role && !dialog.chooseRole(role)) return false;
  for (const std::string& text : o.modes) {
    const auto [entry, mode] = *parseModeArgument(text);
    dialog.choose(*entry, mode);
  }
  if (!dialog.apply()) return false;
  // Stores are added only after Apply succeeds, and a code already in additionalStoreTable is
  // skipped.
  for (const std::string& code : o.addStores)
    if (!dm.additionalStoreTable.locate({"P_STORE_ADD"}, {code})) dialog.addStore(code);
  return true;
}

// Each node's depth is read from depth[parent], so every parent must come before its children. A
// root (parent below 0) has depth 0, and each level indents by two spaces.
void printTree(const std::vector<logs::LogNode>& tree) {
  std::vector<int> depth;
  for (const logs::LogNode& node : tree) {
    depth.push_back(node.parent < 0 ? 0 : depth[static_cast<size_t>(node.parent)] + 1);
    std::cout << std::string(2 * static_cast<size_t>(depth.back()), ' ') << node.text << "\n";
  }
}

}  // namespace

int runInit(const app::InitOptions& options) {
  const auto created = app::initInstallation(options);
  for (const auto& line : created) std::cout << "created " << line << "\n";
  // An empty list means initInstallation found nothing missing, and the exit code is still 0.
  if (created.empty()) std::cout << "nothing to do: the installation is complete\n";
  return 0;
}

int runStations(app::Prompter& prompter) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  printStationRows(app::listStations(core.dm, core.settings));
  return 0;
}

void printStationRows(const std::vector<app::StationRow>& rows) {
  const auto print = [](const app::StationRow& r) {
    fmt::print("{:<6}{:<41}{:<20}{:<20}{:<20}{:<7}{}\n", r.store, r.description, r.lastConnect,
               r.lastProcessOut, r.lastProcessIn, r.active, r.state);
  };
  // The header goes through the same lambda as the rows, so the fixed widths keep the titles above
  // their columns.
  print({"Store", "Description", "Last Connect", "Last Process Out", "Last Process In", "Active",
         "Process Out"});
  for (const app::StationRow& r : rows) print(r);
}

void printWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& line : warnings) std::cerr << app::kWarningLead << line << "\n";
}

int runStores(app::Prompter& prompter) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  fmt::print("{:<6}{}\n", "Store", "Description");
  for (const app::StoreEntry& s : app::listStores(core.dm)) fmt::print("{:<6}{}\n", s.code, s.desc);
  return 0;
}

// A refusal of the store register is shown as the other refusals are.
template <class F>
int storeChange(app::Prompter& prompter, F&& change) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  try {
    change(core);
  } catch (const std::runtime_error& e) {
    prompter.error(e.what());
    return 1;
  }
  return 0;
}

int runStoreAdd(app::Prompter& prompter, const std::string& code, const std::string& desc) {
  return storeChange(prompter, [&](app::MainCore& core) { app::addStore(core.dm, code, desc); });
}

int runStoreRemove(app::Prompter& prompter, const std::string& code) {
  return storeChange(prompter, [&](app::MainCore& core) { app::removeStore(core.dm, core.identity, code); });
}

// Exactly one character must follow '='. If CUST is a catalogue file, "cust=a" becomes "CUST=A",
// where eq is 4 and the size is 6, so eq + 2 equals the size; "CUST=AA", "CUST=" or "CUST" give
// nothing, as does a letter not in kModeLetters.
std::optional<std::pair<const stations::CatalogueEntry*, Mode>> parseModeArgument(const std::string& argument) {
  // The codes and letters are upper case; a person may type them in any case.
  const std::string text = settings::upper(argument);
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq + 2 != text.size()) return std::nullopt;
  const stations::CatalogueEntry* entry = stations::findEntry(text.substr(0, eq));
  if (!entry) return std::nullopt;
  for (const ModeLetter& m : kModeLetters)
    if (text.back() == m.letter) return std::make_pair(entry, m.mode);
  return std::nullopt;
}

std::string fileCodeHelp() {
  std::string text = "File codes (--mode FILECODE=N|C|A|I: N none, C differences, A all, I all if changed):\n";
  // The modes column lists only the letters the entry offers, in table order N, C, A, I.
  for (const stations::CatalogueEntry& e : stations::kCatalogue) {
    std::string modes;
    for (const ModeLetter& m : kModeLetters)
      if (stations::offers(e, m.mode)) modes += m.letter;
    text += fmt::format("  {:<8}{:<5}{:<30}{}\n", e.file, modes, e.row, stations::categoryInfo(e.category).caption);
  }
  return text +
         "Store status (--role): 0 remote store, 1 remote store - inventory posting, 2 main store,\n"
         "  3 main store - information centre, 9 none.\n"
         "Price level (--price): 0 own price level, 1 main store's, 2 own and main store's, 3 all, 9 none.\n";
}

// A station already in POL_STATION opens through properties; an unknown one opens through add and
// is given its code before load fills the dialog. Cancel runs after setStation whatever it
// returned.
int runStationSet(app::Prompter& prompter, const StationSetOptions& o) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  // The dialog would refuse it at Apply; the command line can say how to go on.
  if (!core.dm.storeExists(o.code)) {
    prompter.error(storeNotFound(o.code));
    return 1;
  }
  const stations::StationContext context{core.dm, core.settings, core.identity, prompter};
  app::StationCommands commands(context, core.scheduleRunning);
  const bool listed = core.dm.stationTable.locate({"P_STORE"}, {o.code});
  auto dialog = listed ? commands.properties(true) : commands.add();
  if (!dialog) return 1;
  if (!listed) dialog->setStation(o.code);
  dialog->load();
  const bool done = setStation(*dialog, core.dm, o, prompter);
  dialog->cancel();  // the dialog closes: a new station not applied is dropped
  if (!done) return 1;
  // An empty index prints as none; otherwise the index selects its caption from the given table.
  const auto caption = [](const std::optional<int>& index, const auto& captions) {
    return index ? std::string(captions[static_cast<size_t>(*index)]) : std::string("none");
  };
  fmt::print("Station {}: Store Status {}, Process Out Price Level {}, option string {}, {} job row(s)\n",
             o.code, caption(dialog->role(), stations::kRoleCaptions),
             caption(dialog->price(), stations::kPriceCaptions), core.dm.stationTable.text("P_STATUS"),
             core.dm.jobTable.recordCount());
  // A sales warning for the station goes both to its log and to stderr, and the exit code stays 0.
  if (const auto warning = stations::salesWarningFor(core.dm, core.settings, o.code)) {
    stations::logWarning(o.code, *warning);
    printWarnings({*warning});
  }
  return 0;
}

int runStationRemove(app::Prompter& prompter, const std::string& code) {
  app::MainCore core(prompter);
  if (core.terminateRequested()) return 1;
  const stations::StationContext context{core.dm, core.settings, core.identity, prompter};
  app::StationCommands commands(context, core.scheduleRunning);
  // remove is told whether the code was found in POL_STATION; its false result becomes exit code
  // 1.
  if (!commands.remove(core.dm.stationTable.locate({"P_STORE"}, {code}))) return 1;
  std::cout << "Station " << code << " removed\n";
  return 0;
}

int runLog(app::Prompter& prompter, const std::optional<std::string>& station, bool clear) {
  // With a station given, the station's own log is used; without one, the polling log.
  const std::string file = station ? logs::stationLogFile(*station) : logs::pollingLogFile();
  // With clear, nothing is printed; the result of clearLog decides the exit code, 1 when it
  // returns false.
  if (clear) return logs::clearLog(file, prompter) ? 0 : 1;
  printTree(logs::loadLogTree(file));
  return 0;
}

}  // namespace polling::cli
