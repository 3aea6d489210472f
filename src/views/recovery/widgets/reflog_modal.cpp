/*
 * Draws the reflog entries as a filterable list and offers copy and reset actions on the selected
 * one. State lives in the recovery part: a keystroke, a row click or a button calls into it, and
 * sync reads the result back into the widgets. The list holds no entries of its own, since the
 * delegate and the row texts look them up through shown_, which maps a visible row to a position
 * in gitReflog. While sync runs, syncing_ keeps its own widget changes from returning to the part
 * as user input.
 */
#include "views/recovery/widgets/reflog_modal.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/counted_rows.h"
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

// An entry: its selector and abbreviated name, its age, then its message.
class ReflogDelegate : public QStyledItemDelegate {
 public:
  // The modal is held by reference, so a paint reads the current row mapping and not a copy from
  // construction.
  ReflogDelegate(RecoveryPart& part, const ReflogModal& modal, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()), modal_(modal) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    const std::vector<int>& shown = modal_.shownRows();
    // shown_ is rebuilt in sync, while the part's entries can shrink before that, so a paint in
    // between may hold a position past the end; such a row stays blank.
    if (index.row() >= int(shown.size()) || shown[index.row()] >= int(part_.gitReflog.size())) {
      return;
    }
    const model::ReflogEntry& e = part_.gitReflog[shown[index.row()]];
    const DesignPalette& d = designOf(opt.widget);
    p->save();
    paintRowFill(p, opt, d);
    const QRect r = opt.rect.adjusted(10, 5, -10, -5);
    // The age is measured first because it takes its width from the head line: an age 40 pixels
    // wide makes the selector and name end 48 pixels earlier.
    int right = r.right();
    if (!e.Time.IsZero()) {
      const QFont small = uiFontPx(9);
      const QString age = qs(formatRelativeTime(e.Time));
      const int w = QFontMetrics(small).horizontalAdvance(age);
      p->setFont(small);
      p->setPen(d.TextFaint);
      p->drawText(QRect(r.right() - w, r.top(), w, 15), Qt::AlignVCenter, age);
      right -= w + 8;
    }
    const QFont mono = monoFontPx(10);
    p->setFont(mono);
    p->setPen(d.TextMuted);
    const QString head = shownText(e.Selector) + "  " + shownText(e.Short);
    p->drawText(QRect(r.left(), r.top(), right - r.left(), 15), Qt::AlignVCenter,
                QFontMetrics(mono).elidedText(head, Qt::ElideRight, right - r.left()));
    const QFont body = uiFontPx(11.5);
    p->setFont(body);
    p->setPen(d.Text);
    p->drawText(QRect(r.left(), r.top() + 16, r.width(), 18), Qt::AlignVCenter,
                QFontMetrics(body).elidedText(shownText(e.Message), Qt::ElideRight, r.width()));
    p->restore();
  }
  // The 44 pixels match paint: less 5 above and below, 34 remain, and the message line starts at
  // 16 and is 18 high. Change them together.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {400, 44};
  }

 private:
  RecoveryPart& part_;
  SessionPart& session_;
  const ReflogModal& modal_;
};

}  // namespace

ReflogModal::ReflogModal(RecoveryPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("reflogModal");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  note_ = plainLabel(this, &DesignPalette::TextMuted, 11, 0, true);
  col->addWidget(note_);
  search_ = new QueueSearchField(QString(), this);
  search_->onChange([this](const QString& text) {
    if (!syncing_) part_.setReflogSearch(text.toStdString());
  });
  col->addWidget(search_);

  body_ = new QStackedWidget(this);
  empty_ = plainLabel(body_, &DesignPalette::TextMuted, 12);
  empty_->setAlignment(Qt::AlignCenter);
  body_->addWidget(empty_);
  list_ = rowsList(body_, "reflogList");
  rows_ = new CountedRows(list_);
  // The delegate may elide a message, so the tooltip carries it whole. A row past the mapping
  // gives an empty text.
  auto messageOf = [this](int row) {
    return row < int(shown_.size()) ? shownText(part_.gitReflog[shown_[row]].Message) : QString();
  };
  rows_->tooltip = messageOf;
  rows_->accessible = messageOf;
  rows_->display = messageOf;
  list_->setModel(rows_);
  // The view does not own its delegate; the parent argument ties its lifetime to the list.
  list_->setItemDelegate(new ReflogDelegate(part_, *this, list_));
  softSelection(list_);
  body_->addWidget(list_);
  col->addWidget(body_);

  copy_ = secondaryButton(QString(), false, false, this);
  soft_ = secondaryButton(QString(), false, false, this);
  mixed_ = secondaryButton(QString(), false, false, this);
  hard_ = secondaryButton(QString(), false, false, this);
  hard_->setTextRole(&DesignPalette::Danger);
  close_ = secondaryButton(QString(), false, false, this);
  footerRow(col, {copy_, soft_, mixed_, hard_, close_}, 8);

  retranslate(*this, [this] {
    copy_->setLabel(qs(L::WorkbenchReflogCopy()));
    soft_->setLabel(qs(L::WorkbenchReflogSoftReset()));
    mixed_->setLabel(qs(L::WorkbenchMixedReset()));
    hard_->setLabel(qs(L::WorkbenchHardReset()));
    close_->setLabel(qs(L::WorkbenchClose()));
  });
  // The buttons use the stored copy of the entry, so a reflog that reloads between drawing and
  // click cannot turn the action towards another commit.
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (footerEntry_) part_.copyReflogHash(*footerEntry_);
  });
  connect(soft_, &QPushButton::clicked, this, [this] {
    if (footerEntry_) part_.requestReflogSoftReset(*footerEntry_);
  });
  connect(mixed_, &QPushButton::clicked, this, [this] {
    if (footerEntry_) part_.requestMixedReset(footerEntry_->Hash);
  });
  // The click leads to a confirmation that has to be answered, not straight to the reset.
  connect(hard_, &QPushButton::clicked, this, [this] {
    if (footerEntry_) part_.requestHardReset(footerEntry_->Hash);
  });
  connect(close_, &QPushButton::clicked, this, [this] { part_.closeReflog(); });
  // This has to follow setModel, which gives the view a new selection model.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!syncing_ && current.isValid()) part_.selectReflogRow(current.row());
          });
  sync();
}

void ReflogModal::sync() {
  syncing_ = true;
  setWindowTitle(qs(L::WorkbenchReflog()));
  note_->setTextIfChanged(qs(L::WorkbenchReflogResetNote()));
  // Visibility depends on the entries and not on the matches, so a filter that matches nothing can
  // still be edited.
  search_->setVisible(!part_.gitReflog.empty());
  search_->setPlaceholder(qs(L::WorkbenchReflogSearchPlaceholder()));
  search_->setText(qs(part_.gitReflogSearch));
  // Rebuilding the rows only when the entries or the filter changed spares the view a reset on
  // other syncs. The counter folds both causes into the one key that the model takes.
  if (rowsKey_ != part_.gitReflogRevision || searchKey_ != part_.gitReflogSearch) {
    shown_ = part_.filteredReflogIndexes();
    rowsKey_ = part_.gitReflogRevision;
    searchKey_ = part_.gitReflogSearch;
    rows_->reset(int(shown_.size()), ++rowsGeneration_);
  }
  if (part_.gitReflog.empty() || shown_.empty()) {
    empty_->setTextIfChanged(
        qs(part_.gitReflog.empty() ? L::WorkbenchReflogEmpty() : L::WorkbenchReflogSearchEmpty()));
    body_->setCurrentWidget(empty_);
    body_->setFixedHeight(96);
  } else {
    body_->setCurrentWidget(list_);
    body_->setFixedHeight(280);
  }
  // The selection is a visible row, not a position in gitReflog, so the rows must be rebuilt
  // before this check.
  if (part_.gitReflogSelected >= 0 && part_.gitReflogSelected < rows_->rowCount()) {
    const QModelIndex want = rows_->index(part_.gitReflogSelected);
    if (list_->currentIndex() != want) list_->setCurrentIndex(want);
  } else {
    // The current index is dropped along with the highlight; otherwise a click on the same row
    // would not count as a change and would select nothing.
    list_->clearSelection();
    list_->setCurrentIndex({});
  }
  footerEntry_ = part_.selectedReflogEntry();
  for (auto* b : {copy_, soft_, mixed_, hard_}) b->setAllowed(footerEntry_.has_value());
  syncing_ = false;
}

// The factory keeps part by reference, so part must outlive the registration.
void registerReflogModal(DialogStack& stack, RecoveryPart& part) {
  stack.registerDialog(
      kReflogDialog, [&part]() { return new ReflogModal(part); }, 680);
}

}  // namespace larkspire::views
