/*
 * Builds the Process Out window around a process_out::ProcessOut run: the shared run view on top,
 * and below it a From/To date range beside a column with OK and Close. The run supplies the
 * caption and the first dates, and it decides whether From may be edited. An edited To reaches the
 * run when the field finishes editing or OK is pressed, and the From shown is then taken back from
 * the run. pressOk runs the core under whileRunning and, unlike Process In, turns both buttons
 * back on when the run reports a date range error.
 */
#include "gui/process_out_dialog.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/date_field.hpp"
#include "gui/font_scale.hpp"
#include "gui/run_view_widget.hpp"
#include "process_out/process_out_run.hpp"

namespace polling::gui {

ProcessOutDialog::ProcessOutDialog(stations::PollingData& dm, settings::Settings& settings,
                               const app::StoreIdentity& identity, app::Prompter& prompter, QWidget* parent)
    : RunDialog(prompter, tr("Process Out Date/Time :"), parent) {
  setObjectName("dlgProcessOut");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->addWidget(view());

  auto* range = new QGroupBox(tr("For Data Set In Different Mode"), this);
  auto* dates = new QHBoxLayout(range);
  dates->setContentsMargins(8, 4, 8, 4);
  fromDateField = new DateField(range);
  fromDateField->setObjectName("fromDateField");
  toDateField = new DateField(range);
  toDateField->setObjectName("toDateField");
  auto* fromLabel = new QLabel(tr("From :"), range);
  fromLabel->setBuddy(fromDateField);
  auto* toLabel = new QLabel(tr("To : (File Date)"), range);
  toLabel->setBuddy(toDateField);
  dates->addWidget(fromLabel);
  dates->addWidget(fromDateField, 1);
  dates->addSpacing(8);
  dates->addWidget(toLabel);
  dates->addWidget(toDateField, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(range, 1);
  auto* buttons = new QVBoxLayout;
  addButtons(buttons, this);
  bottom->addLayout(buttons);
  outer->addLayout(bottom);

  run_ = std::make_unique<process_out::ProcessOut>(dm, settings, identity, *view(), prompter);
  setCaption(run_->caption(), "Process Out", tr("Process Out"));
  toDateField->setDay(run_->to());
  fromDateField->setDay(run_->from());
  // When the run says From is not editable, the picker is disabled and only shows the run's value.
  fromDateField->setEnabled(run_->fromEditable());

  // editingFinished fires when the field loses focus or Enter is pressed, so the run hears of a
  // new To only then, not on each keystroke.
  connect(toDateField, &QDateEdit::editingFinished, this, &ProcessOutDialog::toDateFieldLeft);
  // From edits reach the run at once, but only while it is editable; otherwise the field's value
  // is ignored.
  connect(fromDateField, &QDateEdit::dateChanged, this, [this] {
    if (run_->fromEditable()) run_->setFrom(fromDateField->day());
  });
  setFixedSize(fontScaled(this, QSize(464, 281)));
}

// The run's filters on the station and job tables go with the run object.
ProcessOutDialog::~ProcessOutDialog() = default;

bool ProcessOutDialog::runStarted() const { return run_->runStarted(); }

void ProcessOutDialog::toDateFieldLeft() {
  run_->setTo(toDateField->day());
  // The blocker stops setDay from emitting dateChanged, so the From just read from the run is not
  // sent back to it through setFrom.
  const QSignalBlocker quiet(fromDateField);
  fromDateField->setDay(run_->from());
}

bool ProcessOutDialog::pressOk() {
  // Pressing OK leaves the To field, whether or not it had lost the focus before.
  toDateFieldLeft();
  okButton->setEnabled(false);
  closeButton->setEnabled(false);
  const auto result = whileRunning([this] { return run_->run(); });
  // Only this result turns OK back on, so the user may correct the dates and try again.
  if (result == process_out::ProcessOut::Result::DateRangeError) {
    // Nothing ran: the dialog stays as it was.
    okButton->setEnabled(true);
    closeButton->setEnabled(true);
    return false;
  }
  // One dialog, one run: only Close stays.
  closeButton->setEnabled(true);
  closeButton->setFocus();
  // Any result other than Completed, including DateRangeError handled above, gives false.
  return result == process_out::ProcessOut::Result::Completed;
}

}  // namespace polling::gui
