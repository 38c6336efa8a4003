#include "gui/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/station_list.hpp"
#include "gui/font_scale.hpp"
#include "gui/package_list.hpp"
#include "gui/preferences_dialog.hpp"
#include "gui/process_in_dialog.hpp"
#include "gui/process_out_dialog.hpp"
#include "gui/schedule_setup_dialog.hpp"
#include "gui/select_date_dialog.hpp"
#include "gui/start_up_window.hpp"
#include "gui/station_properties_dialog.hpp"
#include "gui/window_support.hpp"
#include "housekeeping/housekeeping.hpp"
#include "logs/log_tree.hpp"
#include "logs/log_writer.hpp"
#include "platform/clock.hpp"
#include "platform/date_text.hpp"
#include "platform/stop_signals.hpp"
#include "process_in/waiting_packages.hpp"
#include "scheduler/scheduled_jobs.hpp"
#include "transfer/transfer_commands.hpp"

namespace polling::gui {
namespace {

// A style's icon at 16 and 32 pixels: a style may hold some at 16 pixels only, which a
// 32-pixel button or list would show small.
QIcon iconAtBothSizes(const QIcon& icon) {
  QIcon sized;
  for (const int size : {16, 32})
    sized.addPixmap(icon.pixmap(size).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return sized;
}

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

QTreeWidget* makeTree(const QString& name, const QStringList& headers, QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setColumnCount(int(headers.size()));
  tree->setHeaderLabels(headers);
  tree->setRootIsDecorated(false);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->header()->setSectionsClickable(false);
  return tree;
}

void fillLogTree(QTreeWidget* tree, const std::string& file) {
  tree->clear();
  std::vector<QTreeWidgetItem*> items;
  for (const logs::LogNode& node : logs::loadLogTree(file)) {
    QTreeWidgetItem* item = node.parent < 0 ? new QTreeWidgetItem(tree)
                                            : new QTreeWidgetItem(items[size_t(node.parent)]);
    item->setText(0, qs(node.text));
    items.push_back(item);
  }
}

}  // namespace

// ---------------------------------------------------------------- the window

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
  const std::pair<ViewStyle, QString> styles[] = {{ViewStyle::Large, tr("&Large Icon")},
                                                  {ViewStyle::Small, tr("&Small Icon")},
                                                  {ViewStyle::List, tr("L&ist")},
                                                  {ViewStyle::Details, tr("&Details")}};
  const char* styleNames[] = {"mnuViewLarge", "mnuViewSmall", "mnuViewList", "mnuViewDetails"};
  n = 0;
  for (const auto& [style, text] : styles) {
    const ViewStyle s = style;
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

void MainWindow::createPages() {
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcMain"));

  // The station page: one model, shown as a report or as icons.
  stationViews_ = new QStackedWidget(pages_);
  stationViews_->setObjectName(QStringLiteral("svStation"));
  lvStation_ = makeTree(QStringLiteral("lvStation"),
                        {tr("Store"), tr("Description"), tr("Last Connect"), tr("Last Process Out"),
                         tr("Last Process In"), tr("Active"), tr("Process Out")},
                        stationViews_);
  QHeaderView* header = lvStation_->header();
  header->setStretchLastSection(false);
  const int widths[] = {65, 0, 135, 93, 135, 43, 70};
  for (int c = 0; c < 7; ++c) {
    if (c == 1) {
      header->setSectionResizeMode(c, QHeaderView::Stretch);
    } else {
      header->setSectionResizeMode(c, QHeaderView::Interactive);
      lvStation_->setColumnWidth(c, fontScaled(lvStation_, widths[c]));
    }
    if (c >= 3) lvStation_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
  }
  lvStationIcons_ = new QListView(stationViews_);
  lvStationIcons_->setObjectName(QStringLiteral("lvStationIcons"));
  lvStationIcons_->setModel(lvStation_->model());
  lvStationIcons_->setSelectionModel(lvStation_->selectionModel());
  lvStationIcons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvStationIcons_->setResizeMode(QListView::Adjust);
  lvStationIcons_->setMovement(QListView::Static);
  stationViews_->addWidget(lvStation_);
  stationViews_->addWidget(lvStationIcons_);
  connect(lvStation_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { guarded([this] { stationSelectionChanged(); }); });
  connect(lvStation_, &QTreeWidget::itemDoubleClicked, this, [this] { runCommand(Command::Properties); });
  connect(lvStationIcons_, &QListView::doubleClicked, this, [this] { runCommand(Command::Properties); });
  lvStation_->installEventFilter(this);
  lvStationIcons_->installEventFilter(this);
  pages_->addTab(stationViews_, tr("  Station  "));

  // The log page.
  auto* logPage = new QWidget(pages_);
  auto* logSplit = new QSplitter(Qt::Vertical, logPage);
  auto* pollingPane = new QWidget(logSplit);
  auto* pollingHead = new QHBoxLayout;
  pollingHead->addWidget(new QLabel(tr("Polling Log"), pollingPane));
  pollingHead->addStretch(1);
  auto* clearPolling = new QPushButton(tr("Clear"), pollingPane);
  clearPolling->setObjectName(QStringLiteral("btnClearPollingLog"));
  connect(clearPolling, &QPushButton::clicked, this, [this] { guarded([this] { clearPollingLog(); }); });
  pollingHead->addWidget(clearPolling);
  tvLog_ = new QTreeWidget(pollingPane);
  tvLog_->setObjectName(QStringLiteral("tvLog"));
  tvLog_->setHeaderHidden(true);
  auto* pollingLayout = new QVBoxLayout(pollingPane);
  pollingLayout->addLayout(pollingHead);
  pollingLayout->addWidget(tvLog_);

  auto* stationPane = new QWidget(logSplit);
  auto* stationHead = new QHBoxLayout;
  stationHead->addWidget(new QLabel(tr("Station Log"), stationPane));
  cbStation_ = new QComboBox(stationPane);
  cbStation_->setObjectName(QStringLiteral("cbStation"));
  cbStation_->setMinimumWidth(fontScaled(cbStation_, 100));
  connect(cbStation_, &QComboBox::activated, this, [this] { guarded([this] { showStationLog(); }); });
  stationHead->addWidget(cbStation_);
  stationHead->addStretch(1);
  auto* clearStation = new QPushButton(tr("Clear"), stationPane);
  clearStation->setObjectName(QStringLiteral("btnClearStationLog"));
  connect(clearStation, &QPushButton::clicked, this, [this] { guarded([this] { clearStationLog(); }); });
  stationHead->addWidget(clearStation);
  tvStationLog_ = new QTreeWidget(stationPane);
  tvStationLog_->setObjectName(QStringLiteral("tvStationLog"));
  tvStationLog_->setHeaderHidden(true);
  auto* stationLayout = new QVBoxLayout(stationPane);
  stationLayout->addLayout(stationHead);
  stationLayout->addWidget(tvStationLog_);
  (new QVBoxLayout(logPage))->addWidget(logSplit);
  pages_->addTab(logPage, tr("     Log     "));

  // The summaries page.
  auto* summaryPage = new QSplitter(Qt::Horizontal, pages_);
  summaryPage->setObjectName(QStringLiteral("tsSummaries"));
  auto* left = new QSplitter(Qt::Vertical, summaryPage);
  lvSummary_ = makeTree(QStringLiteral("lvSummary"), {tr("Store"), tr("Description")}, left);
  lvSummary_->setColumnWidth(0, fontScaled(lvSummary_, 65));
  connect(lvSummary_, &QTreeWidget::itemSelectionChanged, this, [this] { guarded([this] { showSummaryFiles(); }); });
  auto* scheduleTabs = new QTabWidget(left);
  lvSchedule_ = makeTree(QStringLiteral("lvSchedule"), {tr("Job Description"), tr("Next Schedule Run")}, scheduleTabs);
  lvSchedule_->setColumnWidth(0, fontScaled(lvSchedule_, 150));
  lvSchedule_->setColumnWidth(1, fontScaled(lvSchedule_, 350));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lvSchedule_->setFont(fixed);
  // Wide enough for a job's next run beside its description.
  left->setMinimumWidth(fontScaled(lvSchedule_, 150) + lvSchedule_->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00")) + 40);
  QPalette blue = lvSchedule_->palette();
  blue.setColor(QPalette::Text, Qt::blue);
  lvSchedule_->setPalette(blue);
  scheduleTabs->addTab(lvSchedule_, tr("Schedule"));

  pcFiles_ = new QTabWidget(summaryPage);
  pcFiles_->setObjectName(QStringLiteral("pcFiles"));
  pcFiles_->setDocumentMode(true);
  auto filePane = [this](PackageList*& first, const char* firstName, PackageList*& second, const char* secondName,
                         const QString& secondTitle) {
    auto* pane = new QWidget(pcFiles_);
    auto* grid = new QGridLayout(pane);
    first = new PackageList(QString::fromLatin1(firstName), pane);
    second = new PackageList(QString::fromLatin1(secondName), pane);
    first->setPartner(second);
    second->setPartner(first);
    for (PackageList* list : {first, second})
      list->onMoved = [this] { guarded([this] { showSummaryFiles(); }); };
    grid->addWidget(new QLabel(tr("FILES"), pane), 0, 0);
    grid->addWidget(new QLabel(secondTitle, pane), 0, 1);
    grid->addWidget(first, 1, 0);
    grid->addWidget(second, 1, 1);
    return pane;
  };
  pcFiles_->addTab(filePane(lbInFiles_, "lbInFiles", lbUpdated_, "lbUpdated", tr("UPDATED")), tr("Process In  "));
  pcFiles_->addTab(filePane(lbOutFiles_, "lbOutFiles", lbSent_, "lbSent", tr("SENT")), tr("Process Out"));
  summaryPage->setStretchFactor(0, 1);
  summaryPage->setStretchFactor(1, 2);
  pages_->addTab(summaryPage, tr("Summaries"));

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

void MainWindow::setCommandEnabled(Command command, bool enabled) {
  const CommandWidgets& w = commandWidgets_[command];
  if (w.button) w.button->setEnabled(enabled);
  if (w.item) w.item->setEnabled(enabled);
}

void MainWindow::guarded(const std::function<void()>& handler) { reportErrors(prompter_, handler); }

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

// ---------------------------------------------------------------- layout

void MainWindow::applyLayoutSettings() {
  const std::string bar = core_.settings.read(settings::kToolBar);
  const std::string view = core_.settings.read(settings::kViewStyle);
  const std::pair<const char*, Edge> edges[] = {
      {"TOP", Edge::Top}, {"RIGHT", Edge::Right}, {"BOTTOM", Edge::Bottom}, {"LEFT", Edge::Left}};
  for (const auto& [text, edge] : edges)
    if (bar == text) alignToolBar(edge);
  const std::pair<const char*, ViewStyle> styles[] = {
      {"LARGE", ViewStyle::Large}, {"LIST", ViewStyle::List}, {"SMALL", ViewStyle::Small}, {"DETAILS", ViewStyle::Details}};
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

void MainWindow::viewStation(ViewStyle style) {
  static const std::map<ViewStyle, const char*> values{
      {ViewStyle::Large, "LARGE"}, {ViewStyle::Small, "SMALL"}, {ViewStyle::List, "LIST"}, {ViewStyle::Details, "DETAILS"}};
  if (style == ViewStyle::Details) {
    stationViews_->setCurrentWidget(lvStation_);
  } else {
    lvStationIcons_->setViewMode(style == ViewStyle::List ? QListView::ListMode : QListView::IconMode);
    lvStationIcons_->setFlow(style == ViewStyle::Small || style == ViewStyle::List ? QListView::TopToBottom
                                                                                   : QListView::LeftToRight);
    lvStationIcons_->setWrapping(true);
    lvStationIcons_->setIconSize(style == ViewStyle::Large ? QSize(32, 32) : QSize(16, 16));
    if (style == ViewStyle::Small) lvStationIcons_->setViewMode(QListView::ListMode);
    stationViews_->setCurrentWidget(lvStationIcons_);
  }
  core_.settings.write(settings::kViewStyle, values.at(style));
  uncheckViewStyleItems();
  viewStyleItems_.at(style)->setChecked(true);
}

// ---------------------------------------------------------------- showing

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) onShown();
}

void MainWindow::onShown() {
  guarded([this] {
    connectionType_ = core_.settings.read(settings::kConnectionType);
    pages_->setCurrentIndex(0);
    pcFiles_->setCurrentIndex(0);
    checkPollingLogSize();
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == lvStation_ || watched == lvStationIcons_) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      runCommand(Command::Properties);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- lists and logs

void MainWindow::listStations() {
  lvStation_->clear();
  const std::vector<app::StationRow> rows = app::listStations(core_.dm, core_.settings);
  // "Large Icon" shows it at 32 pixels.
  const QIcon icon = iconAtBothSizes(style()->standardIcon(QStyle::SP_DriveNetIcon));
  for (const app::StationRow& row : rows) {
    auto* item = new QTreeWidgetItem(lvStation_, QStringList{qs(row.store), qs(row.description), qs(row.lastConnect),
                                                            qs(row.lastProcessOut), qs(row.lastProcessIn),
                                                            qs(row.active), qs(row.state)});
    item->setIcon(0, icon);
    for (int c = 3; c < 7; ++c) item->setTextAlignment(c, Qt::AlignCenter);
  }
  // The station chooser of the log page offers the same stations.
  const QString chosen = cbStation_->currentText();
  cbStation_->clear();
  for (const app::StationRow& row : rows) cbStation_->addItem(qs(row.store));
  cbStation_->setCurrentIndex(cbStation_->findText(chosen));
}

void MainWindow::listSummaryRows() {
  pnlPath_->setText(qs(app::pollingPathText(core_.settings)));
  lvSummary_->clear();
  for (const app::SummaryRow& row : app::listSummaryRows(core_.dm))
    new QTreeWidgetItem(lvSummary_, QStringList{qs(row.store), qs(row.description)});
  showSummaryFiles();
}

void MainWindow::showSummaryFiles() {
  const auto selected = lvSummary_->selectedItems();
  if (!selected.isEmpty()) {
    const app::SummaryDirs dirs = app::summaryDirs(core_.settings, selected.front()->text(0).toStdString());
    lbInFiles_->setDirectory(dirs.inFiles);
    lbOutFiles_->setDirectory(dirs.outFiles);
    lbUpdated_->setDirectory(dirs.updated);
    lbSent_->setDirectory(dirs.sent);
  }
  for (PackageList* list : {lbInFiles_, lbOutFiles_, lbUpdated_, lbSent_}) list->rescan();
}

void MainWindow::checkPollingLogSize() {
  logs::checkLogSize(logs::pollingLogFile(), core_.settings, settings::kPollingLogFileSize, prompter_);
}

void MainWindow::showPollingLog() { fillLogTree(tvLog_, logs::pollingLogFile()); }

void MainWindow::showStationLog() {
  const std::string store = cbStation_->currentText().toStdString();
  if (cbStation_->currentIndex() < 0) {
    tvStationLog_->clear();
    return;
  }
  fillLogTree(tvStationLog_, logs::stationLogFile(store));
  logs::checkLogSize(logs::stationLogFile(store), core_.settings, settings::kStationLogFileSize, prompter_);
}

void MainWindow::clearPollingLog() {
  if (logs::clearLog(logs::pollingLogFile(), prompter_)) showPollingLog();
}

void MainWindow::clearStationLog() {
  if (cbStation_->currentIndex() < 0) return;
  if (logs::clearLog(logs::stationLogFile(cbStation_->currentText().toStdString()), prompter_)) showStationLog();
}

void MainWindow::refreshStationList() {
  core_.dm.stationTable.refresh();
  pages_->setCurrentIndex(0);
  listStations();
  listSummaryRows();
}

void MainWindow::refreshPollingLog() {
  showPollingLog();
  if (cbStation_->currentIndex() >= 0) showStationLog();
}

void MainWindow::refreshSummaries() {
  pages_->setCurrentIndex(2);
  showSummaryFiles();
}

// ---------------------------------------------------------------- station commands

bool MainWindow::stationSelected() const {
  return pages_->currentIndex() == 0 && lvStation_->selectionModel()->hasSelection();
}

void MainWindow::stationSelectionChanged() {
  const auto rows = lvStation_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  const std::string store = rows.front().data().toString().toStdString();
  core_.dm.stationTable.locate({"P_STORE"}, {store});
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
  if (QListWidgetItem* picked = lbInFiles_->currentItem(); picked && picked->isSelected())
    preset = app::packageFileDate(picked->text().toStdString());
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

// After a run the packages it made or took in are what the user looks at next.
void MainWindow::showSummaries() {
  pages_->setCurrentWidget(pages_->findChild<QWidget*>(QStringLiteral("tsSummaries")));
  refreshSummaries();
}

// ---------------------------------------------------------------- the schedule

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

void MainWindow::showScheduleList() {
  lvSchedule_->clear();
  for (const scheduler::ScheduleRow& row : runner_.list())
    new QTreeWidgetItem(lvSchedule_, QStringList{qs(row.caption()), qs(row.nextRun())});
}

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

}  // namespace polling::gui
