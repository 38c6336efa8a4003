/*
 * Lists the package files of one folder and moves packages between two paired lists by drag and
 * drop. rescan fills the list from the folder. A left press records its point, and a move far
 * enough from it starts a drag. The drag data is this list's object name followed by each selected
 * file's full path, one per line. Each drag and drop event asks fromPartner whether that first
 * line names this list's partner, and a drop then moves every listed file into this list's folder
 * and calls onMoved.
 */
#include "gui/package_list.hpp"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <filesystem>

#include "app/station_files.hpp"
#include "gui/window_support.hpp"
#include "platform/file_replace.hpp"

namespace polling::gui {
namespace {

const char* const kPackageMime = "application/x-zorvan-package";

}  // namespace

PackageList::PackageList(const QString& name, QWidget* parent) : QListWidget(parent) {
  setObjectName(name);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

void PackageList::rescan() {
  clear();
  // A list with no folder stays empty, and fromPartner refuses every drop on it.
  if (dir_.empty()) return;
  for (const std::string& name : app::packageFiles(dir_)) addItem(qs(name));
}

QStringList PackageList::mimeTypes() const { return {QString::fromLatin1(kPackageMime)}; }

QMimeData* PackageList::mimeData(const QList<QListWidgetItem*>& items) const {
  QStringList lines{objectName()};
  for (const QListWidgetItem* item : items)
    lines << qs((std::filesystem::path(dir_) / item->text().toStdString()).string());
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kPackageMime), lines.join(QLatin1Char('\n')).toUtf8());
  return data;
}

// At least two lines are needed: the sender's name and one path. A list without a folder takes no
// drop, since the moved file would have nowhere to go.
bool PackageList::fromPartner(const QMimeData* data) const {
  if (!partner_ || !data->hasFormat(QString::fromLatin1(kPackageMime))) return false;
  const QStringList lines = QString::fromUtf8(data->data(QString::fromLatin1(kPackageMime))).split(QLatin1Char('\n'));
  return lines.size() > 1 && lines.front() == partner_->objectName() && !dir_.empty();
}

void PackageList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  QListWidget::mousePressEvent(event);
}

void PackageList::mouseMoveEvent(QMouseEvent* event) {
  // The distance is the Manhattan length, so a move of 6 pixels across and 4 down (6 + 4 = 10)
  // starts the drag, while 5 and 4 does not.
  if (!(event->buttons() & Qt::LeftButton) || (event->position().toPoint() - pressedAt_).manhattanLength() < 10)
    return;
  const auto items = selectedItems();
  if (items.isEmpty()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(mimeData(items));
  drag->exec(Qt::MoveAction);
}

void PackageList::dragEnterEvent(QDragEnterEvent* event) {
  if (fromPartner(event->mimeData())) event->acceptProposedAction();
  else event->ignore();
}

void PackageList::dragMoveEvent(QDragMoveEvent* event) {
  if (fromPartner(event->mimeData())) event->acceptProposedAction();
  else event->ignore();
}

void PackageList::dropEvent(QDropEvent* event) {
  if (!fromPartner(event->mimeData())) {
    event->ignore();
    return;
  }
  QStringList lines = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kPackageMime))).split(QLatin1Char('\n'));
  // Only the file paths remain once the sender's name is removed.
  lines.removeFirst();
  event->acceptProposedAction();
  for (const QString& line : lines) {
    const std::filesystem::path source = line.toStdString();
    // The file keeps its name and lands in this list's folder, wherever it came from.
    moveFile(source, std::filesystem::path(dir_) / source.filename());
  }
  if (onMoved) onMoved();
}

}  // namespace polling::gui
