#pragma once
// The part the Process Out and Process In dialogs share: the six labels with their
// captions and the two gauges, driven by a run through app::RunView. The run stays on
// the user-interface thread; at each repaint the widget lets window events through
// except user input, so the clock ticks and the dialog repaints while nothing the user
// does reaches a dialog in the middle of its run.
#include <QColor>
#include <QWidget>
#include <array>

#include "platform/run_view.hpp"

class QLabel;
class QProgressBar;
class QPlainTextEdit;

namespace polling::gui {

class RunViewWidget : public QWidget, public app::RunView {
  Q_OBJECT
 public:
  // `dateTimeCaption`: "Process Out Date/Time :" or "Process In Date/Time :".
  explicit RunViewWidget(const QString& dateTimeCaption, QWidget* parent = nullptr);

  // Trace lines go to this memo; without one they are dropped (Process Out has none).
  void setTraceMemo(QPlainTextEdit* memo) { memo_ = memo; }

  QLabel* label(app::RunLabel which) const { return labels_[static_cast<size_t>(which)]; }
  QProgressBar* gauge(app::RunGauge which) const { return gauges_[static_cast<size_t>(which)]; }
  QColor colour(app::RunGauge which) const { return colours_[static_cast<size_t>(which)]; }
  static QColor colourOf(app::GaugeColour colour);

  void setText(app::RunLabel label, const std::string& text) override;
  void setProgress(app::RunGauge gauge, int percent) override;
  void setColour(app::RunGauge gauge, app::GaugeColour colour) override;
  void traceLine(const std::string& line) override;
  void repaint() override;
  // Lets window events but user input through for the time of the rest.
  void pause(std::chrono::milliseconds rest) override;

 private:
  std::array<QLabel*, 6> labels_{};
  std::array<QProgressBar*, 2> gauges_{};
  std::array<QColor, 2> colours_{};
  QPlainTextEdit* memo_ = nullptr;
};

// Paints a gauge's bar in a colour; the progress dialog's green bar uses it too.
void paintGauge(QProgressBar& gauge, const QColor& colour);

}  // namespace polling::gui
