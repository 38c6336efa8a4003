#include "cli/console_view.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/core.h>

#include <iostream>

namespace polling::cli {
namespace {

// Erases the terminal's current line and puts the cursor at its start.
constexpr const char* kEraseLine = "\r\033[K";

int terminalWidth() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

ConsoleView ConsoleView::onStandardOutput(std::string activity) {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  return ConsoleView(std::cout, std::move(activity), terminal, terminal ? terminalWidth() : 80);
}

ConsoleView::~ConsoleView() {
  if (lineShown_) out_ << "\n" << std::flush;
}

void ConsoleView::setText(app::RunLabel label, const std::string& text) {
  std::string& shown = texts_[static_cast<size_t>(label)];
  if (shown == text) return;
  shown = text;
  if (terminal_) return;  // drawn at the next repaint
  switch (label) {
    case app::RunLabel::lblStation: out_ << "Station : " << text << "\n"; break;
    case app::RunLabel::lblCategory: out_ << "  Transmission Options : " << text << "\n"; break;
    case app::RunLabel::lblFiles: out_ << "  DatabaseTable : " << text << "\n"; break;
    case app::RunLabel::lblDesc: out_ << "  Table Description : " << text << "\n"; break;
    case app::RunLabel::lblDateTime: out_ << "  " << activity_ << " Date/Time : " << text << "\n"; break;
    case app::RunLabel::lblStatus: out_ << "Status Of Progress : " << text << "\n"; break;
  }
}

void ConsoleView::setProgress(app::RunGauge gauge, int percent) {
  int& shown = percents_[static_cast<size_t>(gauge)];
  if (percent == shown) return;
  shown = percent;
  if (!terminal_ && gauge == app::RunGauge::Gauge1 && percent > 0) out_ << "Stations done : " << percent << " %\n";
}

void ConsoleView::traceLine(const std::string& line) {
  if (terminal_) out_ << kEraseLine;
  out_ << "  " << line << "\n";
  if (terminal_ && lineShown_) out_ << statusLine();
}

void ConsoleView::repaint() {
  if (terminal_) {
    out_ << kEraseLine << statusLine();
    lineShown_ = true;
  }
  out_.flush();
}

std::string ConsoleView::statusLine() const {
  const auto percent = [](int p) { return p < 0 ? std::string("  -") : fmt::format("{:>3}", p); };
  const std::string& station = texts_[static_cast<size_t>(app::RunLabel::lblStation)];
  // An archive is shown by its path; its name is what tells the steps apart.
  const std::string& files = texts_[static_cast<size_t>(app::RunLabel::lblFiles)];
  const std::string table = files.substr(files.find_last_of('/') + 1);
  const std::string& status = texts_[static_cast<size_t>(app::RunLabel::lblStatus)];
  std::string line = fmt::format("{} {}% | {} {}% | {} | {}", activity_, percent(percents_[0]), station,
                                 percent(percents_[1]), status, table);
  // A line longer than the terminal would wrap, and erasing would no longer reach it.
  if (line.size() >= static_cast<size_t>(width_)) line.resize(static_cast<size_t>(width_ > 1 ? width_ - 1 : 0));
  return line;
}

}  // namespace polling::cli
