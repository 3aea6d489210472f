// The image diff and the Markdown preview drawn offscreen over the workbench
// part alone: both sides of two real PNGs, the overlay at its opacity, the
// empty states, and a preview whose images load off the main thread only
// from inside the repository.

#include "views/workbench/widgets/image_diff.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QThreadPool>
#include <filesystem>
#include <fstream>

#include "testing/temp_repo.h"
#include "views/framework/fake_files.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"
#include "views/workbench/widgets/image_decode.h"
#include "views/workbench/widgets/markdown_preview.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The format is named because a buffer, unlike a file, has no suffix to tell it from. The string
// carries the raw bytes, zeros included.
std::string encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// One flat colour, so a sample taken anywhere inside the picture gives the same value; the size
// lets a test tell pictures apart.
std::string square(QColor colour, int size = 40, const char* format = "PNG") {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(colour);
  return encoded(image, format);
}

// The colour at a widget's centre as the pane draws it.
QColor centreOf(QWidget* pane, QWidget* child) {
  // The grabbed picture is measured in device pixels while widget positions are logical, hence the
  // multiplication by the ratio below.
  const QImage shot = pane->grab().toImage();
  const QPoint at = child->mapTo(pane, child->rect().center());
  return shot.pixelColor(at * shot.devicePixelRatio());
}

// The margin of 4 per channel absorbs rounding in blending, where a channel can come out at a
// fraction such as 114.75.
void expectNear(QColor got, QColor want) {
  EXPECT_NEAR(got.red(), want.red(), 4) << got.name().toStdString();
  EXPECT_NEAR(got.green(), want.green(), 4) << got.name().toStdString();
  EXPECT_NEAR(got.blue(), want.blue(), 4) << got.name().toStdString();
}

using Record = OnePart<WorkbenchPart>;

class ImageDiffWidgetTest : public PartTest<WorkbenchPart, registerWorkbench, QtAppTest> {
 protected:
  // Without this the part would not have the decoder that a real window's state uses.
  ImageDiffWidgetTest() { app_->imageDecoder = qtImageDecoder(); }
  // Lets jobs on the global pool finish before the base classes tear down what they may still use.
  ~ImageDiffWidgetTest() override { QThreadPool::globalInstance()->waitForDone(); }

  // Fills the part's fields directly instead of loading files. Both forms are needed: the canvases
  // draw the decoded picture, while the copy actions and the visibility of their buttons depend on
  // the raw bytes.
  void showImages(const std::string& before, const std::string& after) {
    app_->selectPath("assets/logo.png");
    app_->gitImageOld = decodeImage(before);
    app_->gitImageOldData = before;
    app_->gitImageNew = decodeImage(after);
    app_->gitImageNewData = after;
  }

  // Call it after the part is set up, since sync() runs here once. From then on the acted callback
  // runs it again, as the pane does not refresh itself after a click. The callback holds the raw
  // pointer, which stays valid when the unique_ptr is moved out. Showing the pane and processing
  // events settles the layout, which the position and isVisible() checks need.
  std::unique_ptr<ImageDiffPane> pane() {
    auto p = std::make_unique<ImageDiffPane>(*app_);
    p->setOnActed([p = p.get()] { p->sync(); });
    p->resize(640, 420);
    p->sync();
    p->show();
    QApplication::processEvents();
    return p;
  }
};

TEST_F(ImageDiffWidgetTest, DecodesTheListedFormats) {
  // The classic 1 x 1 GIF: Qt reads GIF but cannot write it.
  static const char gif[] =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
  // The raster cases have different widths, so the expected number also shows that the right
  // picture was read. The GIF is built with an explicit length because it contains zero bytes; the
  // minus one drops the literal's terminator.
  struct Case {
    const char* name;
    std::string bytes;
    int width;  // 0: does not decode
  } cases[] = {
      {"png", square(Qt::red, 7), 7},
      {"jpeg", square(Qt::red, 8, "JPEG"), 8},
      {"bmp", square(Qt::red, 9, "BMP"), 9},
      {"webp", square(Qt::red, 10, "WEBP"), 10},
      {"gif", std::string(gif, sizeof gif - 1), 1},
      {"svg",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="6"><rect width="12" height="6"/></svg>)",
       12},
      {"svg without a size", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"/>)",
       0},
      {"not a picture", "hello", 0},
  };
  for (const Case& c : cases) {
    auto image = decodeImage(c.bytes);
    // A null result counts as width 0, which lets one comparison cover both the formats that
    // decode and the inputs that must be refused.
    EXPECT_EQ(image ? image->Width : 0, c.width) << c.name;
    if (image) {
      EXPECT_NE(qtImageOf(image.get()), nullptr) << c.name;
    }
  }
}

TEST_F(ImageDiffWidgetTest, SideBySideDrawsBothImages) {
  showImages(square(Qt::red), square(Qt::blue));
  auto p = pane();
  ASSERT_EQ(p->pageIndex(), static_cast<int>(ImageDiffBody::Images));
  expectNear(centreOf(p.get(), p->beforeCanvas()), Qt::red);
  expectNear(centreOf(p.get(), p->afterCanvas()), Qt::blue);
  // Never enlarged: the 40 px square leaves the rest of the area on Surface.
  const QImage shot = p->grab().toImage();
  // The point is past the 8 px padding, so it lies where an enlarged picture would reach. Each
  // canvas is about 302 px wide: 640 less 24 of margins and 12 of spacing, halved. The 40 px
  // square in its middle stays far away.
  const QPoint corner = p->beforeCanvas()->mapTo(p.get(), QPoint(12, 12));
  expectNear(shot.pixelColor(corner * shot.devicePixelRatio()),
             kit::designOf(p->beforeCanvas()).Surface);
  // This button serves the overlay only; the two sides have links of their own.
  EXPECT_FALSE(p->overlayCopyButton()->isVisible());
}

TEST_F(ImageDiffWidgetTest, OverlayShowsTheNewImageAtItsOpacity) {
  showImages(square(Qt::red), square(Qt::blue));
  auto p = pane();
  // The click sets the flag in the part, and the acted callback from pane() then runs sync(),
  // which switches the page and the chip.
  QTest::mouseClick(p->overlayChip(), Qt::LeftButton);
  ASSERT_TRUE(app_->gitImageOnion);
  EXPECT_TRUE(p->overlayChip()->on());
  EXPECT_TRUE(p->overlayCopyButton()->isVisible());
  EXPECT_EQ(p->opacityField()->value(), 55);
  // Blue at 55 percent over red: red keeps 255 x 0.45 = 114.75 and blue gets 255 x 0.55 = 140.25.
  expectNear(centreOf(p.get(), p->overlayCanvas()), QColor(115, 0, 140));

  // setValue() emits valueChanged just as typing does, so it takes the whole path through the part
  // and back to the canvas. At 5 percent the colours become 242.25 and 12.75.
  p->opacityField()->setValue(5);
  EXPECT_EQ(app_->gitImageOpacity, 5);
  expectNear(centreOf(p.get(), p->overlayCanvas()), QColor(242, 0, 13));

  QTest::mouseClick(p->overlayCopyButton(), Qt::LeftButton);
  // The overlay's button copies the new version's original bytes, not the blended picture on
  // screen.
  EXPECT_EQ(host_.copiedImages, std::vector<std::string>{app_->gitImageNewData});
}

TEST_F(ImageDiffWidgetTest, EmptyStatesNameThePath) {
  struct Case {
    const char* name;
    std::function<void(Record&)> set;
    ImageDiffBody body;
  } cases[] = {
      {"binary", [](Record& a) { a.selectPath("lib/data.bin"); }, ImageDiffBody::Binary},
      {"loading", [](Record& a) { a.gitImageLoading = true; }, ImageDiffBody::Loading},
      {"too large", [](Record& a) { a.gitImageTooLarge = true; }, ImageDiffBody::TooLarge},
      {"failed", [](Record& a) { a.gitImageFailed = true; }, ImageDiffBody::Binary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one part, so flags and pictures left by the previous case are cleared before
    // the next one is set.
    app_->clearGitImage();
    app_->selectPath("assets/logo.png");
    c.set(*app_);
    auto p = pane();
    EXPECT_EQ(p->pageIndex(), static_cast<int>(c.body));
    if (c.body == ImageDiffBody::Loading) continue;
    // The shown state names the path and offers "Open in editor".
    int shown = 0;
    // Both empty states contain a button of this name, but only the one on the current page is
    // visible, so exactly one must be counted. The cast relies on the button being a direct child
    // of its EmptyState.
    for (auto* open : p->findChildren<QWidget*>("openExternal")) {
      if (!open->isVisible()) continue;
      ++shown;
      auto* state = static_cast<kit::EmptyState*>(open->parentWidget());
      EXPECT_EQ(state->messageLabel()->text(), QString::fromStdString(app_->gitSelectedPath()));
    }
    EXPECT_EQ(shown, 1);
  }
}

class MarkdownWidgetTest : public ImageDiffWidgetTest {
 protected:
  // Sets up one picture inside the repository and one outside it, with a link inside that leads to
  // the outer one. The part made by the base fixture is replaced by one whose file service is
  // rooted at the repository, so the decoder has to be set again.
  MarkdownWidgetTest() {
    repo.Write("docs/img/a.png", square(Qt::red, 30));
    const std::string outside = scratch.Join("secret.png");
    std::ofstream(outside, std::ios::binary) << square(Qt::green, 30);
    std::filesystem::create_symlink(outside, repo.Path("docs/img/link.png"));
    service::Services services;
    services.Files = std::make_shared<FakeFiles>(repo.Root());
    app_ = newOnePart(&host_, registerWorkbench, config::Default(), services);
    app_->imageDecoder = qtImageDecoder();
    model::Repo r;
    r.ID = r.Root = r.GitRoot = repo.Root();
    app_->gitRepo = r;
    app_->gitMarkdownPath = "docs/guide.md";
    app_->selectPath("docs/guide.md");
    app_->gitMarkdown.Lines = {"# Guide", "![a](img/a.png) ![again](./img/a.png)",
                               "![link](img/link.png) ![up](../../secret.png)",
                               "[web](https://example.com/x) [file](file:///etc/passwd)",
                               "<img src=\"img/a.png\">"};
    // The lines above are written straight into the field, so the revision is raised by hand too.
    ++app_->gitMarkdownRevision;
  }

  testing::TempRepo repo;
  testing::TempDir scratch;
};

TEST_F(MarkdownWidgetTest, ImagesArriveFromInsideTheRepositoryOnly) {
  MarkdownPreviewPane p(*app_);
  p.resize(600, 500);
  p.sync();
  p.show();
  ASSERT_EQ(p.pageIndex(), static_cast<int>(MarkdownBody::Document));
  QApplication::processEvents();
  // Pictures load on other threads; this keeps the event loop running until none is pending, or
  // fails after a timeout.
  QTRY_COMPARE(p.pendingImages(), 0);
  QApplication::processEvents();

  std::map<std::string, QSize> sizes;  // reference → size of what is drawn
  MarkdownDocument* doc = p.document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      // Text and images are both fragments of a block; only those with an image format carry a
      // resource name.
      if (!it.fragment().charFormat().isImageFormat()) continue;
      const QUrl key(it.fragment().charFormat().toImageFormat().name());
      const QImage image = doc->resource(QTextDocument::ImageResource, key).value<QImage>();
      // A size of 30 x 30 proves the real picture arrived. The link and the path that climbs out
      // of the repository must both end at 1 x 1, although the link's own name lies inside.
      sizes[doc->referenceOf(key).toStdString()] = image.size();
    }
  }
  // Two spellings of one picture share a key: four references, not five;
  // the raw HTML tag stays text.
  EXPECT_EQ(sizes, (std::map<std::string, QSize>{{"img/a.png", {30, 30}},
                                                 {"./img/a.png", {30, 30}},
                                                 {"img/link.png", {1, 1}},
                                                 {"../../secret.png", {1, 1}}}));
  EXPECT_TRUE(doc->toPlainText().contains("<img"));

  // Emitting the signal stands in for clicks on the two links; only the web address may reach the
  // host.
  emit p.view()->anchorClicked(QUrl("file:///etc/passwd"));
  emit p.view()->anchorClicked(QUrl("https://example.com/x"));
  EXPECT_EQ(host_.openedURLs, std::vector<std::string>{"https://example.com/x"});
}

}  // namespace
}  // namespace larkspire::views
