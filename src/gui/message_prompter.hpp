#pragma once
// The desktop's Prompter: the core's messages and questions as message boxes, over the
// window that is active when they come.
#include <QObject>

#include "platform/prompter.hpp"

namespace polling::gui {

class MessagePrompter final : public QObject, public app::Prompter {
  Q_OBJECT

 public:
  explicit MessagePrompter(QObject* parent = nullptr) : QObject(parent) {}

  void error(const std::string& text) override;
  void information(const std::string& text) override;
  bool confirm(const std::string& text) override;
  std::optional<std::chrono::system_clock::time_point> selectDate(
      std::chrono::system_clock::time_point initial) override;
};

}  // namespace polling::gui
