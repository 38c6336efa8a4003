#include "gui/main_window.hpp"

#include <QApplication>
#include <QMainWindow>

namespace polling::gui {

int runDesktop(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Zorvan POS Polling Module");
  QMainWindow window;
  window.setWindowTitle("Zorvan POS Polling Module");
  window.show();
  return QApplication::exec();
}

}  // namespace polling::app
