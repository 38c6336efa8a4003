#include "gui/date_field.hpp"

namespace polling::gui {

QDate toQDate(std::chrono::year_month_day day) {
  return QDate(int(day.year()), unsigned(day.month()), unsigned(day.day()));
}

std::chrono::year_month_day toDay(QDate date) {
  return std::chrono::year_month_day{std::chrono::year(date.year()), std::chrono::month(unsigned(date.month())),
                                     std::chrono::day(unsigned(date.day()))};
}

DateField::DateField(QWidget* parent) : QDateEdit(parent) {
  // The short date of the whole program, whatever the desktop's locale says.
  setDisplayFormat("dd/MM/yyyy");
  setCalendarPopup(true);
}

}  // namespace polling::gui
