#include "gui/message_prompter.hpp"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "platform/date_text.hpp"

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
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(tr("Select Date"));
  auto* picker = new QDateEdit(&dialog);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  const auto day = localDay(initial);
  picker->setDate(QDate(int(day.year()), unsigned(day.month()), unsigned(day.day())));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr("Select Date : "), &dialog));
  row->addWidget(picker);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(row);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QDate chosen = picker->date();
  return localMidnight(std::chrono::year_month_day{std::chrono::year(chosen.year()),
                                                   std::chrono::month(unsigned(chosen.month())),
                                                   std::chrono::day(unsigned(chosen.day()))});
}

}  // namespace polling::gui
