#include "gui/message_prompter.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "gui/font_scale.hpp"
#include "gui/select_date_dialog.hpp"

namespace polling::gui {
namespace {

// The core's texts are looked up in the language file too, under their own context, so
// that a translation can cover the messages as well as the captions.
QString shown(const std::string& text) {
  return QCoreApplication::translate("polling::core", text.c_str());
}

QString boxTitle() { return QApplication::applicationName(); }

// A message box sizes itself to its text; under a short text the program's name in the
// title bar would be cut, so the box is made as wide as its title needs.
QMessageBox::StandardButton showBox(QMessageBox::Icon icon, const std::string& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
  QMessageBox box(icon, boxTitle(), shown(text), buttons, QApplication::activeWindow());
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(titleBarWidth(&box, boxTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void MessagePrompter::error(const std::string& text) {
  showBox(QMessageBox::Critical, text, QMessageBox::Ok);
}

void MessagePrompter::information(const std::string& text) {
  showBox(QMessageBox::Information, text, QMessageBox::Ok);
}

bool MessagePrompter::confirm(const std::string& text) {
  return showBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

std::optional<std::chrono::system_clock::time_point> MessagePrompter::selectDate(
    std::chrono::system_clock::time_point initial) {
  return SelectDateDialog::ask(QApplication::activeWindow(), QString(), initial);
}

}  // namespace polling::gui
