/*
 * Lays out the preview header and a stack of body pages once, then refreshes both from the part
 * and the session in sync. A click does not change the widgets directly: it calls the part or the
 * session and then acted(), the notice through which an owner can sync the pane again. sync sets
 * texts, visibility and colours first, turns the stack to the page filesPreviewBody() names, and
 * then updates the picture, the lines or the Markdown only if that page is the one shown.
 */
#include "views/files/widgets/files_preview_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/editors/requests.h"
#include "views/files/events.h"
#include "views/files/files_part.h"
#include "views/files/widgets/files_line_view.h"
#include "views/files/widgets/files_markdown_view.h"
#include "views/files/widgets/files_parts.h"
#include "views/framework/markdown_paths.h"
#include "views/framework/widgets/editor_button.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

}  // namespace

FilesPreviewPane::FilesPreviewPane(FilesPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("filesPreviewPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* header = new QFrame(this);
  header->setObjectName("filesPreviewHeader");
  header->setProperty("kind", "viewerChrome");
  header->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 8, 10, 8);
  row->setSpacing(6);
  path_ = filesLabel(header, kit::monoFontPx(12));
  path_->setObjectName("filesPreviewPath");
  // The ignored width hint lets a long path be cut off instead of widening the pane; the stretch
  // of 1 then gives the label whatever the buttons leave over.
  path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(path_, 1);
  lineChip_ = filesLabel(header, kit::uiFontPx(11, 500));
  row->addWidget(lineChip_);
  deleted_ = filesLabel(header, kit::uiFontPx(11.5));
  row->addWidget(deleted_);
  diff_ = kit::linkButton(QString(), false, header);
  connect(diff_, &QPushButton::clicked, this, [this] {
    part_.openFilesDiff(part_.filesSelectedPath);
    acted();
  });
  row->addWidget(diff_);
  markdown_ = kit::secondaryButton(QString(), false, false, header);
  connect(markdown_, &QPushButton::clicked, this, [this] {
    part_.toggleFilesMarkdown();
    acted();
  });
  row->addWidget(markdown_);
  language_ = filesLabel(header, kit::monoFontPx(10.5));
  row->addWidget(language_);
  wrap_ = new ChromeChip(Icon::Wrap, header);
  wrap_->setObjectName("filesWrapChip");
  connect(wrap_, &QAbstractButton::clicked, this, [this] {
    // Wrapping is the session's setting, not the pane's: the click only publishes the event, and
    // sync reads session_.gitDiffWrap back for the chip.
    session_.events.publish(files::WrapToggled{});
    acted();
  });
  row->addWidget(wrap_);
  copyContents_ = kit::toolButton(Icon::Copy, QString(), QString(), false, header);
  copyContents_->setObjectName("filesCopyContents");
  connect(copyContents_, &QPushButton::clicked, this, [this] {
    // Both copy buttons make this same call. sync shows this one for text and the other for a
    // picture, and never both, since one needs Binary unset and the other needs it set.
    part_.copyFilesPreview();
    acted();
  });
  row->addWidget(copyContents_);
  copyImage_ = kit::toolButton(Icon::Copy, QString(), QString(), false, header);
  connect(copyImage_, &QPushButton::clicked, this, [this] {
    part_.copyFilesPreview();
    acted();
  });
  row->addWidget(copyImage_);
  copyPath_ = kit::toolButton(Icon::Document, QString(), QString(), false, header);
  connect(copyPath_, &QPushButton::clicked, this, [this] {
    session_.copyToClipboard(part_.filesSelectedPath);
    acted();
  });
  row->addWidget(copyPath_);
  reveal_ = kit::toolButton(Icon::Folder, QString(), QString(), false, header);
  connect(reveal_, &QPushButton::clicked, this, [this] {
    // The session may have no host; the click then does nothing but report acted().
    if (session_.host()) session_.host()->Reveal(part_.filesAbsPath(part_.filesSelectedPath));
    acted();
  });
  row->addWidget(reveal_);
  // The shown file in the user's editor, at the marked line.
  editorSlot_ = new QWidget(header);
  editorSlot_->setObjectName("filesEditorSlot");
  auto* slot = new QHBoxLayout(editorSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  editor_ = new EditorButton(session_, editorSlot_);
  // The editor button reports its own actions, which are passed on so that the pane's owner hears
  // of them too.
  editor_->setOnActed([this] { acted(); });
  slot->addWidget(editor_);
  row->addWidget(editorSlot_);
  reload_ = kit::toolButton(Icon::Refresh, QString(), QString(), false, header);
  connect(reload_, &QPushButton::clicked, this, [this] {
    part_.refreshFilesPreview();
    acted();
  });
  row->addWidget(reload_);
  col->addWidget(header);

  // The trailing numbers are page indexes. sync hands filesPreviewBody() straight to
  // setCurrentIndex, so a page inserted in the middle would shift every later one and show the
  // wrong body.
  body_ = new QStackedWidget(this);
  none_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(none_);                        // 0
  body_->addWidget(new kit::PaneSpinner(body_));  // 1
  folder_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(folder_);                      // 2
  body_->addWidget(new kit::PaneSpinner(body_));  // 3
  image_ = new QLabel(body_);
  image_->setObjectName("filesImage");
  image_->setAlignment(Qt::AlignCenter);
  image_->setAutoFillBackground(true);
  image_->setContentsMargins(12, 12, 12, 12);
  // With both size hints ignored, a large pixmap cannot force the pane to grow; sync fits the
  // picture to the room instead.
  image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  body_->addWidget(image_);  // 4
  // Gives the too large and binary cards the same button. The click handler captures only the
  // pane, so it stays valid after this local lambda is gone.
  auto openExternal = [this](kit::EmptyState* state) {
    auto* b = kit::secondaryButton(QString(), false, false, state);
    b->setObjectName("filesOpenExternal");
    connect(b, &QPushButton::clicked, this, [this] {
      session_.requests.ask(editors::Open{part_.filesAbsPath(part_.filesSelectedPath)});
      acted();
    });
    state->actions()->addWidget(b);
  };
  tooLarge_ = kit::emptyStateActions(QString(), QString(), body_);
  openExternal(tooLarge_);
  body_->addWidget(tooLarge_);  // 5
  binary_ = kit::emptyStateActions(QString(), QString(), body_);
  openExternal(binary_);
  body_->addWidget(binary_);  // 6
  linesPage_ = new QWidget(body_);
  auto* linesCol = new QVBoxLayout(linesPage_);
  linesCol->setContentsMargins(0, 0, 0, 0);
  lines_ = new FilesLineView(part_, linesPage_);
  linesCol->addWidget(lines_, 1);
  linesNote_ = filesLabel(linesPage_, kit::uiFontPx(11.5));
  linesNote_->setContentsMargins(12, 4, 12, 6);
  linesCol->addWidget(linesNote_);
  body_->addWidget(linesPage_);  // 7
  markdownPage_ = new QWidget(body_);
  auto* mdCol = new QVBoxLayout(markdownPage_);
  mdCol->setContentsMargins(24, 0, 24, 0);
  markdownView_ = new FilesMarkdownView(part_, markdownPage_);
  mdCol->addWidget(markdownView_, 1);
  markdownNote_ = filesLabel(markdownPage_, kit::uiFontPx(11.5));
  mdCol->addWidget(markdownNote_);
  body_->addWidget(markdownPage_);  // 8
  emptyFile_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(emptyFile_);  // 9
  col->addWidget(body_, 1);
}

void FilesPreviewPane::setImageOf(std::function<const QImage*(const ImageSource*)> imageOf) {
  // Copied before the next line moves the parameter away, as the pane needs the function for its
  // own picture page too.
  imageOf_ = imageOf;
  markdownView_->setImageOf(std::move(imageOf));
}

int FilesPreviewPane::bodyIndex() const {
  return body_->currentIndex();
}
void FilesPreviewPane::sync() {
  const DesignPalette& d = currentPalette(*this);
  const std::string& path = part_.filesSelectedPath;
  const bool file = !path.empty() && !part_.filesSelectedDir;
  const model::FilePreview& pv = part_.filesPreview;
  // The preview must belong to the selection: when it moves from a.txt to b.txt while pv still
  // holds a.txt, the paths differ and the tools that act on contents stay hidden.
  const bool loaded = file && !part_.filesPreviewLoading && pv.Path == path;

  path_->setText(path.empty() ? qs(L::WorkbenchFilesTab()) : shownText(path));
  path_->setToolTip(shownText(path));
  // A line of 0 means that no line is marked.
  lineChip_->setVisible(part_.filesPreviewLine > 0);
  lineChip_->setText(qs(L::WorkbenchFilesMatchAt(std::to_string(part_.filesPreviewLine))));
  setLabelColour(lineChip_, d.Accent);
  deleted_->setVisible(part_.filesPreviewDeleted);
  deleted_->setText(qs(L::WorkbenchFilesMarkdownDeleted()));
  setLabelColour(deleted_, d.Warning);

  auto tool = [](kit::KitButton* b, const std::string& text, bool shown) {
    b->setLabel(qs(text));
    b->setToolTip(qs(text));
    b->setVisible(shown);
  };
  // A file without lines does not count as text, so an empty file hides the Markdown, language,
  // wrap and copy tools.
  const bool text = loaded && !pv.Binary && !pv.Lines.empty();
  tool(diff_, L::WorkbenchDiff(), file && part_.filesPreviewHasDiff());
  tool(markdown_,
       part_.filesMarkdownRendered ? L::WorkbenchFilesMarkdownSource()
                                   : L::WorkbenchFilesMarkdownRendered(),
       text && isMarkdownPath(path));
  language_->setVisible(text && !pv.Language.empty());
  language_->setText(qs(pv.Language));
  setLabelColour(language_, d.TextMuted);
  wrap_->setLabel(qs(L::WorkbenchDiffWrap()));
  wrap_->setOn(session_.gitDiffWrap);
  wrap_->setVisible(text);
  tool(copyContents_, L::WorkbenchCopyContents(), text);
  // Copying a picture needs both its raw bytes and the decoded filesImage, so the button stays
  // hidden until the decoded one is there.
  tool(copyImage_, L::WorkbenchCopyImage(),
       loaded && pv.Binary && !pv.Image.empty() && part_.filesImage);
  tool(copyPath_, L::WorkbenchCopyPath(), file);
  tool(reveal_, L::WorkbenchReveal(), file);
  editorSlot_->setVisible(file);
  // With a folder or nothing selected the slot is hidden, and the editor button just keeps its
  // last target.
  if (file) {
    editor_->setTarget(part_.filesSelectedPath, static_cast<int>(part_.filesPreviewLine));
    editor_->sync();
  }
  tool(reload_, L::WorkbenchRefresh(), file);

  const int state = part_.filesPreviewBody();
  if (body_->currentIndex() != state) body_->setCurrentIndex(state);
  none_->setTitle(qs(L::WorkbenchFilesSelectFile()));
  folder_->setTitle(qs(L::WorkbenchFilesDirectory()));
  folder_->setMessage(shownText(path));
  tooLarge_->setTitle(qs(L::WorkbenchImageTooLarge()));
  tooLarge_->setMessage(shownText(path));
  binary_->setTitle(qs(L::WorkbenchFilesBinary()));
  binary_->setMessage(shownText(path));
  // The buttons of the two cards are not kept as fields, so they are found by object name; another
  // KitButton below the pane with this name would be relabelled as well.
  for (auto* b : findChildren<kit::KitButton*>("filesOpenExternal"))
    b->setLabel(qs(L::WorkbenchOpenExternal()));
  emptyFile_->setTitle(qs(L::WorkbenchFilesEmptyFile()));
  emptyFile_->setMessage(shownText(path));

  // The note joins up to two remarks: a truncated file with CRLF endings shows both, three spaces
  // apart.
  QString note;
  if (pv.Truncated) note = qs(L::WorkbenchFilesPreviewTruncated());
  if (pv.CRLF) {
    if (!note.isEmpty()) note += "   ";
    note += qs(L::WorkbenchDiffCRLF());
  }
  for (QLabel* n : {linesNote_, markdownNote_}) {
    n->setText(note);
    n->setVisible(!note.isEmpty());
    // CRLF alone is coloured as a warning; once the file is truncated too, the joint note is
    // muted.
    setLabelColour(n, pv.CRLF && !pv.Truncated ? d.Warning : d.TextMuted);
  }

  if (state == 4) {
    // Decoding and scaling are skipped while the pixmap is of the current load. A load that gave
    // no pixmap is tried again on the next sync.
    if (shownImage_ != part_.filesPreviewLoad.generation() || image_->pixmap().isNull()) {
      shownImage_ = part_.filesPreviewLoad.generation();
      // Prefers the picture that is already decoded; without a lookup function, or when it finds
      // nothing, the raw bytes are decoded here.
      const QImage* img = imageOf_ ? imageOf_(part_.filesImage.get()) : nullptr;
      QImage shown = img ? *img : QImage::fromData(QByteArray::fromStdString(pv.Image));
      // The 24 pixels are the label's margins, 12 on each side.
      const QSize room = body_->size() - QSize(24, 24);
      // Only shrinks, never enlarges: in a body of 624 by 424 the room is 600 by 400, so a 1200 by
      // 400 picture becomes 600 by 200 and a 16 by 16 icon keeps its size. A body no larger than
      // the margins leaves no room, and scaling is skipped.
      if (!shown.isNull() && (shown.width() > room.width() || shown.height() > room.height()) &&
          room.width() > 0 && room.height() > 0)
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      image_->setPixmap(QPixmap::fromImage(shown));
    }
    // Set on every sync, outside the generation check, so that a changed palette shows without a
    // new load. The label paints this colour itself because autoFillBackground is on.
    QPalette p = image_->palette();
    p.setColor(QPalette::Window, d.Surface);
    image_->setPalette(p);
  } else if (state == 7) {
    lines_->sync();
  } else if (state == 8) {
    markdownView_->sync(d);
  }
}

}  // namespace larkspire::views
