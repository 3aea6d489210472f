/*
 * Shows a Markdown file as formatted text, with its images loaded in the background. sync() picks
 * the page for the current state and, when the owner, revision or theme has changed, joins the
 * lines and hands them to setContent(), which colours links and code and renames images to private
 * keys. Layout then asks loadResource() for those keys; it answers with a placeholder and calls
 * startImage(), whose pool task posts the result back to imageArrived(). generation_ ties each
 * load to one document, so that images of an earlier one are dropped.
 */
#include "views/workbench/widgets/markdown_preview.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QThreadPool>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/framework/markdown_paths.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/session/session_part.h"
#include "views/workbench/widgets/image_decode.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr int kPadX = 24;
const QString kImageScheme = QStringLiteral("larkspire-md-image");

// The fence properties cover fenced blocks; the fixed-pitch test catches code that carries neither
// property, such as an indented block.
bool isCodeBlock(const QTextBlock& block) {
  const QTextBlockFormat f = block.blockFormat();
  return f.hasProperty(QTextFormat::BlockCodeFence) ||
         f.hasProperty(QTextFormat::BlockCodeLanguage) || block.charFormat().fontFixedPitch();
}

// What stands in for an image until it arrives: a faint frame.
QImage placeholder(const DesignPalette& d) {
  QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(d.Border, 1));
  p.setBrush(d.Hover);
  p.drawRoundedRect(QRectF(0.5, 0.5, 47, 31), 4, 4);
  return image;
}

// An image that did not load is not drawn.
QImage nothing() {
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

// ---- document ---------------------------------------------------------------------

MarkdownDocument::MarkdownDocument(QObject* parent) : QTextDocument(parent) {}

void MarkdownDocument::setContent(const QString& markdown, bool wrapCode, QColor link,
                                  QColor codeBackground) {
  refs_.clear();
  codeBlocks_.clear();
  // Raw HTML stays text: no scripts, forms or other ways to name a resource.
  setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                        QTextDocument::MarkdownNoHTML));
  QHash<QString, QString> keyOf;  // reference → key
  for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
    if (isCodeBlock(block)) {
      codeBlocks_.push_back(block.blockNumber());
      QTextBlockFormat f = block.blockFormat();
      f.setBackground(codeBackground);
      QTextCursor(block).setBlockFormat(f);
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      // A linked image is an anchor too; it must go on to the renaming below, or its reference
      // would never get a key.
      if (frag.charFormat().isAnchor() && !frag.charFormat().isImageFormat()) {
        QTextCharFormat f = frag.charFormat();
        f.setForeground(link);
        QTextCursor c(this);
        c.setPosition(frag.position());
        c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(f);
        continue;
      }
      if (!frag.charFormat().isImageFormat()) continue;
      QTextImageFormat f = frag.charFormat().toImageFormat();
      const QString ref = f.name();
      // keyOf[ref] inserts the entry before size() is read, so numbering starts at 1: x.png,
      // y.png, x.png get the numbers 1, 2 and 1. The repeat finds its key filled and shares the
      // first one's load.
      QString& key = keyOf[ref];
      if (key.isEmpty()) {
        key = kImageScheme + ":" + QString::number(keyOf.size());
        refs_.insert(key, ref);
      }
      f.setName(key);
      QTextCursor c(this);
      c.setPosition(frag.position());
      c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(f);
    }
  }
  QTextFrameFormat root = rootFrame()->frameFormat();
  // imageArrived() subtracts kPadX twice from the viewport width, so these side margins and that
  // sum must change together.
  root.setLeftMargin(kPadX);
  root.setRightMargin(kPadX);
  root.setTopMargin(12);
  root.setBottomMargin(12);
  rootFrame()->setFrameFormat(root);
  // Set to the opposite so that setWrapCode() gets past its early return; with the same wrapping
  // as the last document, the new code blocks would otherwise never have it applied.
  wrapCode_ = !wrapCode;
  setWrapCode(wrapCode);
}

void MarkdownDocument::setWrapCode(bool wrap) {
  if (wrap == wrapCode_) return;
  wrapCode_ = wrap;
  for (int number : codeBlocks_) {
    const QTextBlock block = findBlockByNumber(number);
    if (!block.isValid()) continue;
    QTextBlockFormat f = block.blockFormat();
    f.setNonBreakableLines(!wrap);
    QTextCursor(block).setBlockFormat(f);
  }
}

QVariant MarkdownDocument::loadResource(int type, const QUrl& name) {
  if (type != QTextDocument::ImageResource) return {};
  const QString key = name.toString();
  const auto it = refs_.constFind(key);
  // Anything the document did not name as an image (a link target, a URL the
  // reader made up) loads nothing.
  if (it == refs_.constEnd()) return QVariant(nothing());
  // startImage() just queues work and its result comes back through the event loop, so the real
  // image cannot arrive before this placeholder has been returned.
  if (onImageWanted) onImageWanted(name, it.value());
  // Cached by the document until the real image replaces it.
  return QVariant(placeholder(kit::designOf(qobject_cast<QWidget*>(parent()))));
}

// ---- pane -------------------------------------------------------------------------

MarkdownPreviewPane::MarkdownPreviewPane(WorkbenchPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("markdownPreviewPane");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  root->addWidget(pages_);

  // In the order of MarkdownBody.
  pages_->addWidget(new kit::PaneSpinner(pages_));
  failed_ = kit::emptyStateActions(QString(), QString(), pages_);
  refresh_ = kit::secondaryButton(QString(), true, false, failed_);
  refresh_->setObjectName("markdownRefresh");
  connect(refresh_, &QPushButton::clicked, this, [this] {
    part_.loadGitMarkdownPreview();
    acted();
  });
  failed_->actions()->addWidget(refresh_);
  pages_->addWidget(failed_);

  auto* page = new QWidget(pages_);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  view_ = new QTextBrowser(page);
  view_->setObjectName("markdownView");
  view_->setFrameShape(QFrame::NoFrame);
  // Left to itself the browser would load a clicked link in place of the preview; switched off, a
  // click just emits anchorClicked, handled below.
  view_->setOpenLinks(false);
  view_->setOpenExternalLinks(false);
  view_->setFont(kit::uiFontPx(ThemeFontPx));
  doc_ = new MarkdownDocument(view_);
  doc_->setDefaultFont(kit::uiFontPx(ThemeFontPx));
  doc_->onImageWanted = [this](const QUrl& key, const QString& ref) { startImage(key, ref); };
  view_->setDocument(doc_);
  connect(view_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    openMarkdownLink(part_.session(), url.toString(QUrl::FullyEncoded).toStdString());
    acted();
  });
  col->addWidget(view_, 1);
  truncated_ = new kit::TextLabel(QString(), &DesignPalette::TextFaint, page);
  truncated_->setFont(kit::uiFontPx(10));
  truncated_->setContentsMargins(10, 4, 10, 4);
  col->addWidget(truncated_);
  crlf_ = new kit::TextLabel(QString(), &DesignPalette::Warning, page);
  crlf_->setFont(kit::uiFontPx(9.5));
  crlf_->setContentsMargins(10, 2, 10, 2);
  col->addWidget(crlf_);
  pages_->addWidget(page);

  empty_ = kit::emptyState(QString(), QString(), pages_);
  pages_->addWidget(empty_);
}

// doc_ belongs to view_, which QWidget deletes after this body has run. With the callback cleared,
// a late layout cannot call startImage() on a pane whose members are gone.
MarkdownPreviewPane::~MarkdownPreviewPane() {
  doc_->onImageWanted = nullptr;
}

// The index is the MarkdownBody value that sync() casts: 0 spinner, 1 failed, 2 document, 3 empty.
int MarkdownPreviewPane::pageIndex() const {
  return pages_->currentIndex();
}

// Without a loader the placeholder simply stays. The pool task works on copies and does not follow
// self, so the pane may change or go while it runs.
void MarkdownPreviewPane::startImage(const QUrl& key, const QString& ref) {
  if (!loader_) return;
  ++pending_;
  QPointer<MarkdownPreviewPane> self(this);
  const uint64_t generation = generation_;
  QThreadPool::globalInstance()->start([self, loader = loader_, key, ref, generation] {
    QImage image;
    if (auto got = loader(ref.toStdString())) {
      if (const QImage* decoded = qtImageOf(got->get())) image = *decoded;
    }
    // Posted to qApp because the pane may be gone by now. self is tested in the queued call, on
    // the GUI thread, so the pane cannot be deleted between the test and the call.
    QMetaObject::invokeMethod(
        qApp,
        [self, key, generation, image] {
          if (self) self->imageArrived(generation, key, image);
        },
        Qt::QueuedConnection);
  });
}

void MarkdownPreviewPane::imageArrived(uint64_t generation, const QUrl& key, QImage image) {
  // A late image returns before touching pending_, which sync() has already reset. Counting down
  // two old loads would leave the new document at -2.
  if (generation != generation_) return;
  --pending_;
  if (image.isNull()) {
    image = nothing();
  } else {
    // Scaled down to the width the text has now; never enlarged.
    const int room = std::max(64, view_->viewport()->width() - 2 * kPadX - 8);
    // A viewport of 600 leaves 600 - 48 - 8 = 544. An 800-wide image shrinks to that, while 1088
    // pixels at ratio 2 measure 544 and stay. scaledToWidth() counts real pixels, hence the ratio.
    if (image.deviceIndependentSize().width() > room) {
      image =
          image.scaledToWidth(qRound(room * image.devicePixelRatio()), Qt::SmoothTransformation);
    }
  }
  doc_->addResource(QTextDocument::ImageResource, key, image);
  // The new image may differ in size from the placeholder, so the text is laid out again, all of
  // it because one key can stand in several places.
  doc_->markContentsDirty(0, doc_->characterCount());
}

void MarkdownPreviewPane::sync() {
  const MarkdownBody body = part_.markdownBody();
  const int page = static_cast<int>(body);
  if (pages_->currentIndex() != page) pages_->setCurrentIndex(page);
  const QString path = qs(session_.gitSelectedPath());
  switch (body) {
    case MarkdownBody::Loading:
      return;
    case MarkdownBody::Failed:
      failed_->setTitle(qs(L::WorkbenchDiffReload()));
      failed_->setMessage(path);
      if (refresh_->label() != qs(L::WorkbenchRefresh()))
        refresh_->setLabel(qs(L::WorkbenchRefresh()));
      return;
    case MarkdownBody::Empty:
      empty_->setTitle(qs(L::WorkbenchFilesEmptyFile()));
      empty_->setMessage(path);
      return;
    case MarkdownBody::Document:
      break;
  }

  const DesignPalette& d = kit::designOf(this);
  // The theme is recognised by the palette's address. dark_ starts at -1, so the first pass sets
  // the colours in either theme. setContent() writes link and code colours into the text, so a
  // switch needs a reread.
  const int dark = &d == &designPalette(true) ? 1 : 0;
  if (dark != dark_) {
    dark_ = dark;
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Base, d.Surface);
    pal.setColor(QPalette::Text, d.Text);
    view_->setPalette(pal);
    shownRevision_ = UINT64_MAX;  // read again in the theme's colours
  }

  // A new owner (file or side) or a new load drops the view's state.
  const bool owner = part_.claimGitMarkdownOwner();
  if (owner || shownRevision_ != part_.gitMarkdownRevision) {
    shownRevision_ = part_.gitMarkdownRevision;
    // Generation, count and loader are renewed before the text is set, because laying it out can
    // call startImage(), which uses all three.
    ++generation_;
    pending_ = 0;
    loader_ = part_.gitMarkdownImageLoader();
    wrap_ = session_.gitDiffWrap;
    QString text;
    for (size_t i = 0; i < part_.gitMarkdown.Lines.size(); ++i) {
      if (i) text.append('\n');
      text.append(QString::fromStdString(part_.gitMarkdown.Lines[i]));
    }
    // Keys start again at 1 in each document, so images cached for the last one have to go, or
    // they would appear in this one.
    doc_->clear();
    doc_->setContent(text, wrap_, d.Accent, d.ChromeAlt);
  } else if (wrap_ != session_.gitDiffWrap) {
    wrap_ = session_.gitDiffWrap;
    doc_->setWrapCode(wrap_);
  }
  truncated_->setTextIfChanged(qs(L::WorkbenchFilesPreviewTruncated()));
  truncated_->setVisible(part_.gitMarkdown.Truncated);
  crlf_->setTextIfChanged(qs(L::WorkbenchDiffCRLF()));
  crlf_->setVisible(part_.gitMarkdown.CRLF);
}

}  // namespace larkspire::views
