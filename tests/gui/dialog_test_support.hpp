#pragma once
// Driving the dialogs as a person would: typing a date into a date field and leaving
// it, clicking a button, acting inside a modal dialog.
#include <QApplication>
#include <QDateEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <type_traits>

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

// Does `act`, and `inDialog` inside the modal Dialog that `act` opens: the dialog is
// looked for once the event loop runs, that is once it shows. `inDialog` is not called
// when no modal Dialog is open then. Returns what `act` returns.
template <class Dialog, class Act>
auto inModalDialog(Act&& act, std::function<void(Dialog&)> inDialog) {
  QTimer::singleShot(0, [inDialog = std::move(inDialog)] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) inDialog(*dialog);
  });
  // When `act` opened no dialog the look for it still waits: done now, it cannot act
  // inside a later dialog.
  const auto lookedFor = [] { QCoreApplication::processEvents(); };
  if constexpr (std::is_void_v<decltype(act())>) {
    act();
    lookedFor();
  } else {
    auto result = act();
    lookedFor();
    return result;
  }
}

}  // namespace polling::test
