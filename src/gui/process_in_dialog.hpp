#pragma once
// The Process In dialog: the File Date and the OK button in front of the core's
// process_in::ProcessIn, whose progress it shows, with the "Please Wait ..." dialog
// over it during the record-by-record merges. Opened modally by the main window's
// Process In command, or by the schedule runner through runScheduled().
//
// Below the visible area lies the trace memo; a double click on the dialog shows it.
#include <chrono>
#include <memory>

#include "gui/run_dialog.hpp"
#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"

class QPlainTextEdit;

namespace polling::process_in {
class ProcessIn;
}

namespace polling::gui {

class DateField;
class ProgressDialogView;

class ProcessInDialog : public RunDialog {
  Q_OBJECT
 public:
  // The client heights with the memo hidden and shown.
  static constexpr int kShortHeight = 267;
  static constexpr int kTallHeight = 393;

  // `fileDate`: which day's packages are taken in (the date of the package selected in
  // the main window, or today). Everything given must outlive the dialog.
  ProcessInDialog(stations::PollingData& dm, settings::Settings& settings, const app::StoreIdentity& identity,
                app::Prompter& prompter, std::chrono::year_month_day fileDate, QWidget* parent = nullptr);
  ~ProcessInDialog() override;

  // Set when OK was pressed; the main window then shows its summaries.
  bool okPressed() const;
  // How many packages the run took in.
  int packagesTakenIn() const;

  ProgressDialogView& progress() const { return *progress_; }

  DateField* fileDateField;  // File Date
  QPlainTextEdit* traceMemo;           // trace lines

 protected:
  // A double click on the dialog shows or hides the trace memo.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool pressOk() override;

  std::unique_ptr<ProgressDialogView> progress_;
  std::unique_ptr<process_in::ProcessIn> run_;
};

}  // namespace polling::gui
