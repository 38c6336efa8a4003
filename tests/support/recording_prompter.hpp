#pragma once
// A Prompter for tests: records every message and question, and answers questions with
// a set answer.
#include <string>
#include <vector>

#include "platform/prompter.hpp"

namespace polling::test {

class RecordingPrompter final : public app::Prompter {
 public:
  explicit RecordingPrompter(bool answer = true) : answer(answer) {}
  void error(const std::string& text) override { errors.push_back(text); }
  void information(const std::string& text) override { informations.push_back(text); }
  bool confirm(const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  std::optional<std::chrono::system_clock::time_point> selectDate(
      std::chrono::system_clock::time_point initial) override {
    return initial;
  }

  bool answer;
  std::vector<std::string> errors;
  std::vector<std::string> informations;
  std::vector<std::string> questions;
};

}  // namespace polling::test
