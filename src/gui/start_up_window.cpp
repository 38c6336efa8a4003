#include "gui/start_up_window.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/font_scale.hpp"

namespace polling::gui {

TfrmStartLoad::TfrmStartLoad(QWidget* parent)
    // A title and no title-bar buttons. A window that asks for no function at all gets
    // every function from the window manager, buttons included; maximising is the one
    // asked for, which a window of fixed size cannot do, so no button shows.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint) {
  setObjectName(QStringLiteral("frmStartLoad"));
  setWindowTitle(tr("Zorvan POS Polling Module"));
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
  bar_->setRange(0, 100);
  bar_->setVisible(false);

  auto* row = new QHBoxLayout;
  row->addWidget(picture_);
  row->addWidget(text_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(bar_);
  setFixedSize(fontScaled(this, QSize(300, 90)));
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmStartLoad::showNow() {
  QWidget::show();
  repaint();
  QApplication::processEvents();
}

void TfrmStartLoad::show(const std::string& caption, int percent) {
  picture_->setVisible(false);
  text_->setVisible(false);
  setWindowTitle(tr(caption.c_str()));
  bar_->setVisible(true);
  bar_->setValue(percent);
  QWidget::show();
  repaint();
  QApplication::processEvents();
}

void TfrmStartLoad::setProgress(int percent) { bar_->setValue(percent); }

void TfrmStartLoad::close() { QWidget::close(); }

}  // namespace polling::gui
