/*
 * Builds the "Select Date" dialog: a label and a date field above OK and Cancel, with OK as the
 * default button so that Return accepts. ask() creates one on the stack, starting on the local day
 * of the given time point, runs it modally and turns the chosen day back into a time point; Cancel
 * or the close box gives an empty result.
 */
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

// The dialog has a fixed size, and the Windows hint drops the resize grip; the 260 x 90 base size
// goes through fontScaled only at the end, once every child exists.
SelectDateDialog::SelectDateDialog(std::chrono::year_month_day initial, QWidget* parent) : QDialog(parent) {
  setObjectName("dlgSelectDate");
  setWindowTitle(tr("Select Date"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* outer = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  dateLabel = new QLabel(tr("Select Date : "), this);
  dateField = new DateField(this);
  dateField->setObjectName("dateField");
  dateField->setDay(initial);
  dateLabel->setBuddy(dateField);
  row->addWidget(dateLabel);
  row->addWidget(dateField, 1);
  outer->addLayout(row);
  okButton = dialogButton(tr("OK"), "okButton", this);
  okButton->setDefault(true);
  cancelButton = dialogButton(tr("Cancel"), "cancelButton", this);
  addButtonRow(outer, {okButton, cancelButton});
  // OK accepts and Cancel rejects; ask() tells the two apart only through the result of exec().
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(fontScaled(this, QSize(260, 90)));
}

std::chrono::year_month_day SelectDateDialog::selectedDay() const { return dateField->day(); }

std::optional<std::chrono::system_clock::time_point> SelectDateDialog::ask(QWidget* parent, const QString& caption,
                                                                         std::chrono::system_clock::time_point initial) {
  SelectDateDialog dialog(localDay(initial), parent);
  if (!caption.isEmpty()) dialog.setWindowTitle(caption);
  // A job's caption makes a title longer than the dialog is wide.
  dialog.setFixedWidth(std::max(dialog.width(), titleBarWidth(&dialog, dialog.windowTitle())));
  // Every result other than Accepted, the close box included, becomes std::nullopt.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Only the day goes back, through localMidnight, so the time of day in `initial` is dropped: a
  // start at 15:30 returns 00:00 of the chosen day.
  return localMidnight(dialog.selectedDay());
}

}  // namespace polling::gui
