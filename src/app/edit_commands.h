#pragma once

// The Edit menu's standard commands, done on the focused widget: each one is
// offered only where that widget can do it now (a text field with a
// selection can copy, an editable one can paste...), and nothing else is
// asked to.

class QWidget;

namespace larkspire::app {

enum class EditCommand { Undo, Redo, Cut, Copy, Paste, SelectAll };

// Whether w (a null one: no focus) can do command now.
bool editAvailable(const QWidget* w, EditCommand command);
// Does command on w; nothing when editAvailable says no.
void runEdit(QWidget* w, EditCommand command);

}  // namespace larkspire::app
