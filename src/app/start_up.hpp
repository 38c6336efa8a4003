#pragma once
// The program's start and what the main window holds for the whole run, without any
// window: the single-instance lock, the data modules, the date and time formats, the
// program directory, the store identity with its default-store check, and the settings.
#include <optional>
#include <string>

#include "platform/prompter.hpp"
#include "platform/store_identity.hpp"
#include "platform/instance_lock.hpp"
#include "settings/settings.hpp"
#include "stations/group_access_data.hpp"
#include "stations/station_data.hpp"

namespace polling::app {

inline constexpr const char* kInstanceName = "ZORVAN_POS_POLLING_MODULE";

// The unit of the schedule's service; its instance is the program directory escaped as
// a path (`systemd-escape --path`).
inline constexpr const char* kScheduleService = "zorvan-polling-schedule@";

// "Program Already Running !", then who holds the lock of the installation in `programDir`
// (its pid and command line, when known) and what to do: stop the schedule's service
// when the holder runs in it, otherwise wait for the holder to end (or stop that service).
std::string alreadyRunningMessage(const std::string& programDir, const std::optional<LockHolder>& holder);

// Takes the installation's lock in the program directory. When another copy holds it,
// shows alreadyRunningMessage and returns nothing: the caller ends the process without
// touching anything else. Throws std::runtime_error when the lock file cannot be opened.
std::optional<InstanceLock> checkPreviousInstance(const std::string& name, Prompter& prompter);

// The process-wide time format: the long time of the system's locale (LC_TIME from the
// environment). The short date "DD/MM/YYYY" is fixed in the date texts.
void setDateTimeFormats();

// The main window's creation without its window, in order: the menu data module and the
// station data module (connecting the central databases; DbError when one cannot be
// reached), the date and time formats, the program directory, the store identity, the
// default-store check, and Polling.ini. When the check fails the rest still runs and
// terminateRequested() says that the program must end.
class MainCore {
 public:
  explicit MainCore(Prompter& prompter);
  MainCore(const MainCore&) = delete;
  MainCore& operator=(const MainCore&) = delete;

  bool terminateRequested() const { return !defaultStoreFound; }

  // Declared in the order of their creation.
  stations::GroupAccessData menu;
  stations::PollingData dm;
  const std::string programDir;
  const StoreIdentity identity;
  const bool defaultStoreFound;
  settings::Settings settings;
  // Set while the schedule runs: the station commands and the runs then do nothing.
  bool scheduleRunning = false;
};

}  // namespace polling::app
