#pragma once
// The Schedule Setup dialog: the five tabs over section SCHEDULE of Polling.ini, read
// by the core's loadScheduleSetup() when it opens and written by saveScheduleSetup() on
// "OK"; "Cancel" writes nothing. Opened modally by the main window while the schedule
// does not run.
//
// The constructor throws settings::ConversionError when a job's minutes are not a whole
// number: the dialog then does not open. "OK" shows a value the settings refuse (a line
// break in a box) through the prompter, writes nothing and stays open.
#include <QDialog>
#include <array>

#include "platform/prompter.hpp"
#include "scheduler/schedule_jobs.hpp"
#include "scheduler/schedule_setup.hpp"
#include "settings/settings.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace polling::gui {

class ScheduleSetupDialog : public QDialog {
  Q_OBJECT
 public:
  // The settings and the prompter must outlive the dialog.
  ScheduleSetupDialog(settings::Settings& settings, app::Prompter& prompter, QWidget* parent = nullptr);

  // The controls of one job's tab.
  struct JobTab {
    QComboBox* recurrence;        // "Every Day", disabled
    QLineEdit* time;              // "!90:00;1;_"
    QCheckBox* continueAtEvery;   // "Continue at every"
    QLineEdit* minutes;           // the repeat in minutes, digits only
    QLineEdit* sequence;          // "Schedule Sequence"
    QCheckBox* enabled;           // named after the job
  };

  QTabWidget* pages;
  QComboBox* cbProcessInOut;   // hidden
  QCheckBox* cbMinimizeScreen; // hidden
  std::array<JobTab, 4> jobs;  // indexed by scheduler::Job
  QPushButton* okButton;        // OK
  QPushButton* cancelButton;        // Cancel

  // The time box's text as it shows it: blanks as spaces, a one-digit hour after a blank.
  static std::string shownTime(const QLineEdit& time);

 private slots:
  void okClicked();

 private:
  QWidget* createJobTab(scheduler::Job job, JobTab& tab);
  void fill(const scheduler::ScheduleSetup& setup);
  scheduler::ScheduleSetup entered() const;
  void continueClicked(JobTab& tab, bool on);

  settings::Settings& settings_;
  app::Prompter& prompter_;
};

}  // namespace polling::gui
