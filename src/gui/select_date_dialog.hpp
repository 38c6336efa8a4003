#pragma once
// The date dialog "Select Date": one date with OK and Cancel. The schedule runner asks it
// for each job's first run date; the window's prompter calls ask().
#include <QDialog>
#include <chrono>
#include <optional>

class QLabel;
class QPushButton;

namespace polling::gui {

class DateField;

class SelectDateDialog : public QDialog {
  Q_OBJECT
 public:
  // The picker starts on `initial` (the callers hand over today).
  explicit SelectDateDialog(std::chrono::year_month_day initial, QWidget* parent = nullptr);

  // Shows the dialog modally under `caption` (empty: "Select Date") and returns the local
  // midnight of the chosen day, or nothing for Cancel or the close box.
  static std::optional<std::chrono::system_clock::time_point> ask(QWidget* parent, const QString& caption,
                                                                   std::chrono::system_clock::time_point initial);

  std::chrono::year_month_day selectedDay() const;

  QLabel* dateLabel;
  DateField* dateField;
  QPushButton* okButton;  // OK
  QPushButton* cancelButton;  // Cancel
};

}  // namespace polling::gui
