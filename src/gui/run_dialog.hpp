#pragma once
// What the Process Out and Process In dialogs have in common around their run: the
// labels and gauges, OK pressed by the user or by the schedule runner, no closing while
// the run works, and the caption taken from the core.
#include <QDialog>
#include <QBoxLayout>
#include <QPushButton>
#include <chrono>
#include <string>

#include "platform/prompter.hpp"

namespace polling::gui {

class RunViewWidget;

class RunDialog : public QDialog {
  Q_OBJECT
 public:
  // The schedule runner's way: shows the dialog without making it modal, waits `wait`
  // with window events let through, presses OK itself and closes the dialog at the end.
  // True when the run completed. An error that ends the run is thrown on to the runner
  // (which logs and shows it) after the dialog closed.
  bool runScheduled(std::chrono::milliseconds wait = std::chrono::milliseconds(500));

  RunViewWidget* view() const { return view_; }
  QPushButton* okButton = nullptr;  // OK
  QPushButton* closeButton = nullptr;  // Close

  // Closing is refused while the run works: the close box is not user input that the
  // run holds back.
  void reject() override;

 protected:
  // `dateTimeCaption`: the caption of lblDateTime.
  RunDialog(app::Prompter& prompter, const QString& dateTimeCaption, QWidget* parent);

  // The core's caption ("Process Out...[ Last Process Date : Nil ]") with the run's
  // name, which it begins with, translated.
  void setCaption(const std::string& core, std::string_view name, const QString& translatedName);

  // Creates OK (okButton, which runs) and Close (closeButton) on `owner` and adds them to
  // `layout`. Neither is a default button: Enter in a date field must not start a run.
  void addButtons(QBoxLayout* layout, QWidget* owner);

  // The run behind OK: true when it completed. Throws what ends the run.
  virtual bool pressOk() = 0;
  // Runs `run` with closing refused.
  template <class Run>
  auto whileRunning(Run&& run) {
    running_ = true;
    const struct Running {
      bool& flag;
      ~Running() { flag = false; }
    } running{running_};
    return run();
  }

 protected slots:
  // OK pressed by the user: an error that ends the run is shown through the prompter and
  // leaves the buttons as the run left them; the dialog is then closed with its close box.
  void okClicked();

 private:
  app::Prompter& prompter_;
  RunViewWidget* view_;
  bool running_ = false;
};

}  // namespace polling::gui
