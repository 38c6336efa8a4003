#include "gui/main_window.hpp"

#include <QApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/start_up.hpp"
#include "gui/message_prompter.hpp"
#include "gui/start_up_window.hpp"
#include "gui/window_support.hpp"
#include "logs/log_writer.hpp"
#include "platform/ini_file.hpp"
#include "platform/program_dir.hpp"
#include "platform/stop_signals.hpp"

namespace polling::gui {
namespace {

bool haveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

void reportNoDisplay() {
  std::cerr << "zorvan-polling: no display for the desktop program; give a command instead (see --help)\n";
}

// While the application object connects to the display: a display that cannot be opened
// is Qt's fatal error, which would abort the process. Nothing is held yet, so the program
// ends at once with the message and exit code of a missing display.
QtMessageHandler previousHandler = nullptr;
void endOnFatalConnect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    reportNoDisplay();
    std::_Exit(2);
  }
  if (previousHandler) previousHandler(type, context, message);
}

// The language named by the user's localizer setting, from the program's Language folder.
void loadLanguage(QApplication& application, QTranslator& translator) {
  const QString language = QSettings(QStringLiteral("Zorvan Pos Office"), QStringLiteral("Localizer"))
                               .value(QStringLiteral("LocalizerExt"))
                               .toString();
  if (language.isEmpty()) return;
  const QString folder = qs(programDir()) + QStringLiteral("/Language");
  if (translator.load(language, folder)) application.installTranslator(&translator);
}

}  // namespace

int runDesktop(int argc, char** argv) {
  if (!haveDisplay()) {
    reportNoDisplay();
    return 2;
  }
  // Before the application and the database engine start their threads, which inherit the
  // mask that holds the stop signals back.
  StopSignals stopSignals;
  previousHandler = qInstallMessageHandler(endOnFatalConnect);
  QApplication application(argc, argv);
  qInstallMessageHandler(previousHandler);
  QApplication::setApplicationName(QStringLiteral("Zorvan POS Polling Module"));
  MessagePrompter prompter;
  const auto lock = app::checkPreviousInstance(app::kInstanceName, prompter);
  if (!lock) return 1;
  // A line of a settings file that is not read is told in the polling log, which the
  // window shows; standard error when the log cannot be written.
  setIniWarningReceiver([](const std::string& text) {
    try {
      logs::writePollingLog(logs::kStep, "", text + "   (Warning)");
    } catch (const std::exception&) {
      std::cerr << "Warning: " << text << std::endl;
    }
  });
  QTranslator translator;
  loadLanguage(application, translator);
  QApplication::setApplicationName(QApplication::translate("polling::gui::MainWindow", "Zorvan POS Polling Module"));

  StartUpWindow startLoad;
  startLoad.showNow();
  std::optional<app::MainCore> core;
  try {
    core.emplace(prompter);
  } catch (const std::exception& e) {
    startLoad.QWidget::close();
    prompter.error(e.what());
    return 1;
  }
  MainWindow window(*core, prompter);
  // A stop signal ends the program as Exit does; one that came during the start is taken
  // as soon as the loop runs.
  QSocketNotifier stopNotifier(stopSignals.fd(), QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, &window, [&] {
    if (!stopSignals.take().empty()) window.close();
  });
  window.showMaximized();
  startLoad.QWidget::close();
  // Without its own store the program ends as soon as its loop runs.
  if (core->terminateRequested()) QTimer::singleShot(0, &application, &QCoreApplication::quit);
  const int code = QApplication::exec();
  return core->terminateRequested() ? 1 : code;
}

}  // namespace polling::gui
