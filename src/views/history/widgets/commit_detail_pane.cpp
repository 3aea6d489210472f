/*
 * Shows one commit: a header bar, a summary with refs, signature and parents, and below it the
 * files, hunks and diff lines as rows of one list. sync() carries the HistoryPart's state into the
 * widgets and resets the row model when the part's row revision moves. Model, delegate and view
 * read the rows in place, so between a load and the next sync they may meet new data under the old
 * count. Buttons and menu entries act on the part or its session and then call acted(). The width
 * of unwrapped rows is measured once and cached in the part.
 */
#include "views/history/widgets/commit_detail_pane.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/history/commit_detail.h"
#include "views/history/commit_signature.h"
#include "views/history/history_list.h"
#include "views/history/history_part.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/diff_line_paint.h"
#include "views/kit/flow_layout.h"
#include "views/kit/header_scroll.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

// The rows of the shown commit, read in place from the part; reset when their
// revision moves. The word spans of a hunk are worked out when one of its
// lines is first drawn and kept until the rows change.
class CommitRowsModel : public QAbstractListModel {
 public:
  CommitRowsModel(HistoryPart& part, QObject* parent) : QAbstractListModel(parent), part_(part) {}
  // Answers with the count of the last reload, not the part's current size: a view must not see
  // its row count change outside a model reset. A valid parent has no rows, as the list is flat.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : count_;
  }
  // Serves just the tooltip of file rows (Kind 1), whose path may be painted elided; the delegate
  // draws everything else from row().
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::ToolTipRole || !index.isValid()) return {};
    const commitDetailRow& r = row(index.row());
    return r.Kind == 1 ? QVariant(kit::shownText(commitRowPath(part_.gitCommitDetail, r)))
                       : QVariant();
  }
  // A paint may come between a new load and the reset of the next sync: rows
  // past the new end read as an empty line.
  const commitDetailRow& row(int i) const {
    // Static, because a reference to it is returned. Its File is the largest 32-bit value, so it
    // does not pass for an entry of a real file.
    static const commitDetailRow none{.File = UINT32_MAX};
    const auto at = static_cast<size_t>(i);
    return at < part_.gitCommitRows.size() ? part_.gitCommitRows[at] : none;
  }
  // The reference points into the cache, which reload() clears, so it should not be kept beyond
  // the current paint.
  const std::vector<model::WordSpan>& words(const commitDetailRow& r) const {
    return words_.of(part_.gitCommitDetail, r);
  }
  // The count changes between begin and end, as Qt requires. The word spans go too: they were
  // worked out for the rows being replaced.
  void reload() {
    beginResetModel();
    count_ = static_cast<int>(part_.gitCommitRows.size());
    words_.clear();
    endResetModel();
  }

 private:
  HistoryPart& part_;
  int count_ = 0;
  // Mutable because painting reaches it through the const words(), which fills it on demand.
  mutable commitWordSpans words_;
};

namespace {

// An icon button whose catalogue text is its tooltip and accessible name.
kit::KitButton* headerTool(Icon icon, kit::CatalogueText label, QWidget* parent) {
  kit::KitButton* b = kit::toolButton(icon, QString(), QString(), false, parent);
  kit::retranslate(*b, label, [b](const QString& text) {
    setAccessible(*b, text);
    setTip(*b, text);
  });
  return b;
}

constexpr int kCommitFileRowHeight = 28;
constexpr int kCommitHunkRowHeight = 22;
// Rows laid out per batch: 200,000 lines take 100 batches.
constexpr int kCommitRowsBatch = 2000;
// The header names at most this many refs, each at most kHeaderRefMax wide.
constexpr size_t kHeaderRefs = 24;
constexpr int kHeaderRefMax = 240;

// The chip tone of a signature verdict, named by its text colour (each text
// colour comes with one background).
const char* signatureTone(signatureRole text) {
  // A role outside these three shares the muted chip.
  switch (text) {
    case signatureRole::Success:
      return "success";
    case signatureRole::Warning:
      return "warning";
    case signatureRole::Danger:
      return "danger";
    default:
      return "muted";
  }
}

// A 9 px chip coloured by the theme's style sheet, so a theme switch
// recolours it.
QLabel* chipLabel(const QString& text, const char* tone, bool mono, QWidget* parent) {
  auto* chip = new QLabel(text, parent);
  // Ref names are shown as written; Qt's automatic format could take one for markup.
  chip->setTextFormat(Qt::PlainText);
  // kind and tone are dynamic properties for the style sheet to match. Changing tone on a live
  // chip needs the style applied again, as syncSignature() does.
  chip->setProperty("kind", "chip");
  chip->setProperty("tone", tone);
  chip->setFont(mono ? kit::monoFontPx(9) : kit::uiFontPx(9));
  return chip;
}

// Measures and paints the three sorts of row: Kind 1 is a file, Kind 2 a hunk header, and the rest
// are diff lines. Heights given by sizeHint have to agree with what paint draws.
class CommitRowDelegate : public QStyledItemDelegate {
 public:
  CommitRowDelegate(HistoryPart& part, CommitDetailPane& pane, CommitRowsModel& model)
      : QStyledItemDelegate(&pane), part_(part), pane_(pane), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const commitDetailRow& r = model_.row(index.row());
    // Unwrapped rows share the width of the widest one, which gives the list its horizontal scroll
    // range; when lines wrap it is 0.
    const int width = pane_.rowWidth();
    if (r.Kind == 1) return {width, kCommitFileRowHeight};
    if (r.Kind == 2) return {width, kCommitHunkRowHeight};
    if (!part_.session().gitDiffWrap) return {width, kit::DiffLineHeight};
    // A wrapped line's height follows from the code width left in the viewport, so it is out of
    // date once the viewport is resized.
    return {0, kit::wrappedDiffLineHeight(
                   kit::diffShownText(commitRowLine(part_.gitCommitDetail, r).Text),
                   kit::unifiedDiffCodeWidth(pane_.rows()->viewport()->width()))};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const DesignPalette& d = kit::designOf(option.widget);
    const commitDetailRow& r = model_.row(index.row());
    const model::CommitDetail& c = part_.gitCommitDetail;
    const QRect rect = option.rect;
    p->save();
    // Hunk headers are drawn without eliding, so the clip is what keeps long text inside its row.
    p->setClipRect(rect);
    p->setRenderHint(QPainter::Antialiasing);
    if (r.Kind == 1) {
      p->fillRect(rect, d.SurfaceWarm);
      p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), d.BorderSoft);
      const bool binary = commitRowDiff(c, r).Binary;
      const QString counts = binary
                                 ? qs(L::WorkbenchBinary())
                                 : QStringLiteral("+%1 \u2212%2").arg(r.Additions).arg(r.Deletions);
      const QFont countFont = binary ? kit::uiFontPx(10) : kit::monoFontPx(10);
      const int cw = QFontMetrics(countFont).horizontalAdvance(counts);
      // The counts stick to the visible edge, not to the end of a row that may be far wider. With
      // a row of 3000 and a viewport of 800, both starting at 0, this is min(2999, 799) - 10 =
      // 789.
      const int right = std::min(rect.right(), pane_.rows()->viewport()->width() - 1) - 10;
      p->setFont(countFont);
      p->setPen(binary ? d.TextFaint : d.TextMuted);
      p->drawText(QRect(right - cw, rect.top(), cw, rect.height()), Qt::AlignVCenter, counts);
      const QFont pathFont = kit::monoFontPx(11.5);
      // The path takes what the counts leave, with 10 pixels between them: right 789 and counts 40
      // wide give a width of 729. In a narrow pane it drops to 0 rather than below.
      const QRect text(rect.left() + 10, rect.top(),
                       std::max(0, right - cw - 10 - rect.left() - 10), rect.height());
      p->setFont(pathFont);
      p->setPen(d.TextSoft);
      // Elided in the middle, so that the start of the path and the file name both stay readable.
      p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                  QFontMetrics(pathFont).elidedText(kit::shownText(commitRowPath(c, r)),
                                                    Qt::ElideMiddle, text.width()));
    } else if (r.Kind == 2) {
      p->fillRect(rect, d.ChromeAlt);
      const QFont font = kit::monoFontPx(10.5);
      p->setFont(font);
      p->setPen(d.TextMuted);
      p->drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                  kit::diffShownText(commitRowHunk(c, r).Header));
    } else {
      const model::DiffLineView line = commitRowLine(c, r);
      // The word spans are asked for here and not at load, so hunks that are never scrolled into
      // view cost nothing.
      kit::paintUnifiedDiffLine(*p, rect, line, kit::diffWordText(line.Text, model_.words(r)),
                                part_.session().gitDiffWrap, d, kit::diffColoursOf(option.widget));
    }
    p->restore();
  }

 private:
  HistoryPart& part_;
  CommitDetailPane& pane_;
  CommitRowsModel& model_;
};

// The list of rows: a file row's context menu is the file menu.
class CommitRowsView : public QListView {
 public:
  CommitRowsView(HistoryPart& part, CommitRowsModel& model, std::function<void()> acted,
                 QWidget* parent)
      : QListView(parent), part_(part), model_(model), acted_(std::move(acted)) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
    if (!index.isValid()) return;
    const commitDetailRow& r = model_.row(index.row());
    // Hunk headers and diff lines have no menu.
    if (r.Kind != 1) return;
    QMenu menu(this);
    for (MenuItem& item : commitFileMenu(part_, part_.gitCommitDetail.Hash,
                                         commitRowPath(part_.gitCommitDetail, r))) {
      QAction* a = menu.addAction(kit::actionText(item.label));
      a->setEnabled(item.enabled);
      // The entry's action is moved into the handler, because the list of items does not outlive
      // this function's menu.
      connect(a, &QAction::triggered, this, [this, run = std::move(item.run)] {
        if (run) run();
        // Runs even for an entry without an action of its own.
        acted_();
      });
    }
    menu.exec(e->globalPos());
  }

 private:
  HistoryPart& part_;
  CommitRowsModel& model_;
  std::function<void()> acted_;
};

// Plain text, because authors, hashes and signature messages are data and must not be read as
// markup.
kit::TextLabel* paneLabel(const QString& text, kit::Role role, QFont font, QWidget* parent) {
  auto* l = new kit::TextLabel(text, role, parent);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

CommitDetailPane::CommitDetailPane(HistoryPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("commitDetailPane");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  outer->addWidget(stack_);
  // sync() picks pages by index: 0 is this spinner, 1 the empty state and 2 the commit. The order
  // of the addWidget calls has to stay in step with it.
  stack_->addWidget(new kit::PaneSpinner(stack_));
  empty_ = kit::emptyState(QString(), QString(), stack_);
  // The empty texts depend on the state as well as the language, so a language change goes through
  // syncEmpty().
  kit::retranslate(*empty_, [this] { syncEmpty(); });
  stack_->addWidget(empty_);

  auto* page = new QWidget(stack_);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // The header is added to the page itself, outside the scrolled part, so the hash and the actions
  // stay in view.
  addHeaderBar(page, col);

  // The summary, its rule and the no-diff state scroll above the rows.
  auto* top = new QWidget(page);
  auto* topCol = new QVBoxLayout(top);
  topCol->setContentsMargins(0, 0, 0, 0);
  topCol->setSpacing(0);
  // From here the order of building is the order on screen: subject, author line, refs, signature,
  // parents, body. The texts stay empty until the first sync.
  auto* summary = new QWidget(top);
  summary->setObjectName("commitDetailSummary");
  auto* scol = new QVBoxLayout(summary);
  scol->setContentsMargins(16, 14, 16, 14);
  scol->setSpacing(6);
  subject_ = new kit::TextLabel(QString(), &DesignPalette::Text, summary);
  subject_->setObjectName("commitSubject");
  // Subject and body come from the commit and are shown as plain text, so tags in them appear as
  // typed.
  subject_->setTextFormat(Qt::PlainText);
  subject_->setWordWrap(true);
  subject_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  subject_->setFont(kit::uiFontPx(19, 600));
  scol->addWidget(subject_);
  auto* metaRow = new QHBoxLayout();
  metaRow->setSpacing(6);
  meta_ = paneLabel({}, &DesignPalette::TextMuted, kit::uiFontPx(10.5), summary);
  metaRow->addWidget(meta_);
  adds_ = paneLabel({}, &DesignPalette::Success, kit::monoFontPx(10.5), summary);
  dels_ = paneLabel({}, &DesignPalette::Danger, kit::monoFontPx(10.5), summary);
  metaRow->addWidget(adds_);
  metaRow->addWidget(dels_);
  metaRow->addStretch(1);
  scol->addLayout(metaRow);
  // The refs wrap under the line: a commit may carry thousands of them.
  refs_ = new QWidget(summary);
  refs_->setObjectName("commitRefs");
  refsRow_ = new kit::FlowLayout(refs_, 4, 4);
  scol->addWidget(refs_);

  addSignatureStrip(summary, scol);

  parents_ = new QWidget(summary);
  parentsRow_ = new QHBoxLayout(parents_);
  parentsRow_->setContentsMargins(0, 0, 0, 0);
  parentsRow_->setSpacing(6);
  scol->addWidget(parents_);
  body_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, summary);
  body_->setObjectName("commitBody");
  body_->setTextFormat(Qt::PlainText);
  body_->setWordWrap(true);
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body_->setFont(kit::uiFontPx(11.5));
  scol->addWidget(body_);
  topCol->addWidget(summary);
  topCol->addWidget(kit::divider(Qt::Horizontal, top));
  // Sits below the summary in the scrolled header and takes the list's place when the commit has
  // no rows.
  noDiff_ = kit::emptyState(QString(), QString(), top);
  topCol->addWidget(noDiff_, 1);

  model_ = new CommitRowsModel(part_, this);
  list_ = new CommitRowsView(
      part_, *model_, [this] { acted(); }, page);
  list_->setObjectName("commitDetailRows");
  list_->setModel(model_);
  list_->setItemDelegate(new CommitRowDelegate(part_, *this, *model_));
  // Heights differ between files, hunks and wrapped lines, so one row's size cannot stand for the
  // others.
  list_->setUniformItemSizes(false);
  // A commit of 200,000 lines lays out its first rows for the first paint
  // and the rest in batches between events, not all before it.
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(kCommitRowsBatch);
  // By pixel, since a wrapped line can be many times taller than its neighbour and scrolling by
  // item would jump over it.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  // Joins the summary and the list into one scroll, so the list can still lay out and paint its
  // rows lazily.
  scroll_ = new kit::HeaderScroll(top, list_, page);
  scroll_->setObjectName("commitDetailScroll");
  col->addWidget(scroll_, 1);
  // Added last to become page 2.
  stack_->addWidget(page);
}

// The header bar: the commit's word and short hash, the whitespace chip,
// Copy hash and the menu.
void CommitDetailPane::addHeaderBar(QWidget* page, QVBoxLayout* col) {
  auto* header = new QWidget(page);
  header->setObjectName("commitDetailHeader");
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(12, 6, 8, 6);
  hrow->setSpacing(6);
  headWord_ = paneLabel({}, &DesignPalette::TextFaint, kit::monoFontPx(10.5), header);
  headWord_->setObjectName("commitDetailWord");
  hrow->addWidget(headWord_);
  shortHash_ = paneLabel({}, &DesignPalette::TextSoft, kit::monoFontPx(11.5), header);
  hrow->addWidget(shortHash_);
  hrow->addStretch(1);
  ignoreWS_ = new ChromeChip(Icon::Whitespace, header);
  ignoreWS_->setObjectName("commitIgnoreWSChip");
  // The click only changes the part; the chip's own on state is set from it in sync().
  connect(ignoreWS_, &QAbstractButton::clicked, this, [this] {
    part_.toggleCommitIgnoreWS();
    acted();
  });
  hrow->addWidget(ignoreWS_);
  copyHash_ = headerTool(Icon::Copy, &L::WorkbenchCopyHash, header);
  connect(copyHash_, &QPushButton::clicked, this, [this] {
    part_.copyCommitHash();
    acted();
  });
  hrow->addWidget(copyHash_);
  more_ = headerTool(Icon::More, &L::WorkbenchMoreActions, header);
  connect(more_, &QPushButton::clicked, this, [this] { showMenu(); });
  hrow->addWidget(more_);
  col->addWidget(header);
  col->addWidget(kit::divider(Qt::Horizontal, page));
}

// The signature strip: its state, the signer and the fingerprint.
void CommitDetailPane::addSignatureStrip(QWidget* summary, QVBoxLayout* scol) {
  signature_ = new QWidget(summary);
  signature_->setObjectName("commitSignatureStrip");
  auto* sigCol = new QVBoxLayout(signature_);
  sigCol->setContentsMargins(0, 0, 0, 0);
  sigCol->setSpacing(4);
  auto* sigRow = new QHBoxLayout();
  sigRow->setSpacing(6);
  sigSpinner_ = new kit::Spinner(&DesignPalette::TextMuted, 12, signature_);
  sigRow->addWidget(sigSpinner_);
  sigBadge_ = chipLabel(QString(), "muted", false, signature_);
  sigBadge_->setObjectName("commitSignatureBadge");
  sigRow->addWidget(sigBadge_);
  sigText_ = paneLabel({}, &DesignPalette::TextMuted, kit::uiFontPx(10), signature_);
  sigText_->setWordWrap(true);
  // The message and the fingerprint both stretch but are never visible together: one belongs to
  // checking or failure, the other to a verdict. Each therefore gets the free width in its turn.
  sigRow->addWidget(sigText_, 1);
  sigSigner_ = paneLabel({}, &DesignPalette::TextMuted, kit::uiFontPx(10), signature_);
  sigSigner_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sigRow->addWidget(sigSigner_);
  sigFingerprint_ = paneLabel({}, &DesignPalette::TextFaint, kit::monoFontPx(9.5), signature_);
  sigFingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sigRow->addWidget(sigFingerprint_, 1);
  // Without a fingerprint or a message the free width is space, not the badge.
  sigRow->addStretch(0);
  sigCopy_ = headerTool(Icon::Copy, &L::WorkbenchSignatureCopy, signature_);
  connect(sigCopy_, &QPushButton::clicked, this, [this] {
    // The text is made at the click, from the signature the part holds then.
    session_.copyToClipboard(commitSignatureCopyText(part_.gitCommitSignature));
    acted();
  });
  sigRow->addWidget(sigCopy_);
  sigCol->addLayout(sigRow);
  sigHint_ = paneLabel({}, &DesignPalette::TextMuted, kit::uiFontPx(9.5), signature_);
  sigHint_->setWordWrap(true);
  sigCol->addWidget(sigHint_);
  scol->addWidget(signature_);
}

CommitDetailPane::~CommitDetailPane() {
  // ~QWidget deletes the list and the model after the pane's own members are gone. Without a model
  // the list has no rows left for which the delegate would call rowWidth() or rows() on the dying
  // pane.
  list_->setModel(nullptr);
}

// The width shared by all unwrapped rows, or 0 when lines wrap or there are none. The list asks
// for it row by row, so the measured value is kept in the part under the commit's hash; a width of
// 0 or less counts as not measured.
int CommitDetailPane::rowWidth() const {
  if (session_.gitDiffWrap || part_.gitCommitRows.empty()) return 0;
  if (part_.gitCommitWidthKey != part_.gitCommitDetail.Hash || part_.gitCommitWidth <= 0) {
    // The load found them off the main thread; rows brought back from
    // another repository's visit are measured here.
    const commitWidestTexts w = part_.gitCommitWidestKey == part_.gitCommitDetail.Hash
                                    ? part_.gitCommitWidest
                                    : commitWidestRowTexts(part_.gitCommitDetail);
    // Each text is measured at the size its sort of row is painted in: 12 for lines, 11.5 for
    // paths, 10.5 for hunk headers. A font size changed in paint has to change here too, or the
    // widest row is cut or scrolls too far.
    const double widest =
        std::max({kit::widestMonoWidth({w.Line}, 12), kit::widestMonoWidth({w.Path}, 11.5),
                  kit::widestMonoWidth({w.Hunk}, 10.5)});
    part_.gitCommitWidthKey = part_.gitCommitDetail.Hash;
    // Rounded up so that a fraction does not cut the last character: 100.2 becomes 101 before the
    // extra is added.
    part_.gitCommitWidth = static_cast<float>(std::ceil(widest)) + kit::DiffRowWidthExtra;
  }
  return static_cast<int>(part_.gitCommitWidth);
}

// Names the search text when the search found nothing. A loading pane also gets the no-history
// texts, but the spinner page covers them then.
void CommitDetailPane::syncEmpty() {
  if (commitDetailEmpty(part_) == HistoryEmpty::NoMatches) {
    empty_->setTitle(qs(L::WorkbenchHistorySearchEmpty()));
    empty_->setMessage(kit::shownText(part_.gitHistorySearch));
  } else {
    empty_->setTitle(qs(L::WorkbenchNoHistory()));
    empty_->setMessage(qs(L::WorkbenchNoHistoryHint()));
  }
}

// Can run at any time and often: texts and visibility are set on each call, while the rows and the
// chips are rebuilt just when their revision, hash or refs differ from those last shown.
void CommitDetailPane::sync() {
  const model::CommitDetail& c = part_.gitCommitDetail;
  // An empty hash means that no commit is loaded, so nothing below has anything to read.
  if (c.Hash.empty()) {
    stack_->setCurrentIndex(commitDetailEmpty(part_) == HistoryEmpty::Loading ? 0 : 1);
    syncEmpty();
    return;
  }
  stack_->setCurrentIndex(2);
  ignoreWS_->setOn(part_.gitCommitIgnoreWS);
  ignoreWS_->setLabel(qs(L::WorkbenchDiffIgnoreWS()));
  syncSummary();
  syncSignature();
  const bool noRows = part_.gitCommitRows.empty();
  noDiff_->setVisible(noRows);
  if (noRows) noDiff_->setTitle(qs(commitNoChangesText(part_.gitCommitIgnoreWS)));
  noDiff_->setMessage(kit::shownText(c.Short));
  list_->setVisible(!noRows);
  // Comparing a revision spares comparing rows, so whoever changes the rows in the part has to
  // move it, or the list keeps its old count.
  if (shownRevision_ != part_.gitCommitRowsRevision) {
    shownRevision_ = part_.gitCommitRowsRevision;
    model_->reload();
    // Another commit starts at its top, while new rows of the same commit keep the reader's place.
    // The hash is stored after the comparison, which needs the old one.
    if (shownHash_ != c.Hash) scroll_->scrollToTop();
    shownHash_ = c.Hash;
  }
  // Wrapped heights depend on the viewport's width, so a resize has to lay the rows out again;
  // unwrapped rows keep their size and skip that work.
  list_->setResizeMode(session_.gitDiffWrap ? QListView::Adjust : QListView::Fixed);
  list_->setHorizontalScrollBarPolicy(session_.gitDiffWrap ? Qt::ScrollBarAlwaysOff
                                                           : Qt::ScrollBarAsNeeded);
}

void CommitDetailPane::syncSummary() {
  const model::CommitDetail& c = part_.gitCommitDetail;
  headWord_->setTextIfChanged(qs(L::WorkbenchDetailCommitWord()));
  shortHash_->setTextIfChanged(kit::shownText(c.Short));
  shortHash_->setToolTip(kit::shownText(c.Hash));
  subject_->setTextIfChanged(kit::shownText(c.Subject));
  // Summed over all files of the commit in 64 bits.
  int64_t adds = 0, dels = 0;
  for (const model::CommitFile& f : c.Files) {
    adds += f.Additions;
    dels += f.Deletions;
  }
  // The relative time ages, so this line is made again on each sync, even for the same commit.
  meta_->setTextIfChanged(kit::shownText(c.Author) + QStringLiteral(" \u00b7 ") +
                          qs(formatRelativeTime(c.Time)) + QStringLiteral(" \u00b7 ") +
                          qs(L::WorkbenchHistoryFiles(static_cast<int64_t>(c.Files.size()))));
  adds_->setTextIfChanged(QStringLiteral("+%1").arg(adds));
  dels_->setTextIfChanged(QStringLiteral("\u2212%1").arg(dels));
  // the chips change with the commit, and the refs also when they move
  if (chipsHash_ == c.Hash && chipsRefs_ == c.Refs) return;
  // Reached only when the hash or the refs changed. Text that can change for the same commit, such
  // as the relative time, has to be set above the return.
  chipsHash_ = c.Hash;
  chipsRefs_ = c.Refs;
  // takeAt hands over the layout item but not its widget, so both are deleted here.
  while (QLayoutItem* item = refsRow_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // HEAD and the current branch first, then Git's order, at most
  // kHeaderRefs of them, and how many more there are.
  const std::string_view branch = session_.gitStatus && !session_.gitStatus->Branch.empty()
                                      ? std::string_view(session_.gitStatus->Branch)
                                  : session_.gitRepo ? std::string_view(session_.gitRepo->Branch)
                                                     : std::string_view();
  // With 30 refs this picks 24, and the last chip reads "+6". When neither the status nor the
  // repository names a branch it is empty, and just HEAD is moved to the front.
  const std::vector<size_t> shown = refsShownFirst(
      c.Refs.size(), [&c](size_t i) { return std::string_view(c.Refs[i]); }, branch, kHeaderRefs);
  const QFontMetrics chipMetrics(kit::monoFontPx(9));
  for (size_t i : shown) {
    const QString name = kit::shownText(c.Refs[i]);
    QLabel* chip = chipLabel(chipMetrics.elidedText(name, Qt::ElideMiddle, kHeaderRefMax), "accent",
                             true, refs_);
    chip->setObjectName("commitRefChip");
    // The tooltip carries the full name only where the chip had to shorten it.
    if (chip->text() != name) chip->setToolTip(name);
    refsRow_->addWidget(chip);
  }
  if (shown.size() < c.Refs.size()) {
    QLabel* more =
        chipLabel(QStringLiteral("+%1").arg(static_cast<qulonglong>(c.Refs.size() - shown.size())),
                  "muted", true, refs_);
    more->setObjectName("commitRefsMore");
    refsRow_->addWidget(more);
  }
  refs_->setVisible(!c.Refs.empty());
  // The root badge's row ends in a stretch, an item without a widget; deleting its null widget
  // does nothing.
  while (QLayoutItem* item = parentsRow_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (c.Parents.empty()) {
    QLabel* root = chipLabel(QString(), "muted", false, parents_);
    kit::retranslate(*root, &L::WorkbenchRootCommit,
                     [root](const QString& text) { root->setText(text); });
    root->setObjectName("commitRootBadge");
    parentsRow_->addWidget(root);
  } else {
    QLabel* parentsLabel = paneLabel({}, &DesignPalette::TextFaint, kit::uiFontPx(10.5), parents_);
    kit::retranslate(*parentsLabel, &L::WorkbenchParents,
                     [parentsLabel](const QString& text) { parentsLabel->setText(text); });
    // The label keeps its width; an octopus merge's links wrap beside it.
    parentsLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    parentsRow_->addWidget(parentsLabel, 0, Qt::AlignTop);
    auto* links = new QWidget(parents_);
    auto* flow = new kit::FlowLayout(links, 6, 2);
    for (const std::string& parent : c.Parents) {
      auto* link = kit::linkButton(qs(parent.substr(0, 7)), false, links);
      link->setObjectName("commitParentLink");
      // parent is captured by copy: by the time of the click the part may have replaced the detail
      // that this loop reads.
      connect(link, &QPushButton::clicked, this, [this, parent] {
        part_.loadCommitDetail(parent);
        acted();
      });
      flow->addWidget(link);
      // As tall as a link, so the label stands level with the first line.
      parentsLabel->setMinimumHeight(link->sizeHint().height());
    }
    parentsRow_->addWidget(links, 1);
  }
  // The badge alone would be spread over the row; the parents' links take the free width
  // themselves.
  if (c.Parents.empty()) parentsRow_->addStretch(1);
  body_->setTextIfChanged(kit::shownLines(c.Body));
  body_->setVisible(!c.Body.empty());
}

// Shows one of three states, or hides the strip when none holds. Checking wins over failure, and
// failure over a verdict.
void CommitDetailPane::syncSignature() {
  const model::CommitSignature& sig = part_.gitCommitSignature;
  // A check that runs while a status is already known does not count as checking, so the verdict
  // stays up instead of flickering to the spinner.
  const bool checking = part_.gitCommitSignatureBusy && sig.Status.empty();
  const bool failed = !checking && !part_.gitCommitSignatureErr.empty();
  const std::optional<std::string> label = commitSignatureLabel(sig);
  // A signature without a label gives no verdict, so with no check running and no error the strip
  // disappears.
  const bool verdict = !checking && !failed && label.has_value();
  signature_->setVisible(checking || failed || verdict);
  sigSpinner_->setVisible(checking);
  sigText_->setVisible(checking || failed);
  sigText_->setRole(failed ? &DesignPalette::Danger : &DesignPalette::TextMuted);
  sigText_->setTextIfChanged(checking ? qs(L::WorkbenchSignatureChecking())
                                      : qs(part_.gitCommitSignatureErr));
  sigBadge_->setVisible(verdict);
  sigSigner_->setVisible(verdict && !sig.Signer.empty());
  sigFingerprint_->setVisible(verdict && !sig.Fingerprint.empty());
  sigCopy_->setVisible(verdict && !commitSignatureCopyText(sig).empty());
  const std::string hint = verdict ? commitSignatureHint(sig) : std::string();
  sigHint_->setVisible(!hint.empty());
  // Visibility is settled above for all states; what follows needs the label, which exists only
  // with a verdict.
  if (!verdict) return;
  sigBadge_->setText(qs(*label));
  const char* tone = signatureTone(commitSignatureColors(sig.Status).Text);
  // Qt does not apply a style sheet again when a dynamic property changes, so the badge is
  // unpolished and polished. The comparison keeps that work to real changes of tone.
  if (sigBadge_->property("tone").toString() != QLatin1String(tone)) {
    sigBadge_->setProperty("tone", tone);
    sigBadge_->style()->unpolish(sigBadge_);
    sigBadge_->style()->polish(sigBadge_);
  }
  sigSigner_->setTextIfChanged(kit::shownText(sig.Signer));
  sigFingerprint_->setTextIfChanged(kit::shownText(sig.Fingerprint));
  sigHint_->setTextIfChanged(qs(hint));
}

// Built anew at each opening, so the entries and their enabled state fit the commit shown now.
void CommitDetailPane::showMenu() {
  QMenu menu(this);
  for (MenuItem& item : commitDetailMenu(part_, part_.gitCommitDetail)) {
    // An item with an empty label stands for a separator, and its action is not used.
    if (item.label.empty()) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(kit::actionText(item.label));
    a->setEnabled(item.enabled);
    // The action moves into the handler, which runs it if there is one and then calls acted() in
    // either case.
    connect(a, &QAction::triggered, this, [this, run = std::move(item.run)] {
      if (run) run();
      acted();
    });
  }
  // Opens at the button's lower left corner and returns when the menu closes, so the menu on the
  // stack lives long enough.
  menu.exec(more_->mapToGlobal(QPoint(0, more_->height())));
}

}  // namespace larkspire::views
