#pragma once
// The Prompter of the command line: every message box becomes one line on stderr (its
// lines joined by blanks); a confirmation answers Yes only with --yes, and the line says
// the answer; the date dialog takes today.
#include <iosfwd>

#include "platform/prompter.hpp"

namespace polling::cli {

class HeadlessPrompter final : public app::Prompter {
 public:
  HeadlessPrompter(bool yes, std::ostream& out);
  void error(const std::string& text) override;
  void information(const std::string& text) override;
  bool confirm(const std::string& text) override;
  std::optional<std::chrono::system_clock::time_point> selectDate(
      std::chrono::system_clock::time_point initial) override;

 private:
  bool yes_;
  std::ostream& out_;
};

}  // namespace polling::cli
