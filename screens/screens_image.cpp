// Screenshots of the diff viewer's binary and Markdown bodies, drawn on their
// own in a card as the viewer holds them: an image side by side and as an
// overlay, a binary file, and a rendered Markdown file with a picture.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_files.h"
#include "views/framework/fake_host.h"
#include "views/kit/theme.h"
#include "views/workbench/widgets/image_decode.h"
#include "views/workbench/widgets/image_diff.h"
#include "views/workbench/widgets/markdown_preview.h"

namespace larkspire::views {
namespace {

// A small logo: a rounded square with a ring, in two colourings.
std::string logo(QColor fill, QColor ring) {
  QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so the area outside the rounded square has to be
  // cleared before painting.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // The margin is 8 pixels on every side: 8 + 144 + 8 = 160 across and 8 + 104 + 8 = 120 down.
  p.drawRoundedRect(QRectF(8, 8, 144, 104), 18, 18);
  p.setPen(QPen(ring, 10));
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so radius 30 with a width of 10 paints the band from 25 to 35
  // around the image's centre.
  p.drawEllipse(QPointF(80, 60), 30, 30);
  // Painting has to finish before the image is encoded, as the painter would otherwise stay active
  // on it until the function returns.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace

// Returns the number of pictures that could not be saved; main adds it to its total, which decides
// the exit code.
int renderImageDiff(const QString& folder, const char* theme, const char* language) {
  const std::string before = logo(QColor("#3b82f6"), QColor("#e0f2fe"));
  const std::string after = logo(QColor("#8b5cf6"), QColor("#fde68a"));
  int failures = 0;

  // The table fills these flags by position, so a new flag belongs at the end: {"image-binary",
  // false, true} leaves onion off and sets binary.
  struct Shot {
    const char* name;
    bool onion = false;
    bool binary = false;
    bool markdown = false;
  } shots[] = {{"image-diff"},
               {"image-overlay", true},
               {"image-binary", false, true},
               {"markdown-preview", false, false, true}};

  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  {
    // The Markdown shot links img/logo.png from docs/guide.md, which names this file when resolved
    // against the document's folder. The block closes the file, flushing it to disk before a pane
    // can ask for it.
    QDir().mkpath(dir.path() + "/docs/img");
    QFile f(dir.path() + "/docs/img/logo.png");
    if (f.open(QIODevice::WriteOnly)) f.write(after.data(), qsizetype(after.size()));
  }

  for (const Shot& shot : shots) {
    FakeHost host;
    Services services;
    services.Files = std::make_shared<FakeFiles>(root);  // the browser's service is not built yet
    auto app = New(&host, "dev", false, true, services);
    app->imageDecoder = qtImageDecoder();
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = root;
    app->gitRepo = repo;

    // Declared after host and app, so it is destroyed first, together with the pane that was
    // handed a reference to the app.
    QWidget card;
    card.setObjectName("viewerCard");
    card.setProperty("kind", "card");
    card.setAttribute(Qt::WA_StyledBackground);
    card.setAttribute(Qt::WA_DontShowOnScreen);
    applyTheme(card, theme, "comfortable");
    auto* col = new QVBoxLayout(&card);
    col->setContentsMargins(1, 1, 1, 1);
    if (shot.markdown) {
      app->gitMarkdownPath = "docs/guide.md";
      app->selectPath("docs/guide.md");
      app->gitMarkdown.Lines = {
          "# Larkspire guide",
          "",
          "A local-first workbench for **Git repositories**. Read the "
          "[documentation](https://larkspire.dev/help) or the notes below.",
          "",
          "![logo](img/logo.png)",
          "",
          "## Staging",
          "",
          "- Select a change in the list",
          "- Press `Space` to stage it",
          "",
          "```",
          "git status --porcelain=v2",
          "```",
      };
      app->gitMarkdown.CRLF = true;
      ++app->gitMarkdownRevision;
      auto* pane = new MarkdownPreviewPane(*app, &card);
      col->addWidget(pane);
      card.resize(820, 620);
      card.show();
      pane->sync();
      // Images come from pool threads; the screenshot waits for them.
      for (int i = 0; i < 200 && pane->pendingImages() > 0; ++i) {
        QThreadPool::globalInstance()->waitForDone(10);
        QApplication::processEvents();
      }
    } else {
      app->selectPath(shot.binary ? "assets/fonts/Inter.woff2" : "assets/logo.png");
      // The binary shot leaves the image fields of its fresh App as they are, and only the path
      // differs.
      if (!shot.binary) {
        app->gitImageOld = decodeImage(before);
        app->gitImageOldData = before;
        app->gitImageNew = decodeImage(after);
        app->gitImageNewData = after;
      }
      app->gitImageOnion = shot.onion;
      auto* pane = new ImageDiffPane(*app, &card);
      col->addWidget(pane);
      card.resize(820, 480);
      card.show();
      pane->sync();
    }
    QApplication::processEvents();
    // A failed save is counted and the loop goes on, so the other shots are still drawn.
    if (!savePicture(card.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
