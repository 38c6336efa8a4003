/*
 * Builds the tool bar, the left caption bar and the menu bar, and keeps the layout choices in the
 * settings. createCommands makes a tool button for each Command and records it in commandWidgets_;
 * createMenus adds the command's menu item, where it has one, to the same entry, so
 * setCommandEnabled switches both together. Every menu action runs through guarded, and command
 * items go on to runCommand like the buttons. alignToolBar and viewStation apply a choice, write
 * it to the settings and move the check mark; applyLayoutSettings replays the stored choices
 * through them, so it needs toolBar_, toolBarItems_ and viewStyleItems_ made first.
 */
#include "gui/main_window.hpp"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/station_list.hpp"
#include "gui/font_scale.hpp"
#include "gui/list_widgets.hpp"
#include "gui/preferences_dialog.hpp"
#include "gui/window_support.hpp"

namespace polling::gui {
namespace {

// The caption painted bottom to top along the window's left edge.
class VerticalCaption final : public QWidget {
 public:
  // The font is the widget's own, bold and 4 points larger; the width is fixed at one text line
  // plus 8 pixels while the height grows with the window.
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
  // The hint is turned on its side: width is the line height plus 8, height the text's advance
  // plus 16, which leaves room for the 8 pixel margins paintEvent keeps at both ends.
  QSize sizeHint() const override {
    return {fontMetrics().height() + 8, fontMetrics().horizontalAdvance(text_) + 16};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 128));
    p.setPen(Qt::white);
    // Moving the origin to the bottom-left corner and turning by -90 degrees makes x run upward;
    // in the turned frame the widget's height is the text's length and its width the line's
    // thickness.
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(8, 0, height() - 16, width()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

}  // namespace

void MainWindow::createCommands() {
  // One row per command: its Command, the object name, the caption marked with QT_TR_NOOP and
  // translated by tr when the button is made, and a style icon.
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
  // The bar can be neither moved nor floated by the user, so only alignToolBar changes its edge.
  toolBar_ = new QToolBar(tr("Tool Bar"), this);
  toolBar_->setObjectName(QStringLiteral("tbMain"));
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolButtons_ = new QWidget(toolBar_);
  // The grid is owned by toolButtons_ and read back through layout() in layOutToolButtons, which
  // places the buttons.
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
    // The command is copied out of def because def refers into the local defs array, which a
    // lambda holding it by reference would outlive.
    const Command command = def.command;
    connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); });
    commandWidgets_[command].button = button;
  }
  toolBar_->addWidget(toolButtons_);
  // A tool bar docked left or right turns vertical, and the buttons are laid out again to match.
  connect(toolBar_, &QToolBar::orientationChanged, this, &MainWindow::layOutToolButtons);
  // The first layout is horizontal, to fit the top area the bar is added to below.
  layOutToolButtons(Qt::Horizontal);

  // The caption along the left edge lives in a tool bar of its own at the left, so that
  // a tool bar docked left stands to its right.
  captionBar_ = new QToolBar(this);
  captionBar_->setObjectName(QStringLiteral("tbCaption"));
  captionBar_->setMovable(false);
  captionBar_->setFloatable(false);
  // Hiding its toggle action keeps the caption bar out of the tool bars' context menu, so it
  // cannot be switched off.
  captionBar_->toggleViewAction()->setVisible(false);
  captionBar_->addWidget(new VerticalCaption(tr("Zorvan POS Polling Module v1.35"), captionBar_));
  // The caption bar goes into the left area before the tool bar is placed, so it is first there;
  // alignToolBar adds a break after it for a left-docked tool bar.
  addToolBar(Qt::LeftToolBarArea, captionBar_);
  addToolBar(Qt::TopToolBarArea, toolBar_);
}

void MainWindow::layOutToolButtons(Qt::Orientation orientation) {
  // The static_cast holds only because createCommands gave toolButtons_ a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(toolButtons_->layout());
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(2);
  static const Command order[] = {Command::Add,        Command::Copy,      Command::Paste,     Command::Remove,
                                  Command::Properties, Command::ProcessOut, Command::ProcessIn, Command::Polling,
                                  Command::FtpUpload,  Command::FtpDownload, Command::Exit,     Command::HideProgram};
  // Two rows across the top or bottom, two columns down the sides.
  for (int i = 0; i < 12; ++i) {
    // The count of 12 matches the entries of order, one per Command, so every button is placed.
    QToolButton* button = commandWidgets_[order[i]].button;
    // Taking each button out before placing it moves it on a change of orientation instead of
    // giving it a second cell.
    grid->removeWidget(button);
    const int line = i < 7 ? 0 : 1, pos = i < 7 ? i : i - 7;
    if (orientation == Qt::Horizontal) grid->addWidget(button, line, pos);
    else grid->addWidget(button, pos, line);
  }
}

void MainWindow::createMenus() {
  // Every menu handler goes through guarded, so command items pass through it twice, here and
  // again in runCommand.
  auto item = [this](QMenu* menu, const char* name, const QString& text, const std::function<void()>& run) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, run] { guarded(run); });
    return action;
  };
  // The action is stored next to the command's button in commandWidgets_; commands without a menu
  // item keep item null.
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
  // Copying edge into e gives each lambda a value of its own rather than a name bound into the
  // local edges array.
  for (const auto& [edge, text] : edges) {
    const Edge e = edge;
    // edgeNames follows the order of edges, so n pairs each edge with its object name.
    QAction* a = item(align, edgeNames[n++], text, [this, e] { alignToolBar(e); });
    // The items are checkable but in no exclusive group, so alignToolBar clears and sets the marks
    // itself.
    a->setCheckable(true);
    toolBarItems_[edge] = a;
  }
  QMenu* viewMenu = view->addMenu(tr("View &Station"));
  const std::pair<StationViewStyle, QString> styles[] = {{StationViewStyle::Large, tr("&Large Icon")},
                                                         {StationViewStyle::Small, tr("&Small Icon")},
                                                         {StationViewStyle::List, tr("L&ist")},
                                                         {StationViewStyle::Details, tr("&Details")}};
  // styleNames follows the order of styles, as edgeNames does for the edges.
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
    // The connection ends with the dialog, which lives on the stack until exec returns.
    connect(&dialog, &PreferencesDialog::applied, this, [this](bool pollingEnabled) {
      pnlPath_->setText(qs(app::pollingPathText(core_.settings)));
      setCommandEnabled(Command::Polling, pollingEnabled);
    });
    dialog.exec();
  });
  option->addSeparator();
  item(option, "mnuScheduleSetup", tr("Schedule Setup"), [this] { scheduleSetup(); });
  // The Schedule Start item is kept so scheduleChanged can set its check mark from the runner's
  // state.
  mnuScheduleStart_ = item(option, "mnuScheduleStart", tr("Schedule Start"), [this] { scheduleStart(); });
  mnuScheduleStart_->setCheckable(true);

  QMenu* tools = menuBar()->addMenu(tr("&Tools"));
  tools->setObjectName(QStringLiteral("mnuTools"));
  commandItem(tools, "mnuProcessOut", tr("Process &Out"), Command::ProcessOut);
  commandItem(tools, "mnuProcessIn", tr("Process &In"), Command::ProcessIn);
  tools->addSeparator();
  commandItem(tools, "mnuPolling", tr("&Polling"), Command::Polling);
  // The clear command goes through item, not commandItem: it has no button and no entry in
  // commandWidgets_.
  item(tools, "mnuClearCustomerPoints", tr("&Clear Outlet Customer Point Record"), [this] { clearCustomerPoints(); });
}

void MainWindow::setCommandEnabled(Command command, bool enabled) {
  // operator[] adds an empty entry for a command with no widgets, and the null checks then make
  // the call do nothing; a command with a button but no menu item changes only its button.
  const CommandWidgets& w = commandWidgets_[command];
  if (w.button) w.button->setEnabled(enabled);
  if (w.item) w.item->setEnabled(enabled);
}

// ---------------------------------------------------------------- layout

void MainWindow::applyLayoutSettings() {
  // A stored value other than the four edge names or the four style names matches nothing, and
  // that part of the layout stays as it was.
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
  // removeToolBar hides the bar, so it is shown again after being added.
  toolBar_->show();
  // The stored text is the one applyLayoutSettings matches, for example RIGHT for Edge::Right.
  core_.settings.write(settings::kToolBar, value);
  // Clearing all four marks and checking one leaves a single check mark.
  uncheckToolBarItems();
  toolBarItems_.at(edge)->setChecked(true);
}

void MainWindow::viewStation(StationViewStyle style) {
  static const std::map<StationViewStyle, const char*> values{
      {StationViewStyle::Large, "LARGE"},
      {StationViewStyle::Small, "SMALL"},
      {StationViewStyle::List, "LIST"},
      {StationViewStyle::Details, "DETAILS"}};
  // The style reaches the station list first, then the settings under kViewStyle; the check marks
  // follow as for the tool bar.
  stationList_->setViewStyle(style);
  core_.settings.write(settings::kViewStyle, values.at(style));
  uncheckViewStyleItems();
  viewStyleItems_.at(style)->setChecked(true);
}

}  // namespace polling::gui
