#pragma once
// One package list of the Summaries page ("FILES", "UPDATED", "SENT"): the "*.#zv" files
// of a folder. A package is dragged from it only to its partner list, once the mouse has
// moved 10 pixels with the button down; a drop moves the file into this list's folder,
// replacing a file of that name.
#include <QListWidget>
#include <functional>
#include <string>

namespace polling::gui {

class PackageList final : public QListWidget {
 public:
  PackageList(const QString& name, QWidget* parent);
  void setPartner(const PackageList* partner) { partner_ = partner; }
  void setDirectory(const std::string& dir) { dir_ = dir; }
  const std::string& directory() const { return dir_; }
  void rescan();
  // Called after a drop has moved a file.
  std::function<void()> onMoved;
  // What a drag of the items carries: this list's name and the files' full paths.
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  QStringList mimeTypes() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool fromPartner(const QMimeData* data) const;

  const PackageList* partner_ = nullptr;
  std::string dir_;
  QPoint pressedAt_;
};

}  // namespace polling::gui
