#pragma once
// The start-up window: "Please Wait..." beside the program picture while the main window
// and its database connections are made. The old-package tidy-up reuses it as its
// "Files Deleting..." progress window, with picture and text hidden and the bar shown.
// It has no frame from the window manager, whose title bar would offer buttons to close
// or minimise it; it draws its own border and title.
#include <QWidget>

#include "housekeeping/housekeeping.hpp"

class QLabel;
class QProgressBar;

namespace polling::gui {

class StartUpWindow final : public QWidget, public housekeeping::TidyProgress {
  Q_OBJECT

 public:
  explicit StartUpWindow(QWidget* parent = nullptr);

  // Shows the window and paints it at once: the event loop is not running yet while the
  // main window is made.
  void showNow();

  // The tidy-up's progress.
  void show(const std::string& caption, int percent) override;
  void setProgress(int percent) override;
  void close() override;

 private:
  void showTitle(const QString& title);

  QLabel* title_;
  QLabel* picture_;
  QLabel* text_;
  QProgressBar* bar_;
};

}  // namespace polling::gui
