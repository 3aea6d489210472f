// The Branches tab's dialogs: create a branch, rename one, and the
// read-only merge preview.

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/branches_part.h"
#include "views/branches/widgets/branches_pane.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// Returns an empty monospace field owned by parent. Its placeholder is set only inside the
// retranslate callback, so the text always comes from the catalogue entry and not from a string
// fixed at construction.
QLineEdit* nameField(QWidget* parent, kit::CatalogueText placeholder) {
  auto* f = new QLineEdit(parent);
  f->setFont(kit::monoFontPx(11.5));
  f->setFixedHeight(30);
  kit::retranslate(*f, placeholder, [f](const QString& t) { f->setPlaceholderText(t); });
  return f;
}

// Starts empty, because each dialog writes its own hint in sync(). Plain text is forced since
// hints quote branch names and commits: with Qt's automatic detection a name that looks like
// markup would be rendered as rich text.
kit::TextLabel* hintLabel(QWidget* parent) {
  auto* l = new kit::TextLabel(QString(), &DesignPalette::TextMuted, parent);
  l->setFont(kit::monoFontPx(10.5));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

// A dialog that asks for one branch name: a hint line over the name field,
// Cancel and the primary button. Enter and the button submit; each edit
// goes to the part.
class BranchNameModal : public QWidget, public Syncable {
 public:
  // What differs between the dialogs. The part is passed in as an argument, so the subclasses can
  // hand over lambdas without captures before their own members exist.
  struct Actions {
    std::function<void(BranchesPart&, std::string)> edited;
    std::function<void(BranchesPart&)> submit, cancel;
  };
  // name is the prefix of the object names: "branchCreate" yields "branchCreateModal" and
  // "branchCreateName". The constructor only builds and connects; the hint, the name and the
  // button states stay unset until the subclass's sync() runs.
  BranchNameModal(BranchesPart& part, const char* name, kit::CatalogueText placeholder,
                  kit::CatalogueText primaryLabel, Actions actions)
      : part_(part), session_(part.session()), actions_(std::move(actions)) {
    setObjectName(QString::fromUtf8(name) + "Modal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = hintLabel(this);
    col->addWidget(hint_);
    name_ = nameField(this, placeholder);
    name_->setObjectName(QString::fromUtf8(name) + "Name");
    // textEdited fires for the user's typing but not for setText, so text written back by the
    // program doesn't return here as an edit. The part is updated before the refresh, so that
    // anything redrawn by it reads the new text.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
      actions_.edited(part_, t.toStdString());
      session_.refresh();
    });
    // Shares submit with the primary button. Once syncName has disabled the field for a busy run,
    // Qt delivers no key presses to it, so Enter can't start a second one.
    connect(name_, &QLineEdit::returnPressed, this, [this] { actions_.submit(part_); });
    col->addWidget(name_);
    cancel_ = kit::secondaryButton(QString(), false, false, this);
    kit::retranslate(*cancel_, &L::ActionCancel,
                     [this](const QString& t) { cancel_->setLabel(t); });
    connect(cancel_, &QPushButton::clicked, this, [this] { actions_.cancel(part_); });
    primary_ = kit::primaryActionButton(QString(), false, false, this);
    kit::retranslate(*primary_, primaryLabel, [this](const QString& t) { primary_->setLabel(t); });
    connect(primary_, &QPushButton::clicked, this, [this] { actions_.submit(part_); });
    kit::footerRow(col, {cancel_, primary_});
  }

 protected:
  // Draws the shown state: the name, the busy state and whether the primary
  // button may run.
  void syncName(const std::string& text, bool busy, bool allowed) {
    kit::bindText(name_, text);
    name_->setEnabled(!busy);
    cancel_->setAllowed(!busy);
    // Busy and allowed are handed over separately because allowed need not account for a running
    // operation: the create dialog passes true for any non-blank name, even while the branch is
    // being created.
    primary_->setBusy(busy);
    primary_->setAllowed(allowed);
  }

  // Both are references to state the dialog doesn't own, so the part and its session must outlive
  // it.
  BranchesPart& part_;
  SessionPart& session_;
  kit::TextLabel* hint_;

 private:
  Actions actions_;
  QLineEdit* name_;
  kit::KitButton* cancel_;
  kit::KitButton* primary_;
};

// The typed name is kept in the session, while the start commit and the busy flag are kept in the
// part. The widget holds no copy of its own, so a newly built dialog shows whatever name the
// session still has.
class BranchCreateModal : public BranchNameModal {
 public:
  explicit BranchCreateModal(BranchesPart& part)
      : BranchNameModal(
            part, "branchCreate", &L::WorkbenchNewBranch, &L::WorkbenchCreateBranch,
            {[](BranchesPart& p, std::string t) { p.session().gitNewBranch = std::move(t); },
             [](BranchesPart& p) { p.createNewBranch(); },
             [](BranchesPart& p) { p.cancelCreateBranch(); }}) {}

  void sync() override {
    // An empty start means an ordinary new branch: the title is the plain one and the hint is
    // hidden. With a start commit both title and hint speak of branching from it.
    const bool from = !part_.gitNewBranchStart.empty();
    setWindowTitle(qs(from ? L::WorkbenchBranchFromCommit() : L::WorkbenchNewBranch()));
    hint_->setVisible(from);
    hint_->setTextIfChanged(
        kit::shownText(L::WorkbenchBranchFromCommitHint(part_.gitNewBranchStart)));
    // The trimmed name only decides whether the button may run; the stored text keeps its spaces.
    // Three blanks disable the button, while " fix " enables it and stays as typed.
    syncName(session_.gitNewBranch, part_.branchCreateBusy,
             !base::TrimSpace(session_.gitNewBranch).empty());
  }
};

// Unlike the create dialog, both the old and the new name are kept in the part, and the part
// itself decides through canRenameBranch whether the button may run.
class BranchRenameModal : public BranchNameModal {
 public:
  explicit BranchRenameModal(BranchesPart& part)
      : BranchNameModal(part, "branchRename", &L::WorkbenchRenameBranchPlaceholder,
                        &L::WorkbenchRenameBranchConfirm,
                        {[](BranchesPart& p, std::string t) { p.branchRenameTo = std::move(t); },
                         [](BranchesPart& p) { p.renameBranch(); },
                         [](BranchesPart& p) { p.cancelRenameBranch(); }}) {}

  void sync() override {
    setWindowTitle(qs(L::WorkbenchRenameBranchTitle()));
    hint_->setTextIfChanged(
        kit::shownText(L::WorkbenchRenameBranchFrom(branchLineText(part_.branchRenameFrom))));
    syncName(part_.branchRenameTo, part_.branchRenameBusy, part_.canRenameBranch());
  }
};

// The conflicting files: as tall as their rows up to a maximum, then
// scrolling. The sideways scroll bar under a path wider than the dialog is
// counted in, so that it never covers the last row.
class PathsScroll : public QScrollArea {
 public:
  // In pixels. With rows of 24 and margins of 2 above and below, seven paths need 172 and fit;
  // eight need 196 and make the list scroll.
  static constexpr int MaxHeight = 180;

  explicit PathsScroll(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Maximum makes the size hint the upper limit: the layout may shrink the list but doesn't
    // stretch it past its rows, so a short list leaves no empty band.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }
  bool hasHeightForWidth() const override { return true; }
  // Four rows give 4 * 24 + 4 = 100, plus the height of the sideways bar if the longest path is
  // wider than width. Twelve rows give 292 and are cut to MaxHeight. Without a content widget the
  // height is 0.
  int heightForWidth(int width) const override {
    if (!widget()) return 0;
    const QSize content = widget()->sizeHint();
    int h = content.height();
    if (content.width() > width) h += horizontalScrollBar()->sizeHint().height();
    return std::min(h, MaxHeight);
  }
  // Repeats the height rule for the current width, so that a layout which asks for the plain size
  // hint gets the same answer as one which asks by width.
  QSize sizeHint() const override {
    return {QScrollArea::sizeHint().width(), heightForWidth(width())};
  }
};

// Shows the part's mergePreview in one of two states: a checking line while the preview is
// computed, then the result with either the clean notice or the conflict list. The constructor
// builds the widgets for both states, and sync() switches between them and fills them in.
// Cancelling and merging are left to the part.
class MergePreviewModal : public QWidget, public Syncable {
 public:
  explicit MergePreviewModal(BranchesPart& part) : part_(part), session_(part.session()) {
    setObjectName("mergePreviewModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    source_ = mono(11.5, &DesignPalette::Text);
    head->addWidget(source_);
    auto* arrow = mono(11.5, &DesignPalette::TextMuted);
    arrow->setText("→");
    head->addWidget(arrow);
    target_ = mono(11.5, &DesignPalette::Text);
    // The stretch gives the target name all spare width, which pushes the read-only mark to the
    // right edge.
    head->addWidget(target_, 1);
    auto* readOnly = new kit::TextLabel(QString(), &DesignPalette::Accent, this);
    readOnly->setFont(kit::uiFontPx(9.5, 600));
    kit::retranslate(*readOnly, &L::WorkbenchPreviewMergeReadOnly,
                     [readOnly](const QString& t) { readOnly->setText(t); });
    head->addWidget(readOnly);
    col->addLayout(head);
    auto* note = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
    note->setFont(kit::uiFontPx(10.5));
    note->setWordWrap(true);
    kit::retranslate(*note, &L::WorkbenchPreviewMergeNoWrite,
                     [note](const QString& t) { note->setText(t); });
    col->addWidget(note);
    checking_ = new kit::BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
    col->addWidget(checking_);

    // One container for the figures, the verdict and the paths, so that sync() can hide or show
    // the whole result with a single call.
    result_ = new QWidget(this);
    auto* rcol = new QVBoxLayout(result_);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(8);
    auto* cells = new QHBoxLayout();
    base_ = cell(cells, &L::WorkbenchPreviewMergeBase);
    ahead_ = cell(cells, &L::WorkbenchAhead);
    behind_ = cell(cells, &L::WorkbenchBehind);
    // The cells were created as children of the dialog. Adding their row here moves them under
    // result_, so they are hidden along with it.
    rcol->addLayout(cells);
    clean_ = new kit::TextLabel(QString(), &DesignPalette::Success, result_);
    clean_->setFont(kit::uiFontPx(11, 500));
    clean_->setWordWrap(true);
    clean_->setStyleSheet("padding: 8px; border-radius: 6px; background: rgba(46,160,67,0.14);");
    // The tick is joined on inside the callback, so it is still there whenever the translated text
    // is set again.
    kit::retranslate(*clean_, &L::WorkbenchPreviewMergeClean,
                     [this](const QString& t) { clean_->setText("✓  " + t); });
    rcol->addWidget(clean_);
    // Has no retranslate callback because its text carries the number of conflicts; sync() writes
    // the whole sentence.
    conflictsLine_ = new kit::TextLabel(QString(), &DesignPalette::Danger, result_);
    conflictsLine_->setFont(kit::uiFontPx(10.5, 600));
    rcol->addWidget(conflictsLine_);
    scroll_ = new PathsScroll(result_);
    scroll_->setObjectName("mergePreviewPaths");
    paths_ = new QWidget(scroll_);
    // The layout must be in place before setWidget: Qt leaves a content widget whose layout
    // arrives later invisible.
    pathRows_ = new QVBoxLayout(paths_);
    pathRows_->setContentsMargins(0, 2, 0, 2);
    pathRows_->setSpacing(0);
    scroll_->setWidget(paths_);
    rcol->addWidget(scroll_);
    col->addWidget(result_);

    cancel_ = kit::secondaryButton(QString(), false, false, this);
    kit::retranslate(*cancel_, &L::ActionCancel,
                     [this](const QString& t) { cancel_->setLabel(t); });
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeMergePreview(); });
    merge_ = kit::primaryActionButton(QString(), false, true, this);
    kit::retranslate(*merge_, &L::WorkbenchPreviewMergeAction,
                     [this](const QString& t) { merge_->setLabel(t); });
    connect(merge_, &QPushButton::clicked, this, [this] { part_.mergeFromPreview(); });
    kit::footerRow(col, {cancel_, merge_});
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchPreviewMergeTitle()));
    const model::MergePreview& m = part_.mergePreview;
    // The names are set before the busy check, so the heading already says which branches are
    // being compared while the result is pending.
    source_->setTextIfChanged(kit::shownText(branchLineText(m.Source)));
    target_->setTextIfChanged(kit::shownText(branchLineText(m.Target)));
    const bool busy = part_.mergePreviewBusy;
    checking_->setVisible(busy);
    checking_->setText(qs(L::WorkbenchPreviewMergeChecking()));
    result_->setVisible(!busy);
    merge_->setVisible(!busy);
    // While busy the labels keep the figures of the previous preview. They stay unseen since
    // result_ is hidden, and the merge button is hidden too, so no merge can be clicked before the
    // result is in.
    if (busy) return;
    // Shortens the hash for display: "3f2a91c08d" becomes "3f2a91c". Trimming comes first so that
    // surrounding blanks don't use up the seven characters. A shorter or empty base passes through
    // substr unchanged.
    base_->setTextIfChanged(qs(std::string(base::TrimSpace(m.Base)).substr(0, 7)));
    ahead_->setTextIfChanged(QString::number(m.Ahead));
    behind_->setTextIfChanged(QString::number(m.Behind));
    clean_->setVisible(m.Clean);
    conflictsLine_->setVisible(!m.Clean);
    scroll_->setVisible(!m.Clean);
    conflictsLine_->setTextIfChanged(
        qs(L::WorkbenchPreviewMergeConflicts(static_cast<int64_t>(m.Conflicts.size()))));
    // Rows are rebuilt only when the paths differ, so repeated syncs neither recreate labels nor
    // disturb the scroll position. An empty list on the first sync equals the initial shown_ and
    // builds nothing.
    if (shown_ == m.Conflicts) return;
    shown_ = m.Conflicts;
    // A layout item doesn't own its widget, so both are deleted. The trailing stretch has no
    // widget; its null pointer makes the first delete do nothing.
    while (QLayoutItem* item = pathRows_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const std::string& path : shown_) {
      auto* row = new kit::TextLabel(kit::shownText("⚠  " + path), &DesignPalette::Danger, paths_);
      row->setFont(kit::monoFontPx(10.5));
      row->setFixedHeight(24);
      row->setTextFormat(Qt::PlainText);
      row->setStyleSheet("padding-left: 6px; background: rgba(207,34,46,0.08);");
      pathRows_->addWidget(row);
    }
    // Takes up any spare height so that the fixed-height rows stay together at the top. The loop
    // above removed the earlier stretch, so each rebuild adds one again.
    pathRows_->addStretch(1);
    // PathsScroll computes its height from the rows, so the surrounding layout has to be told to
    // ask for it again after a rebuild.
    scroll_->updateGeometry();
  }

 private:
  // Plain text matters here because two of these labels show branch names, which must not be read
  // as markup.
  kit::TextLabel* mono(double px, kit::Role colour) {
    auto* l = new kit::TextLabel(QString(), colour, this);
    l->setFont(kit::monoFontPx(px));
    l->setTextFormat(Qt::PlainText);
    return l;
  }
  // Adds a caption over a value, and returns only the value label for sync() to fill; the caption
  // looks after its own translation. Equal stretch gives the cells equal shares of the row.
  kit::TextLabel* cell(QHBoxLayout* row, kit::CatalogueText caption) {
    auto* w = new QWidget(this);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    auto* cap = new kit::TextLabel(QString(), &DesignPalette::TextMuted, w);
    cap->setFont(kit::uiFontPx(9.5));
    kit::retranslate(*cap, caption, [cap](const QString& t) { cap->setText(t); });
    c->addWidget(cap);
    auto* value = new kit::TextLabel(QString(), &DesignPalette::Text, w);
    value->setFont(kit::monoFontPx(12));
    c->addWidget(value);
    row->addWidget(w, 1);
    return value;
  }

  BranchesPart& part_;
  SessionPart& session_;
  kit::TextLabel* source_;
  kit::TextLabel* target_;
  kit::BusyLabel* checking_;
  QWidget* result_;
  kit::TextLabel* base_;
  kit::TextLabel* ahead_;
  kit::TextLabel* behind_;
  kit::TextLabel* clean_;
  kit::TextLabel* conflictsLine_;
  PathsScroll* scroll_;
  QWidget* paths_;
  QVBoxLayout* pathRows_;
  kit::KitButton* cancel_;
  kit::KitButton* merge_;
  // The paths the current rows were built from, compared with the next preview to decide on a
  // rebuild.
  std::vector<std::string> shown_;
};

}  // namespace

// Each factory call builds a fresh dialog, so nothing carries over between openings except what
// the part and session hold. The factories capture part by reference, so it must stay alive as
// long as the stack may call them.
void registerBranchDialogs(DialogStack& stack, BranchesPart& part) {
  stack.registerDialog(
      kBranchCreateDialog, [&part]() { return new BranchCreateModal(part); }, 420);
  stack.registerDialog(
      kBranchRenameDialog, [&part]() { return new BranchRenameModal(part); }, 420);
  stack.registerDialog(
      kMergePreviewDialog, [&part]() { return new MergePreviewModal(part); }, 520);
}

}  // namespace larkspire::views
