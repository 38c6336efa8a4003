#pragma once
// What the core asks of the user. The desktop program shows message boxes; the headless
// front end writes the text to stderr and answers confirmations from its --yes option;
// tests record the questions and give set answers. Texts hold their lines joined by "\n".
#include <chrono>
#include <optional>
#include <string>

namespace polling::app {

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual void error(const std::string& text) = 0;
  virtual void information(const std::string& text) = 0;
  // Yes/No question; true for Yes.
  virtual bool confirm(const std::string& text) = 0;
  // The date dialog: the chosen date, or nothing when cancelled.
  virtual std::optional<std::chrono::system_clock::time_point> selectDate(
      std::chrono::system_clock::time_point initial) = 0;
};

}  // namespace polling::app
