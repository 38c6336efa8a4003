/*
 * Records every call a run makes on its view into public vectors, in call order, so a test can
 * read back what was shown; textsOf and positionsOf filter those records by label or gauge, and
 * repaint records nothing.
 */
#pragma once
// A run view that remembers what a run showed.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/run_view.hpp"

namespace polling::test {

class RecordingView final : public app::RunView {
 public:
  void setText(app::RunLabel label, const std::string& text) override { texts.emplace_back(label, text); }
  void setProgress(app::RunGauge gauge, int percent) override { progress.emplace_back(gauge, percent); }
  void setColour(app::RunGauge gauge, app::GaugeColour colour) override { colours.emplace_back(gauge, colour); }
  void traceLine(const std::string& line) override { trace.push_back(line); }
  void repaint() override {}
  // Only records the requested rest and returns at once, so a run under test never actually waits.
  void pause(std::chrono::milliseconds rest) override { pauses.push_back(rest); }

  // Every text `label` showed, in order.
  std::vector<std::string> textsOf(app::RunLabel label) const {
    std::vector<std::string> out;
    for (const auto& [l, text] : texts)
      if (l == label) out.push_back(text);
    return out;
  }
  // Every position of `gauge`, in order.
  std::vector<int> positionsOf(app::RunGauge gauge) const {
    std::vector<int> out;
    for (const auto& [g, percent] : progress)
      if (g == gauge) out.push_back(percent);
    return out;
  }

  // One entry per setText call, repeats included, so textsOf returns the same text twice if it was
  // set twice.
  std::vector<std::pair<app::RunLabel, std::string>> texts;
  std::vector<std::pair<app::RunGauge, int>> progress;
  std::vector<std::pair<app::RunGauge, app::GaugeColour>> colours;
  std::vector<std::string> trace;
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace polling::test
