#include "gui/select_date_dialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/date_field.hpp"
#include "platform/date_text.hpp"

namespace polling::gui {

TdlgSelectDate::TdlgSelectDate(std::chrono::year_month_day initial, QWidget* parent) : QDialog(parent) {
  setObjectName("dlgSelectDate");
  setWindowTitle(tr("Select Date"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* outer = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  Label1 = new QLabel(tr("Select Date : "), this);
  wwDBDateTimePicker1 = new DateField(this);
  wwDBDateTimePicker1->setObjectName("wwDBDateTimePicker1");
  wwDBDateTimePicker1->setDay(initial);
  Label1->setBuddy(wwDBDateTimePicker1);
  row->addWidget(Label1);
  row->addWidget(wwDBDateTimePicker1, 1);
  outer->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BitBtn1 = new QPushButton(tr("OK"), this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(tr("Cancel"), this);
  BitBtn2->setObjectName("BitBtn2");
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  outer->addLayout(buttons);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(260, 90);
}

std::chrono::year_month_day TdlgSelectDate::selectedDay() const { return wwDBDateTimePicker1->day(); }

std::optional<std::chrono::system_clock::time_point> TdlgSelectDate::ask(QWidget* parent, const QString& caption,
                                                                         std::chrono::system_clock::time_point initial) {
  TdlgSelectDate dialog(localDay(initial), parent);
  if (!caption.isEmpty()) dialog.setWindowTitle(caption);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return localMidnight(dialog.selectedDay());
}

}  // namespace polling::gui
