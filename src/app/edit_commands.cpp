/*
 * Answers whether a widget can do an edit command now, and does it. Both entry points find the
 * widget's kind by trying three Qt classes in turn, then pass it to a helper for that kind.
 * Running asks for availability first, so the two cannot disagree; a widget of another kind offers
 * nothing.
 */
#include "app/edit_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace larkspire::app {
namespace {

// mimeData() may be null, which counts as no text.
bool clipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText();
}

bool lineEditCan(const QLineEdit& e, EditCommand c) {
  // A password's text never leaves the field.
  const bool shown = e.echoMode() == QLineEdit::Normal;
  const bool editable = !e.isReadOnly();
  switch (c) {
    case EditCommand::Undo:
      return editable && e.isUndoAvailable();
    case EditCommand::Redo:
      return editable && e.isRedoAvailable();
    case EditCommand::Cut:
      return editable && shown && e.hasSelectedText();
    case EditCommand::Copy:
      return shown && e.hasSelectedText();
    case EditCommand::Paste:
      return editable && clipboardHasText();
    case EditCommand::SelectAll:
      // Selecting all changes nothing in the field, so a read-only or password field allows it
      // too.
      return !e.text().isEmpty();
  }
  return false;
}

// QTextEdit and QPlainTextEdit share these calls without a common base.
template <class Edit>
bool textEditCan(const Edit& e, EditCommand c) {
  const bool editable = !e.isReadOnly();
  const QTextDocument* doc = e.document();
  switch (c) {
    case EditCommand::Undo:
      return editable && doc->isUndoAvailable();
    case EditCommand::Redo:
      return editable && doc->isRedoAvailable();
    case EditCommand::Cut:
      return editable && e.textCursor().hasSelection();
    case EditCommand::Copy:
      return e.textCursor().hasSelection();
    case EditCommand::Paste:
      // canPaste() covers both the read-only state and whether the clipboard holds something this
      // editor accepts.
      return e.canPaste();
    case EditCommand::SelectAll:
      return !doc->isEmpty();
  }
  return false;
}

// QLineEdit goes through this template as well, since its methods have the same names; only the
// availability check needs its own version.
template <class Edit>
void textEditRun(Edit& e, EditCommand c) {
  switch (c) {
    case EditCommand::Undo:
      return e.undo();
    case EditCommand::Redo:
      return e.redo();
    case EditCommand::Cut:
      return e.cut();
    case EditCommand::Copy:
      return e.copy();
    case EditCommand::Paste:
      return e.paste();
    case EditCommand::SelectAll:
      return e.selectAll();
  }
}

}  // namespace

bool editAvailable(const QWidget* w, EditCommand command) {
  if (!w || !w->isEnabled()) return false;
  // None of the three classes derives from another, so the order of these casts does not matter.
  // Subclasses of each match as well.
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return lineEditCan(*e, command);
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return textEditCan(*e, command);
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return textEditCan(*e, command);
  return false;
}

void runEdit(QWidget* w, EditCommand command) {
  // Checked again here because the selection, clipboard or focus may have changed since the
  // command was offered.
  if (!editAvailable(w, command)) return;
  if (auto* e = qobject_cast<QLineEdit*>(w)) return textEditRun(*e, command);
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return textEditRun(*e, command);
  if (auto* e = qobject_cast<QTextEdit*>(w)) return textEditRun(*e, command);
}

}  // namespace larkspire::app
