// The Files tab's widgets offscreen over a real repository: Ctrl+C then
// Ctrl+V on the tree copies the entry beside itself, Delete asks first, and
// pasted pictures become PNG.

#include "views/files/widgets/files_pane.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <filesystem>

#include "service/files/files.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/app.h"
#include "views/framework/test_fakes.h"
#include "views/kit/qt_app_fixture.h"

namespace larkspire::views {
namespace {

namespace fs = std::filesystem;

class FilesPaneTest : public QtAppTest {
 protected:
  FilesPaneTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    services.Files = std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    app_ = newTestApp(&host_, config::Default(), services);
    svc_.git->SetOnRepoChange({});
    repo_.CommitFile("notes.md", "notes\n", "seed");
    app_->openRepo(repo_.Root());
    drain();
    app_->workbenchTab = 0;
    app_->reloadFilesRoot();
    drain();
  }
  void drain() {
    while (host_.Drain() > 0) {
    }
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<App> app_;
  testing::TempRepo repo_;
};

TEST_F(FilesPaneTest, CtrlCThenCtrlVCopiesTheTreeEntryAndDeleteAsksFirst) {
  FilesPane pane(*app_);
  pane.setOnActed([&] {
    drain();
    pane.sync();
  });
  pane.resize(320, 600);
  pane.show();
  pane.sync();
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
  EXPECT_TRUE(app_->confirmOpen);
  EXPECT_EQ(app_->confirmKind, "delete-files");
  EXPECT_TRUE(fs::exists(repo_.Path("notes copy.md")));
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
