#pragma once
// What a run (Process Out, Process In, the store data initiation) shows while it works:
// the labels, the two gauges and the trace memo of the run dialogs. The Qt dialogs show
// it, the headless front end prints it, tests record it. A view never throws.
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>

namespace polling::app {

// The labels of the run dialogs, by the dialogs' own names.
enum class RunLabel { lblStation, lblCategory, lblFiles, lblDesc, lblDateTime, lblStatus };

// Gauge1: stations done; Gauge2: the steps of the current station (packing, unpacking).
enum class RunGauge { Gauge1, Gauge2 };

enum class GaugeColour { Blue, Maroon, Aqua, Yellow };

inline constexpr std::string_view kWarningLead = "Warning: ";

class RunView {
 public:
  virtual ~RunView() = default;
  virtual void setText(RunLabel label, const std::string& text) = 0;
  // Every gauge of the runs counts in per cent, 0 to 100.
  virtual void setProgress(RunGauge gauge, int percent) = 0;
  virtual void setColour(RunGauge gauge, GaugeColour colour) = 0;
  // Appends one line to the trace memo. A line that starts with kWarningLead warns of
  // data the run leaves out, for whoever reads the run's output; the others show its
  // steps as they go.
  virtual void traceLine(const std::string& line) = 0;
  // Shows what was set so far; the Qt view lets pending window events through here.
  virtual void repaint() = 0;
  // The rest after some copy steps, so that a window shows each step before the next
  // begins. A view without a window has nothing to show: it does not rest.
  virtual void pause(std::chrono::milliseconds) {}
};

// A view that shows nothing, for runs without a window or a listener.
class NullRunView final : public RunView {
 public:
  void setText(RunLabel, const std::string&) override {}
  void setProgress(RunGauge, int) override {}
  void setColour(RunGauge, GaugeColour) override {}
  void traceLine(const std::string&) override {}
  void repaint() override {}
};

// `n` of `total` in per cent, rounded to the nearest whole number, halves to even, as
// the gauges of the runs count. `total` is greater than 0.
inline int percentOf(int n, int total) {
  return static_cast<int>(std::nearbyint(100.0 * n / total));
}

}  // namespace polling::app
