#pragma once
// The run view of the headless front end. Written to a file or a pipe, every label change
// becomes a line, headed by the caption the dialog shows beside that label, and the
// station gauge is printed when it moves. Written to a terminal, one status line is kept
// up to date in place instead (station, table, per cent of the station's steps and of the
// stations), so that a run of minutes shows that it moves without filling the screen.
#include <array>
#include <ostream>
#include <string>

#include "platform/run_view.hpp"

namespace polling::cli {

class ConsoleView final : public app::RunView {
 public:
  // `activity` names the run in the date/time caption: "Process Out", "Process In".
  // `terminal`: keep one status line `width` characters wide instead of writing lines.
  ConsoleView(std::ostream& out, std::string activity, bool terminal = false, int width = 80)
      : out_(out), activity_(std::move(activity)), terminal_(terminal), width_(width) {}
  // On standard output, as a terminal when it is one.
  static ConsoleView onStandardOutput(std::string activity);
  // Ends the status line.
  ~ConsoleView() override;

  void setText(app::RunLabel label, const std::string& text) override;
  void setProgress(app::RunGauge gauge, int percent) override;
  void setColour(app::RunGauge, app::GaugeColour) override {}
  void traceLine(const std::string& line) override;
  void repaint() override;

 private:
  std::string statusLine() const;

  std::ostream& out_;
  std::string activity_;
  bool terminal_;
  int width_;
  std::array<std::string, 6> texts_;
  std::array<int, 2> percents_{-1, -1};
  bool lineShown_ = false;
};

}  // namespace polling::cli
