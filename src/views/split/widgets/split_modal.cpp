/*
 * Shows the split dialog and passes clicks and typing on to SplitPart, which holds the state. One
 * page composes the split from rows, two messages and a preview; the other shows the result of a
 * split made at a rebase stop. Ticks, edits and the run button change the part first and then call
 * sync(), which reads the state back into the widgets. The row model supplies little more than the
 * row count, while the delegate reads the rows straight from the part. Painting, clicks and
 * tooltips share splitTickRect, so they agree on where the boxes are.
 */
#include "views/split/widgets/split_modal.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/badge_paint.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/split/split_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

constexpr int kRowHeight = 26;
// The commits the user fills. The remainder is extra, which is why there are kCommits + 1 preview
// lines.
constexpr int kCommits = 2;

// Plain text is set explicitly because a QLabel otherwise guesses the format, and a commit subject
// containing tags could be rendered as markup.
QLabel* plainLabel(QWidget* parent, const QFont& font, bool wrap) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setWordWrap(wrap);
  return l;
}

kit::TextLabel* mutedNote(QWidget* parent) {
  auto* l = new kit::TextLabel(QString(), &DesignPalette::TextMuted, parent);
  l->setFont(kit::uiFontPx(11));
  l->setWordWrap(true);
  return l;
}

// The rows are the part's: the model only says how many there are and
// resets when the part replaced them.
class SplitRowModel : public QAbstractListModel {
 public:
  explicit SplitRowModel(const SplitPart& part, QObject* parent)
      : QAbstractListModel(parent), part_(part) {}
  // Returns the count from the last follow(), not the live size of the part's list: a view must
  // not see the count change outside a model reset. A valid parent has no children because the
  // list is flat.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : shown_;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The delegate paints from the part, so only the text for screen readers is answered here.
    if (!index.isValid() || role != Qt::AccessibleTextRole) return {};
    const auto& rows = part_.splitRows;
    // The part may already have dropped rows that the model still counts, until the next follow().
    if (index.row() >= static_cast<int>(rows.size())) return {};
    const commitSplitRow& r = rows[index.row()];
    return shownText(r.Kind == 1 ? r.Header : r.Path);
  }
  // Resets the model only if the rows were replaced. sync() runs after each tick and key press,
  // and a reset every time would throw away the view's state for nothing.
  void follow() {
    if (revision_ == part_.splitRowsRevision &&
        shown_ == static_cast<int>(part_.splitRows.size())) {
      return;
    }
    beginResetModel();
    // Both values change between the begin and end calls, so the view asks for the new count only
    // once the reset is announced.
    revision_ = part_.splitRowsRevision;
    shown_ = static_cast<int>(part_.splitRows.size());
    endResetModel();
  }

 private:
  const SplitPart& part_;
  // Differs from a revision counted up from zero, so the first follow() performs a reset.
  uint64_t revision_ = UINT64_MAX;
  int shown_ = 0;
};

class SplitRowDelegate : public QStyledItemDelegate {
 public:
  // The acted callback runs after a tick was changed, so that the dialog can refresh its counts,
  // preview and run button.
  SplitRowDelegate(SplitPart& part, std::function<void()> acted, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), acted_(std::move(acted)) {}

  // The same size for all rows, as the list's uniform item sizes demand.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {200, kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const commitSplitRow* r = row(index);
    if (!r) return;
    const DesignPalette& d = kit::designOf(option.widget);
    // The view uses one painter for all its rows, so pens and fonts set here must not leak into
    // the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // One pixel is left free above and below, which keeps the backgrounds of neighbouring rows
    // apart.
    const QRect rect = option.rect.adjusted(0, 1, 0, -1);
    const int cy = rect.center().y();
    QRect text = rect.adjusted(6, 0, -6, 0);

    if (r->Kind == 2) {
      QPainterPath bg;
      bg.addRoundedRect(QRectF(rect), 3, 3);
      p->fillPath(bg, d.WarnWash);
    }
    // the counts on the right
    const QFont small = kit::monoFontPx(10.5);
    const QString stat = qs(splitStatText(r->Added, r->Deleted));
    p->setFont(small);
    // The counts are measured first and their width, plus a gap of 8, is taken off the text area.
    // A long path is then shortened instead of running under them.
    const int statW = QFontMetrics(small).horizontalAdvance(stat) + 4;
    p->setPen(d.TextMuted);
    p->drawText(QRect(text.right() - statW, rect.top(), statW, rect.height()),
                Qt::AlignRight | Qt::AlignVCenter, stat);
    text.setRight(text.right() - statW - 8);

    if (splitRowTickable(*r)) {
      const bool busy = part_.splitBusy;
      const int r0 = index.row();
      for (int g = 0; g < kCommits; ++g) {
        const QRect box = splitTickRect(option.rect, r->Kind, g);
        // Same flat layout as in the part: row 3 and the second commit give 3 * 2 + 1 = 7. Once
        // the part has been cleared both lists are empty, and the bounds check on the next line
        // makes the box look unticked.
        const size_t at = static_cast<size_t>(r0) * part_.splitMessageDraft.size() + g;
        const bool on = at < part_.splitChecks.size() && part_.splitChecks[at];
        QPainterPath path;
        // The half-pixel inset centres the one-pixel outline on the pixel grid, so antialiasing
        // does not blur it.
        path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p->fillPath(path, on ? (busy ? d.TextFaint : d.Accent) : d.Surface);
        p->setPen(QPen(on ? Qt::transparent : d.BorderStrong, 1));
        p->drawPath(path);
        if (on) {
          p->setPen(QPen(d.AccentText, 1.6));
          // The tick mark is two strokes that meet near the bottom of the box.
          p->drawLine(QPointF(box.left() + 3.5, box.center().y() + 0.5),
                      QPointF(box.left() + 6, box.bottom() - 3.5));
          p->drawLine(QPointF(box.left() + 6, box.bottom() - 3.5),
                      QPointF(box.right() - 3, box.top() + 3.5));
        }
        p->setFont(kit::uiFontPx(10.5));
        p->setPen(busy ? d.TextFaint : d.TextSoft);
        p->drawText(QRect(box.right() + 3, rect.top(), 10, rect.height()), Qt::AlignVCenter,
                    QString::number(g + 1));
      }
      // The text begins 18 pixels after the last box: 3 of space and 10 for the number drawn
      // beside it, then a gap of 5.
      text.setLeft(splitTickRect(option.rect, r->Kind, kCommits - 1).right() + 18);
    }

    if (r->Kind == 1) {
      p->setFont(kit::monoFontPx(10.5));
      p->setPen(d.TextSoft);
      const QString header = shownText(r->Header);
      p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(p->font()).elidedText(header, Qt::ElideRight, text.width()));
    } else {
      QString reason;
      int reasonW = 0;
      const QFont badge = kit::uiFontPx(10);
      if (r->Kind == 2) {
        reason = qs(r->Reason);
        // Measured before the path so that the badge gets its room first. Of the 18 extra pixels,
        // 8 are the gap between path and badge.
        reasonW = QFontMetrics(badge).horizontalAdvance(reason) + 18;
      }
      p->setFont(kit::monoFontPx(12));
      p->setPen(d.Text);
      const QString path = shownText(r->Path);
      // The path keeps at least 20 pixels even when the reason would take up the whole row.
      const int pathRoom = std::max(20, text.width() - reasonW);
      // Shortening in the middle keeps both the top folder and the file name readable.
      const QString elided = QFontMetrics(p->font()).elidedText(path, Qt::ElideMiddle, pathRoom);
      p->drawText(QRect(text.left(), rect.top(), pathRoom, rect.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, elided);
      if (r->Kind == 2) {
        // The badge follows the end of the path as drawn, so it moves left for a short path. Its
        // width is limited to what is left of the text area.
        const int x = text.left() + QFontMetrics(p->font()).horizontalAdvance(elided) + 8;
        kit::paintBadge(*p, x, cy, reason, badge, d.Warning, d.WarnWash.darker(104),
                        text.right() - x);
      }
    }
    p->restore();
  }

  // Toggles a row's tick when the mouse button is released over one of its boxes. Other events,
  // header rows and clicks beside the boxes are reported as not handled, and ticks are frozen
  // while a split is running.
  bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const commitSplitRow* r = row(index);
    if (!r || !splitRowTickable(*r) || part_.splitBusy) return false;
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    for (int g = 0; g < kCommits; ++g) {
      // The hit area is larger than the box and takes in the number beside it. Measured from the
      // start of a box it spans -3 to 26, and the next one begins at 30 - 3 = 27, so the two do
      // not overlap. Widening it further would make the first box take clicks meant for the
      // second.
      if (splitTickRect(option.rect, r->Kind, g).adjusted(-3, -4, 12, 4).contains(pos)) {
        part_.splitToggle(index.row(), g);
        if (acted_) acted_();
        return true;
      }
    }
    return false;
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    const commitSplitRow* r = row(index);
    if (r && splitRowTickable(*r)) {
      for (int g = 0; g < kCommits; ++g) {
        // Must stay the same enlarged area as in editorEvent, so that the tip names the commit a
        // click would tick.
        if (splitTickRect(option.rect, r->Kind, g).adjusted(-3, -4, 12, 4).contains(event->pos())) {
          QToolTip::showText(event->globalPos(),
                             qs(L::WorkbenchSplitCommitGroupLabel(std::to_string(g + 1))), view);
          return true;
        }
      }
    }
    // Away from the boxes, a tip left over from one of them is removed.
    QToolTip::hideText();
    return true;
  }

 private:
  // Returns null when the part has fewer rows than the model still reports, which can happen
  // between a change in the part and the next sync(). Callers have to check for it.
  const commitSplitRow* row(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= static_cast<int>(part_.splitRows.size())) return nullptr;
    return &part_.splitRows[index.row()];
  }
  SplitPart& part_;
  std::function<void()> acted_;
};

class SplitCommitModal : public QWidget, public Syncable {
 public:
  explicit SplitCommitModal(SplitPart& part) : part_(part) {
    setObjectName("splitCommitModal");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);
    // The order sets the page numbers: the composer becomes page 0 and the result page 1, as
    // sync() expects. Both must exist before the first sync().
    buildComposer();
    buildResult();
    sync();
  }

  // Brings the whole dialog in line with the part. It is cheap to repeat, since rows and editor
  // texts are replaced only when they differ.
  void sync() override {
    const bool stop = part_.splitEditStop;
    setWindowTitle(qs(stop ? L::WorkbenchSplitRebaseTitle() : L::WorkbenchSplitCommitTitle()));
    // The result page needs both an edit stop and finished commits. A split of HEAD does not lead
    // here, whatever its result holds.
    const bool result = stop && !part_.splitResult.Commits.empty();
    pages_->setCurrentIndex(result ? 1 : 0);
    if (result) {
      syncResult();
    } else {
      syncComposer();
    }
  }

 private:
  void buildComposer() {
    auto* page = new QWidget(pages_);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    intro_ = plainLabel(page, kit::uiFontPx(12), true);
    col->addWidget(intro_);
    note_ = mutedNote(page);
    col->addWidget(note_);
    blocked_ = new kit::TextLabel(QString(), &DesignPalette::Danger, page);
    blocked_->setObjectName("splitBlocked");
    blocked_->setWordWrap(true);
    col->addWidget(blocked_);
    error_ = new kit::TextLabel(QString(), &DesignPalette::Danger, page);
    error_->setObjectName("splitError");
    error_->setWordWrap(true);
    col->addWidget(error_);
    loading_ = new kit::BusyLabel(QString(), true, 0, 12, &DesignPalette::TextMuted, page);
    col->addWidget(loading_);

    body_ = new QWidget(page);
    auto* bc = new QVBoxLayout(body_);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(6);
    auto* summaryRow = new QHBoxLayout();
    summary_ = new kit::TextLabel(QString(), &DesignPalette::TextSoft, body_);
    summary_->setObjectName("splitSummary");
    summaryRow->addWidget(summary_);
    noRemainder_ = new kit::TextLabel(QString(), &DesignPalette::Warning, body_);
    noRemainder_->setObjectName("splitNoRemainder");
    noRemainder_->setWordWrap(true);
    summaryRow->addWidget(noRemainder_, 1);
    bc->addLayout(summaryRow);

    model_ = new SplitRowModel(part_, this);
    list_ = new QListView(body_);
    list_->setObjectName("splitRows");
    list_->setUniformItemSizes(true);
    // Rows are neither selected nor focused; the tick boxes are their only control.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // 270 high; shorter only when the dialog has less room.
    list_->setMinimumHeight(150);
    list_->setMaximumHeight(270);
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    list_->setModel(model_);
    // The list is given as parent because setItemDelegate does not take ownership. The callback
    // refreshes the dialog after a tick.
    list_->setItemDelegate(new SplitRowDelegate(
        part_, [this] { sync(); }, list_));
    list_->setMouseTracking(true);
    bc->addWidget(list_, 1);

    auto* editors = new QHBoxLayout();
    editors->setSpacing(12);
    for (int g = 0; g < kCommits; ++g) {
      auto* box = new QVBoxLayout();
      box->setSpacing(4);
      labels_[g] = kit::fieldLabel(QString(), body_);
      box->addWidget(labels_[g]);
      auto* edit = new QPlainTextEdit(body_);
      edit->setObjectName(QString("splitMessage%1").arg(g + 1));
      edit->setFixedHeight(58);
      edit->setFont(kit::uiFontPx(12));
      connect(edit, &QPlainTextEdit::textChanged, this, [this, g, edit] {
        // sync() itself sets editor texts, and that emits this signal too. Without the guard, the
        // text would be written back to the part and sync() would call itself again.
        if (syncing_) return;
        part_.setSplitMessage(g, edit->toPlainText().toStdString());
        sync();
      });
      messages_[g] = edit;
      box->addWidget(edit);
      editors->addLayout(box, 1);
    }
    bc->addLayout(editors);

    previewHead_ = kit::fieldLabel(QString(), body_);
    bc->addWidget(previewHead_);
    // One line more than there are commits: the last one shows the remainder.
    for (int g = 0; g <= kCommits; ++g) {
      preview_[g] = plainLabel(body_, kit::uiFontPx(11.5), false);
      preview_[g]->setObjectName(QString("splitPreview%1").arg(g + 1));
      bc->addWidget(preview_[g]);
    }
    col->addWidget(body_, 1);

    auto* foot = new QHBoxLayout();
    hint_ = mutedNote(page);
    foot->addWidget(hint_, 1);
    cancel_ = kit::actionButton(QString(), false, false, page);
    cancel_->setObjectName("splitCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeSplitCommit(); });
    run_ = kit::actionButton(QString(), true, false, page);
    run_->setObjectName("splitRun");
    connect(run_, &QPushButton::clicked, this, [this] {
      // Once a run starts, the busy flag is already set when this call returns, so the sync()
      // after it locks the editors and buttons at once.
      part_.runSplitCommit();
      sync();
    });
    foot->addWidget(cancel_);
    foot->addWidget(run_);
    col->addLayout(foot);
    pages_->addWidget(page);
  }

  void buildResult() {
    auto* page = new QWidget(pages_);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    done_ = new kit::TextLabel(QString(), &DesignPalette::Accent, page);
    done_->setObjectName("splitDone");
    done_->setWordWrap(true);
    col->addWidget(done_);
    commits_ = new QPlainTextEdit(page);
    commits_->setObjectName("splitCommits");
    commits_->setReadOnly(true);
    commits_->setFixedHeight(220);
    commits_->setFont(kit::monoFontPx(12));
    col->addWidget(commits_);
    backup_ = plainLabel(page, kit::monoFontPx(11.5), true);
    backup_->setObjectName("splitBackup");
    // Selectable, so that the user can copy the name of the backup ref.
    backup_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(backup_);
    resultNote_ = mutedNote(page);
    col->addWidget(resultNote_);
    col->addStretch(1);
    close_ = kit::actionButton(QString(), false, false, page);
    close_->setObjectName("splitClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeSplitCommit(); });
    continue_ = kit::actionButton(QString(), true, false, page);
    continue_->setObjectName("splitContinue");
    connect(continue_, &QPushButton::clicked, this, [this] { part_.continueSplitRebase(); });
    kit::footerRow(col, {close_, continue_});
    pages_->addWidget(page);
  }

  void syncComposer() {
    intro_->setText(qs(L::WorkbenchSplitCommitIntro()));
    note_->setText(
        qs(part_.splitEditStop ? L::WorkbenchSplitRebaseNote() : L::WorkbenchSplitCommitNote()));
    blocked_->setVisible(!part_.splitBlocked.empty());
    blocked_->setText(qs(part_.splitBlocked));
    error_->setVisible(!part_.splitError.empty());
    // The error can span several lines, such as the backup ref and the number of commits rolled
    // back after a rejected commit.
    error_->setText(kit::shownLines(part_.splitError));
    loading_->setVisible(part_.splitLoading);
    loading_->setText(qs(L::WorkbenchSplitCommitLoading()));
    // Only the rows, editors and preview are hidden during loading. The footer lies outside body_,
    // so the user can still cancel.
    body_->setVisible(!part_.splitLoading);

    summary_->setText(qs(L::WorkbenchSplitCommitSelected(
        std::to_string(part_.splitSelectedHunks()), std::to_string(part_.splitSelectedFiles()))));
    noRemainder_->setVisible(part_.splitNoRemainder());
    noRemainder_->setText(qs(L::WorkbenchSplitCommitNoRemainder()));
    // Has to come before the repaint, so that the view knows the current number of rows when it
    // draws them.
    model_->follow();
    // A changed tick is not announced through the model, so the visible rows are repainted
    // explicitly.
    list_->viewport()->update();

    syncing_ = true;
    for (int g = 0; g < kCommits; ++g) {
      labels_[g]->setText(qs(L::WorkbenchSplitCommitGroupLabel(std::to_string(g + 1))));
      // The drafts are empty once the part has been cleared, so the index is checked before use.
      const std::string want =
          g < static_cast<int>(part_.splitMessageDraft.size()) ? part_.splitMessageDraft[g] : "";
      // setPlainText moves the cursor to the start and clears the undo history. Since sync() runs
      // on each key press, setting an unchanged text would make typing impossible.
      if (messages_[g]->toPlainText().toStdString() != want) {
        messages_[g]->setPlainText(QString::fromStdString(want));
      }
      messages_[g]->setPlaceholderText(qs(L::WorkbenchSplitCommitGroupPlaceholder()));
      messages_[g]->setEnabled(!part_.splitBusy);
    }
    // Cleared only after both editors are set; from here on a text change is the user's typing
    // again.
    syncing_ = false;

    previewHead_->setText(qs(L::WorkbenchSplitCommitPreview()));
    for (int g = 0; g < kCommits; ++g) {
      const std::string line = g < static_cast<int>(part_.splitMessageDraft.size())
                                   ? splitPreviewLine(part_.splitMessageDraft[g])
                                   : std::string();
      // A blank message gets a placeholder text, so its preview line does not look broken.
      const std::string shown = line.empty() ? L::WorkbenchSplitCommitPreviewEmpty() : line;
      preview_[g]->setText(
          shownText(L::WorkbenchSplitCommitPreviewLine(std::to_string(g + 1), shown)));
    }
    // A view into the part's string, used only within this call and copied where the text is
    // built.
    const std::string_view subject = base::TrimSpace(part_.splitSubject);
    preview_[kCommits]->setText(shownText(L::WorkbenchSplitCommitRemainder(
        subject.empty() ? L::WorkbenchSplitCommitPreviewEmpty() : std::string(subject))));

    hint_->setText(qs(L::WorkbenchSplitCommitFooterHint()));
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!part_.splitBusy);
    run_->setLabel(qs(L::WorkbenchSplitCommitRun()));
    run_->setBusy(part_.splitBusy);
    // splitCanRun() is asked again on each sync(), since a tick or a single character can switch
    // the button on or off.
    run_->setAllowed(part_.splitCanRun());
  }

  void syncResult() {
    const model::SplitResult& r = part_.splitResult;
    done_->setText(qs(L::WorkbenchSplitRebaseDone(std::to_string(r.Commits.size()))));
    std::string lines;
    for (size_t i = 0; i < r.Commits.size(); ++i) {
      if (i) lines += "\n";
      // One numbered line per commit, with the hash cut to 12 characters; a shorter hash is taken
      // as it is.
      lines += std::to_string(i + 1) + "  " + r.Commits[i].substr(0, 12);
    }
    // Setting the same text again would drop a selection the user is about to copy.
    if (commits_->toPlainText().toStdString() != lines) {
      commits_->setPlainText(QString::fromStdString(lines));
    }
    backup_->setVisible(!r.BackupRef.empty());
    backup_->setText(shownText(L::WorkbenchSplitCommitBackup(r.BackupRef)));
    resultNote_->setText(qs(L::WorkbenchSplitRebaseNote()));
    close_->setLabel(qs(L::ActionClose()));
    continue_->setLabel(qs(L::WorkbenchSplitRebaseContinue()));
  }

  // Held by reference, as in the model and the delegate, so the part has to outlive the dialog.
  SplitPart& part_;
  // True while sync() fills the editors, so that their change signals are not taken for typing.
  bool syncing_ = false;
  QStackedWidget* pages_;
  QLabel* intro_;
  kit::TextLabel* note_;
  kit::TextLabel* blocked_;
  kit::TextLabel* error_;
  kit::BusyLabel* loading_;
  QWidget* body_;
  kit::TextLabel* summary_;
  kit::TextLabel* noRemainder_;
  SplitRowModel* model_;
  QListView* list_;
  kit::TextLabel* labels_[kCommits];
  QPlainTextEdit* messages_[kCommits];
  kit::TextLabel* previewHead_;
  QLabel* preview_[kCommits + 1];
  kit::TextLabel* hint_;
  kit::KitButton* cancel_;
  kit::KitButton* run_;
  kit::TextLabel* done_;
  QPlainTextEdit* commits_;
  QLabel* backup_;
  kit::TextLabel* resultNote_;
  kit::KitButton* close_;
  kit::KitButton* continue_;
};

}  // namespace

// The square for one commit's tick, centred vertically in the row. Hunk rows are indented, so with
// a row starting at 0 their boxes begin at 18 and 48, and those of a whole file at 6 and 36. Other
// kinds give an empty rectangle. A change to the step of 30 or the size of 14 also affects the hit
// areas in the delegate.
QRect splitTickRect(const QRect& rowRect, int kind, int commit) {
  if (kind != 1 && kind != 2) return {};
  const int x0 = rowRect.left() + (kind == 1 ? 18 : 6);
  return QRect(x0 + commit * 30, rowRect.center().y() - 7, 14, 14);
}

// The factory makes a new dialog on each call. It captures the part by reference, so the part must
// live as long as the registration can be used.
void registerSplitCommitModal(DialogStack& stack, SplitPart& part) {
  stack.registerDialog(
      kSplitCommitDialog, [&part]() { return new SplitCommitModal(part); }, 780, 640);
}

}  // namespace larkspire::views
