#include "gui/main_window.hpp"

#include <QAction>

#include "gui/process_in_dialog.hpp"
#include "gui/process_out_dialog.hpp"
#include "gui/schedule_setup_dialog.hpp"
#include "gui/select_date_dialog.hpp"
#include "gui/summaries_page.hpp"
#include "gui/window_support.hpp"
#include "process_in/waiting_packages.hpp"
#include "scheduler/scheduled_jobs.hpp"

namespace polling::gui {

void MainWindow::scheduleSetup() {
  if (core_.scheduleRunning) return;
  ScheduleSetupDialog dialog(core_.settings, prompter_, this);
  dialog.exec();
}

void MainWindow::scheduleStart() {
  guarded([this] {
    runner_.toggle([this](const std::string& caption, TimePoint today) {
      return SelectDateDialog::ask(this, qs(caption), today);
    });
  });
  // Whatever the start showed, the window shows the runner's state after it.
  scheduleChanged();
}

void MainWindow::scheduleChanged() {
  core_.scheduleRunning = runner_.running();
  mnuScheduleStart_->setChecked(runner_.running());
  showScheduleList();
}

void MainWindow::showScheduleList() { summaries_->showSchedule(runner_.list()); }

// A tick delivered while a run lets window events through finds the runner busy and
// starts nothing.
void MainWindow::scheduleTick() {
  guarded([this] {
    if (runner_.tick().empty()) return;
    showScheduleList();
    listStations();
    showPollingLog();
  });
}

scheduler::JobOutcome MainWindow::scheduledProcessOut() {
  ProcessOutDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, this);
  const bool completed = dialog.runScheduled();
  if (dialog.runStarted()) showSummaries();
  return scheduler::processOutOutcome(completed);
}

// With PROCESS_IN_WAITING the packages of earlier days are taken in first (logged, as the
// headless schedule does), then the dialog runs on the day's packages.
scheduler::JobOutcome MainWindow::scheduledProcessIn() {
  const std::chrono::year_month_day day = deriveProcessInPreset();
  process_in::TakeIn earlier;
  if (core_.settings.read(settings::kProcessInWaiting) == "1") {
    app::NullRunView view;
    process_in::NullProgressView progress;
    earlier = process_in::takeInEarlierDays(core_.dm, core_.settings, core_.identity, view, progress, day);
  }
  ProcessInDialog dialog(core_.dm, core_.settings, core_.identity, prompter_, day, this);
  const bool completed = dialog.runScheduled();
  if (dialog.okPressed() || earlier.packagesTakenIn > 0) showSummaries();
  return scheduler::processInOutcome(completed && earlier.completed,
                                     dialog.packagesTakenIn() + earlier.packagesTakenIn);
}

}  // namespace polling::gui
