#pragma once
// The main window MainWindow: the station list, the logs, the summaries of the package
// folders, the tool bar and menus of every command, the status bar with its clock, and
// the tray. It shows what the core holds and hands every command to the core; the
// process-wide state of the run (store identity, settings, data module, the schedule
// flag) lives in app::MainCore, which outlives the window.
//
// The four pages are widgets of their own (StationListView, LogPage, SummariesPage,
// ChainPage); the window wires them to its commands. Its member functions stand by topic: the tool
// bar, menus and layout settings in main_window_menus.cpp, the commands and runs in
// main_window_commands.cpp, the schedule in main_window_schedule.cpp, the rest in
// main_window.cpp.
#include <QMainWindow>
#include <chrono>
#include <functional>
#include <map>

#include "app/start_up.hpp"
#include "app/station_commands.hpp"
#include "gui/station_list_view.hpp"
#include "scheduler/scheduled_jobs.hpp"
#include "transfer/exec_ftp.hpp"
#include "transfer/transfer_commands.hpp"

class QAction;
class QLabel;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace polling::gui {

class ChainPage;
class LogPage;
class StartUpWindow;
class SummariesPage;

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // `prompter` shows the window's messages and questions; the core's own are shown by
  // the prompter it was made with.
  MainWindow(app::MainCore& core, app::Prompter& prompter, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The refreshes other windows ask for when they close.
  void listStations();
  void listSummaryRows();
  void showSummaryFiles();
  void showPollingLog();
  void showStationLog();
  // The schedule list: each listed job with its next run.
  void showScheduleList();

  // The date the Process In command preset for its dialog.
  std::chrono::year_month_day processInPreset() const { return processInPreset_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class Command {
    Add, Copy, Paste, Remove, Properties, ProcessOut, ProcessIn,
    Polling, FtpUpload, FtpDownload, Exit, HideProgram
  };
  struct CommandWidgets {
    QToolButton* button = nullptr;
    QAction* item = nullptr;  // its menu item, where it has one
  };
  enum class Edge { Top, Right, Bottom, Left };

  void createPages();
  void createStatusBar();
  void createTray();
  // Runs a command handler; an error it throws is shown and ends it.
  void guarded(const std::function<void()>& handler);
  void onShown();
  void tick();
  void hideProgram();
  void restoreFromTray();
  void refreshStationList();
  void refreshPollingLog();
  void refreshSummaries();
  void showSummaries();

  // The tool bar and the menus.
  void createCommands();
  void createMenus();
  void layOutToolButtons(Qt::Orientation orientation);
  void setCommandEnabled(Command command, bool enabled);
  void applyLayoutSettings();
  void alignToolBar(Edge edge);
  void viewStation(StationViewStyle style);
  void uncheckToolBarItems();
  void uncheckViewStyleItems();

  // The commands.
  void runCommand(Command command);
  bool stationSelected() const;
  void stationAdd();
  void stationProperties();
  void stationRemove();
  void stationCopy();
  void stationPaste();
  void openStationPropertiesDialog(stations::StationProperties& properties);
  void processOut();
  void processIn();
  // The run dialogs, shown modally.
  void openProcessOutDialog();
  void openProcessInDialog(std::chrono::year_month_day fileDate);
  // The Process In command's date: the date of the package picked in the Summaries'
  // "FILES" list, or today.
  std::chrono::year_month_day deriveProcessInPreset();
  void showTransferResult(const QString& command, transfer::CommandResult result);
  void transferDone();
  void clearCustomerPoints();

  // The schedule.
  void scheduleSetup();
  void scheduleStart();
  void scheduleTick();
  // The schedule's state on show: the flag the commands read, the check mark, the list.
  void scheduleChanged();
  // The schedule runner's Process Out and Process In: the dialog shown without being
  // modal, its OK pressed after 500 ms, closed at the end.
  scheduler::JobOutcome scheduledProcessOut();
  scheduler::JobOutcome scheduledProcessIn();

  app::MainCore& core_;
  app::Prompter& prompter_;
  app::StationCommands commands_;
  transfer::FtpContext ftp_;
  scheduler::JobServices scheduleJobs_;
  scheduler::ScheduleRunner runner_;
  std::string connectionType_;
  bool hideFlag_ = false;
  bool trayAvailable_ = false;
  std::chrono::year_month_day processInPreset_{};

  std::map<Command, CommandWidgets> commandWidgets_;
  QToolBar* toolBar_ = nullptr;
  QWidget* toolButtons_ = nullptr;
  QToolBar* captionBar_ = nullptr;
  std::map<Edge, QAction*> toolBarItems_;
  std::map<StationViewStyle, QAction*> viewStyleItems_;

  QTabWidget* pages_ = nullptr;
  StationListView* stationList_ = nullptr;
  LogPage* logPage_ = nullptr;
  SummariesPage* summaries_ = nullptr;
  ChainPage* chainPage_ = nullptr;
  QLabel* pnlClock_ = nullptr;
  QLabel* pnlRole_ = nullptr;
  QLabel* pnlPath_ = nullptr;
  QLabel* pnlTransfer_ = nullptr;  // what the last transfer from the window did
  QTimer* tmrClock_ = nullptr;
  QTimer* tmrSchedule_ = nullptr;
  QAction* mnuScheduleStart_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  StartUpWindow* tidyProgress_ = nullptr;
};

// The desktop program: the window, its start and its end (desktop_program.cpp).
int runDesktop(int argc, char** argv);

}  // namespace polling::gui
