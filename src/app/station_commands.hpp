#pragma once
// The station list's commands without the window: Add, Properties, Remove, Copy and
// Paste, with the copy buffer of job rows and the hints of the Copy and Paste buttons.
//
// Every command does nothing while the schedule runs. All but Add need a station
// selected in the list (stationTable already moved to it): without one they show
// "Please Specify Store At Station List!" and do nothing. Confirmations follow the
// CONFIRMATION keys of Polling.ini. Database errors (DbError) end a command at that row;
// rows deleted or posted before it stay so.
#include <memory>
#include <string>
#include <vector>

#include "stations/station_properties.hpp"

namespace polling::app {

// One copied job row, its fields as text.
struct CopiedJob {
  std::string file, status, type, table, fileNo, desc;
};

class StationCommands {
 public:
  // `scheduleRunning` is the main window's flag; it must outlive the commands.
  StationCommands(const stations::StationContext& context, const bool& scheduleRunning);

  // The station properties dialog in add mode; nullptr while the schedule runs or when
  // the insert rules refuse the new station.
  std::unique_ptr<stations::StationProperties> add();
  // The dialog for the selected station; nullptr when the command does nothing.
  std::unique_ptr<stations::StationProperties> properties(bool stationSelected);
  // Deletes the station's job rows, then the station (its additional stores, directories
  // and log stay). True when it removed: the caller refills the station lists.
  bool remove(bool stationSelected);
  // Replaces the buffer with the station's job rows.
  bool copy(bool stationSelected);
  // Replaces the station's job rows with the buffer's.
  bool paste(bool stationSelected);

  bool pasteEnabled() const { return pasteEnabled_; }
  const std::string& copyHint() const { return copyHint_; }
  const std::string& pasteHint() const { return pasteHint_; }
  const std::vector<CopiedJob>& buffer() const { return buffer_; }

 private:
  bool mayRun(bool stationSelected);
  bool confirmed(const settings::Key& key, const std::string& question);

  stations::StationContext ctx_;
  const bool& scheduleRunning_;
  std::vector<CopiedJob> buffer_;
  bool pasteEnabled_ = false;
  std::string copyHint_;
  std::string pasteHint_;
};

}  // namespace polling::app
