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

TdlgProcessOut::TdlgProcessOut(stations::TdmPolling& dm, settings::Settings& settings,
                               const app::StoreIdentity& identity, app::Prompter& prompter, QWidget* parent)
    : RunDialog(prompter, tr("Process Out Date/Time :"), parent) {
  setObjectName("dlgProcessOut");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->addWidget(view());

  auto* range = new QGroupBox(tr("For Data Set In Different Mode"), this);
  auto* dates = new QHBoxLayout(range);
  dates->setContentsMargins(8, 4, 8, 4);
  wwDBDateTimePicker2 = new DateField(range);
  wwDBDateTimePicker2->setObjectName("wwDBDateTimePicker2");
  wwDBDateTimePicker1 = new DateField(range);
  wwDBDateTimePicker1->setObjectName("wwDBDateTimePicker1");
  auto* fromLabel = new QLabel(tr("From :"), range);
  fromLabel->setBuddy(wwDBDateTimePicker2);
  auto* toLabel = new QLabel(tr("To : (File Date)"), range);
  toLabel->setBuddy(wwDBDateTimePicker1);
  dates->addWidget(fromLabel);
  dates->addWidget(wwDBDateTimePicker2, 1);
  dates->addSpacing(8);
  dates->addWidget(toLabel);
  dates->addWidget(wwDBDateTimePicker1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(range, 1);
  auto* buttons = new QVBoxLayout;
  addButtons(buttons, this);
  bottom->addLayout(buttons);
  outer->addLayout(bottom);

  run_ = std::make_unique<process_out::ProcessOut>(dm, settings, identity, *view(), prompter);
  setCaption(run_->caption(), "Process Out", tr("Process Out"));
  wwDBDateTimePicker1->setDay(run_->to());
  wwDBDateTimePicker2->setDay(run_->from());
  wwDBDateTimePicker2->setEnabled(run_->fromEditable());

  connect(wwDBDateTimePicker1, &QDateEdit::editingFinished, this, &TdlgProcessOut::wwDBDateTimePicker1Exit);
  connect(wwDBDateTimePicker2, &QDateEdit::dateChanged, this, [this] {
    if (run_->fromEditable()) run_->setFrom(wwDBDateTimePicker2->day());
  });
  setFixedSize(fontScaled(this, QSize(464, 281)));
}

// The run's filters on the station and job tables go with the run object.
TdlgProcessOut::~TdlgProcessOut() = default;

bool TdlgProcessOut::runStarted() const { return run_->runStarted(); }

void TdlgProcessOut::wwDBDateTimePicker1Exit() {
  run_->setTo(wwDBDateTimePicker1->day());
  const QSignalBlocker quiet(wwDBDateTimePicker2);
  wwDBDateTimePicker2->setDay(run_->from());
}

bool TdlgProcessOut::pressOk() {
  // Pressing OK leaves the To field, whether or not it had lost the focus before.
  wwDBDateTimePicker1Exit();
  BitBtn2->setEnabled(false);
  BitBtn1->setEnabled(false);
  const auto result = whileRunning([this] { return run_->run(); });
  if (result == process_out::ProcessOut::Result::DateRangeError) {
    // Nothing ran: the dialog stays as it was.
    BitBtn2->setEnabled(true);
    BitBtn1->setEnabled(true);
    return false;
  }
  // One dialog, one run: only Close stays.
  BitBtn1->setEnabled(true);
  BitBtn1->setFocus();
  return result == process_out::ProcessOut::Result::Completed;
}

}  // namespace polling::gui
