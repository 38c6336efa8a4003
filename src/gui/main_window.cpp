/*
 * Assembles the main window around the core: the commands, menus, four tab pages, a status bar, a
 * tray icon where the desktop has a tray, and two one-second timers, one for the clock panel and
 * tray hiding, the other for the schedule. The commands, the FTP transfer, the schedule jobs and
 * the schedule runner are all built on the core's data module, settings and identity. hideFlag_ is
 * shared by tick, the tray and closing: while set, the next clock tick sends the window to the
 * tray, and restoring or closing clears it. Handlers run through guarded so exceptions reach the
 * prompter.
 */
#include "gui/main_window.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include "app/station_list.hpp"
#include "gui/font_scale.hpp"
#include "gui/chain_page.hpp"
#include "gui/log_page.hpp"
#include "gui/start_up_window.hpp"
#include "gui/summaries_page.hpp"
#include "gui/window_support.hpp"
#include "housekeeping/housekeeping.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::gui {

// runner_ gets the jobs built from scheduleJobs_, which uses ftp_ and this window's
// scheduledProcessOut and scheduledProcessIn, so scheduled runs go through the same objects as the
// window's own.
MainWindow::MainWindow(app::MainCore& core, app::Prompter& prompter, QWidget* parent)
    : QMainWindow(parent),
      core_(core),
      prompter_(prompter),
      commands_(stations::StationContext{core.dm, core.settings, core.identity, prompter}, core.scheduleRunning),
      ftp_{core.dm, core.settings, core.identity, prompter},
      scheduleJobs_{ftp_, [this] { return scheduledProcessOut(); }, [this] { return scheduledProcessIn(); }},
      runner_(core.settings, prompter, scheduler::scheduledJobs(scheduleJobs_)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(tr("Zorvan POS Polling Module"));
  setContextMenuPolicy(Qt::NoContextMenu);
  trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();

  createCommands();
  createMenus();
  setCommandEnabled(Command::Paste, false);
  // Without a tray the window could not come back once hidden.
  setCommandEnabled(Command::HideProgram, trayAvailable_);
  createPages();
  createStatusBar();
  createTray();
  // One progress window, made here, serves moveOldFiles in onShown; application-modal, it blocks
  // the main window while files are moved.
  tidyProgress_ = new StartUpWindow(this);
  tidyProgress_->setWindowModality(Qt::ApplicationModal);

  tmrClock_ = new QTimer(this);
  tmrClock_->setObjectName(QStringLiteral("tmrClock"));
  // The clock panel shows the time to the second, hence 1000 ms.
  tmrClock_->setInterval(1000);
  connect(tmrClock_, &QTimer::timeout, this, &MainWindow::tick);
  tmrClock_->start();
  tmrSchedule_ = new QTimer(this);
  tmrSchedule_->setObjectName(QStringLiteral("tmrSchedule"));
  // The schedule has its own timer, which is why closeEvent stops both.
  tmrSchedule_->setInterval(1000);
  connect(tmrSchedule_, &QTimer::timeout, this, &MainWindow::scheduleTick);
  tmrSchedule_->start();

  // Each start-up step is guarded on its own, so one that fails is reported and the later ones
  // still run.
  guarded([this] { applyLayoutSettings(); });
  guarded([this] { listStations(); });
  // The window's ticks are remembered too, so that the headless schedule started after it
  // does not run again what the window ran.
  runner_.rememberTicksIn(scheduler::tickFileIn(core.programDir));
  guarded([this] { runner_.startAutomatic(); });
  scheduleChanged();
  // The window goes to the tray at the first tick of the clock, where there is a tray.
  hideFlag_ = true;
}

MainWindow::~MainWindow() = default;

void MainWindow::createPages() {
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcMain"));
  stationList_ = new StationListView(core_, prompter_, pages_);
  // Opening a station from the list runs the Properties command.
  connect(stationList_, &StationListView::openRequested, this, [this] { runCommand(Command::Properties); });
  pages_->addTab(stationList_, tr("  Station  "));
  logPage_ = new LogPage(core_.settings, prompter_, pages_);
  pages_->addTab(logPage_, tr("     Log     "));
  summaries_ = new SummariesPage(core_, prompter_, pages_);
  pages_->addTab(summaries_, tr("Summaries"));
  chainPage_ = new ChainPage(core_, prompter_, pages_);
  pages_->addTab(chainPage_, tr("Chain"));
  // The Chain page is read only when its tab becomes current, not at start-up.
  connect(pages_, &QTabWidget::currentChanged, this, [this] {
    if (pages_->currentWidget() == chainPage_) chainPage_->refresh();
  });
  setCentralWidget(pages_);
}

void MainWindow::createStatusBar() {
  auto panel = [this](const char* name, int width, Qt::Alignment align) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(align | Qt::AlignVCenter);
    // Width 0 leaves the label unfixed; pnlPath_ takes the spare room through its stretch of 1.
    if (width > 0) label->setFixedWidth(fontScaled(label, width));
    return label;
  };
  pnlClock_ = panel("pnlClock", 135, Qt::AlignHCenter);
  pnlRole_ = panel("pnlRole", 170, Qt::AlignLeft);
  pnlPath_ = panel("pnlPath", 0, Qt::AlignLeft);
  statusBar()->addWidget(pnlClock_);
  statusBar()->addWidget(pnlRole_);
  statusBar()->addWidget(pnlPath_, 1);
  pnlTransfer_ = panel("pnlTransfer", 0, Qt::AlignLeft);
  // As a permanent widget the transfer panel stays at the right and is not covered by temporary
  // status messages.
  statusBar()->addPermanentWidget(pnlTransfer_);
}

void MainWindow::createTray() {
  if (!trayAvailable_) return;
  tray_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
  tray_->setToolTip(tr("Zorvan POS Polling Module"));
  auto* menu = new QMenu(this);
  connect(menu->addAction(tr("Quit")), &QAction::triggered, this, [this] {
    hideFlag_ = false;
    close();
  });
  tray_->setContextMenu(menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Single and double clicks both restore; the context click opens the Quit menu instead.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) restoreFromTray();
  });
  tray_->show();
}

void MainWindow::guarded(const std::function<void()>& handler) { reportErrors(prompter_, handler); }

// ---------------------------------------------------------------- showing

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous shows come from the window system; a show the program itself causes, including
  // restoring from the tray after hide, reruns onShown.
  if (!event->spontaneous()) onShown();
}

void MainWindow::onShown() {
  guarded([this] {
    connectionType_ = core_.settings.read(settings::kConnectionType);
    pages_->setCurrentIndex(0);
    summaries_->showProcessInTab();
    logPage_->checkPollingLogSize();
    showPollingLog();
    // Polling is allowed by the identity together with the connection type read just above.
    setCommandEnabled(Command::Polling, transfer::pollingEnabled(core_.identity, connectionType_));
    // An InfoCenter installation has Process Out disabled, whatever enabled it before.
    if (core_.identity.installation() == app::StoreRole::InfoCenter) setCommandEnabled(Command::ProcessOut, false);
    listSummaryRows();
    pnlRole_->setText(qs(app::roleStatusText(core_.identity)));
    // Old files are moved only for the "PCANY" connection type, with tidyProgress_ showing the
    // progress.
    if (connectionType_ == "PCANY") housekeeping::moveOldFiles(core_.dm, core_.settings, core_.identity, *tidyProgress_);
  });
}

void MainWindow::tick() {
  const auto now = clock().now();
  pnlClock_->setText(qs(shortDate(now) + " " + longTime(now)));
  // Without a tray the flag is dropped, so the window stays shown.
  if (hideFlag_) {
    if (trayAvailable_) hideProgram();
    else hideFlag_ = false;
  }
}

void MainWindow::hideProgram() {
  // Keeps the window from hiding when no tray could bring it back.
  if (!trayAvailable_) return;
  hideFlag_ = true;
  hide();
}

void MainWindow::restoreFromTray() {
  hideFlag_ = false;
  showMaximized();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  hideFlag_ = false;
  tmrClock_->stop();
  tmrSchedule_->stop();
  if (tray_) tray_->hide();
  event->accept();
  // The timers are stopped first so no tick or scheduled run fires during shutdown; quit ends the
  // event loop even while other windows are open.
  QCoreApplication::quit();
}

// ---------------------------------------------------------------- lists, logs and pages

void MainWindow::listStations() {
  // The station chooser of the log page offers the same stations.
  logPage_->offerStations(stationList_->list());
}

// The path panel is refreshed together with the summary rows.
void MainWindow::listSummaryRows() {
  pnlPath_->setText(qs(app::pollingPathText(core_.settings)));
  summaries_->listRows();
}

void MainWindow::showSummaryFiles() { summaries_->showFiles(); }

void MainWindow::showPollingLog() { logPage_->showPollingLog(); }

void MainWindow::showStationLog() { logPage_->showStationLog(); }

void MainWindow::refreshStationList() {
  // The station table is reloaded before the lists are filled again from it, and the Station tab
  // is brought to the front.
  core_.dm.stationTable.refresh();
  pages_->setCurrentIndex(0);
  listStations();
  listSummaryRows();
}

void MainWindow::refreshPollingLog() { logPage_->refresh(); }

void MainWindow::refreshSummaries() {
  // Index 2 is the Summaries tab, the third page added in createPages.
  pages_->setCurrentIndex(2);
  showSummaryFiles();
}

// After a run the packages it made or took in are what the user looks at next.
void MainWindow::showSummaries() {
  pages_->setCurrentWidget(summaries_);
  refreshSummaries();
}

}  // namespace polling::gui
