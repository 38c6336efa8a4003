#pragma once
// The run view of the headless front end: every label change becomes a line on standard
// output, headed by the caption the dialog shows beside that label, and the station
// gauge is printed when it moves.
#include <array>
#include <ostream>
#include <string>

#include "platform/run_view.hpp"

namespace polling::cli {

class ConsoleView final : public app::RunView {
 public:
  // `activity` names the run in the date/time caption: "Process Out", "Process In".
  ConsoleView(std::ostream& out, std::string activity) : out_(out), activity_(std::move(activity)) {}
  void setText(app::RunLabel label, const std::string& text) override;
  void setProgress(app::RunGauge gauge, int percent) override;
  void setColour(app::RunGauge, app::GaugeColour) override {}
  void traceLine(const std::string& line) override;
  void repaint() override { out_.flush(); }

 private:
  std::ostream& out_;
  std::string activity_;
  std::array<std::string, 6> texts_;
  int stationPercent_ = -1;
};

}  // namespace polling::cli
