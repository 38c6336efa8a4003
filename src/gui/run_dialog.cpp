/*
 * Implements the shared run dialog: the OK and Close buttons, the translated title, refusing
 * reject while running_ is set, and the two ways a run starts. A user click goes through
 * reportErrors, so failures reach the prompter. runScheduled instead shows the dialog without
 * modality, waits, calls pressOk directly and closes the dialog on every exit.
 */
#include "gui/run_dialog.hpp"

#include <QEventLoop>
#include <QTimer>

#include "gui/dialog_buttons.hpp"
#include "gui/run_view_widget.hpp"
#include "gui/window_support.hpp"

namespace polling::gui {

RunDialog::RunDialog(app::Prompter& prompter, const QString& dateTimeCaption, QWidget* parent)
    : QDialog(parent), prompter_(prompter), view_(new RunViewWidget(dateTimeCaption, this)) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

void RunDialog::setCaption(const std::string& core, std::string_view name, const QString& translatedName) {
  // For example, the core caption "Process Out...[ Last Process Date : Nil ]" with name "Process
  // Out" keeps its tail after the translated name, and a caption without that prefix is shown as
  // it is.
  setWindowTitle(core.starts_with(name) ? translatedName + QString::fromStdString(core.substr(name.size()))
                                        : QString::fromStdString(core));
}

void RunDialog::addButtons(QBoxLayout* layout, QWidget* owner) {
  okButton = dialogButton(tr("OK"), "okButton", owner);
  closeButton = dialogButton(tr("Close"), "closeButton", owner);
  okButton->setAutoDefault(false);
  closeButton->setAutoDefault(false);
  layout->addWidget(okButton);
  layout->addWidget(closeButton);
  connect(okButton, &QPushButton::clicked, this, &RunDialog::okClicked);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

void RunDialog::reject() {
  if (!running_) QDialog::reject();
}

void RunDialog::okClicked() {
  reportErrors(prompter_, [this] { pressOk(); });
}

bool RunDialog::runScheduled(std::chrono::milliseconds wait) {
  setModal(false);
  show();
  QEventLoop pause;
  QTimer::singleShot(wait, &pause, &QEventLoop::quit);
  pause.exec(QEventLoop::ExcludeUserInputEvents);
  // The guard is declared after the wait, so the dialog closes whether pressOk returns or throws.
  const struct CloseAtEnd {
    QDialog& dialog;
    ~CloseAtEnd() { dialog.close(); }
  } closeAtEnd{*this};
  return pressOk();
}

}  // namespace polling::gui
