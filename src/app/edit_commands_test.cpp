// The Edit menu's commands on the focused widget: offered only where that
// widget can do them now.

#include "app/edit_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>

#include "views/kit/qt_app_fixture.h"

namespace larkspire::app {
namespace {

using C = EditCommand;

class EditCommandsTest : public views::QtAppTest {};

// What each command says for a widget, in the order Undo, Redo, Cut, Copy,
// Paste, Select all.
std::string offered(const QWidget* w) {
  std::string out;
  for (C c : {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::SelectAll}) {
    // One digit per command: "001111" means no undo or redo, but cut, copy, paste and select all.
    out += editAvailable(w, c) ? '1' : '0';
  }
  return out;
}

TEST_F(EditCommandsTest, EachWidgetOffersWhatItCanDoNow) {
  // Paste depends on the clipboard, so without this text the fifth digit would be 0 even for
  // editable fields.
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  QLineEdit empty;
  QLineEdit typed;
  // Text given to the constructor leaves nothing to undo, which is why this field uses insert()
  // and expects a leading 1.
  typed.insert(QStringLiteral("typed"));  // undoable, nothing selected
  QLineEdit selected(QStringLiteral("some text"));
  selected.selectAll();
  QLineEdit readOnly(QStringLiteral("fixed"));
  readOnly.setReadOnly(true);
  readOnly.selectAll();
  // Selected like the field above, yet it expects "000011": the hidden text can be replaced or
  // selected, but not cut or copied.
  QLineEdit password(QStringLiteral("secret"));
  password.setEchoMode(QLineEdit::Password);
  password.selectAll();
  QLineEdit disabled(QStringLiteral("off"));
  disabled.setEnabled(false);
  QPlainTextEdit text;
  text.insertPlainText(QStringLiteral("line"));
  QPlainTextEdit shown(QStringLiteral("read me"));
  shown.setReadOnly(true);
  shown.selectAll();
  // A list view is none of the three text classes, so it offers nothing even though it is enabled.
  QListView list;

  struct Case {
    const char* name;
    const QWidget* w;
    std::string want;
  } cases[] = {
      {"no focus", nullptr, "000000"},          {"empty field", &empty, "000010"},
      {"typed field", &typed, "100011"},        {"selected text", &selected, "001111"},
      {"read-only field", &readOnly, "000101"}, {"password field", &password, "000011"},
      {"disabled field", &disabled, "000000"},  {"text editor", &text, "100011"},
      {"read-only editor", &shown, "000101"},   {"list", &list, "000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(offered(c.w), c.want) << c.name;
}

TEST_F(EditCommandsTest, RunningDoesItOnlyWhereItIsOffered) {
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QLineEdit field(QStringLiteral("one"));
  // With everything selected the paste replaces "one" instead of adding to it, and a single undo
  // must bring it back.
  field.selectAll();
  runEdit(&field, C::Paste);
  EXPECT_EQ(field.text(), "pasted");
  runEdit(&field, C::Undo);
  EXPECT_EQ(field.text(), "one");

  QLineEdit readOnly(QStringLiteral("kept"));
  readOnly.setReadOnly(true);
  runEdit(&readOnly, C::Paste);
  EXPECT_EQ(readOnly.text(), "kept");

  // A view that has no such command is not asked for one.
  static int warnings = 0;
  // The message handler is a plain function pointer, so its lambda cannot capture and the counter
  // has to be static. It is reset in case the test runs more than once in a process.
  warnings = 0;
  auto previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString&) { ++warnings; });
  QListView list;
  for (C c : {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::SelectAll}) runEdit(&list, c);
  runEdit(nullptr, C::Copy);
  // The earlier handler is put back before the check, so a failure cannot leave the counting one
  // installed.
  qInstallMessageHandler(previous);
  EXPECT_EQ(warnings, 0);
}

}  // namespace
}  // namespace larkspire::app
