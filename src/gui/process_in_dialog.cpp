/*
 * Builds the Process In window around a process_in::ProcessIn run: the shared run view and the
 * File Date picker fill a fixed-height upper area, and a read-only trace memo sits below it, seen
 * only when the dialog grows. The constructor hands the run the view, with the memo attached, and
 * a ProgressDialogView, and the run reports through them. pressOk copies the picked date into the
 * run, disables the controls and runs it under whileRunning, so closing is refused until the run
 * returns.
 */
#include "gui/process_in_dialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/date_field.hpp"
#include "gui/progress_dialog.hpp"
#include "gui/run_view_widget.hpp"
#include "process_in/process_in_run.hpp"

namespace polling::gui {

namespace {
// Fixed client width shared by the visible area, by the memo (less 8 pixels on each side) and by
// both fixed sizes.
constexpr int kWidth = 463;
}

ProcessInDialog::ProcessInDialog(stations::PollingData& dm, settings::Settings& settings,
                             const app::StoreIdentity& identity, app::Prompter& prompter,
                             std::chrono::year_month_day fileDate, QWidget* parent)
    : RunDialog(prompter, tr("Process In Date/Time :"), parent) {
  setObjectName("dlgProcessIn");
  // The visible part fills the short height; the memo lies below it.
  auto* visible = new QWidget(this);
  visible->setGeometry(0, 0, kWidth, kShortHeight);
  auto* outer = new QVBoxLayout(visible);
  outer->setContentsMargins(8, 8, 8, 8);
  // RunDialog created the view with the dialog as parent; moving it into the visible area lets
  // this layout place it above the File Date row.
  view()->setParent(visible);
  outer->addWidget(view());
  auto* bottom = new QHBoxLayout;
  auto* dateLabel = new QLabel(tr("File Date :"), visible);
  fileDateField = new DateField(visible);
  fileDateField->setObjectName("fileDateField");
  dateLabel->setBuddy(fileDateField);
  bottom->addWidget(dateLabel);
  bottom->addWidget(fileDateField);
  bottom->addStretch(1);
  addButtons(bottom, visible);
  outer->addLayout(bottom);

  traceMemo = new QPlainTextEdit(this);
  traceMemo->setObjectName("traceMemo");
  traceMemo->setReadOnly(true);
  // The memo starts at kShortHeight, so at the short size it is clipped off; it is 447 wide and
  // 393 - 267 - 8 = 118 tall.
  traceMemo->setGeometry(8, kShortHeight, kWidth - 16, kTallHeight - kShortHeight - 8);
  // Without a memo the view drops trace lines.
  view()->setTraceMemo(traceMemo);

  progress_ = std::make_unique<ProgressDialogView>(this);
  // The run is given *progress_, so progress_ is made first.
  run_ = std::make_unique<process_in::ProcessIn>(dm, settings, identity, *view(), *progress_, fileDate);
  setCaption(run_->caption(), "Process In", tr("Process In"));
  // The picker shows the date as the run holds it, not the constructor argument.
  fileDateField->setDay(run_->fileDate());

  setFixedSize(kWidth, kShortHeight);
}

// The run's station filter goes with the run object.
ProcessInDialog::~ProcessInDialog() = default;

bool ProcessInDialog::okPressed() const { return run_->okPressed(); }

int ProcessInDialog::packagesTakenIn() const { return run_->packagesTakenIn(); }

void ProcessInDialog::mouseDoubleClickEvent(QMouseEvent*) {
  // Any height at or below 267 grows to 393, and any other height shrinks back to 267.
  setFixedSize(kWidth, height() <= kShortHeight ? kTallHeight : kShortHeight);
}

bool ProcessInDialog::pressOk() {
  // The picker is read only here, so a date changed after construction reaches the run at OK.
  run_->setFileDate(fileDateField->day());
  // An error that ends the run leaves the picker and both buttons disabled.
  fileDateField->setEnabled(false);
  closeButton->setEnabled(false);
  okButton->setEnabled(false);
  // An exception from run() skips the lines below, leaving every control disabled.
  const auto result = whileRunning([this] { return run_->run(); });
  // One dialog, one run: only Close stays.
  closeButton->setEnabled(true);
  closeButton->setFocus();
  return result == process_in::ProcessIn::Result::Completed;
}

}  // namespace polling::gui
