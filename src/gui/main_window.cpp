#include "gui/main_window.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>

#include "app/station_list.hpp"
#include "gui/font_scale.hpp"
#include "gui/list_widgets.hpp"
#include "gui/log_page.hpp"
#include "gui/preferences_dialog.hpp"
#include "gui/process_in_dialog.hpp"
#include "gui/process_out_dialog.hpp"
#include "gui/schedule_setup_dialog.hpp"
#include "gui/select_date_dialog.hpp"
#include "gui/start_up_window.hpp"
#include "gui/station_properties_dialog.hpp"
#include "gui/summaries_page.hpp"
#include "gui/window_support.hpp"
#include "housekeeping/housekeeping.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/stop_signals.hpp"
#include "process_in/waiting_packages.hpp"
#include "scheduler/scheduled_jobs.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::gui {

namespace {

// The caption painted bottom to top along the window's left edge.
class VerticalCaption final : public QWidget {
 public:
  VerticalCaption(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("lblVertical"));
    QFont f = font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    setFont(f);
    setMinimumWidth(fontMetrics().height() + 8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  QString text() const { return text_; }
  QSize sizeHint() const override {
    return {fontMetrics().height() + 8, fontMetrics().horizontalAdvance(text_) + 16};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 128));
    p.setPen(Qt::white);
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(8, 0, height() - 16, width()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

}  // namespace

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
  tidyProgress_ = new StartUpWindow(this);
  tidyProgress_->setWindowModality(Qt::ApplicationModal);

  tmrClock_ = new QTimer(this);
  tmrClock_->setObjectName(QStringLiteral("tmrClock"));
  tmrClock_->setInterval(1000);
  connect(tmrClock_, &QTimer::timeout, this, &MainWindow::tick);
  tmrClock_->start();
  tmrSchedule_ = new QTimer(this);
  tmrSchedule_->setObjectName(QStringLiteral("tmrSchedule"));
  tmrSchedule_->setInterval(1000);
  connect(tmrSchedule_, &QTimer::timeout, this, &MainWindow::scheduleTick);
  tmrSchedule_->start();

  guarded([this] { applyLayoutSettings(); });
  guarded([this] { listStations(); });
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
  connect(stationList_, &StationListView::openRequested, this, [this] { runCommand(Command::Properties); });
  pages_->addTab(stationList_, tr("  Station  "));
  logPage_ = new LogPage(core_.settings, prompter_, pages_);
  pages_->addTab(logPage_, tr("     Log     "));
  summaries_ = new SummariesPage(core_, prompter_, pages_);
  pages_->addTab(summaries_, tr("Summaries"));
  setCentralWidget(pages_);
}

void MainWindow::createStatusBar() {
  auto panel = [this](const char* name, int width, Qt::Alignment align) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(align | Qt::AlignVCenter);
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
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) restoreFromTray();
  });
  tray_->show();
}

void MainWindow::guarded(const std::function<void()>& handler) { reportErrors(prompter_, handler); }

// ---------------------------------------------------------------- showing

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) onShown();
}

void MainWindow::onShown() {
  guarded([this] {
    connectionType_ = core_.settings.read(settings::kConnectionType);
    pages_->setCurrentIndex(0);
    summaries_->showProcessInTab();
    logPage_->checkPollingLogSize();
    showPollingLog();
    setCommandEnabled(Command::Polling, transfer::pollingEnabled(core_.identity, connectionType_));
    if (core_.identity.installation() == app::StoreRole::InfoCenter) setCommandEnabled(Command::ProcessOut, false);
    listSummaryRows();
    pnlRole_->setText(qs(app::roleStatusText(core_.identity)));
    if (connectionType_ == "PCANY") housekeeping::moveOldFiles(core_.dm, core_.settings, core_.identity, *tidyProgress_);
  });
}

void MainWindow::tick() {
  const auto now = clock().now();
  pnlClock_->setText(qs(shortDate(now) + " " + longTime(now)));
  if (hideFlag_) {
    if (trayAvailable_) hideProgram();
    else hideFlag_ = false;
  }
}

void MainWindow::hideProgram() {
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
  QCoreApplication::quit();
}

// ---------------------------------------------------------------- lists, logs and pages

void MainWindow::listStations() {
  // The station chooser of the log page offers the same stations.
  logPage_->offerStations(stationList_->list());
}

void MainWindow::listSummaryRows() {
  pnlPath_->setText(qs(app::pollingPathText(core_.settings)));
  summaries_->listRows();
}

void MainWindow::showSummaryFiles() { summaries_->showFiles(); }

void MainWindow::showPollingLog() { logPage_->showPollingLog(); }

void MainWindow::showStationLog() { logPage_->showStationLog(); }

void MainWindow::refreshStationList() {
  core_.dm.stationTable.refresh();
  pages_->setCurrentIndex(0);
  listStations();
  listSummaryRows();
}

void MainWindow::refreshPollingLog() { logPage_->refresh(); }

void MainWindow::refreshSummaries() {
  pages_->setCurrentIndex(2);
  showSummaryFiles();
}

// After a run the packages it made or took in are what the user looks at next.
void MainWindow::showSummaries() {
  pages_->setCurrentWidget(summaries_);
  refreshSummaries();
}

void MainWindow::createCommands() {
  struct Def {
    Command command;
    const char* name;
    const char* caption;
    QStyle::StandardPixmap icon;
  };
  const Def defs[] = {
      {Command::Add, "btnAdd", QT_TR_NOOP("Add"), QStyle::SP_FileDialogNewFolder},
      {Command::Copy, "btnCopy", QT_TR_NOOP("Copy"), QStyle::SP_FileDialogDetailedView},
      {Command::Paste, "btnPaste", QT_TR_NOOP("Paste"), QStyle::SP_FileDialogContentsView},
      {Command::Remove, "btnRemove", QT_TR_NOOP("Remove"), QStyle::SP_TrashIcon},
      {Command::Properties, "btnProperties", QT_TR_NOOP("Properties"), QStyle::SP_FileDialogInfoView},
      {Command::ProcessOut, "btnProcessOut", QT_TR_NOOP("Process Out"), QStyle::SP_ArrowUp},
      {Command::ProcessIn, "btnProcessIn", QT_TR_NOOP("Process In"), QStyle::SP_ArrowDown},
      {Command::Polling, "btnPolling", QT_TR_NOOP("Polling"), QStyle::SP_BrowserReload},
      {Command::FtpUpload, "btnFtpUpload", QT_TR_NOOP("FTP Upload"), QStyle::SP_FileDialogToParent},
      {Command::FtpDownload, "btnFtpDownload", QT_TR_NOOP("FTP Download"), QStyle::SP_DialogSaveButton},
      {Command::Exit, "btnExit", QT_TR_NOOP("Exit"), QStyle::SP_DialogCloseButton},
      {Command::HideProgram, "btnHideProgram", QT_TR_NOOP("Hide Program"), QStyle::SP_DesktopIcon},
  };
  toolBar_ = new QToolBar(tr("Tool Bar"), this);
  toolBar_->setObjectName(QStringLiteral("tbMain"));
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolButtons_ = new QWidget(toolBar_);
  new QGridLayout(toolButtons_);
  for (const Def& def : defs) {
    auto* button = new QToolButton(toolButtons_);
    button->setObjectName(QString::fromLatin1(def.name));
    button->setText(tr(def.caption));
    button->setIcon(iconAtBothSizes(style()->standardIcon(def.icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(fontScaled(button, 84));
    const Command command = def.command;
    connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); });
    commandWidgets_[command].button = button;
  }
  toolBar_->addWidget(toolButtons_);
  connect(toolBar_, &QToolBar::orientationChanged, this, &MainWindow::layOutToolButtons);
  layOutToolButtons(Qt::Horizontal);

  // The caption along the left edge lives in a tool bar of its own at the left, so that
  // a tool bar docked left stands to its right.
  captionBar_ = new QToolBar(this);
  captionBar_->setObjectName(QStringLiteral("tbCaption"));
  captionBar_->setMovable(false);
  captionBar_->setFloatable(false);
  captionBar_->toggleViewAction()->setVisible(false);
  captionBar_->addWidget(new VerticalCaption(tr("Zorvan POS Polling Module v1.35"), captionBar_));
  addToolBar(Qt::LeftToolBarArea, captionBar_);
  addToolBar(Qt::TopToolBarArea, toolBar_);
}

void MainWindow::layOutToolButtons(Qt::Orientation orientation) {
  auto* grid = static_cast<QGridLayout*>(toolButtons_->layout());
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(2);
  static const Command order[] = {Command::Add,        Command::Copy,      Command::Paste,     Command::Remove,
                                  Command::Properties, Command::ProcessOut, Command::ProcessIn, Command::Polling,
                                  Command::FtpUpload,  Command::FtpDownload, Command::Exit,     Command::HideProgram};
  // Two rows across the top or bottom, two columns down the sides.
  for (int i = 0; i < 12; ++i) {
    QToolButton* button = commandWidgets_[order[i]].button;
    grid->removeWidget(button);
    const int line = i < 7 ? 0 : 1, pos = i < 7 ? i : i - 7;
    if (orientation == Qt::Horizontal) grid->addWidget(button, line, pos);
    else grid->addWidget(button, pos, line);
  }
}

void MainWindow::createMenus() {
  auto item = [this](QMenu* menu, const char* name, const QString& text, const std::function<void()>& run) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, run] { guarded(run); });
    return action;
  };
  auto commandItem = [this, item](QMenu* menu, const char* name, const QString& text, Command command) {
    QAction* action = item(menu, name, text, [this, command] { runCommand(command); });
    commandWidgets_[command].item = action;
    return action;
  };

  QMenu* files = menuBar()->addMenu(tr("&Files"));
  files->setObjectName(QStringLiteral("mnuFiles"));
  commandItem(files, "mnuStationProperties", tr("Station &Properties"), Command::Properties);
  files->addSeparator();
  commandItem(files, "mnuExit", tr("E&xit"), Command::Exit);

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("mnuEdit"));
  commandItem(edit, "mnuAddStation", tr("&Add Station"), Command::Add);
  commandItem(edit, "mnuCopyStation", tr("&Copy Station"), Command::Copy);
  commandItem(edit, "mnuPasteStation", tr("&Paste Station"), Command::Paste);
  edit->addSeparator();
  commandItem(edit, "mnuRemoveStation", tr("&Remove Station"), Command::Remove);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("mnuView"));
  item(view, "mnuRefreshStationList", tr("&Refresh Station List"), [this] { refreshStationList(); });
  item(view, "mnuRefreshPollingLog", tr("Refresh &Polling Log"), [this] { refreshPollingLog(); });
  item(view, "mnuRefreshSummaries", tr("Refresh &Summaries"), [this] { refreshSummaries(); });
  view->addSeparator();
  QMenu* align = view->addMenu(tr("Align &Toolbar"));
  const std::pair<Edge, QString> edges[] = {
      {Edge::Top, tr("&Top")}, {Edge::Right, tr("&Right")}, {Edge::Bottom, tr("&Bottom")}, {Edge::Left, tr("&Left")}};
  const char* edgeNames[] = {"mnuAlignTop", "mnuAlignRight", "mnuAlignBottom", "mnuAlignLeft"};
  int n = 0;
  for (const auto& [edge, text] : edges) {
    const Edge e = edge;
    QAction* a = item(align, edgeNames[n++], text, [this, e] { alignToolBar(e); });
    a->setCheckable(true);
    toolBarItems_[edge] = a;
  }
  QMenu* viewMenu = view->addMenu(tr("View &Station"));
  const std::pair<StationViewStyle, QString> styles[] = {{StationViewStyle::Large, tr("&Large Icon")},
                                                         {StationViewStyle::Small, tr("&Small Icon")},
                                                         {StationViewStyle::List, tr("L&ist")},
                                                         {StationViewStyle::Details, tr("&Details")}};
  const char* styleNames[] = {"mnuViewLarge", "mnuViewSmall", "mnuViewList", "mnuViewDetails"};
  n = 0;
  for (const auto& [style, text] : styles) {
    const StationViewStyle s = style;
    QAction* a = item(viewMenu, styleNames[n++], text, [this, s] { this->viewStation(s); });
    a->setCheckable(true);
    viewStyleItems_[style] = a;
  }

  QMenu* option = menuBar()->addMenu(tr("&Option"));
  option->setObjectName(QStringLiteral("mnuOption"));
  // Apply in the preferences shows the polling path and sets the "Polling" command.
  item(option, "mnuPreferences", tr("&Preferences"), [this] {
    PreferencesDialog dialog(core_.settings, core_.identity, core_.programDir, prompter_, this);
    connect(&dialog, &PreferencesDialog::applied, this, [this](bool pollingEnabled) {
      pnlPath_->setText(qs(app::pollingPathText(core_.settings)));
      setCommandEnabled(Command::Polling, pollingEnabled);
    });
    dialog.exec();
  });
  option->addSeparator();
  item(option, "mnuScheduleSetup", tr("Schedule Setup"), [this] { scheduleSetup(); });
  mnuScheduleStart_ = item(option, "mnuScheduleStart", tr("Schedule Start"), [this] { scheduleStart(); });
  mnuScheduleStart_->setCheckable(true);

  QMenu* tools = menuBar()->addMenu(tr("&Tools"));
  tools->setObjectName(QStringLiteral("mnuTools"));
  commandItem(tools, "mnuProcessOut", tr("Process &Out"), Command::ProcessOut);
  commandItem(tools, "mnuProcessIn", tr("Process &In"), Command::ProcessIn);
  tools->addSeparator();
  commandItem(tools, "mnuPolling", tr("&Polling"), Command::Polling);
  item(tools, "mnuClearCustomerPoints", tr("&Clear Outlet Customer Point Record"), [this] { clearCustomerPoints(); });
}

void MainWindow::setCommandEnabled(Command command, bool enabled) {
  const CommandWidgets& w = commandWidgets_[command];
  if (w.button) w.button->setEnabled(enabled);
  if (w.item) w.item->setEnabled(enabled);
}

// ---------------------------------------------------------------- layout

void MainWindow::applyLayoutSettings() {
  const std::string bar = core_.settings.read(settings::kToolBar);
  const std::string view = core_.settings.read(settings::kViewStyle);
  const std::pair<const char*, Edge> edges[] = {
      {"TOP", Edge::Top}, {"RIGHT", Edge::Right}, {"BOTTOM", Edge::Bottom}, {"LEFT", Edge::Left}};
  for (const auto& [text, edge] : edges)
    if (bar == text) alignToolBar(edge);
  const std::pair<const char*, StationViewStyle> styles[] = {
      {"LARGE", StationViewStyle::Large},
      {"LIST", StationViewStyle::List},
      {"SMALL", StationViewStyle::Small},
      {"DETAILS", StationViewStyle::Details}};
  for (const auto& [text, style] : styles)
    if (view == text) viewStation(style);
}

void MainWindow::uncheckToolBarItems() {
  for (auto& [edge, action] : toolBarItems_) action->setChecked(false);
}

void MainWindow::uncheckViewStyleItems() {
  for (auto& [style, action] : viewStyleItems_) action->setChecked(false);
}

void MainWindow::alignToolBar(Edge edge) {
  static const std::map<Edge, std::pair<Qt::ToolBarArea, const char*>> areas{
      {Edge::Top, {Qt::TopToolBarArea, "TOP"}},
      {Edge::Right, {Qt::RightToolBarArea, "RIGHT"}},
      {Edge::Bottom, {Qt::BottomToolBarArea, "BOTTOM"}},
      {Edge::Left, {Qt::LeftToolBarArea, "LEFT"}}};
  const auto& [area, value] = areas.at(edge);
  // In a line of its own after the caption's bar, a tool bar docked left stands right of
  // the caption.
  removeToolBar(toolBar_);
  if (edge == Edge::Left) addToolBarBreak(Qt::LeftToolBarArea);
  addToolBar(area, toolBar_);
  toolBar_->show();
  core_.settings.write(settings::kToolBar, value);
  uncheckToolBarItems();
  toolBarItems_.at(edge)->setChecked(true);
}

void MainWindow::viewStation(StationViewStyle style) {
  static const std::map<StationViewStyle, const char*> values{
      {StationViewStyle::Large, "LARGE"},
      {StationViewStyle::Small, "SMALL"},
      {StationViewStyle::List, "LIST"},
      {StationViewStyle::Details, "DETAILS"}};
  stationList_->setViewStyle(style);
  core_.settings.write(settings::kViewStyle, values.at(style));
  uncheckViewStyleItems();
  viewStyleItems_.at(style)->setChecked(true);
}

void MainWindow::runCommand(Command command) {
  // What the last transfer did stays in view until the next command.
  pnlTransfer_->clear();
  guarded([this, command] {
    switch (command) {
      case Command::Add: stationAdd(); break;
      case Command::Copy: stationCopy(); break;
      case Command::Paste: stationPaste(); break;
      case Command::Remove: stationRemove(); break;
      case Command::Properties: stationProperties(); break;
      case Command::ProcessOut: processOut(); break;
      case Command::ProcessIn: processIn(); break;
      case Command::Polling:
        // Started as a fresh program: the stop signals this program holds back are not held
        // back in what the desktop opens.
        showTransferResult(tr("Polling"),
                           transfer::runPolling(ftp_, core_.scheduleRunning, [this](const std::string& file) {
                             if (!spawnDetached("xdg-open", file))
                               prompter_.error("xdg-open could not be started for " + file);
                           }));
        transferDone();
        break;
      case Command::FtpUpload:
        showTransferResult(tr("FTP Upload"), transfer::ftpUpload(ftp_, core_.scheduleRunning, false));
        transferDone();
        break;
      case Command::FtpDownload:
        showTransferResult(tr("FTP Download"), transfer::ftpDownload(ftp_, core_.scheduleRunning, false));
        transferDone();
        break;
      case Command::Exit: close(); break;
      case Command::HideProgram: hideProgram(); break;
    }
  });
}

// ---------------------------------------------------------------- station commands

bool MainWindow::stationSelected() const {
  return pages_->currentIndex() == 0 && stationList_->hasSelection();
}

void MainWindow::stationAdd() {
  if (auto properties = commands_.add()) {
    openStationPropertiesDialog(*properties);
    listStations();
    listSummaryRows();
  }
}

void MainWindow::stationProperties() {
  if (auto properties = commands_.properties(stationSelected())) {
    openStationPropertiesDialog(*properties);
    listStations();
    listSummaryRows();
  }
}

void MainWindow::stationRemove() {
  if (!commands_.remove(stationSelected())) return;
  listStations();
  listSummaryRows();
}

void MainWindow::stationCopy() {
  if (!commands_.copy(stationSelected())) return;
  setCommandEnabled(Command::Paste, commands_.pasteEnabled());
  commandWidgets_[Command::Copy].button->setToolTip(qs(commands_.copyHint()));
  commandWidgets_[Command::Paste].button->setToolTip(qs(commands_.pasteHint()));
}

void MainWindow::stationPaste() {
  if (!commands_.paste(stationSelected())) return;
  commandWidgets_[Command::Paste].button->setToolTip(qs(commands_.pasteHint()));
}

void MainWindow::openStationPropertiesDialog(stations::StationProperties& properties) {
  properties.setStationListRefresh([this] { listStations(); });
  StationPropertiesDialog dialog(properties, prompter_, this);
  dialog.exec();
}

// ---------------------------------------------------------------- runs

void MainWindow::processOut() {
  if (!scheduler::stationCountAllowed("Process Out", core_.identity, core_.dm.stationTable.recordCount(), prompter_))
    return;
  if (core_.scheduleRunning) return;
  openProcessOutDialog();
  listStations();
  showPollingLog();
}

std::chrono::year_month_day MainWindow::deriveProcessInPreset() {
  TimePoint preset = clock().now();
  if (const std::optional<std::string> picked = summaries_->pickedInPackage()) preset = app::packageFileDate(*picked);
  processInPreset_ = localDay(preset);
  return processInPreset_;
}

void MainWindow::processIn() {
  deriveProcessInPreset();
  if (!scheduler::stationCountAllowed("Process In", core_.identity, core_.dm.stationTable.recordCount(), prompter_))
    return;
  if (core_.scheduleRunning) return;
  if (!scheduler::processInAllowed(core_.dm, core_.identity, prompter_)) return;
  openProcessInDialog(processInPreset_);
  listStations();
  showPollingLog();
}

void MainWindow::openProcessOutDialog() {
  ProcessOutDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, this);
  dialog.exec();
  if (dialog.runStarted()) showSummaries();
}

void MainWindow::openProcessInDialog(std::chrono::year_month_day fileDate) {
  ProcessInDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, fileDate, this);
  dialog.exec();
  if (dialog.okPressed()) showSummaries();
}

void MainWindow::showTransferResult(const QString& command, transfer::CommandResult result) {
  using transfer::CommandResult;
  const QString summary = qs(transfer::transferSummary(ftp_.files));
  const bool ftp = core_.settings.read(settings::kConnectionType) == "FTP";
  switch (result) {
    case CommandResult::Completed:
      pnlTransfer_->setText(ftp ? tr("%1 completed: %2").arg(command, summary)
                                : tr("%1: the connection file was opened").arg(command));
      break;
    case CommandResult::Failed:
      pnlTransfer_->setText(ftp_.files.empty() ? tr("%1 failed (see the polling log)").arg(command)
                                               : tr("%1 failed: %2 (see the polling log)").arg(command, summary));
      break;
    case CommandResult::Skipped:
      // While the schedule runs, the commands of the window say nothing.
      if (!core_.scheduleRunning)
        pnlTransfer_->setText(tr("%1 did nothing: the connection type is not FTP").arg(command));
      break;
    case CommandResult::Refused: break;  // its message was shown
  }
}

void MainWindow::transferDone() {
  listStations();
  showPollingLog();
}

void MainWindow::clearCustomerPoints() { housekeeping::clearCustomerPoints(core_.dm, core_.identity, prompter_); }

void MainWindow::scheduleSetup() {
  if (core_.scheduleRunning) return;
  ScheduleSetupDialog dialog(core_.settings, this);
  dialog.exec();
}

void MainWindow::scheduleStart() {
  guarded([this] {
    runner_.toggle([this](const std::string& caption, TimePoint today) {
      return SelectDateDialog::ask(this, qs(caption), today);
    });
  });
  // Whatever the start showed, the window shows the runner's state after it.
  scheduleChanged();
}

void MainWindow::scheduleChanged() {
  core_.scheduleRunning = runner_.running();
  mnuScheduleStart_->setChecked(runner_.running());
  showScheduleList();
}

void MainWindow::showScheduleList() { summaries_->showSchedule(runner_.list()); }

// A tick delivered while a run lets window events through finds the runner busy and
// starts nothing.
void MainWindow::scheduleTick() {
  guarded([this] {
    if (runner_.tick().empty()) return;
    showScheduleList();
    listStations();
    showPollingLog();
  });
}

scheduler::JobOutcome MainWindow::scheduledProcessOut() {
  ProcessOutDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, this);
  const bool completed = dialog.runScheduled();
  if (dialog.runStarted()) showSummaries();
  return scheduler::processOutOutcome(completed);
}

// With PROCESS_IN_WAITING the packages of earlier days are taken in first (logged, as the
// headless schedule does), then the dialog runs on the day's packages.
scheduler::JobOutcome MainWindow::scheduledProcessIn() {
  const std::chrono::year_month_day day = deriveProcessInPreset();
  process_in::TakeIn earlier;
  if (core_.settings.read(settings::kProcessInWaiting) == "1") {
    app::NullRunView view;
    process_in::NullProgressView progress;
    earlier = process_in::takeInEarlierDays(core_.dm, core_.settings, core_.identity, view, progress, day);
  }
  ProcessInDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, day, this);
  const bool completed = dialog.runScheduled();
  if (dialog.okPressed() || earlier.packagesTakenIn > 0) showSummaries();
  return scheduler::processInOutcome(completed && earlier.completed,
                                     dialog.packagesTakenIn() + earlier.packagesTakenIn);
}

}  // namespace polling::gui
