/*
 * Shows the recovery snapshots as a filterable list with a preview and a row of action buttons.
 * The state lives in RecoveryPart: clicks, typing and row changes call its methods, and sync()
 * copies the part's state back into the widgets, ending with the preview and the buttons. While
 * sync() writes, syncing_ is set so that the search field and the list do not report its own
 * writes as user input. shown_ maps a list row to a position in part_.recovery and is shared by
 * the row model and the delegate, so it has to be rebuilt before rows are selected.
 */
#include "views/recovery/widgets/recovery_modal.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <functional>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/counted_rows.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/recovery/recovery_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// The font must be the one the painter is set to, or the measured cut would not match the drawn
// width.
QString recoveryElided(const QFont& font, const QString& text, int width) {
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

// A commit name as the preview shows it: trimmed, at most 12 characters.
std::string recoveryShortOID(std::string_view oid) {
  // A 40-character name gives its first 12, one of 7 characters stays whole, and an empty one
  // gives an empty string.
  const std::string_view t = base::TrimSpace(oid);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 12)));
}

// A snapshot row: the action and the age, the snapshot's label, its meta line.
class SnapshotDelegate : public QStyledItemDelegate {
 public:
  // Both references are only stored here, which matters because the modal passes itself while its
  // own constructor is still running.
  SnapshotDelegate(RecoveryPart& part, const RecoveryModal& modal, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()), modal_(modal) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    // The part's list can shrink before sync() rebuilds the shown rows. With shown rows {0, 2} and
    // two snapshots left, row 1 points at 2, which is past the end, so nothing is painted. The
    // return comes before save(), which keeps save and restore paired.
    const std::vector<int>& shown = modal_.shownRows();
    if (index.row() >= int(shown.size()) || shown[index.row()] >= int(part_.recovery.size()))
      return;
    const model::Snapshot& s = part_.recovery[shown[index.row()]];
    const DesignPalette& d = designOf(opt.widget);
    p->save();
    paintRowFill(p, opt, d);
    // The margins turn the 58 pixels of sizeHint into 46, which the three lines fill: 0 to 14, 15
    // to 33 and 33 to 46. A change to one of these offsets or to the row height needs the others
    // checked.
    const QRect r = opt.rect.adjusted(10, 6, -10, -6);
    const QFont small = uiFontPx(9);
    const QString age = qs(formatRelativeTime(s.CreatedAt));
    // The age is measured first because it is drawn whole and the action gets what is left. In a
    // content width of 260 with an age of 40, the action has 260 - 40 - 8 = 212 pixels before it
    // is elided.
    const int ageWidth = QFontMetrics(small).horizontalAdvance(age);
    p->setFont(small);
    p->setPen(d.TextFaint);
    p->drawText(QRect(r.right() - ageWidth, r.top(), ageWidth, 14), Qt::AlignVCenter, age);
    const QFont head = uiFontPx(10, 500);
    p->setFont(head);
    p->setPen(d.Accent);
    const int headWidth = r.width() - ageWidth - 8;
    p->drawText(QRect(r.left(), r.top(), headWidth, 14), Qt::AlignVCenter,
                recoveryElided(head, qs(recoveryActionLabel(s.Action)), headWidth));
    const QFont name = uiFontPx(11.5);
    p->setFont(name);
    p->setPen(d.Text);
    p->drawText(QRect(r.left(), r.top() + 15, r.width(), 18), Qt::AlignVCenter,
                recoveryElided(name, shownText(recoverySnapshotLabel(s)), r.width()));
    const QFont mono = monoFontPx(9);
    p->setFont(mono);
    p->setPen(d.TextFaint);
    p->drawText(QRect(r.left(), r.top() + 33, r.width(), 13), Qt::AlignVCenter,
                recoveryElided(mono, qs(recoveryMetaLine(s)), r.width()));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // A fixed height suits paint(), which places its lines at fixed offsets from the top of the
    // row.
    return {280, 58};
  }

 private:
  RecoveryPart& part_;
  SessionPart& session_;
  const RecoveryModal& modal_;
};

}  // namespace

// Builds each widget once, with most texts still empty; later changes go through sync(), which
// shows, hides and refills the same widgets.
RecoveryModal::RecoveryModal(RecoveryPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("recoveryModal");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  note_ = plainLabel(this, &DesignPalette::TextMuted, 11, 0, true);
  interrupted_ = plainLabel(this, &DesignPalette::Warning, 10, 0, true);
  search_ = new QueueSearchField(QString(), this);
  // sync() writes the part's filter into this field, and without the guard that write would come
  // back as a new search.
  search_->onChange([this](const QString& text) {
    if (!syncing_) part_.setRecoverySearch(text.toStdString());
  });
  col->addWidget(note_);
  col->addWidget(interrupted_);
  col->addWidget(search_);

  body_ = new QStackedWidget(this);
  empty_ = plainLabel(body_, &DesignPalette::TextMuted, 12, 0, true);
  empty_->setAlignment(Qt::AlignCenter);
  body_->addWidget(empty_);
  auto* content = new QWidget(body_);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  list_ = rowsList(content, "recoveryList");
  list_->setFixedWidth(300);
  rows_ = new CountedRows(list_);
  // A row past the end of shown_ gives an empty string. The delegate paints from the part and not
  // from these texts, so they serve the model's tooltip, accessible and display roles.
  auto labelOf = [this](int row) {
    return row < int(shown_.size()) ? shownText(recoverySnapshotLabel(part_.recovery[shown_[row]]))
                                    : QString();
  };
  rows_->tooltip = labelOf;
  rows_->accessible = labelOf;
  rows_->display = labelOf;
  list_->setModel(rows_);
  // A Qt view does not take ownership of its delegate, so the list is made its parent to have it
  // deleted with the list.
  list_->setItemDelegate(new SnapshotDelegate(part_, *this, list_));
  softSelection(list_);
  row->addWidget(list_);

  preview_ = new QStackedWidget(content);
  detail_ = new QWidget(preview_);
  auto* d = new QVBoxLayout(detail_);
  d->setContentsMargins(0, 0, 0, 0);
  d->setSpacing(6);
  action_ = plainLabel(detail_, &DesignPalette::Text, 11, 0, false);
  action_->setFont(uiFontPx(11, 600));
  label_ = plainLabel(detail_, &DesignPalette::TextSoft, 10, 0, false);
  label_->setFont(monoFontPx(10));
  meta_ = plainLabel(detail_, &DesignPalette::TextMuted, 10, 0, false);
  text_ = new QPlainTextEdit(detail_);
  text_->setObjectName("recoveryPreviewText");
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFont(monoFontPx(10));
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setFrameShape(QFrame::NoFrame);
  info_ = plainLabel(detail_, &DesignPalette::TextSoft, 11, 0, true);
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  infoNote_ = plainLabel(detail_, &DesignPalette::TextMuted, 10.5, 0, true);
  truncated_ = plainLabel(detail_, &DesignPalette::Warning, 10, 0, true);
  d->addWidget(action_);
  d->addWidget(label_);
  d->addWidget(meta_);
  // The text has the only positive stretch and takes the spare height. For kinds that hide it, the
  // stretch at the end of the column takes that height instead and keeps the labels at the top.
  d->addWidget(text_, 1);
  d->addWidget(info_);
  d->addWidget(infoNote_);
  d->addWidget(truncated_);
  d->addStretch(0);
  preview_->addWidget(detail_);

  loading_ = new QWidget(preview_);
  auto* l = new QHBoxLayout(loading_);
  l->addStretch(1);
  l->addWidget(new Spinner(&DesignPalette::TextMuted, 14, loading_));
  loadingText_ = plainLabel(loading_, &DesignPalette::TextMuted, 11, 0, false);
  l->addWidget(loadingText_);
  l->addStretch(1);
  preview_->addWidget(loading_);
  select_ = plainLabel(preview_, &DesignPalette::TextMuted, 11, 0, true);
  select_->setAlignment(Qt::AlignCenter);
  preview_->addWidget(select_);
  // Shown when a snapshot is selected but has neither a detail nor a load under way, as after a
  // failed load.
  blank_ = new QWidget(preview_);
  preview_->addWidget(blank_);
  row->addWidget(preview_, 1);
  // Added after the empty label, this page has index 1, the number sync() uses to show it.
  body_->addWidget(content);
  body_->setFixedHeight(340);
  col->addWidget(body_);

  restore_ = primaryActionButton(QString(), false, false, this);
  export_ = secondaryButton(QString(), false, false, this);
  export_->setIcon(Icon::Download);
  reveal_ = secondaryButton(QString(), false, false, this);
  reveal_->setIcon(Icon::Folder);
  delete_ = secondaryButton(QString(), false, false, this);
  delete_->setIcon(Icon::Trash);
  delete_->setTextRole(&DesignPalette::Danger);
  purge_ = secondaryButton(QString(), false, false, this);
  purge_->setIcon(Icon::Trash);
  // The room the list leaves when its last snapshot goes, while the dialog
  // keeps its size, lies above the footer: the texts keep their height.
  col->addStretch(1);
  edgeRow(col, {restore_, export_, reveal_, delete_}, {purge_}, 8);

  // The buttons were made with empty labels and get their words here; sync() leaves these labels
  // alone.
  retranslate(*this, [this] {
    restore_->setLabel(qs(L::WorkbenchRecoveryRestore()));
    export_->setLabel(qs(L::WorkbenchRecoveryExport()));
    reveal_->setLabel(qs(L::WorkbenchRecoveryReveal()));
    delete_->setLabel(qs(L::WorkbenchRecoveryDelete()));
    purge_->setLabel(qs(L::WorkbenchRecoveryPurge()));
  });
  connect(restore_, &QPushButton::clicked, this, [this] { part_.requestRestoreSnapshot(); });
  connect(export_, &QPushButton::clicked, this, [this] { part_.exportSnapshot(); });
  connect(reveal_, &QPushButton::clicked, this, [this] { part_.revealSnapshotSource(); });
  connect(delete_, &QPushButton::clicked, this, [this] { part_.requestDeleteSnapshot(); });
  connect(purge_, &QPushButton::clicked, this, [this] { part_.requestPurgeSnapshots(); });
  // The connection must follow setModel(), which gives the view a new selection model. The guard
  // drops the selections that sync() makes, and an invalid index, which means that no row is
  // current, is not passed on.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!syncing_ && current.isValid()) part_.selectRecoveryRow(current.row());
          });
  // Comes last because it touches nearly every widget made above.
  sync();
}

// Brings the whole dialog in line with the part and can be called repeatedly. syncing_ is cleared
// on the last line, so a return added in between would leave the dialog deaf to typing and row
// changes.
void RecoveryModal::sync() {
  syncing_ = true;
  setWindowTitle(qs(L::WorkbenchRecovery()));
  note_->setTextIfChanged(qs(recoveryNote(part_.recovery)));
  const model::BatchJournal& batch = session_.pendingBatch;
  // An empty ID means that no batch is pending. With 3 of 8 paths done, the line is built from "3"
  // and "8".
  interrupted_->setVisible(!batch.ID.empty());
  if (!batch.ID.empty()) {
    interrupted_->setTextIfChanged(qs(L::WorkbenchRecoveryInterrupted(
        std::to_string(batch.Done()), std::to_string(batch.Paths.size()))));
  }
  // The field hides when there are no snapshots, but stays when the filter matches none, so that
  // the filter can still be changed.
  search_->setVisible(!part_.recovery.empty());
  search_->setPlaceholder(qs(L::WorkbenchRecoverySearchPlaceholder()));
  search_->setText(qs(part_.recoverySearch));

  // The rows are filtered once per change of the list or the filter.
  if (rowsKey_ != part_.recoveryRevision || searchKey_ != part_.recoverySearch) {
    // Both keys are stored along with the rows: a list changed without a new recoveryRevision
    // would go on showing old positions. The generation rises on each rebuild, so two filters that
    // both match 4 rows still hand reset() different values.
    shown_ = part_.filteredRecoveryIndexes();
    searchKey_ = part_.recoverySearch;
    rowsKey_ = part_.recoveryRevision;
    rows_->reset(int(shown_.size()), ++rowsGeneration_);
  }
  // The empty list is tested first because shown_ is empty then too, and the two cases need
  // different messages.
  if (part_.recovery.empty()) {
    empty_->setTextIfChanged(qs(L::WorkbenchRecoveryEmpty()));
    body_->setCurrentWidget(empty_);
  } else if (shown_.empty()) {
    empty_->setTextIfChanged(qs(L::WorkbenchRecoverySearchEmpty()));
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentIndex(1);
  }
  body_->setFixedHeight(part_.recovery.empty() || shown_.empty() ? 96 : 340);
  // The selection is a row of the filtered list, so it is checked against the row count and not
  // against the number of snapshots.
  if (part_.recoverySelected >= 0 && part_.recoverySelected < rows_->rowCount()) {
    const QModelIndex want = rows_->index(part_.recoverySelected);
    if (list_->currentIndex() != want) list_->setCurrentIndex(want);
  } else {
    // Clearing the selection leaves Qt's current index in place, so that is reset as well;
    // otherwise the old row would stay current.
    list_->clearSelection();
    list_->setCurrentIndex({});
  }
  syncPreview();

  const auto selected = part_.selectedSnapshot();
  const model::SnapshotDetail* detail = part_.shownRecoveryDetail();
  const bool busy = part_.recoveryBusy;
  restore_->setAllowed(selected && !busy);
  // Exporting depends on the loaded detail, so the button waits for it, while restore and delete
  // need just a selection.
  const bool exportable = detail && recoveryExportable(*detail);
  export_->setAllowed(selected && !busy && exportable);
  // An empty or relative path fails the test for a leading slash. Unlike the other buttons, this
  // one does not wait for a running operation.
  reveal_->setAllowed(detail && recoveryHasSavedCopy(detail->Kind) &&
                      detail->SourcePath.starts_with('/'));
  delete_->setAllowed(selected && !busy);
  purge_->setAllowed(!busy);
  syncing_ = false;
}

// Picks one of four pages: the detail, the loading line, the hint to select, or the blank page.
void RecoveryModal::syncPreview() {
  const model::SnapshotDetail* detail = part_.shownRecoveryDetail();
  if (!detail) {
    // Forgetting the key makes the next detail fill the text again, even if it is the same
    // snapshot.
    textKey_.clear();
    // Loading is tested before the selection, so a running load shows its spinner in either case.
    if (part_.recoveryDetailLoading) {
      loadingText_->setTextIfChanged(qs(L::WorkbenchRecoveryLoading()));
      preview_->setCurrentWidget(loading_);
    } else if (!part_.selectedSnapshot()) {
      select_->setTextIfChanged(qs(L::WorkbenchRecoverySelect()));
      preview_->setCurrentWidget(select_);
    } else {
      preview_->setCurrentWidget(blank_);
    }
    return;
  }
  preview_->setCurrentWidget(detail_);
  const model::SnapshotDetail& s = *detail;
  action_->setTextIfChanged(qs(recoveryActionLabel(s.Action)));
  label_->setTextIfChanged(shownText(recoverySnapshotLabel(s)));
  meta_->setTextIfChanged(qs(recoveryMetaLine(s) + " · " + formatRelativeTime(s.CreatedAt)));

  namespace K = model::snapshot_kind;
  std::string info, infoNote;
  // Kinds without a branch below, and files that are not binary, keep this default and show their
  // text. The branch snapshot has to be tested before the general ref case, since both have the
  // kind Ref and the second would take it.
  bool showText = true;
  if (s.Kind == K::File && s.Binary) {
    info = L::WorkbenchRecoveryBinary();
    showText = false;
  } else if (s.Kind == K::Stash) {
    infoNote = L::WorkbenchRecoveryStashNote();
  } else if (s.Kind == K::Ref && recoveryIsBranchSnapshot(s)) {
    info = L::WorkbenchRecoveryBranchSummary(std::string(base::TrimSpace(s.Path)),
                                             recoveryShortOID(s.OldOID));
    infoNote = L::WorkbenchRecoveryBranchNote();
    showText = false;
  } else if (s.Kind == K::Ref) {
    info = L::WorkbenchRecoveryRefSummary(std::string(base::TrimSpace(s.Remote)),
                                          std::string(base::TrimSpace(s.Branch)),
                                          recoveryShortOID(s.OldOID), recoveryShortOID(s.NewOID));
    infoNote = L::WorkbenchRecoveryRefNote();
    showText = false;
  }
  // The text is set once per shown snapshot: a 256 KiB preview is one plain
  // text document, paths one escaped line each.
  const std::string key = s.ID + "\n" + s.Kind;
  // Kinds without text leave both key and document alone, so going from a text snapshot to a
  // binary one and straight back does not set the text again. A preview that changes under the
  // same ID and kind is not picked up while its detail stays shown.
  if (showText && textKey_ != key) {
    textKey_ = key;
    // This kind lists the paths it covers instead of a preview.
    if (s.Kind == K::Abort) {
      QStringList lines;
      lines.reserve(int(s.Paths.size()));
      for (const std::string& path : s.Paths) lines.push_back(shownText(path));
      text_->setPlainText(lines.join('\n'));
    } else {
      text_->setPlainText(shownLines(s.Preview));
    }
  }
  text_->setVisible(showText);
  info_->setVisible(!info.empty());
  // The info can hold branch and remote names, so it goes through shownText like the paths; the
  // note is plain catalog wording.
  info_->setTextIfChanged(shownText(info));
  infoNote_->setVisible(!infoNote.empty());
  infoNote_->setTextIfChanged(qs(infoNote));
  truncated_->setVisible(s.Truncated);
  truncated_->setTextIfChanged(qs(L::WorkbenchRecoveryTruncated()));
}

// The factory builds a new modal on each call, and the constructor's sync() fills it from the
// part, so nothing has to be carried over from an earlier one. The part is held by reference and
// must outlive the stack's use of the factory.
void registerRecoveryModal(DialogStack& stack, RecoveryPart& part) {
  stack.registerDialog(
      kRecoveryDialog, [&part]() { return new RecoveryModal(part); }, 760);
}

}  // namespace larkspire::views
