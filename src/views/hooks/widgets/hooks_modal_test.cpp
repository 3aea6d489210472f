// The hook editor offscreen over the hooks part alone: Edit on a hook's row
// opens it, typing into the text area and "Save result" write the script back
// with its own "\r\n" line ends, its final newline, a no-break space left as
// it was, and its mode.

#include "views/hooks/widgets/hooks_modal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/hooks/hooks_part.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class HookEditorTest : public GitPartTest<HooksPart, registerHooks, QtAppTest> {
 protected:
  HookEditorTest() { registerHooksModals(dialogs_.dialogs(), *app_); }

  template <class W>
  W* shown(const char* name) {
    for (W* w : dialogs_.findChildren<W*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  testing::TempRepo repo_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(HookEditorTest, TypedEditsAreSavedWithTheScriptsLineEndsAndMode) {
  repo_.CommitFile("a.txt", "a\n", "a");
  const std::string hook = repo_.Path(".git/hooks/pre-commit");
  repo_.Write(".git/hooks/pre-commit", "#!/bin/sh\r\n# keep\xc2\xa0this\r\nexit 0\r\n");
  ::chmod(hook.c_str(), 0750);
  open(repo_.Root());
  app_->openHooks();
  dialogs_.pump();
  auto* edit = shown<QPushButton>("hookEdit");
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  dialogs_.pump();
  ASSERT_TRUE(app_->hookEditorOpen);
  auto* text = shown<QPlainTextEdit>("hookEditorText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText().count(QLatin1Char('\r')), 0);

  // a line typed before "exit 0"
  text->setFocus();
  QTextCursor cursor = text->textCursor();
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);
  text->setTextCursor(cursor);
  QTest::keyClicks(text, "echo ok");
  QTest::keyClick(text, Qt::Key_Return);
  dialogs_.pump();

  auto* save = shown<QPushButton>("hookEditorSave");
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  dialogs_.pump();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->hookEditorOpen);
  EXPECT_TRUE(app_->hooksOpen);
  EXPECT_EQ(repo_.Read(".git/hooks/pre-commit"),
            "#!/bin/sh\r\n# keep\xc2\xa0this\r\necho ok\r\nexit 0\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(hook.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

}  // namespace
}  // namespace larkspire::views
