// The LFS panel: the header with its spinner and refresh, the patterns with
// their Untrack buttons and the track row, the locks with their owner lines
// and unlock buttons, the lock row and the file picker (a virtual list of at
// most 200 paths, with the cap note), and the footer.

#include "views/lfs/widgets/lfs_modal.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "base/strings.h"
#include "base/time.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
#include "views/kit/columns.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/lfs/lfs_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// The Ignored width policy and the zero minimum keep a long path from widening its row or the
// dialog: the label takes whatever width the layout leaves, and the tooltip still holds the whole
// text.
TextLabel* monoLine(QWidget* parent, const std::string& s, Role colour, double px) {
  auto* label = plainLabel(parent, colour, px);
  label->setFont(monoFontPx(px));
  label->setText(shownText(s));
  label->setToolTip(shownText(s));
  label->setMinimumWidth(0);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// Sets only what never changes. Placeholder, text and enabled state come from sync(), so they
// follow the language and the part.
QLineEdit* field(QWidget* parent, const char* name) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setFont(monoFontPx(11.5));
  f->setFixedHeight(30);
  return f;
}

// Icon only, built without text: sync() supplies the tooltip and the accessible name, the only
// words the button has.
KitButton* refreshButton(QWidget* parent, const char* name) {
  auto* b = iconAction(Icon::Refresh, QString(), false, parent);
  b->setObjectName(name);
  return b;
}

// The picker's paths: a virtual list, each row the path and "Use".
class PickerModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Equal paths return early, because sync() calls this on each keystroke in either input and a
  // model reset would drop the list's scroll position and current row.
  void setPaths(std::vector<std::string> paths) {
    if (paths == paths_) return;
    beginResetModel();
    paths_ = std::move(paths);
    endResetModel();
  }
  // The path as stored, for use as the lock input, while data() hands out its display form. There
  // is no range check: row must lie in 0 to size - 1, as the row of a valid index from this model
  // does.
  const std::string& path(int row) const { return paths_[size_t(row)]; }
  int rowCount(const QModelIndex& parent) const override {
    // A flat list: only the invisible root has rows, so a valid parent answers 0.
    return parent.isValid() ? 0 : int(paths_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(paths_.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
      return shownText(paths_[size_t(index.row())]);
    }
    return {};
  }

 private:
  std::vector<std::string> paths_;
};

// Paints a row as the path on the left and the word "Use" on the right. That word is drawn, not a
// button: a click anywhere in the row picks the path, through the view's clicked signal.
class PickerDelegate : public QStyledItemDelegate {
 public:
  PickerDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}
  // Set by LFSModal::sync() so that it follows the language; its width decides how much room the
  // path gets.
  QString use;
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    const DesignPalette& d = designOf(view_);
    p->save();
    if (opt.state & QStyle::State_MouseOver) p->fillRect(opt.rect, d.Hover);
    const QRect r = opt.rect.adjusted(6, 0, -6, 0);
    QFont ui = uiFontPx(11, 500);
    // Measured with the font "Use" is drawn in, before the painter switches to the mono font. In a
    // row 600 wide, r is 588; a word 24 wide gives useW 40, which leaves the path 588 - 40 - 8 =
    // 540.
    const int useW = QFontMetrics(ui).horizontalAdvance(use) + 16;
    p->setFont(monoFontPx(10.5));
    p->setPen(d.TextMuted);
    const QString path = index.data().toString();
    // Eliding in the middle keeps both the leading directories and the file name readable. The
    // metrics come from the painter's current font, so setFont above has to run first.
    p->drawText(r.adjusted(0, 0, -useW - 8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(p->font()).elidedText(path, Qt::ElideMiddle, r.width() - useW - 8));
    p->setFont(ui);
    p->setPen(d.Accent);
    p->drawText(QRect(r.right() - useW, r.top(), useW, r.height()), Qt::AlignCenter, use);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The same fixed height for each row, whatever the path's length, so a size never needs the
    // text to be measured.
    return {100, 24};
  }

 private:
  QWidget* view_;
};

// The dialog keeps no state of its own beyond a record of what its rows were built from. Edits and
// clicks go to LFSPart, and sync() copies the part's fields back into the widgets. The raw
// pointers are children in the Qt tree, which deletes them with the dialog; part and session are
// references and must outlive it.
class LFSModal : public QWidget, public Syncable {
 public:
  // Builds the whole widget tree once, mostly without texts. The closing sync() fills in the texts
  // and the state, and it touches nearly every member, so it has to stay last.
  explicit LFSModal(LFSPart& part) : part_(part), session_(part.session()) {
    setObjectName("lfsModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    spinner_ = new Spinner(&DesignPalette::TextMuted, 12, this);
    refresh_ = refreshButton(this, "lfsRefresh");
    // Reloads both halves of the panel and the session as well; the button in the locks header
    // reloads only the locks.
    connect(refresh_, &QPushButton::clicked, this, [this] {
      part_.loadLFSPatterns();
      part_.loadLFSLocks();
      session_.refresh();
    });
    edgeRow(col, {spinner_}, {refresh_});

    // patterns
    patternsTitle_ = plainLabel(this, &DesignPalette::Text, 12.5, 600);
    col->addWidget(patternsTitle_);
    hint_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 0, true);
    col->addWidget(hint_);
    patternsError_ = plainLabel(this, &DesignPalette::Warning, 11, 0, true);
    patternsError_->setObjectName("lfsPatternsError");
    col->addWidget(patternsError_);
    // rowsScroll sets patternsColumn_, the layout into which sync() inserts the pattern rows.
    // locksColumn_ below is obtained the same way.
    patternsArea_ = rowsScroll(this, 140, patternsColumn_);
    patternsArea_->setObjectName("lfsPatterns");
    col->addWidget(patternsArea_);
    noPatterns_ = plainLabel(this, &DesignPalette::TextMuted, 11.5);
    col->addWidget(noPatterns_);
    auto* track = new QHBoxLayout;
    track->setSpacing(8);
    patternInput_ = field(this, "lfsPatternInput");
    // textEdited fires for the user's typing only, not for setText, so a text written by sync()
    // does not come back here. The sync() after the store lets the Track button follow the new
    // text.
    connect(patternInput_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.lfsPatternInput = t.toStdString();
      sync();
    });
    connect(patternInput_, &QLineEdit::returnPressed, this, [this] { part_.trackLFSPattern(); });
    track->addWidget(patternInput_, 1);
    track_ = secondaryButton(QString(), true, false, this);
    track_->setObjectName("lfsTrack");
    connect(track_, &QPushButton::clicked, this, [this] { part_.trackLFSPattern(); });
    track->addWidget(track_);
    col->addLayout(track);
    commitHint_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 0, true);
    col->addWidget(commitHint_);

    col->addSpacing(4);
    col->addWidget(divider(Qt::Horizontal, this));
    col->addSpacing(4);

    // locks
    auto* locksHeader = new QHBoxLayout;
    locksTitle_ = plainLabel(this, &DesignPalette::Text, 12.5, 600);
    locksHeader->addWidget(locksTitle_, 1);
    locksSpinner_ = new Spinner(&DesignPalette::TextMuted, 12, this);
    locksHeader->addWidget(locksSpinner_);
    locksRefresh_ = refreshButton(this, "lfsLocksRefresh");
    connect(locksRefresh_, &QPushButton::clicked, this, [this] { part_.loadLFSLocks(); });
    locksHeader->addWidget(locksRefresh_);
    col->addLayout(locksHeader);
    locksHint_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 0, true);
    col->addWidget(locksHint_);
    // The error label and the locks header belong to the dialog and not to locksSection_. They
    // stay visible when the section is hidden for a server without locking, so its text can be
    // read and the load tried again.
    locksError_ = plainLabel(this, &DesignPalette::Warning, 11, 0, true);
    locksError_->setObjectName("lfsLocksError");
    col->addWidget(locksError_);

    locksSection_ = new QWidget(this);
    locksSection_->setObjectName("lfsLocksSection");
    auto* ls = new QVBoxLayout(locksSection_);
    ls->setContentsMargins(0, 0, 0, 0);
    ls->setSpacing(6);
    locksArea_ = rowsScroll(locksSection_, 160, locksColumn_);
    locksArea_->setObjectName("lfsLocks");
    ls->addWidget(locksArea_);
    noLocks_ = plainLabel(locksSection_, &DesignPalette::TextMuted, 11.5);
    noLocks_->setObjectName("lfsNoLocks");
    ls->addWidget(noLocks_);
    auto* lockRow = new QHBoxLayout;
    lockRow->setSpacing(8);
    lockInput_ = field(locksSection_, "lfsLockInput");
    connect(lockInput_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.lfsLockInput = t.toStdString();
      sync();
    });
    // Enter does not pass through the Lock button and its allowed state; lockLFSPath() itself does
    // nothing on a blank path such as "   ".
    connect(lockInput_, &QLineEdit::returnPressed, this, [this] { part_.lockLFSPath(); });
    lockRow->addWidget(lockInput_, 1);
    choose_ = ghostButton(QString(), locksSection_);
    choose_->setObjectName("lfsLockChoose");
    connect(choose_, &QPushButton::clicked, this, [this] { part_.toggleLFSLockFiles(); });
    lockRow->addWidget(choose_);
    lock_ = secondaryButton(QString(), true, false, locksSection_);
    lock_->setObjectName("lfsLock");
    connect(lock_, &QPushButton::clicked, this, [this] { part_.lockLFSPath(); });
    lockRow->addWidget(lock_);
    ls->addLayout(lockRow);

    pickerSpinner_ = new Spinner(&DesignPalette::TextMuted, 12, locksSection_);
    ls->addWidget(pickerSpinner_, 0, Qt::AlignHCenter);
    picker_ = rowsList(locksSection_, "lfsLockFiles");
    picker_->setFixedHeight(130);
    pickerModel_ = new PickerModel(picker_);
    picker_->setModel(pickerModel_);
    pickerDelegate_ = new PickerDelegate(picker_);
    picker_->setItemDelegate(pickerDelegate_);
    // Picking fills the lock input and closes the picker; it takes no lock yet.
    connect(picker_, &QListView::clicked, this, [this](const QModelIndex& i) {
      if (i.isValid()) part_.useLFSLockFile(pickerModel_->path(i.row()));
    });
    // Activation covers the keyboard. Where the platform also activates on a click, both handlers
    // run with the same path and the second changes nothing further.
    connect(picker_, &QListView::activated, this, [this](const QModelIndex& i) {
      if (i.isValid()) part_.useLFSLockFile(pickerModel_->path(i.row()));
    });
    ls->addWidget(picker_);
    pickerNote_ = plainLabel(locksSection_, &DesignPalette::TextMuted, 10.5, 0, true);
    pickerNote_->setObjectName("lfsLockFilesNote");
    ls->addWidget(pickerNote_);
    col->addWidget(locksSection_);

    col->addSpacing(6);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    // The commit hint stands once, under the patterns it is about.
    footer->addStretch(1);
    close_ = ghostButton(QString(), this);
    close_->setObjectName("lfsClose");
    // Closing goes through the part, which clears lfsPanelOpen and cancels a locks load still
    // running.
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeLFSPanel(); });
    footer->addWidget(close_);
    col->addLayout(footer);
    sync();
  }

  // Brings each widget in line with the part and can run at any time, any number of times. Texts
  // are set here rather than in the constructor so that a change of language reaches an open
  // dialog.
  void sync() override {
    const bool busy = part_.lfsPanelBusy;
    const bool locksBusy = part_.lfsLocksBusy;
    setWindowTitle(qs(L::WorkbenchLFS()));
    // The header spinner stands for either kind of work, the one in the locks header for the locks
    // alone.
    spinner_->setVisible(busy || locksBusy);
    refresh_->setToolTip(qs(L::WorkbenchRefresh()));
    refresh_->setAccessibleName(qs(L::WorkbenchRefresh()));

    patternsTitle_->setTextIfChanged(qs(L::WorkbenchLFSPatterns()));
    hint_->setTextIfChanged(qs(L::WorkbenchLFSHint()));
    patternsError_->setTextIfChanged(shownText(part_.lfsPanelError));
    patternsError_->setVisible(!part_.lfsPanelError.empty());
    const QString untrack = kit::actionText(L::WorkbenchLFSUntrack());
    // Rows are rebuilt only when the patterns or the button's label differ from those last built;
    // other syncs just switch the buttons on or off.
    if (part_.lfsPatterns != shownPatterns_ || untrack != untrackText_) {
      shownPatterns_ = part_.lfsPatterns;
      untrackText_ = untrack;
      kit::clearColumn(patternsColumn_);
      // The pointers belong to the rows just cleared and must go with them, or the setEnabled loop
      // below would reach removed buttons.
      untracks_.clear();
      int at = 0;
      for (const std::string& p : shownPatterns_) {
        auto* row = new QWidget(patternsArea_->widget());
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(monoLine(row, p, &DesignPalette::TextSoft, 11), 1);
        auto* b = ghostButton(untrack, row);
        b->setObjectName("lfsUntrack");
        // p is captured by value: it refers into shownPatterns_, which the next rebuild replaces.
        connect(b, &QPushButton::clicked, this, [this, p] { part_.untrackLFSPattern(p); });
        h->addWidget(b);
        untracks_.push_back(b);
        patternsColumn_->insertWidget(at++, row);
      }
    }
    // Outside the rebuild, so that new buttons and kept ones both get the current busy state.
    for (QPushButton* b : untracks_) b->setEnabled(!busy);
    patternsArea_->setVisible(!part_.lfsPatterns.empty());
    noPatterns_->setTextIfChanged(qs(L::WorkbenchLFSNoPatterns()));
    noPatterns_->setVisible(part_.lfsPatterns.empty());
    // Carries the part's own changes into the field, such as the input emptied after a pattern was
    // tracked.
    kit::bindText(patternInput_, part_.lfsPatternInput);
    patternInput_->setPlaceholderText(qs(L::WorkbenchLFSTrackPlaceholder()));
    patternInput_->setEnabled(!busy);
    track_->setLabel(qs(L::WorkbenchLFSTrack()));
    // Judged on the trimmed text: "  *.psd " can be tracked, "   " cannot.
    track_->setAllowed(!busy && !base::TrimSpace(part_.lfsPatternInput).empty());
    commitHint_->setTextIfChanged(qs(L::WorkbenchLFSCommitHint()));

    locksTitle_->setTextIfChanged(qs(L::WorkbenchLFSLocks()));
    locksSpinner_->setVisible(locksBusy);
    locksRefresh_->setToolTip(qs(L::WorkbenchRefresh()));
    locksRefresh_->setAccessibleName(qs(L::WorkbenchRefresh()));
    locksHint_->setTextIfChanged(qs(L::WorkbenchLFSLocksHint()));
    locksError_->setTextIfChanged(shownText(part_.lfsLocksError));
    locksError_->setVisible(!part_.lfsLocksError.empty());
    // Hides the lock list, the lock row and the picker together, as all are children of this
    // widget.
    locksSection_->setVisible(!part_.lfsLocksUnsupported);
    syncLocks(locksBusy);
    noLocks_->setTextIfChanged(qs(part_.lfsNoLocksText()));
    noLocks_->setVisible(part_.lfsLocks.empty());
    locksArea_->setVisible(!part_.lfsLocks.empty());
    kit::bindText(lockInput_, part_.lfsLockInput);
    lockInput_->setPlaceholderText(qs(L::WorkbenchLFSLockPathPlaceholder()));
    lockInput_->setEnabled(!locksBusy);
    choose_->setText(kit::actionText(L::WorkbenchLFSLockChoose()));
    choose_->setEnabled(!locksBusy);
    lock_->setLabel(qs(L::WorkbenchLFSLock()));
    lock_->setAllowed(part_.lfsLockAllowed());

    const bool pickerOpen = part_.lfsLockFilesOpen;
    const bool loading = part_.lfsLockFilesBusy;
    const std::vector<std::string>& files = part_.lfsLockFiles;
    pickerSpinner_->setVisible(pickerOpen && loading);
    // Only the head of the listing reaches the model. With 251 files and the cap of 200, 200 are
    // listed and the note below appears; with exactly 200 there is no note.
    const size_t listed = std::min(files.size(), lfsLockFilesCap);
    pickerModel_->setPaths(std::vector<std::string>(files.begin(), files.begin() + long(listed)));
    pickerDelegate_->use = qs(L::WorkbenchLFSLockUse());
    picker_->setVisible(pickerOpen && !loading && !files.empty());
    // The note has two texts: nothing to list once loading is over, or a list cut at the cap. It
    // is hidden while the picker is closed or loading, and when all files fit.
    if (pickerOpen && !loading && files.empty()) {
      pickerNote_->setTextIfChanged(qs(L::WorkbenchLFSLockNoFiles()));
      pickerNote_->setVisible(true);
    } else if (pickerOpen && !loading && files.size() > lfsLockFilesCap) {
      pickerNote_->setTextIfChanged(
          qs(L::WorkbenchLFSLockFilesCapped(std::to_string(lfsLockFilesCap))));
      pickerNote_->setVisible(true);
    } else {
      pickerNote_->setVisible(false);
    }

    close_->setText(kit::actionText(L::WorkbenchClose()));
  }

 private:
  // Rebuilds the lock rows when the locks, an owner line or the unlock label changed, then applies
  // the busy state to the buttons.
  void syncLocks(bool busy) {
    const QString unlock = qs(L::WorkbenchLFSUnlock());
    // Owner lines show an age: rebuilt with each sync that changes them.
    std::vector<std::string> lines;
    // One reading of the clock for all rows, so their ages are measured from the same moment. As
    // long as the resulting texts stay equal, passing time alone rebuilds nothing.
    const base::Time now = base::Time::Now();
    for (const model::LFSLock& l : part_.lfsLocks) lines.push_back(lfsLockOwnerLine(l, now));
    if (part_.lfsLocks != shownLocks_ || lines != shownLines_ || unlock != unlockText_) {
      shownLocks_ = part_.lfsLocks;
      shownLines_ = lines;
      unlockText_ = unlock;
      kit::clearColumn(locksColumn_);
      unlocks_.clear();
      int at = 0;
      for (size_t i = 0; i < shownLocks_.size(); ++i) {
        // A copy, captured by the button below: the click asks about the lock this row shows, even
        // if the part's list has changed since. Its Path stays unaltered, so a lock on " a.psd" is
        // released under that name; shownText serves the labels only.
        const model::LFSLock lock = shownLocks_[i];
        auto* row = new QWidget(locksArea_->widget());
        row->setObjectName("lfsLockRow");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(monoLine(row, lock.Path, &DesignPalette::TextSoft, 11));
        auto* owner = plainLabel(row, &DesignPalette::TextFaint, 10);
        owner->setText(shownText(lines[i]));
        owner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(owner);
        h->addLayout(texts, 1);
        // Mine decides the label only. Both buttons make the same request, and the part chooses
        // between the plain and the forced confirmation.
        auto* b = ghostButton(
            qs(lock.Mine ? L::WorkbenchLFSUnlock() : L::WorkbenchLFSForceUnlock()), row);
        b->setObjectName(lock.Mine ? "lfsUnlock" : "lfsForceUnlock");
        connect(b, &QPushButton::clicked, this, [this, lock] { part_.requestUnlockLFSLock(lock); });
        h->addWidget(b);
        unlocks_.push_back(b);
        locksColumn_->insertWidget(at++, row);
      }
    }
    for (QPushButton* b : unlocks_) b->setEnabled(!busy);
  }

  LFSPart& part_;
  SessionPart& session_;
  Spinner* spinner_;
  KitButton* refresh_;
  TextLabel* patternsTitle_;
  TextLabel* hint_;
  TextLabel* patternsError_;
  QScrollArea* patternsArea_;
  QVBoxLayout* patternsColumn_;
  TextLabel* noPatterns_;
  QLineEdit* patternInput_;
  KitButton* track_;
  TextLabel* commitHint_;
  TextLabel* locksTitle_;
  Spinner* locksSpinner_;
  KitButton* locksRefresh_;
  TextLabel* locksHint_;
  TextLabel* locksError_;
  QWidget* locksSection_;
  QScrollArea* locksArea_;
  QVBoxLayout* locksColumn_;
  TextLabel* noLocks_;
  QLineEdit* lockInput_;
  QPushButton* choose_;
  KitButton* lock_;
  Spinner* pickerSpinner_;
  QListView* picker_;
  PickerModel* pickerModel_;
  PickerDelegate* pickerDelegate_;
  TextLabel* pickerNote_;
  QPushButton* close_;
  // The patterns the present rows were built from, compared in sync() with the part's;
  // untrackText_ is the label they carry.
  std::vector<std::string> shownPatterns_;
  QString untrackText_;
  // Not owning: each button belongs to its row, and the list is refilled with each rebuild.
  std::vector<QPushButton*> untracks_;
  std::vector<model::LFSLock> shownLocks_;
  // Runs parallel to shownLocks_: line i is the owner line of lock i.
  std::vector<std::string> shownLines_;
  QString unlockText_;
  std::vector<QPushButton*> unlocks_;
};

}  // namespace

// The factory keeps a reference to part, so part must live as long as the stack may build the
// dialog. Each dialog built is a new one and takes its content from the part's state at that
// moment.
void registerLFSModal(DialogStack& stack, LFSPart& part) {
  stack.registerDialog(
      kLFSPanelDialog, [&part]() { return new LFSModal(part); }, 660);
}

}  // namespace larkspire::views
