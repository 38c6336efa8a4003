#pragma once
// The button rows of the dialogs: each button named as the forms name it (the tests find
// them by that name), the row at the right end under the dialog's body.
#include <QBoxLayout>
#include <QPushButton>

#include <initializer_list>

namespace polling::gui {

// A button with `caption`, named `objectName`, owned by `owner`.
QPushButton* dialogButton(const QString& caption, const char* objectName, QWidget* owner);

// Adds a row to `layout` with `buttons` at its right end, in the order given.
void addButtonRow(QBoxLayout* layout, std::initializer_list<QPushButton*> buttons);

}  // namespace polling::gui
