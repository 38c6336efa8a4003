/*
 * Builds the Please Wait dialog and the ProgressDialogView that drives it for the core. The view
 * creates a new ProgressDialog on open and destroys it on close, so each setter first checks for a
 * dialog and does nothing between walks. Messages go through the translator under the
 * ProgressDialog context, while counters are shown as given. processEvents lets repaints and
 * timers run while user input stays held back.
 */
#include "gui/progress_dialog.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "gui/font_scale.hpp"
#include "gui/run_view_widget.hpp"

namespace polling::gui {

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("dlgProgress");
  setWindowTitle(tr("Please Wait ..."));
  // No close box: the walk, not the user, ends the dialog.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  outer->addWidget(panel);
  auto* box = new QVBoxLayout(panel);
  lblMessage = new QLabel(tr("Please Wait ..."), panel);
  lblMessage->setObjectName("lblMessage");
  lblMessage->setTextFormat(Qt::PlainText);
  lblCounter = new QLabel("0 / 0", panel);
  lblCounter->setObjectName("lblCounter");
  lblCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  percentBar = new QProgressBar(panel);
  percentBar->setObjectName("percentBar");
  // The bar takes whole percentages from 0 to 100, as setPercent passes them.
  percentBar->setRange(0, 100);
  percentBar->setValue(0);
  paintGauge(*percentBar, QColor(0, 128, 0));
  box->addWidget(lblMessage);
  box->addWidget(lblCounter);
  box->addWidget(percentBar);
  setFixedSize(fontScaled(this, QSize(360, 120)));
}

ProgressDialogView::~ProgressDialogView() = default;

void ProgressDialogView::open() {
  // Replacing dialog_ destroys any dialog left from an earlier open that had no close.
  dialog_ = std::make_unique<ProgressDialog>(parent_);
  dialog_->show();
}

void ProgressDialogView::setMessage(const std::string& text) {
  // The text itself is the translation key; a text with no entry is shown unchanged.
  if (dialog_) dialog_->lblMessage->setText(QCoreApplication::translate("polling::gui::ProgressDialog", text.c_str()));
}

void ProgressDialogView::setCounter(const std::string& text) {
  if (dialog_) dialog_->lblCounter->setText(QString::fromStdString(text));
}

void ProgressDialogView::setPercent(int percent) {
  if (dialog_) dialog_->percentBar->setValue(percent);
}

void ProgressDialogView::processEvents() {
  // The same rule as the run dialogs: repaint and let timers tick, keep input out.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Resetting deletes the dialog, so dialog() returns null afterwards and the setters do nothing.
void ProgressDialogView::close() { dialog_.reset(); }

}  // namespace polling::gui
