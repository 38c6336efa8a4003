#pragma once
// The run view of the headless front end. Written to a terminal, one status line is kept
// up to date in place (station, table, per cent of the station's steps and of the
// stations), so that a run of minutes shows that it moves without filling the screen.
// Written to a file or a pipe (a journal), the labels, gauges and the trace of the steps
// print nothing: what counts there is one line per station and package with its outcome
// and the rows of each table, the warnings, and the summary at the end.
#include <array>
#include <map>
#include <ostream>
#include <string>

#include "platform/package_journal.hpp"
#include "platform/run_view.hpp"

namespace polling::cli {

class ConsoleView final : public app::RunView, public app::PackageJournal {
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
  // "Station 0001: R-2026-12-12-0001.#ZV taken in (POS_SALES 2, POS_SALESDTL 1)".
  void packageDone(const app::PackageReport& report) override;
  // "Process Out: 2 packages built, 0 failed": the run's main outcomes always, the others
  // when they occurred.
  std::string summary() const;
  // Ends the run's output with the summary line, in place of the status line.
  void printSummary();

 private:
  std::string statusLine() const;
  // One line below the status line.
  void printLine(const std::string& line);

  std::ostream& out_;
  std::string activity_;
  bool terminal_;
  int width_;
  std::array<std::string, 6> texts_;
  std::array<int, 2> percents_{-1, -1};
  bool lineShown_ = false;
  std::map<std::string, int> outcomes_;
};

}  // namespace polling::cli
