#include "gui/select_date_dialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/date_field.hpp"
#include "gui/dialog_buttons.hpp"
#include "gui/font_scale.hpp"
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
  BitBtn1 = dialogButton(tr("OK"), "BitBtn1", this);
  BitBtn1->setDefault(true);
  BitBtn2 = dialogButton(tr("Cancel"), "BitBtn2", this);
  addButtonRow(outer, {BitBtn1, BitBtn2});
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(fontScaled(this, QSize(260, 90)));
}

std::chrono::year_month_day TdlgSelectDate::selectedDay() const { return wwDBDateTimePicker1->day(); }

std::optional<std::chrono::system_clock::time_point> TdlgSelectDate::ask(QWidget* parent, const QString& caption,
                                                                         std::chrono::system_clock::time_point initial) {
  TdlgSelectDate dialog(localDay(initial), parent);
  if (!caption.isEmpty()) dialog.setWindowTitle(caption);
  // A job's caption makes a title longer than the dialog is wide.
  dialog.setFixedWidth(std::max(dialog.width(), titleBarWidth(&dialog, dialog.windowTitle())));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return localMidnight(dialog.selectedDay());
}

}  // namespace polling::gui
