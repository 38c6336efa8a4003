#pragma once
// The "Please Wait ..." dialog that Process In shows while it merges a table record by
// record: a message, a counter "n / t" and a green percentage bar, no buttons.
// ProgressDialogView is the core's process_in::ProgressView on it: a fresh dialog for
// each walk, released when the walk ends.
#include <QDialog>
#include <memory>

#include "process_in/progress_view.hpp"

class QLabel;
class QProgressBar;

namespace polling::gui {

class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressDialog(QWidget* parent = nullptr);

  QLabel* lblMessage;
  QLabel* lblCounter;
  QProgressBar* percentBar;
};

class ProgressDialogView final : public process_in::ProgressView {
 public:
  // `parent`: the run dialog the progress dialog stands over (may be null).
  explicit ProgressDialogView(QWidget* parent = nullptr) : parent_(parent) {}
  ~ProgressDialogView() override;

  // The dialog of the walk in progress; null between walks.
  ProgressDialog* dialog() const { return dialog_.get(); }

  void open() override;
  void setMessage(const std::string& text) override;
  void setCounter(const std::string& text) override;
  void setPercent(int percent) override;
  void processEvents() override;
  void close() override;

 private:
  QWidget* parent_;
  std::unique_ptr<ProgressDialog> dialog_;
};

}  // namespace polling::gui
