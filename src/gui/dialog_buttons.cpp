/*
 * Creates dialog buttons with object names and lays them out in a row whose leading stretch pushes
 * them to the right end, in the order given.
 */
#include "gui/dialog_buttons.hpp"

namespace polling::gui {

QPushButton* dialogButton(const QString& caption, const char* objectName, QWidget* owner) {
  auto* button = new QPushButton(caption, owner);
  button->setObjectName(objectName);
  return button;
}

void addButtonRow(QBoxLayout* layout, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* button : buttons) row->addWidget(button);
  layout->addLayout(row);
}

}  // namespace polling::gui
