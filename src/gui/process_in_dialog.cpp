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
constexpr int kWidth = 463;
}

TdlgProcessIn::TdlgProcessIn(stations::TdmPolling& dm, settings::Settings& settings,
                             const app::StoreIdentity& identity, app::Prompter& prompter,
                             std::chrono::year_month_day fileDate, QWidget* parent)
    : RunDialog(prompter, tr("Process In Date/Time :"), parent) {
  setObjectName("dlgProcessIn");
  // The visible part fills the short height; the memo lies below it.
  auto* visible = new QWidget(this);
  visible->setGeometry(0, 0, kWidth, kShortHeight);
  auto* outer = new QVBoxLayout(visible);
  outer->setContentsMargins(8, 8, 8, 8);
  view()->setParent(visible);
  outer->addWidget(view());
  auto* bottom = new QHBoxLayout;
  auto* dateLabel = new QLabel(tr("File Date :"), visible);
  wwDBDateTimePicker1 = new DateField(visible);
  wwDBDateTimePicker1->setObjectName("wwDBDateTimePicker1");
  dateLabel->setBuddy(wwDBDateTimePicker1);
  bottom->addWidget(dateLabel);
  bottom->addWidget(wwDBDateTimePicker1);
  bottom->addStretch(1);
  addButtons(bottom, visible);
  outer->addLayout(bottom);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setGeometry(8, kShortHeight, kWidth - 16, kTallHeight - kShortHeight - 8);
  view()->setTraceMemo(Memo1);

  progress_ = std::make_unique<ProgressDialogView>(this);
  run_ = std::make_unique<process_in::ProcessIn>(dm, settings, identity, *view(), *progress_, fileDate);
  setCaption(run_->caption(), "Process In", tr("Process In"));
  wwDBDateTimePicker1->setDay(run_->fileDate());

  setFixedSize(kWidth, kShortHeight);
}

// The run's station filter goes with the run object.
TdlgProcessIn::~TdlgProcessIn() = default;

bool TdlgProcessIn::okPressed() const { return run_->okPressed(); }

int TdlgProcessIn::packagesTakenIn() const { return run_->packagesTakenIn(); }

void TdlgProcessIn::mouseDoubleClickEvent(QMouseEvent*) {
  setFixedSize(kWidth, height() <= kShortHeight ? kTallHeight : kShortHeight);
}

bool TdlgProcessIn::pressOk() {
  run_->setFileDate(wwDBDateTimePicker1->day());
  // An error that ends the run leaves the picker and both buttons disabled.
  wwDBDateTimePicker1->setEnabled(false);
  BitBtn1->setEnabled(false);
  BitBtn2->setEnabled(false);
  const auto result = whileRunning([this] { return run_->run(); });
  // One dialog, one run: only Close stays.
  BitBtn1->setEnabled(true);
  BitBtn1->setFocus();
  return result == process_in::ProcessIn::Result::Completed;
}

}  // namespace polling::gui
