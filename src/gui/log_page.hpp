#pragma once
// The Log page: the polling log above, below it the log of the station picked in the
// chooser, each a tree with its own Clear button. Showing a station's log, like opening
// the window for the polling log, offers to delete a log grown beyond its size limit.
#include <QWidget>
#include <functional>
#include <vector>

#include "app/station_list.hpp"
#include "platform/prompter.hpp"
#include "settings/settings.hpp"

class QComboBox;
class QTreeWidget;

namespace polling::gui {

class LogPage final : public QWidget {
  Q_OBJECT

 public:
  // `prompter` asks before a log is deleted and shows what the buttons and chooser throw.
  LogPage(const settings::Settings& settings, app::Prompter& prompter, QWidget* parent);

  // The chooser offers these stations; the one chosen stays chosen while it is offered.
  void offerStations(const std::vector<app::StationRow>& rows);
  void showPollingLog();
  // The chosen station's log, or an empty tree while none is chosen.
  void showStationLog();
  // Both logs read again, the station's only while one is chosen.
  void refresh();
  void checkPollingLogSize();

 private:
  // Lays out one log in `pane`: its title (and `chooser` beside it, when given) and Clear
  // button above its tree, which it returns.
  QTreeWidget* addLogPane(QWidget* pane, const QString& title, QWidget* chooser, const char* clearName,
                          const char* treeName, const std::function<void()>& clear);
  void clearPollingLog();
  void clearStationLog();

  const settings::Settings& settings_;
  app::Prompter& prompter_;
  QTreeWidget* tvLog_;
  QComboBox* cbStation_;
  QTreeWidget* tvStationLog_;
};

}  // namespace polling::gui
