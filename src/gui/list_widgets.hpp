#pragma once
// What the main window's lists and buttons share: the read-only report tree of the
// station, summary and schedule lists, and icons that stay sharp at 32 pixels.
#include <QIcon>
#include <QStringList>

class QTreeWidget;
class QWidget;

namespace polling::gui {

// A style's icon at 16 and 32 pixels: a style may hold some at 16 pixels only, which a
// 32-pixel button or list would show small.
QIcon iconAtBothSizes(const QIcon& icon);

// A tree of flat rows named `name` under `parent`: whole rows picked one at a time, no
// editing, headers that take no clicks.
QTreeWidget* makeTree(const QString& name, const QStringList& headers, QWidget* parent);

}  // namespace polling::gui
