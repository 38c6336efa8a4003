/*
 * Builds the shared list helpers: iconAtBothSizes redraws an icon into fresh 16- and 32-pixel
 * pixmaps, and makeTree sets up a flat, read-only tree that selects one whole row.
 */
#include "gui/list_widgets.hpp"

#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

namespace polling::gui {

QIcon iconAtBothSizes(const QIcon& icon) {
  QIcon sized;
  for (const int size : {16, 32})
    sized.addPixmap(icon.pixmap(size).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return sized;
}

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

}  // namespace polling::gui
