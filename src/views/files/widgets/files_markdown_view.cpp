/*
 * Renders the previewed lines as Markdown and then applies the theme by walking the finished
 * blocks. sync() does nothing while the generation, the theme and the path match the last render;
 * otherwise it hands the picture loader to the document before setting the text, since laying it
 * out asks for the pictures. Those are loaded on pool threads and added to the document on the
 * main thread. Clicked links go to openMarkdownLink() instead of being followed by the browser.
 */
#include "views/files/widgets/files_markdown_view.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>

#include "views/files/files_part.h"
#include "views/framework/markdown_paths.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// The Markdown document: images come from the view state's loader on pool
// threads; a blank stands in until each arrives.
class FilesMarkdownDocument : public QTextDocument {
 public:
  explicit FilesMarkdownDocument(QObject* parent) : QTextDocument(parent) {}
  MarkdownImageLoader loader;
  std::function<const QImage*(const ImageSource*)> imageOf;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::ImageResource) return QTextDocument::loadResource(type, name);
    const QString key = name.toString();
    if (!asked_.contains(key) && loader && imageOf) {
      // Recorded before the load starts, so further layouts that ask for the same picture in the
      // meantime don't start a second load.
      asked_.insert(key);
      // The document may be gone before the load ends, and a later sync() may replace its two
      // functions, so the task takes a guarded pointer and copies of both.
      QPointer<FilesMarkdownDocument> self(this);
      auto load = loader;
      auto of = imageOf;
      const std::string ref = key.toStdString();
      QThreadPool::globalInstance()->start([self, load, of, ref, key] {
        auto got = load(ref);
        if (!got || !*got) return;
        const QImage* img = of(got->get());
        if (!img) return;
        // Taken while got still holds the source; the raw pointer isn't carried into the queued
        // call, which runs after this task may have ended.
        QImage copy = *img;
        // A document may be changed only on its own thread. The call is queued on the application
        // object, which doesn't go away with the view, and self is checked once it runs there.
        QMetaObject::invokeMethod(
            qApp,
            [self, key, copy] {
              if (!self) return;
              self->addResource(QTextDocument::ImageResource, QUrl(key), copy);
              // Lays the whole document out again, since the picture's real size moves the text
              // around it; this time the added resource is found.
              self->markContentsDirty(0, self->characterCount());
            },
            Qt::QueuedConnection);
      });
    }
    return QImage();
  }

 private:
  QSet<QString> asked_;
};

}  // namespace

FilesMarkdownView::FilesMarkdownView(FilesPart& part, QWidget* parent)
    : QTextBrowser(parent), part_(part), session_(part.session()) {
  setObjectName("filesMarkdown");
  setFrameShape(QFrame::NoFrame);
  setOpenLinks(false);
  // sync() casts document() back to this type, so no other document may be set on the view.
  setDocument(new FilesMarkdownDocument(this));
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { openMarkdownLink(session_, url.toString().toStdString()); });
}

// Reaches the document at the next render, not at once; without it no picture is asked for.
void FilesMarkdownView::setImageOf(std::function<const QImage*(const ImageSource*)> imageOf) {
  imageOf_ = std::move(imageOf);
}

void FilesMarkdownView::sync(const DesignPalette& d) {
  // The theme is told by the palette's address, so d has to be the shared palette object; a copy
  // of the dark one would count as light.
  const bool dark = &d == &designPalette(true);
  const uint64_t shown = part_.filesPreviewLoad.generation();
  // The owner path is kept in the part, so a change made to it there forces a new render too.
  if (shown_ == shown && dark_ == dark && part_.filesMarkdownOwner == part_.filesSelectedPath)
    return;
  shown_ = shown;
  dark_ = dark;
  part_.filesMarkdownOwner = part_.filesSelectedPath;
  auto* doc = static_cast<FilesMarkdownDocument*>(document());
  doc->loader = part_.filesMarkdownImageLoader();
  doc->imageOf = imageOf_;
  doc->setDefaultFont(kit::uiFontPx(13));
  doc->setDefaultStyleSheet(
      QString("a{color:%1;} code{color:%2;background:%3;} pre{background:%4;} "
              "h1,h2{border-bottom:1px solid %5;} blockquote{color:%6;}")
          .arg(d.Accent.name(), d.TextSoft.name(), d.AccentSoft.name(), d.ChromeAlt.name(),
               d.BorderSoft.name(), d.TextMuted.name()));
  QString text;
  for (size_t i = 0; i < part_.filesPreview.Lines.size(); ++i) {
    if (i) text += '\n';
    text += qs(part_.filesPreview.Lines[i]);
  }
  doc->setMarkdown(text);
  // The theme: 1.6 line height, a rule under headings of levels 1 and 2,
  // code blocks on ChromeAlt, inline code in TextSoft on AccentSoft, links
  // and quotes in their colours.
  QTextCursor cursor(doc);
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QTextBlockFormat bf = b.blockFormat();
    bool picture = false;
    for (auto it = b.begin(); !it.atEnd() && !picture; ++it)
      picture = it.fragment().charFormat().isImageFormat();
    // Proportional height scales the line's own height: at 160 a 400 pixel picture would take a
    // line of 640 and leave a wide gap.
    if (!picture) bf.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    if (bf.headingLevel() == 1 || bf.headingLevel() == 2)
      bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, 1);
    // Code is told by its fence or by lines that may not break. The flag also keeps the inline
    // code colours off such blocks in the loop below.
    const bool code = bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines();
    if (code) bf.setBackground(d.ChromeAlt);
    if (bf.hasProperty(QTextFormat::BlockQuoteLevel) &&
        bf.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
      QTextCharFormat quote;
      quote.setForeground(d.TextMuted);
      cursor.setPosition(b.position());
      // The length counts the block's separator: a block at 10 with length 6 is selected from 10
      // to 15, its five characters.
      cursor.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
      // Merging keeps bold and other formats. It runs before the loop over the fragments, so links
      // and inline code inside a quote still get their own colours.
      cursor.mergeCharFormat(quote);
    }
    cursor.setPosition(b.position());
    // Replaces the whole block format, which is why bf began as a copy of the old one.
    cursor.setBlockFormat(bf);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      QTextCharFormat cf = f.charFormat();
      if (cf.isAnchor()) {
        cf.setForeground(d.Accent);
      } else if (!code && cf.fontFixedPitch()) {
        cf.setForeground(d.TextSoft);
        cf.setBackground(d.AccentSoft);
      } else {
        continue;
      }
      cursor.setPosition(f.position());
      cursor.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(cf);
    }
  }
  // Text that was given no colour above is drawn in the palette's text colour.
  QPalette p = palette();
  p.setColor(QPalette::Text, d.Text);
  p.setColor(QPalette::Base, d.Surface);
  setPalette(p);
}

}  // namespace larkspire::views
