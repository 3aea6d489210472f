// The hook editor offscreen in a whole window: Edit on a hook's row opens
// it, typing into the text area and "Save result" write the script back with
// its own "\r\n" line ends, its final newline, a no-break space left as it
// was, and its mode.

#include "views/hooks/widgets/hooks_modal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class HookEditorTest : public RepoWindowTest {
 protected:
  template <class W>
  W* shown(const char* name) {
    for (W* w : view->findChildren<W*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
};

TEST_F(HookEditorTest, TypedEditsAreSavedWithTheScriptsLineEndsAndMode) {
  repo.CommitFile("a.txt", "a\n", "a");
  const std::string hook = repo.Path(".git/hooks/pre-commit");
  repo.Write(".git/hooks/pre-commit", "#!/bin/sh\r\n# keep\xc2\xa0this\r\nexit 0\r\n");
  ::chmod(hook.c_str(), 0750);
  openRepoWindow();
  app->openHooks();
  pump();
  auto* edit = shown<QPushButton>("hookEdit");
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->hookEditorOpen);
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
  pump();

  auto* save = shown<QPushButton>("hookEditorSave");
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  pump();
  EXPECT_TRUE(app->errorMsg.empty()) << app->errorMsg;
  EXPECT_FALSE(app->hookEditorOpen);
  EXPECT_TRUE(app->hooksOpen);
  EXPECT_EQ(repo.Read(".git/hooks/pre-commit"),
            "#!/bin/sh\r\n# keep\xc2\xa0this\r\necho ok\r\nexit 0\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(hook.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

}  // namespace
}  // namespace larkspire::views
