// The Files tab's widgets offscreen over the files part alone and a real
// repository: Ctrl+C then Ctrl+V on the tree copies the entry beside itself,
// Delete asks first, pasted pictures become PNG, and tab-indented code shows
// its indentation.

#include "views/files/widgets/files_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFocusEvent>
#include <QImage>
#include <QListView>
#include <QTest>
#include <filesystem>
#include <memory>

#include "views/files/confirms.h"
#include "views/files/files_part.h"
#include "views/files/files_repo_fixture.h"
#include "views/files/widgets/files_line_view.h"
#include "views/files/widgets/files_preview_pane.h"
#include "views/kit/painted_text.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace fs = std::filesystem;

class FilesPaneTest : public FilesRepoOn<GitPartTest<FilesPart, registerFiles, QtAppTest>> {
 protected:
  FilesPaneTest() {
    repo_.CommitFile("notes.md", "notes\n", "seed");
    openTree(repo_.Root());
  }
  void drain() {
    while (host_.Drain() > 0) {
    }
  }
  // The pane shown over the tree, synced again after everything it does.
  std::unique_ptr<FilesPane> shownPane() {
    auto pane = std::make_unique<FilesPane>(*app_);
    pane->setOnActed([this, p = pane.get()] {
      drain();
      p->sync();
    });
    pane->resize(320, 600);
    pane->show();
    pane->sync();
    return pane;
  }
};

// Code indented with tabs reads as indented code, plain and coloured alike
// and in a content search's hits: each tab reaches the next stop of eight
// columns, and no tab is drawn as a marker.
TEST_F(FilesPaneTest, TabIndentedCodeShowsItsIndentation) {
  repo_.Write("Makefile", "all:\n\tcc -o app main.c\nx:\ta\tb\n");
  app_->selectFilesPath("Makefile", 0);
  drain();
  ASSERT_EQ(app_->filesPreviewBody(), 7);
  FilesPreviewPane pane(*app_);
  pane.resize(700, 400);
  pane.show();
  for (const bool coloured : {true, false}) {
    SCOPED_TRACE(coloured ? "coloured" : "plain");
    if (!coloured) app_->filesPreview.Tokens.clear();
    pane.sync();
    QApplication::processEvents();
    auto* lines = pane.findChild<FilesLineView*>();
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(lines->isVisible());
    ASSERT_EQ(lines->model()->rowCount(), 3);
    const QString painted = kit::paintedTexts(*lines).join("");
    EXPECT_FALSE(painted.contains(QStringLiteral("U+0009"))) << painted.toStdString();
    EXPECT_TRUE(painted.contains(QStringLiteral("        cc"))) << painted.toStdString();
    EXPECT_TRUE(painted.contains(QStringLiteral("x:      a       b"))) << painted.toStdString();
  }

  // A content search's hit line, in the queue, reads the same.
  app_->filesSearchContent = true;
  app_->filesQuery = "x:";
  app_->runFilesSearch();
  drain();
  ASSERT_EQ(app_->filesMatches.size(), 1u) << app_->filesSearchError;
  FilesPane queue(*app_);
  queue.resize(320, 600);
  queue.show();
  queue.sync();
  QApplication::processEvents();
  const QString hits = kit::paintedTexts(queue).join("|");
  EXPECT_FALSE(hits.contains(QStringLiteral("U+0009"))) << hits.toStdString();
  EXPECT_TRUE(hits.contains(QStringLiteral("x:      a       b"))) << hits.toStdString();
}

TEST_F(FilesPaneTest, CtrlCThenCtrlVCopiesTheTreeEntryAndDeleteAsksFirst) {
  std::unique_ptr<FilesPane> shown = shownPane();
  FilesPane& pane = *shown;
  ASSERT_EQ(pane.bodyIndex(), 0);
  QListView* tree = pane.tree();
  ASSERT_EQ(tree->model()->rowCount(), 1);
  tree->setFocus();
  tree->setCurrentIndex(tree->model()->index(0, 0));
  drain();
  ASSERT_EQ(app_->filesSelectedPath, "notes.md");

  QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(tree, Qt::Key_V, Qt::ControlModifier);
  drain();
  pane.sync();
  EXPECT_EQ(repo_.Read("notes copy.md"), "notes\n");
  EXPECT_EQ(tree->model()->rowCount(), 2);
  EXPECT_EQ(app_->filesSelectedPath, "notes copy.md");

  QTest::keyClick(tree, Qt::Key_Delete);
  EXPECT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<files::ConfirmDeleteFiles>());
  EXPECT_TRUE(fs::exists(repo_.Path("notes copy.md")));
}

// Focus coming back to the tree (a dialog closed over it, Tab) selects
// nothing; the arrow keys then choose a row.
TEST_F(FilesPaneTest, FocusAloneSelectsNoRowOfTheTree) {
  std::unique_ptr<FilesPane> pane = shownPane();
  QListView* tree = pane->tree();
  ASSERT_EQ(tree->model()->rowCount(), 1);
  ASSERT_EQ(app_->filesSelectedPath, "");
  for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::TabFocusReason}) {
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(tree, &in);
    drain();
    EXPECT_EQ(app_->filesSelectedPath, "") << reason;
  }
  QTest::keyClick(tree, Qt::Key_Down);
  drain();
  EXPECT_EQ(app_->filesSelectedPath, "notes.md");
}

TEST_F(FilesPaneTest, PicturesFromTheClipboardAreWrittenAsPng) {
  for (const char* format : {"JPEG", "BMP", "GIF", "PNG"}) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, format)) continue;  // a format this Qt cannot write
    const std::string png = pngFromPicture(bytes.toStdString());
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << format;
    QImage back;
    EXPECT_TRUE(back.loadFromData(QByteArray::fromStdString(png), "PNG")) << format;
    EXPECT_EQ(back.size(), QSize(8, 8)) << format;
  }
  EXPECT_TRUE(pngFromPicture("no picture").empty());
}

}  // namespace
}  // namespace larkspire::views
