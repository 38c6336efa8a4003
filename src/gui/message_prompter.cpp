#include "gui/message_prompter.hpp"

#include <QApplication>
#include <QMessageBox>

#include "gui/select_date_dialog.hpp"

namespace polling::gui {
namespace {

// The core's texts are looked up in the language file too, under their own context, so
// that a translation can cover the messages as well as the captions.
QString shown(const std::string& text) {
  return QCoreApplication::translate("polling::core", text.c_str());
}

QString boxTitle() { return QApplication::applicationName(); }

}  // namespace

void MessagePrompter::error(const std::string& text) {
  QMessageBox::critical(QApplication::activeWindow(), boxTitle(), shown(text), QMessageBox::Ok);
}

void MessagePrompter::information(const std::string& text) {
  QMessageBox::information(QApplication::activeWindow(), boxTitle(), shown(text), QMessageBox::Ok);
}

bool MessagePrompter::confirm(const std::string& text) {
  return QMessageBox::question(QApplication::activeWindow(), boxTitle(), shown(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::chrono::system_clock::time_point> MessagePrompter::selectDate(
    std::chrono::system_clock::time_point initial) {
  return TdlgSelectDate::ask(QApplication::activeWindow(), QString(), initial);
}

}  // namespace polling::gui
