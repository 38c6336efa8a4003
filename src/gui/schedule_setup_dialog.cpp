/*
 * Edits the scheduler's setup: a hidden General page and one tab per job in scheduler::kJobs, each
 * tab with a time, an optional repeat in minutes, a sequence and an enable box. The constructor
 * builds the tabs, and fill then loads the saved setup into them. OK reads the tabs back through
 * entered and saves them; if saving throws, the dialog stays open and shows the error. Tabs are
 * indexed by scheduler::Job both ways, so jobs, kJobTabs and setup.jobs must keep the same order.
 * Times pass between the mask's '_' blanks and the stored form's spaces.
 */
#include "gui/schedule_setup_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/dialog_buttons.hpp"
#include "gui/font_scale.hpp"
#include "gui/window_support.hpp"

namespace polling::gui {
namespace {

// An optional hour digit, a required one, the colon kept, two required minute digits.
const QString kTimeMask = QStringLiteral("09:99;_");
// The mask's blank character from kTimeMask; fill and shownTime swap it with spaces.
const QChar kBlank = QLatin1Char('_');

// The text over each job's time and how its controls are named; the tab and the job's
// check box carry the job's caption.
struct JobTabText {
  const char* interval;  // the label over the time
  const char* suffix;    // of the object names
};
// createJobTab indexes this table by scheduler::Job, so the entries must follow the enum's order.
const JobTabText kJobTabs[] = {
    {QT_TRANSLATE_NOOP("polling::gui::ScheduleSetupDialog", "Run at Specific Time Interval : (24 hours)"), "In"},
    {QT_TRANSLATE_NOOP("polling::gui::ScheduleSetupDialog", "Run at Specific Time Interval : (24 hours) "), "Out"},
    {QT_TRANSLATE_NOOP("polling::gui::ScheduleSetupDialog", "Run at Specific Time Interval : (24 hours)"), "Upload"},
    {QT_TRANSLATE_NOOP("polling::gui::ScheduleSetupDialog", "Run at Specific Time Interval : (24 hours)"), "Download"},
};

// For example, named("meTime", "In") gives "meTimeIn".
QString named(const char* prefix, const char* suffix) { return QString::fromLatin1(prefix) + QLatin1String(suffix); }

}  // namespace

ScheduleSetupDialog::ScheduleSetupDialog(settings::Settings& settings, app::Prompter& prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
  setObjectName("dlgScheduleSetup");
  setWindowTitle(tr("Schedule Setup"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* outer = new QVBoxLayout(this);
  pages = new QTabWidget(this);
  pages->setObjectName("pages");
  outer->addWidget(pages);

  // The process sequence and the minimised screen are kept but not offered.
  auto* general = new QWidget(pages);
  auto* generalLayout = new QGridLayout(general);
  auto* sequenceLabel = new QLabel(tr("Process Sequence : "), general);
  cbProcessInOut = new QComboBox(general);
  cbProcessInOut->setObjectName("cbProcessInOut");
  cbProcessInOut->addItems({tr("Process Out, In"), tr("Process In, Out")});
  cbMinimizeScreen = new QCheckBox(tr("Minimize Screen"), general);
  cbMinimizeScreen->setObjectName("cbMinimizeScreen");
  generalLayout->addWidget(sequenceLabel, 0, 0);
  generalLayout->addWidget(cbProcessInOut, 0, 1);
  generalLayout->addWidget(cbMinimizeScreen, 1, 0, 1, 2);
  // Hidden widgets are still filled and read, so processInOut and minimizeScreen pass through a
  // save unchanged.
  for (QWidget* hidden : std::initializer_list<QWidget*>{sequenceLabel, cbProcessInOut, cbMinimizeScreen})
    hidden->hide();
  pages->addTab(general, tr("General"));
  for (const scheduler::JobInfo& info : scheduler::kJobs) {
    JobTab& tab = jobs[static_cast<size_t>(info.job)];
    // tab is a reference into jobs, and the continue lambda captures it, so jobs must not be
    // resized.
    pages->addTab(createJobTab(info.job, tab), qs(info.caption));
  }

  okButton = dialogButton(tr("OK"), "okButton", this);
  okButton->setDefault(true);
  cancelButton = dialogButton(tr("Cancel"), "cancelButton", this);
  addButtonRow(outer, {okButton, cancelButton});
  connect(okButton, &QPushButton::clicked, this, &ScheduleSetupDialog::okClicked);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Loading comes after every tab exists, since fill writes into all of them.
  fill(scheduler::loadScheduleSetup(settings_));
  pages->setCurrentIndex(0);
  setFixedSize(fontScaled(this, QSize(480, 250)));
}

QWidget* ScheduleSetupDialog::createJobTab(scheduler::Job job, JobTab& tab) {
  const JobTabText& text = kJobTabs[static_cast<size_t>(job)];
  auto* page = new QWidget(pages);
  page->setObjectName(named("ts", text.suffix));
  auto* grid = new QGridLayout(page);

  tab.recurrence = new QComboBox(page);
  tab.recurrence->setObjectName(named("cbRecurrence", text.suffix));
  tab.recurrence->addItem(tr("Every Day"));
  // Only one recurrence is offered, so the box is disabled and fill resets it to that item.
  tab.recurrence->setEnabled(false);
  tab.time = new QLineEdit(page);
  tab.time->setObjectName(named("meTime", text.suffix));
  tab.time->setInputMask(kTimeMask);
  tab.time->setMaximumWidth(60);

  tab.continueAtEvery = new QCheckBox(tr("Continue at every"), page);
  tab.continueAtEvery->setObjectName(named("chkContinue", text.suffix));
  tab.minutes = new QLineEdit(QStringLiteral("0"), page);
  tab.minutes->setObjectName(named("edContinue", text.suffix));
  tab.minutes->setMaxLength(4);
  tab.minutes->setMaximumWidth(60);
  // Digits only: other keys are dropped, Backspace and Delete still erase.
  tab.minutes->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), tab.minutes));
  // Enabled only while continueAtEvery is checked; fill and continueClicked keep the two in step.
  tab.minutes->setEnabled(false);
  // The lambda captures the tab by reference; the tab lives in the jobs member, so it outlives the
  // connection.
  connect(tab.continueAtEvery, &QCheckBox::clicked, this, [this, &tab](bool on) { continueClicked(tab, on); });

  tab.sequence = new QLineEdit(page);
  tab.sequence->setObjectName(named("edSequence", text.suffix));
  tab.sequence->setMaximumWidth(60);
  // The check box carries the same job caption as its tab.
  tab.enabled = new QCheckBox(qs(scheduler::infoOf(job).caption), page);
  tab.enabled->setObjectName(named("chkJob", text.suffix));

  grid->addWidget(new QLabel(tr(text.interval), page), 0, 0, 1, 3);
  grid->addWidget(tab.recurrence, 1, 0);
  grid->addWidget(tab.time, 1, 1);
  grid->addWidget(tab.continueAtEvery, 2, 0);
  grid->addWidget(tab.minutes, 2, 1);
  grid->addWidget(new QLabel(tr("min"), page), 2, 2);
  grid->addWidget(new QLabel(tr("Schedule Sequence"), page), 3, 0);
  grid->addWidget(tab.sequence, 3, 1);
  grid->addWidget(tab.enabled, 4, 0);
  grid->setColumnStretch(2, 1);
  // Row 5 and column 2 take the extra space, so the controls stay packed at the top left.
  grid->setRowStretch(5, 1);
  return page;
}

void ScheduleSetupDialog::fill(const scheduler::ScheduleSetup& setup) {
  cbProcessInOut->setCurrentIndex(setup.processInOut);
  cbMinimizeScreen->setChecked(setup.minimizeScreen);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const scheduler::JobSetup& job = setup.jobs[i];
    JobTab& tab = jobs[i];
    tab.recurrence->setCurrentIndex(0);
    tab.enabled->setChecked(job.enabled);
    // Spaces in the stored time become the mask's blank; for example, " 9:30" shows as "_9:30".
    tab.time->setText(qs(job.time).replace(QLatin1Char(' '), kBlank));
    tab.sequence->setText(qs(job.sequence));
    tab.minutes->setText(qs(job.minutes));
    tab.continueAtEvery->setChecked(job.continueAtEvery);
    // The enable state is set from the stored flag directly, because setChecked does not emit
    // clicked and so does not run continueClicked.
    tab.minutes->setEnabled(job.continueAtEvery);
  }
}

// Turns the field's display text back into the stored form, with blanks as spaces.
std::string ScheduleSetupDialog::shownTime(const QLineEdit& time) {
  QString text = time.displayText();
  // The optional hour digit stands before the required one.
  if (text.size() >= 2 && text[1] == kBlank) std::swap(text[0], text[1]);
  return text.replace(kBlank, QLatin1Char(' ')).toStdString();
}

// Builds a fresh setup from the widgets in job order; the hidden General fields are read too.
scheduler::ScheduleSetup ScheduleSetupDialog::entered() const {
  scheduler::ScheduleSetup setup;
  setup.processInOut = cbProcessInOut->currentIndex();
  setup.minimizeScreen = cbMinimizeScreen->isChecked();
  for (size_t i = 0; i < jobs.size(); ++i) {
    const JobTab& tab = jobs[i];
    scheduler::JobSetup& job = setup.jobs[i];
    job.enabled = tab.enabled->isChecked();
    job.time = shownTime(*tab.time);
    job.sequence = tab.sequence->text().toStdString();
    // Minutes are taken as typed; the validator allows only digits, and the text may also be
    // empty.
    job.minutes = tab.minutes->text().toStdString();
    job.continueAtEvery = tab.continueAtEvery->isChecked();
  }
  return setup;
}

void ScheduleSetupDialog::continueClicked(JobTab& tab, bool on) {
  // A default JobSetup is used only to apply its setContinueAtEvery rule to the typed minutes, and
  // the result is written back into the field.
  scheduler::JobSetup job;
  job.minutes = tab.minutes->text().toStdString();
  job.setContinueAtEvery(on);
  tab.minutes->setText(qs(job.minutes));
  tab.minutes->setEnabled(on);
}

void ScheduleSetupDialog::okClicked() {
  try {
    // entered() is built first and then saved; any std::exception keeps the dialog open and shows
    // its message.
    scheduler::saveScheduleSetup(settings_, entered());
  } catch (const std::exception& e) {
    prompter_.error(e.what());
    return;
  }
  // Reached only after a save that did not throw.
  accept();
}

}  // namespace polling::gui
