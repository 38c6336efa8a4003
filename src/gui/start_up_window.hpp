#pragma once
// The start-up window: "Please Wait..." beside the program picture while the main window
// and its database connections are made. The old-package tidy-up reuses it as its
// "Files Deleting..." progress window, with picture and text hidden and the bar shown.
#include <QWidget>

#include "housekeeping/housekeeping.hpp"

class QLabel;
class QProgressBar;

namespace polling::gui {

class TfrmStartLoad final : public QWidget, public housekeeping::TidyProgress {
  Q_OBJECT

 public:
  explicit TfrmStartLoad(QWidget* parent = nullptr);

  // Shows the window and paints it at once: the event loop is not running yet while the
  // main window is made.
  void showNow();

  // The tidy-up's progress.
  void show(const std::string& caption, int percent) override;
  void setProgress(int percent) override;
  void close() override;

 private:
  QLabel* picture_;
  QLabel* text_;
  QProgressBar* bar_;
};

}  // namespace polling::gui
