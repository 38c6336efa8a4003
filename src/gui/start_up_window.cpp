/*
 * Builds a frameless splash window: a title strip in highlight colours inside a boxed frame, above
 * a row holding the computer icon and a bold "Please Wait...", with a progress bar hidden beneath
 * them. showNow() serves start-up, before the event loop runs: it shows the window and pumps
 * events until the window is exposed, for at most one second. The tidy-up's show() turns the same
 * window into a progress window by hiding icon and text, setting the caption as the title and
 * showing the bar. setProgress() then moves the bar and close() closes the window. The window
 * centres itself on the primary screen's available area.
 */
#include "gui/start_up_window.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include "gui/font_scale.hpp"

namespace polling::gui {

StartUpWindow::StartUpWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmStartLoad"));
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("lblTitle"));
  title_->setAlignment(Qt::AlignCenter);
  // The strip takes the palette's highlight colours and stands in for the title bar that the
  // frameless window lacks.
  title_->setStyleSheet(QStringLiteral("QLabel { background: palette(highlight); color: palette(highlighted-text);"
                                       " font-weight: bold; padding: 3px; }"));
  showTitle(tr("Zorvan POS Polling Module"));
  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("imgProgram"));
  picture_->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  picture_->setFixedSize(32, 32);
  text_ = new QLabel(tr("Please Wait..."), this);
  text_->setObjectName(QStringLiteral("lblWait"));
  QFont bold = text_->font();
  bold.setBold(true);
  text_->setFont(bold);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("pbProgress"));
  // The bar runs from 0 to 100, so callers pass percentages.
  bar_->setRange(0, 100);
  bar_->setVisible(false);

  auto* row = new QHBoxLayout;
  row->addWidget(picture_);
  row->addWidget(text_, 1);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(title_);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(9, 6, 9, 9);
  body->addLayout(row);
  body->addWidget(bar_);
  layout->addLayout(body, 1);
  // The form's 300 x 90 and a title bar of its own.
  setFixedSize(fontScaled(this, QSize(300, 109)));
  // The window is centred only when a primary screen exists, using the fixed size set just above;
  // without a screen the window keeps its default position.
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void StartUpWindow::showNow() {
  QWidget::show();
  // The window manager maps the window a moment later; painted before that, it would stay
  // blank while the databases open.
  QElapsedTimer waited;
  waited.start();
  // Polls in 20 ms slices until the native window reports being exposed, and gives up after 1000
  // ms so that a window manager that never reports exposure cannot stall start-up.
  while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < 1000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  // repaint() paints at once instead of queuing an update, and the final processEvents pushes the
  // painting to the screen.
  repaint();
  QApplication::processEvents();
}

void StartUpWindow::show(const std::string& caption, int percent) {
  // Each call hides icon and text, shows the bar and repaints, then processes events itself, so
  // the change shows even while the caller keeps the thread busy.
  picture_->setVisible(false);
  text_->setVisible(false);
  showTitle(tr(caption.c_str()));
  bar_->setVisible(true);
  bar_->setValue(percent);
  QWidget::show();
  repaint();
  QApplication::processEvents();
}

void StartUpWindow::showTitle(const QString& title) {
  setWindowTitle(title);
  title_->setText(title);
}

void StartUpWindow::setProgress(int percent) { bar_->setValue(percent); }

void StartUpWindow::close() { QWidget::close(); }

}  // namespace polling::gui
