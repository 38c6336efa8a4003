#pragma once
// The date fields of the dialogs: a whole day shown as "dd/MM/yyyy" with a calendar to
// pick from, read and set as the core's calendar days.
#include <QDateEdit>
#include <chrono>

namespace polling::gui {

QDate toQDate(std::chrono::year_month_day day);
std::chrono::year_month_day toDay(QDate date);

class DateField : public QDateEdit {
  Q_OBJECT
 public:
  explicit DateField(QWidget* parent = nullptr);
  std::chrono::year_month_day day() const { return toDay(date()); }
  void setDay(std::chrono::year_month_day day) { setDate(toQDate(day)); }
};

}  // namespace polling::gui
