// The rewrites dialog: the error line, the empty state, the journal list and
// the range diff of the selected record with its buttons.

#include "views/rewrites/widgets/rewrites_modal.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/counted_rows.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/rewrites/rewrites_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace L = locales;

namespace {

constexpr int JournalRowHeight = 44;
constexpr int EntryRowHeight = 26;
constexpr int OpenLinkWidth = 24;

// The width is often what is left after other columns and can go below zero in a narrow row; it is
// then taken as 0.
QString elided(const QFont& font, const QString& text, int width) {
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

// A journal record: its kind over the old and new tips and its time.
class JournalDelegate : public QStyledItemDelegate {
 public:
  JournalDelegate(const RewritesPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}
  // Draws two lines in the 44 pixel row: the margins of 5 leave 34, which hold the kind's 17, a
  // gap of 2 and the tips' 15.
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    // The model's row count is set by RewritesModal::sync, while the records are read live, so the
    // list may be shorter than the count until the next sync.
    if (index.row() >= int(part_.rewrites.size())) return;
    const model::Rewrite& r = part_.rewrites[size_t(index.row())];
    const DesignPalette& d = designOf(opt.widget);
    // The painter is shared with the other rows, so its font and pen are put back at the end.
    p->save();
    paintRowFill(p, opt, d);
    const QRect box = opt.rect.adjusted(10, 5, -10, -5);
    const QFont kind = uiFontPx(11.5, 500);
    p->setFont(kind);
    p->setPen(d.Text);
    p->drawText(QRect(box.left(), box.top(), box.width(), 17), Qt::AlignLeft | Qt::AlignVCenter,
                elided(kind, shownText(rewriteKindLabel(r.Kind)), box.width()));
    const QRect line(box.left(), box.top() + 19, box.width(), 15);
    const QFont mono = monoFontPx(9.5);
    const QFont small = uiFontPx(9);
    const QString time = shownText(formatRelativeTime(r.CreatedAt));
    // The time is measured first because the new tip, drawn last, gets only the room between the
    // arrow and the time.
    const int timeWidth = QFontMetrics(small).horizontalAdvance(time);
    p->setFont(small);
    p->setPen(d.TextFaint);
    p->drawText(line, Qt::AlignRight | Qt::AlignVCenter, time);
    int x = line.left();
    p->setFont(mono);
    p->setPen(d.TextMuted);
    const QString oldTip = shownText(rewriteShortName(r.OldTip));
    p->drawText(QRect(x, line.top(), line.width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                oldTip);
    // Each piece starts where the measured text before it ends, so a short old tip pulls the arrow
    // and the new tip to the left.
    x += QFontMetrics(mono).horizontalAdvance(oldTip) + 5;
    p->setFont(small);
    p->setPen(d.TextFaint);
    const QString arrow = QStringLiteral("→");
    p->drawText(QRect(x, line.top(), 20, line.height()), Qt::AlignLeft | Qt::AlignVCenter, arrow);
    x += QFontMetrics(small).horizontalAdvance(arrow) + 5;
    p->setFont(mono);
    p->setPen(d.Accent);
    p->drawText(QRect(x, line.top(), std::max(0, line.right() - timeWidth - 5 - x), line.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                elided(mono, shownText(rewriteShortName(r.NewTip)), line.right() - timeWidth - x));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {280, JournalRowHeight};
  }

 private:
  // Read at paint time with no copy kept, so the part must outlive the delegate.
  const RewritesPart& part_;
};

// A range-diff entry: status, old and new positions, subject and the
// "↗" link that opens its commit.
class EntryDelegate : public QStyledItemDelegate {
 public:
  EntryDelegate(const RewritesPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}
  // Draws fixed columns from the left and the link at the right edge; the subject takes the rest.
  // The subject starts 88 pixels in: 8 margin, 18 for the status, 22 and 16 for the old position
  // and the arrow, 24 for the new position. In a row 400 wide it gets 277 pixels.
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    const auto& entries = part_.rewriteDetail.Entries;
    // The entries are emptied as soon as a new load starts, which can be before the row count
    // follows in sync.
    if (index.row() >= int(entries.size())) return;
    const model::RangeDiffEntry& e = entries[size_t(index.row())];
    const DesignPalette& d = designOf(opt.widget);
    p->save();
    paintRowFill(p, opt, d);
    const QRect r = opt.rect.adjusted(8, 0, -4, 0);
    int x = r.left();
    const QFont status = monoFontPx(11);
    p->setFont(status);
    // These are the marks of git range-diff: "!" is a pair whose commits differ, "<" and ">" are
    // commits found on one side only. The rest, such as "=", stay muted.
    p->setPen(e.Status == "!"                        ? d.Warning
              : (e.Status == "<" || e.Status == ">") ? d.Accent
                                                     : d.TextMuted);
    p->drawText(QRect(x, r.top(), 12, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                shownText(e.Status));
    x += 12 + 6;
    const QFont pos = monoFontPx(9.5);
    const QFont small = uiFontPx(9);
    p->setFont(pos);
    p->setPen(d.TextFaint);
    // The old position is aligned right and the new one left, so both sit close to the arrow; a
    // side without a commit shows "-".
    p->drawText(QRect(x, r.top(), 18, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                QString::fromStdString(rewritePosition(e.OldIndex)));
    x += 18 + 4;
    p->setFont(small);
    p->drawText(QRect(x, r.top(), 12, r.height()), Qt::AlignCenter, QStringLiteral("→"));
    x += 12 + 4;
    p->setFont(pos);
    p->drawText(QRect(x, r.top(), 18, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QString::fromStdString(rewritePosition(e.NewIndex)));
    x += 18 + 6;
    // The link's left edge is 28 pixels from the row's right: the margin of 4 and its width of 24.
    // EntryList tests the pointer against the same sum, so the two must change together.
    const QRect link(r.right() - OpenLinkWidth, r.top(), OpenLinkWidth, r.height());
    const QFont subject = uiFontPx(11);
    p->setFont(subject);
    p->setPen(d.Text);
    p->drawText(QRect(x, r.top(), link.left() - 6 - x, r.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                elided(subject, shownText(e.Subject), link.left() - 6 - x));
    p->setFont(uiFontPx(12));
    // Faint when the entry has no commit name at all, as a click on the link then opens nothing.
    p->setPen(rewriteEntryCommit(e).empty() ? d.TextFaint : d.TextSoft);
    p->drawText(link, Qt::AlignCenter, QStringLiteral("↗"));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {400, EntryRowHeight};
  }

 private:
  const RewritesPart& part_;
};

// The entries list: a click on a row's "↗" opens that entry's commit.
class EntryList : public QListView {
 public:
  EntryList(RewritesPart& part, QWidget* parent)
      : QListView(parent), part_(part), session_(part.session()) {}

 protected:
  // Over a row's "↗" the tooltip names the action, elsewhere the subject.
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const QModelIndex at = indexAt(help->pos());
      // The same bound as for the click, so the tooltip names the action exactly where a click
      // would be taken as one. Returning true keeps the row's subject tooltip from being shown
      // instead.
      if (at.isValid() && help->pos().x() >= visualRect(at).right() - 4 - OpenLinkWidth) {
        QToolTip::showText(help->globalPos(), qs(L::WorkbenchRewritesOpenCommit()), viewport());
        return true;
      }
    }
    return QListView::viewportEvent(e);
  }
  // Acts on release of the left button over the link. Anything else, including an entry without a
  // commit name, goes on to the list's normal handling.
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QModelIndex at = indexAt(e->pos());
    const auto& entries = part_.rewriteDetail.Entries;
    if (e->button() == Qt::LeftButton && at.isValid() && at.row() < int(entries.size())) {
      const QRect row = visualRect(at);
      if (e->pos().x() >= row.right() - 4 - OpenLinkWidth) {
        // The name is a copy, so it stays good even if opening the commit changes the entries.
        const std::string name = rewriteEntryCommit(entries[size_t(at.row())]);
        if (!name.empty()) {
          part_.openRewriteCommit(name);
          return;
        }
      }
    }
    QListView::mouseReleaseEvent(e);
  }

 private:
  RewritesPart& part_;
  SessionPart& session_;
};

// Shared setup of both lists. Uniform sizes let the view measure one row for all, which holds
// because both delegates return a constant size; rows of different heights would break the layout.
// Mouse tracking reports moves without a pressed button.
QListView* rowList(QListView* list) {
  list->setUniformItemSizes(true);
  list->setMouseTracking(true);
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

}  // namespace

// Builds the widgets once, with most texts left empty; sync fills them and chooses what is
// visible. From the top come the error row, the empty state with its own close button, and the
// body with the journal on the left, the detail on the right and the buttons below.
RewritesModal::RewritesModal(RewritesPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("rewritesModal");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  errorRow_ = new QWidget(this);
  auto* err = new QHBoxLayout(errorRow_);
  err->setContentsMargins(0, 0, 0, 0);
  err->setSpacing(6);
  err->addWidget(new IconView(Icon::Warning, 12, &DesignPalette::Danger, errorRow_), 0,
                 Qt::AlignTop);
  errorText_ = plainLabel(errorRow_, &DesignPalette::Danger, 10.5);
  errorText_->setWordWrap(true);
  err->addWidget(errorText_, 1);
  col->addWidget(errorRow_);

  // no records (also while the list loads)
  empty_ = emptyState(QString(), QString(), this);
  col->addWidget(empty_);
  // A second close button is needed because close_ sits in body_, which is hidden while there are
  // no records.
  emptyClose_ = ghostButton(QString(), this);
  emptyClose_->setObjectName("rewritesEmptyClose");
  connect(emptyClose_, &QPushButton::clicked, this, [this] { part_.closeRewrites(); });
  footerRow(col, {emptyClose_})->setContentsMargins(0, 10, 0, 0);

  body_ = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body_);
  bodyCol->setContentsMargins(0, 8, 0, 0);
  bodyCol->setSpacing(0);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(12);

  journal_ = rowList(new QListView(body_));
  journal_->setObjectName("rewritesJournal");
  journal_->setFixedSize(300, 340);
  journalRows_ = new CountedRows(journal_);
  journalRows_->tooltip = [this](int row) {
    // Guards against a row count that is still ahead of the records.
    if (row >= int(part_.rewrites.size())) return QString();
    const model::Rewrite& r = part_.rewrites[size_t(row)];
    return shownText(rewriteKindLabel(r.Kind) + " · " + formatRelativeTime(r.CreatedAt));
  };
  // Screen readers get the same text as the tooltip, so this has to follow the assignment above.
  journalRows_->accessible = journalRows_->tooltip;
  journal_->setModel(journalRows_);
  journal_->setItemDelegate(new JournalDelegate(part_, journal_));
  columns->addWidget(journal_, 0, Qt::AlignTop);

  detail_ = new QStackedWidget(body_);
  select_ = plainLabel(detail_, &DesignPalette::TextMuted, 11);
  select_->setContentsMargins(0, 8, 0, 8);
  select_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  detail_->addWidget(select_);
  spinner_ = new QWidget(detail_);
  auto* spin = new QHBoxLayout(spinner_);
  spin->addWidget(new Spinner(&DesignPalette::TextMuted, 16, spinner_), 0, Qt::AlignCenter);
  spinner_->setFixedHeight(120);
  // This page must stay the second one added to detail_, since sync shows it by its index 1.
  auto* spinPage = new QWidget(detail_);
  auto* spinCol = new QVBoxLayout(spinPage);
  spinCol->setContentsMargins(0, 0, 0, 0);
  spinCol->addWidget(spinner_);
  spinCol->addStretch(1);
  detail_->addWidget(spinPage);
  ranges_ = new QWidget(detail_);
  auto* rangesCol = new QVBoxLayout(ranges_);
  rangesCol->setContentsMargins(0, 0, 0, 0);
  rangesCol->setSpacing(4);
  range_ = plainLabel(ranges_, &DesignPalette::TextMuted, 10);
  range_->setObjectName("rewritesRange");
  range_->setFont(monoFontPx(10));
  rangesCol->addWidget(range_);
  // A stack of its own lets the range line above stay visible when the diff has no entries.
  entriesBox_ = new QStackedWidget(ranges_);
  entries_ = rowList(new EntryList(part_, entriesBox_));
  entries_->setObjectName("rewritesEntries");
  entryRows_ = new CountedRows(entries_);
  entryRows_->tooltip = [this](int row) {
    const auto& entries = part_.rewriteDetail.Entries;
    return row < int(entries.size()) ? shownText(entries[size_t(row)].Subject) : QString();
  };
  entryRows_->accessible = entryRows_->tooltip;
  entries_->setModel(entryRows_);
  entries_->setItemDelegate(new EntryDelegate(part_, entries_));
  entriesBox_->addWidget(entries_);
  noChanges_ = plainLabel(entriesBox_, &DesignPalette::TextMuted, 11);
  noChanges_->setContentsMargins(0, 8, 0, 8);
  noChanges_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  entriesBox_->addWidget(noChanges_);
  entriesBox_->setFixedHeight(320);
  rangesCol->addWidget(entriesBox_);
  rangesCol->addStretch(1);
  detail_->addWidget(ranges_);
  detail_->setMinimumWidth(0);
  columns->addWidget(detail_, 1);
  bodyCol->addLayout(columns);

  copy_ = ghostButton(QString(), body_);
  copy_->setObjectName("rewritesCopyRaw");
  open_ = ghostButton(QString(), body_);
  open_->setObjectName("rewritesOpenCommit");
  forget_ = ghostButton(QString(), body_);
  forget_->setObjectName("rewritesForget");
  close_ = ghostButton(QString(), body_);
  close_->setObjectName("rewritesClose");
  edgeRow(bodyCol, {copy_, open_, forget_}, {close_}, 8)->setContentsMargins(0, 10, 0, 0);
  col->addWidget(body_);

  connect(copy_, &QPushButton::clicked, this, [this] { part_.copyRewriteRaw(); });
  connect(open_, &QPushButton::clicked, this, [this] { part_.openSelectedRewriteEntry(); });
  connect(forget_, &QPushButton::clicked, this, [this] {
    // The selection is read at the click, and the record is deleted by its ID rather than its row,
    // so a list that changes meanwhile can't turn the deletion onto another record.
    if (const model::Rewrite* r = part_.selectedRewrite()) part_.deleteRewrite(r->ID);
  });
  connect(close_, &QPushButton::clicked, this, [this] { part_.closeRewrites(); });
  // Connected after setModel, because the view gets a new selection model with each model and a
  // connection to the earlier one would be lost.
  connect(journal_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Changes made by sync itself are ignored, or showing the part's selection would start
            // another load.
            if (syncing_ || !current.isValid()) return;
            if (current.row() == part_.rewriteSelected) return;
            // The index is stored before the load, as selectRewrite only uses it; selectedRewrite
            // and rewriteDetailReady depend on the stored one.
            part_.rewriteSelected = current.row();
            part_.selectRewrite(current.row());
          });
  connect(entries_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Choosing an entry loads nothing; it only sets which commit the open button uses.
            if (!syncing_ && current.isValid()) part_.rewriteEntrySelected = current.row();
          });
  // Fills the texts and picks the pages, so it runs after all the widgets exist.
  sync();
}

// Brings the widgets in line with the part and the session and may run any number of times.
// syncing_ is held for the whole pass, so that selection signals raised here are not taken for the
// user's.
void RewritesModal::sync() {
  syncing_ = true;
  setWindowTitle(qs(L::WorkbenchRewrites()));
  errorRow_->setVisible(!session_.errorMsg().empty());
  errorText_->setTextIfChanged(shownText(session_.errorMsg()));

  const bool none = part_.rewrites.empty();
  empty_->setTitle(qs(L::WorkbenchRewritesEmpty()));
  empty_->setMessage(qs(L::WorkbenchRewritesEmptyHint()));
  empty_->setVisible(none);
  emptyClose_->setVisible(none);
  emptyClose_->setText(kit::actionText(L::WorkbenchClose()));
  body_->setVisible(!none);

  uint64_t key = 1469598103934665603ull;
  // Folds the record IDs in order into one key, so the same journal gives the same key on each
  // refresh, while an added, removed or moved record changes it. The multiplication wraps, which
  // is well defined for unsigned numbers.
  for (const model::Rewrite& r : part_.rewrites) key = (key ^ uint64_t(r.ID)) * 1099511628211ull;
  journalRows_->reset(int(part_.rewrites.size()), key);
  if (part_.rewriteSelected >= 0 && part_.rewriteSelected < journalRows_->rowCount()) {
    const QModelIndex want = journalRows_->index(part_.rewriteSelected);
    // Set only when it differs, so a plain refresh doesn't disturb the view.
    if (journal_->currentIndex() != want) journal_->setCurrentIndex(want);
  } else {
    journal_->clearSelection();
  }

  const model::Rewrite* selected = part_.selectedRewrite();
  select_->setTextIfChanged(qs(L::WorkbenchRewritesSelect()));
  noChanges_->setTextIfChanged(qs(L::WorkbenchRewritesNoChanges()));
  if (!selected) {
    // Three states: nothing selected, a diff not yet landed for the selected record, and the
    // landed diff with its ranges.
    detail_->setCurrentWidget(select_);
  } else if (!part_.rewriteDetailReady()) {
    detail_->setCurrentIndex(1);
  } else {
    detail_->setCurrentWidget(ranges_);
    const std::string oldRange =
        rewriteShortName(selected->OldBase) + ".." + rewriteShortName(selected->OldTip);
    const std::string newRange =
        rewriteShortName(selected->NewBase) + ".." + rewriteShortName(selected->NewTip);
    range_->setTextIfChanged(shownText(L::WorkbenchRewritesRange(oldRange, newRange)));
  }
  const auto& entries = part_.rewriteDetail.Entries;
  // The loading flag goes into the key because a load starts and lands within one generation:
  // generation 5 gives 11 while loading and 10 once landed, so the rows are reset both times.
  entryRows_->reset(int(entries.size()),
                    part_.rewriteDiffLoad.generation() * 2 + (part_.rewriteDiffLoading ? 1 : 0));
  // The casts give both branches one pointer type, which the conditional needs.
  entriesBox_->setCurrentWidget(entries.empty() ? static_cast<QWidget*>(noChanges_)
                                                : static_cast<QWidget*>(entries_));
  // After a load starts the index is -1 and nothing is selected; a landed diff with entries starts
  // at 0.
  if (part_.rewriteEntrySelected >= 0 && part_.rewriteEntrySelected < entryRows_->rowCount()) {
    const QModelIndex want = entryRows_->index(part_.rewriteEntrySelected);
    if (entries_->currentIndex() != want) entries_->setCurrentIndex(want);
  } else {
    entries_->clearSelection();
  }

  copy_->setText(kit::actionText(L::WorkbenchRewritesCopyRaw()));
  copy_->setEnabled(part_.rewriteCanCopyRaw());
  open_->setText(kit::actionText(L::WorkbenchRewritesOpenCommit()));
  open_->setEnabled(part_.rewriteCanOpenCommit());
  forget_->setText(kit::actionText(L::WorkbenchRewritesDelete()));
  // Forgetting needs only a selected record, so it is possible while the range diff is still
  // loading.
  forget_->setEnabled(selected != nullptr);
  close_->setText(kit::actionText(L::WorkbenchClose()));
  syncing_ = false;
}

// Ties the widget to the dialog ID under which registerRewrites gives the open state and the close
// action. The factory keeps a reference to part, which must therefore outlive the stack's use of
// it.
void registerRewritesModal(DialogStack& stack, RewritesPart& part) {
  stack.registerDialog(
      kRewritesDialog, [&part]() { return new RewritesModal(part); }, 900);
}

}  // namespace larkspire::views
