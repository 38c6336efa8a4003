/*
 * Keeps the run's display. On a terminal it rewrites one status line in place with an erase
 * sequence, prints trace and package lines above it, and redraws the status line after each. Off a
 * terminal it prints only warnings, package lines and the summary. packageDone counts outcomes in
 * a map keyed by the outcome text, and summary turns those counts into one line, naming the
 * activity's main outcomes first even at zero. lineShown_ records whether repaint has put a status
 * line on screen, so printLine, printSummary and the destructor know whether to redraw or end it.
 */
#include "cli/console_view.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace polling::cli {
namespace {

// Erases the terminal's current line and puts the cursor at its start.
constexpr const char* kEraseLine = "\r\033[K";

// The outcomes a run's summary always names, then any other that occurred.
struct SummaryOutcomes {
  const char* activity;
  const char* always[2];
};
constexpr SummaryOutcomes kSummaries[] = {
    {"Process Out", {"built", "failed"}},
    {"Process In", {"taken in", "rejected"}},
};

// Only the first outcome of a summary takes this form: counted(1, "built") gives "1 package built"
// and counted(2, "built") gives "2 packages built".
std::string counted(int n, const std::string& outcome) {
  return std::to_string(n) + (n == 1 ? " package " : " packages ") + outcome;
}

int terminalWidth() {
  winsize size{};
  // Falls back to 80 columns when the size query fails or reports zero columns.
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

ConsoleView ConsoleView::onStandardOutput(std::string activity) {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  // A file or pipe keeps the 80-column default with terminal false, so repaint writes nothing
  // there and only flushes.
  return ConsoleView(std::cout, std::move(activity), terminal, terminal ? terminalWidth() : 80);
}

ConsoleView::~ConsoleView() {
  // Moves past a status line still on screen, so whatever prints next starts on a fresh line.
  if (lineShown_) out_ << "\n" << std::flush;
}

void ConsoleView::setText(app::RunLabel label, const std::string& text) {
  texts_[static_cast<size_t>(label)] = text;
}

void ConsoleView::setProgress(app::RunGauge gauge, int percent) { percents_[static_cast<size_t>(gauge)] = percent; }

void ConsoleView::traceLine(const std::string& line) {
  // Off a terminal only lines that start with the warning lead get through; step traces are
  // dropped.
  if (terminal_ || line.starts_with(app::kWarningLead)) printLine(line);
}

void ConsoleView::printLine(const std::string& line) {
  if (terminal_) out_ << kEraseLine;
  out_ << "  " << line << "\n";
  // The erased status line is drawn again below the new line, but only once repaint has shown one.
  if (terminal_ && lineShown_) out_ << statusLine();
}

void ConsoleView::packageDone(const app::PackageReport& report) {
  // The outcome text is the key, so each distinct text gets its own counter, starting from zero.
  ++outcomes_[report.outcome];
  std::string rows;
  for (const auto& [table, count] : report.rows) rows += (rows.empty() ? "" : ", ") + table + " " + std::to_string(count);
  printLine("Station " + report.station + ": " + report.package + " " + report.outcome +
            (rows.empty() ? "" : " (" + rows + ")"));
}

std::string ConsoleView::summary() const {
  std::vector<std::string> named;
  std::string text;
  const auto add = [&](const std::string& outcome) {
    const auto found = outcomes_.find(outcome);
    const int n = found == outcomes_.end() ? 0 : found->second;
    // For "Process Out" with 2 built and none failed, this gives "2 packages built, 0 failed";
    // counted supplies the noun only for the first entry.
    text += text.empty() ? counted(n, outcome) : ", " + std::to_string(n) + " " + outcome;
    named.push_back(outcome);
  };
  for (const SummaryOutcomes& s : kSummaries)
    if (activity_ == s.activity)
      for (const char* outcome : s.always) add(outcome);
  // The map iterates in key order, so extra outcomes follow the main ones alphabetically.
  for (const auto& [outcome, n] : outcomes_)
    if (std::find(named.begin(), named.end(), outcome) == named.end()) add(outcome);
  // An activity missing from kSummaries that has no counted outcomes reads as "<activity>: no
  // package".
  return activity_ + ": " + (text.empty() ? "no package" : text);
}

void ConsoleView::printSummary() {
  if (terminal_) out_ << kEraseLine;
  out_ << summary() << "\n" << std::flush;
  lineShown_ = false;
}

void ConsoleView::repaint() {
  if (terminal_) {
    out_ << kEraseLine << statusLine();
    lineShown_ = true;
  }
  out_.flush();
}

std::string ConsoleView::statusLine() const {
  // A negative percent, such as the initial -1, shows as "  -", which is three characters like a
  // padded number.
  const auto percent = [](int p) { return p < 0 ? std::string("  -") : fmt::format("{:>3}", p); };
  const std::string& station = texts_[static_cast<size_t>(app::RunLabel::lblStation)];
  // An archive is shown by its path; its name is what tells the steps apart.
  const std::string& files = texts_[static_cast<size_t>(app::RunLabel::lblFiles)];
  // With no '/', find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is kept.
  const std::string table = files.substr(files.find_last_of('/') + 1);
  const std::string& status = texts_[static_cast<size_t>(app::RunLabel::lblStatus)];
  std::string line = fmt::format("{} {}% | {} {}% | {} | {}", activity_, percent(percents_[0]), station,
                                 percent(percents_[1]), status, table);
  // A line longer than the terminal would wrap, and erasing would no longer reach it.
  if (line.size() >= static_cast<size_t>(width_)) line.resize(static_cast<size_t>(width_ > 1 ? width_ - 1 : 0));
  return line;
}

}  // namespace polling::cli
