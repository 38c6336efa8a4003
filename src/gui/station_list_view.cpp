/*
 * Shows the stations as a stack of two views over one model: a seven-column tree for Details, and
 * a list view for the Large, Small and List styles. The list view borrows the tree's model and
 * selection model, so a row picked in either view is picked in both, and a single selectionChanged
 * connection serves both views. Picking a row locates its store code in the data module's station
 * table. A double click, or Return or Enter, in either view emits openRequested. list() refills
 * the tree, and the icon view follows it.
 */
#include "gui/station_list_view.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QStyle>
#include <QTreeWidget>

#include "gui/font_scale.hpp"
#include "gui/list_widgets.hpp"
#include "gui/window_support.hpp"

namespace polling::gui {

StationListView::StationListView(app::MainCore& core, app::Prompter& prompter, QWidget* parent)
    : QStackedWidget(parent), core_(core), prompter_(prompter) {
  setObjectName(QStringLiteral("svStation"));
  lvStation_ = makeTree(QStringLiteral("lvStation"),
                        {tr("Store"), tr("Description"), tr("Last Connect"), tr("Last Process Out"),
                         tr("Last Process In"), tr("Active"), tr("Process Out")},
                        this);
  QHeaderView* header = lvStation_->header();
  header->setStretchLastSection(false);
  // These are base widths per column before font scaling; the 0 for column 1 is never used,
  // because Description stretches to take the remaining width.
  const int widths[] = {65, 0, 135, 93, 135, 43, 70};
  for (int c = 0; c < 7; ++c) {
    if (c == 1) {
      header->setSectionResizeMode(c, QHeaderView::Stretch);
    } else {
      header->setSectionResizeMode(c, QHeaderView::Interactive);
      lvStation_->setColumnWidth(c, fontScaled(lvStation_, widths[c]));
    }
    // The headers of columns 3 to 6 (the two process dates, Active and Process Out) are centred to
    // match the cells that list() centres.
    if (c >= 3) lvStation_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
  }
  lvStationIcons_ = new QListView(this);
  lvStationIcons_->setObjectName(QStringLiteral("lvStationIcons"));
  // Sharing the tree's model and selection model keeps both views on the same rows, so switching
  // styles keeps the current pick.
  lvStationIcons_->setModel(lvStation_->model());
  lvStationIcons_->setSelectionModel(lvStation_->selectionModel());
  lvStationIcons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvStationIcons_->setResizeMode(QListView::Adjust);
  lvStationIcons_->setMovement(QListView::Static);
  addWidget(lvStation_);
  addWidget(lvStationIcons_);
  // An error thrown while locating the picked station goes to the prompter and does not escape the
  // slot.
  connect(lvStation_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { reportErrors(prompter_, [this] { locateSelected(); }); });
  connect(lvStation_, &QTreeWidget::itemDoubleClicked, this, &StationListView::openRequested);
  connect(lvStationIcons_, &QListView::doubleClicked, this, &StationListView::openRequested);
  // Both views are filtered so that Return and Enter open the station, as a double click does.
  lvStation_->installEventFilter(this);
  lvStationIcons_->installEventFilter(this);
}

std::vector<app::StationRow> StationListView::list() {
  // Clearing drops the old items first; the icon view empties with the tree because it shows the
  // same model.
  lvStation_->clear();
  std::vector<app::StationRow> rows = app::listStations(core_.dm, core_.settings);
  // "Large Icon" shows it at 32 pixels.
  const QIcon icon = iconAtBothSizes(style()->standardIcon(QStyle::SP_DriveNetIcon));
  // Each row becomes one item whose texts follow the header order; the icon goes on column 0,
  // which is the column the icon view shows.
  for (const app::StationRow& row : rows) {
    auto* item = new QTreeWidgetItem(lvStation_, QStringList{qs(row.store), qs(row.description), qs(row.lastConnect),
                                                            qs(row.lastProcessOut), qs(row.lastProcessIn),
                                                            qs(row.active), qs(row.state)});
    item->setIcon(0, icon);
    for (int c = 3; c < 7; ++c) item->setTextAlignment(c, Qt::AlignCenter);
  }
  return rows;
}

void StationListView::setViewStyle(StationViewStyle style) {
  // Details only switches to the tree; every other style reconfigures the list view each time it
  // is chosen.
  if (style == StationViewStyle::Details) {
    setCurrentWidget(lvStation_);
    return;
  }
  // Large is the one style left in IconMode, with left-to-right wrapped flow and 32-pixel icons.
  lvStationIcons_->setViewMode(style == StationViewStyle::List ? QListView::ListMode : QListView::IconMode);
  lvStationIcons_->setFlow(style == StationViewStyle::Small || style == StationViewStyle::List
                               ? QListView::TopToBottom
                               : QListView::LeftToRight);
  lvStationIcons_->setWrapping(true);
  lvStationIcons_->setIconSize(style == StationViewStyle::Large ? QSize(32, 32) : QSize(16, 16));
  // Small thus ends up like List: ListMode, top-to-bottom wrapped flow and 16-pixel icons.
  if (style == StationViewStyle::Small) lvStationIcons_->setViewMode(QListView::ListMode);
  setCurrentWidget(lvStationIcons_);
}

bool StationListView::hasSelection() const { return lvStation_->selectionModel()->hasSelection(); }

void StationListView::locateSelected() {
  // selectedRows() returns column-0 indexes, so the text read is the Store code; when several rows
  // are picked, only the first counts.
  const auto rows = lvStation_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  const std::string store = rows.front().data().toString().toStdString();
  // Asks the station table to locate that code in field P_STORE, which makes it the current
  // station.
  core_.dm.stationTable.locate({"P_STORE"}, {store});
}

bool StationListView::eventFilter(QObject* watched, QEvent* event) {
  // Return or Enter in either view emits openRequested and is consumed, so the key goes no
  // further.
  if ((watched == lvStation_ || watched == lvStationIcons_) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Emitting here and returning true keeps the key press from also reaching the view's own
      // handling.
      emit openRequested();
      return true;
    }
  }
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace polling::gui
