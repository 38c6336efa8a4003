// What the headless runs show: lines on a pipe, one status line kept in place on a
// terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <vector>

#include "cli/console_view.hpp"

namespace polling::cli {
namespace {

using app::RunGauge;
using app::RunLabel;

// A station's first steps, as the run reports them.
void run(ConsoleView& view) {
  view.setProgress(RunGauge::Gauge1, 50);
  view.setText(RunLabel::lblStation, "0001");
  view.setText(RunLabel::lblStatus, "Preparation Data In Progress...");
  view.setText(RunLabel::lblFiles, "MAS_Region");
  view.setProgress(RunGauge::Gauge2, 20);
  view.repaint();
  view.setText(RunLabel::lblFiles, "/srv/DB/Polling/Out/0001/Resume/M01-0001.#ZV");
  view.setProgress(RunGauge::Gauge2, 40);
  view.repaint();
  view.traceLine("0001 [App3] ");
}

// The rests that let a window show each copy step are skipped without a window: a rest
// of a day returns at once (it would hold the test until ctest gives up) and shows nothing.
TEST(ConsoleView, TakesNoRestBetweenSteps) {
  for (const bool terminal : {false, true}) {
    std::ostringstream out;
    ConsoleView view(out, "Process Out", terminal);
    view.pause(std::chrono::hours(24));
    EXPECT_EQ(out.str(), "") << (terminal ? "terminal" : "pipe");
  }
}

TEST(ConsoleView, OnAPipeOnlyWarningsPackagesAndTheSummaryPrint) {
  std::ostringstream out;
  {
    ConsoleView view(out, "Process Out");
    run(view);
    view.traceLine("MAS_Stock [C] : Begin");
    view.traceLine("Warning: Station 0001: nothing sent");
    view.packageDone({"0001", "M-2026-12-12-0001.#ZV", "built", {{"MAS_REGION", 1}, {"MAS_BRAND", 2}}});
    view.packageDone({"0002", "M-2026-12-12-0002.#ZV", "failed", {}});
    view.packageDone({"0003", "M-2026-12-12-0003.#ZV", "built", {}});
    view.printSummary();
  }
  EXPECT_EQ(out.str(),
            "  Warning: Station 0001: nothing sent\n"
            "  Station 0001: M-2026-12-12-0001.#ZV built (MAS_REGION 1, MAS_BRAND 2)\n"
            "  Station 0002: M-2026-12-12-0002.#ZV failed\n"
            "  Station 0003: M-2026-12-12-0003.#ZV built\n"
            "Process Out: 2 packages built, 1 failed\n");
}

TEST(ConsoleView, TheSummaryNamesTheMainOutcomesAlwaysAndOthersWhenTheyOccur) {
  struct Case {
    const char* activity;
    std::vector<const char*> outcomes;
    const char* summary;
  };
  const Case cases[] = {
      {"Process Out", {}, "Process Out: 0 packages built, 0 failed"},
      {"Process In", {"taken in", "not found", "not found"},
       "Process In: 1 package taken in, 0 rejected, 2 not found"},
      {"Process In", {"already taken in", "rejected"},
       "Process In: 0 packages taken in, 1 rejected, 1 already taken in"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    ConsoleView view(out, c.activity);
    for (const char* outcome : c.outcomes) view.packageDone({"0001", "R.#ZV", outcome, {}});
    EXPECT_EQ(view.summary(), c.summary) << c.activity;
  }
}

TEST(ConsoleView, OnATerminalOneStatusLineIsRedrawnInPlace) {
  std::ostringstream out;
  {
    ConsoleView view(out, "Process Out", true, 80);
    run(view);
  }
  EXPECT_EQ(out.str(),
            "\r\033[KProcess Out  50% | 0001  20% | Preparation Data In Progress... | MAS_Region"
            "\r\033[KProcess Out  50% | 0001  40% | Preparation Data In Progress... | M01-0001.#ZV"
            // A trace line goes above the status line, which is drawn again below it.
            "\r\033[K  0001 [App3] \nProcess Out  50% | 0001  40% | Preparation Data In Progress... | M01-0001.#ZV"
            "\n");
}

TEST(ConsoleView, TheStatusLineNeverWrapsOnANarrowTerminal) {
  std::ostringstream out;
  {
    ConsoleView view(out, "Process In", true, 30);
    run(view);
  }
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line, '\r');) {
    const std::string shown = line.starts_with("\033[K") ? line.substr(3) : line;
    for (size_t start = 0, end; start < shown.size(); start = end + 1) {
      end = shown.find('\n', start);
      if (end == std::string::npos) end = shown.size();
      EXPECT_LT(end - start, 30u) << shown;
    }
  }
}

}  // namespace
}  // namespace polling::cli
