#pragma once
// Pictures of the windows for the README: a test saves the window it drives when
// POLLING_SCREENSHOTS_DIR names a directory, and does nothing otherwise.
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace polling::test {

inline void saveScreenshot(QWidget& window, const std::string& name) {
  const char* dir = std::getenv("POLLING_SCREENSHOTS_DIR");
  if (!dir || !*dir) return;
  QDir().mkpath(dir);
  window.grab().save(QDir(dir).filePath(QString::fromStdString(name)));
}

}  // namespace polling::test
