#include "gui/run_view_widget.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace polling::gui {

using app::GaugeColour;
using app::RunGauge;
using app::RunLabel;

namespace {

// A value label that shows a text too long for it with its middle left out ("/srv/pol…
// /0001/Files"), so that both ends of a path stay readable; the whole text is its tool tip.
class MiddleElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString elided = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    setToolTip(elided == text() ? QString() : text());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()), elided);
  }
};

}  // namespace

void paintGauge(QProgressBar& gauge, const QColor& colour) {
  // A style sheet, because the platform styles ignore the palette's highlight on bars.
  gauge.setStyleSheet(QString("QProgressBar { border: 1px solid gray; background: white; text-align: center; }"
                              "QProgressBar::chunk { background-color: %1; }")
                          .arg(colour.name()));
}

QColor RunViewWidget::colourOf(GaugeColour colour) {
  switch (colour) {
    case GaugeColour::Blue: return QColor(0, 0, 255);
    case GaugeColour::Maroon: return QColor(128, 0, 0);
    case GaugeColour::Aqua: return QColor(0, 255, 255);
    case GaugeColour::Yellow: return QColor(255, 255, 0);
  }
  return QColor(0, 0, 255);
}

RunViewWidget::RunViewWidget(const QString& dateTimeCaption, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  const QString captions[6] = {tr("Station :"),           tr("Transmission Options :"), tr("DatabaseTable :"),
                               tr("Table Description :"), dateTimeCaption,              tr("Status Of Progress :")};
  for (int i = 0; i < 6; ++i) {
    auto* caption = new QLabel(captions[i], this);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* value = new MiddleElidedLabel(tr("<None>"), this);
    value->setTextFormat(Qt::PlainText);
    value->setMinimumWidth(1);  // a long table description must not widen the fixed dialog
    labels_[i] = value;
    grid->addWidget(caption, i, 0);
    grid->addWidget(value, i, 1);
  }
  // The station and the status are what a glance at a running dialog looks for.
  for (RunLabel l : {RunLabel::lblStation, RunLabel::lblStatus})
    label(l)->setStyleSheet("QLabel { color: navy; font-weight: bold; }");
  label(RunLabel::lblStation)->setObjectName("lblStation");
  label(RunLabel::lblCategory)->setObjectName("lblCategory");
  label(RunLabel::lblFiles)->setObjectName("lblFiles");
  label(RunLabel::lblDesc)->setObjectName("lblDesc");
  label(RunLabel::lblDateTime)->setObjectName("lblDateTime");
  label(RunLabel::lblStatus)->setObjectName("lblStatus");
  grid->setColumnStretch(1, 1);

  for (int g = 0; g < 2; ++g) {
    auto* bar = new QProgressBar(this);
    bar->setObjectName(g == 0 ? "Gauge1" : "Gauge2");
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFixedHeight(18);
    gauges_[g] = bar;
    grid->addWidget(bar, 6 + g, 0, 1, 2);
  }
  setColour(RunGauge::Gauge1, GaugeColour::Blue);
  setColour(RunGauge::Gauge2, GaugeColour::Aqua);
}

void RunViewWidget::setText(RunLabel which, const std::string& text) {
  // The run's fixed texts ("Done", "Completed", the status lines) are translated like
  // every other visible text; station codes and table names have no translation and
  // pass unchanged.
  label(which)->setText(QCoreApplication::translate("polling::gui::RunViewWidget", text.c_str()));
}

void RunViewWidget::setProgress(RunGauge which, int percent) { gauge(which)->setValue(percent); }

void RunViewWidget::setColour(RunGauge which, GaugeColour colour) {
  colours_[static_cast<size_t>(which)] = colourOf(colour);
  paintGauge(*gauge(which), colourOf(colour));
}

void RunViewWidget::traceLine(const std::string& line) {
  if (memo_) memo_->appendPlainText(QString::fromStdString(line));
}

void RunViewWidget::repaint() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RunViewWidget::pause(std::chrono::milliseconds rest) {
  QEventLoop loop;
  QTimer::singleShot(rest, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace polling::gui
