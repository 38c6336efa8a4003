#pragma once
// Driving the dialogs as a person would: typing a date into a date field and leaving
// it, clicking a button.
#include <QApplication>
#include <QDateEdit>
#include <QTest>
#include <QWidget>
#include <string>

namespace polling::test {

// Shows a window and makes it the active one, so that focus moves as on a desktop.
inline bool showActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// Types "DD/MM/YYYY" into the field, then leaves it with Tab.
inline void typeDate(QDateEdit& field, const std::string& text) {
  field.setFocus(Qt::TabFocusReason);
  // Day, month and year one after the other, each typed over its selected section.
  const QStringList parts = QString::fromStdString(text).split('/');
  const QDateTimeEdit::Section sections[] = {QDateTimeEdit::DaySection, QDateTimeEdit::MonthSection,
                                             QDateTimeEdit::YearSection};
  for (int i = 0; i < 3 && i < parts.size(); ++i) {
    field.setSelectedSection(sections[i]);
    QTest::keyClicks(&field, parts[i]);
  }
  QTest::keyClick(&field, Qt::Key_Tab);
}

inline std::string shown(const QDateEdit& field) { return field.text().toStdString(); }

}  // namespace polling::test
