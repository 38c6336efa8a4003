/*
 * Turns each prompter call into one line on the given stream. Message texts are split on newlines,
 * with trailing carriage returns and empty lines dropped, and the rest is joined by single spaces.
 * confirm prints and returns the fixed answer, and selectDate ignores its initial date and returns
 * the clock's current time.
 */
#include "cli/headless_prompter.hpp"

#include <ostream>
#include <sstream>

#include "platform/clock.hpp"

namespace polling::cli {
namespace {

// The lines of a message box on one line; empty lines dropped.
std::string oneLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

}  // namespace

HeadlessPrompter::HeadlessPrompter(bool yes, std::ostream& out) : yes_(yes), out_(out) {}

void HeadlessPrompter::error(const std::string& text) { out_ << oneLine(text) << std::endl; }

void HeadlessPrompter::information(const std::string& text) { out_ << oneLine(text) << std::endl; }

bool HeadlessPrompter::confirm(const std::string& text) {
  out_ << oneLine(text) << (yes_ ? " Yes" : " No") << std::endl;
  return yes_;
}

std::optional<std::chrono::system_clock::time_point> HeadlessPrompter::selectDate(
    std::chrono::system_clock::time_point) {
  return clock().now();
}

}  // namespace polling::cli
