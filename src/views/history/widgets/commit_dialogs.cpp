// The commit detail's two dialogs: the branches containing a commit and the
// preview of one file at a commit.

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/history/events.h"
#include "views/history/history_part.h"
#include "views/history/widgets/commit_detail_pane.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// Both dialogs build their widgets once in the constructor and hold no data of their own beyond a
// note of what they last displayed. sync() reads the history part and turns its state into titles,
// visible widgets and enabled buttons, rebuilding the costly content only when that note no longer
// matches. Clicks change no widget here: they go to the part or its session. Registration gives
// the dialog stack a factory for each dialog.
std::string commitDialogRev(const std::string& hash) {
  // Trimming comes first, so whitespace around the hash uses up none of the 12 characters. A
  // shorter or empty hash comes back whole, since substr from position 0 is valid even on an empty
  // string.
  return std::string(base::TrimSpace(hash)).substr(0, 12);
}

// Below the hint it shows exactly one of three things: the spinner while the part is busy, the
// scrolling list when there are names, or the empty label when the finished search has none.
class ContainingBranchesModal : public QWidget, public Syncable {
 public:
  explicit ContainingBranchesModal(HistoryPart& part) : part_(part) {
    setObjectName("containingBranchesModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    auto* hint = new kit::TextLabel({}, &DesignPalette::TextMuted, this);
    kit::retranslate(*hint, &L::WorkbenchContainingBranchesHint,
                     [hint](const QString& t) { hint->setText(t); });
    hint->setFont(kit::uiFontPx(10.5));
    hint->setWordWrap(true);
    col->addWidget(hint);
    spinner_ = new kit::Spinner(&DesignPalette::TextMuted, 16, this);
    col->addWidget(spinner_, 0, Qt::AlignHCenter);
    scroll_ = new QScrollArea(this);
    // The fixed height makes a long list scroll instead of stretching the dialog.
    scroll_->setFixedHeight(280);
    // Lets the scroll area resize list_ as rows come and go; otherwise it would keep the size it
    // had when it was set, still without rows.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    scroll_->setWidget(list_);
    col->addWidget(scroll_);
    empty_ = new kit::TextLabel({}, &DesignPalette::TextMuted, this);
    kit::retranslate(*empty_, &L::WorkbenchContainingBranchesEmpty,
                     [this](const QString& t) { empty_->setText(t); });
    empty_->setFont(kit::uiFontPx(11));
    col->addWidget(empty_);
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* close = kit::ghostButton(QString(), this);
    // The lambda takes the button's pointer by value because the local variable is gone once the
    // constructor returns.
    kit::retranslate(*close, &L::WorkbenchClose, [close](const QString& t) {
      close->setText(kit::actionText(t.toStdString()));
    });
    connect(close, &QPushButton::clicked, this, [this] { part_.closeContainingBranches(); });
    footer->addWidget(close);
    col->addLayout(footer);
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchContainingBranchesTitle(commitDialogRev(part_.containingHash))));
    spinner_->setVisible(part_.containingBusy);
    const bool names = !part_.containingBusy && !part_.containingBranches.empty();
    scroll_->setVisible(names);
    empty_->setVisible(!part_.containingBusy && part_.containingBranches.empty());
    // Checked after the visibility calls, because the busy flag can change while the names stay
    // the same. Leaving here keeps the existing rows and the scroll position.
    if (shown_ == part_.containingBranches) return;
    shown_ = part_.containingBranches;
    // takeAt hands over the layout item but not its widget, so both are deleted. The trailing
    // stretch has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem* item = rows_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const std::string& name : shown_) {
      auto* row = new QWidget(list_);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      auto* label = new kit::TextLabel(kit::shownText(name), &DesignPalette::TextSoft, row);
      label->setFont(kit::monoFontPx(11));
      // Without this, a branch name that looks like markup could be rendered as rich text.
      label->setTextFormat(Qt::PlainText);
      h->addWidget(label, 1);
      auto* copy = kit::ghostButton(QString(), row);
      kit::retranslate(*copy, &L::ActionCopy, [copy](const QString& t) {
        copy->setText(kit::actionText(t.toStdString()));
      });
      // The name is captured by value, since shown_ is replaced on the next rebuild. The raw name
      // is copied, not the form made for display.
      connect(copy, &QPushButton::clicked, this,
              [this, name] { part_.session().copyToClipboard(name); });
      h->addWidget(copy);
      rows_->addWidget(row);
    }
    // Takes the spare height so that a few rows stay together at the top.
    rows_->addStretch(1);
  }

 private:
  HistoryPart& part_;
  kit::Spinner* spinner_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* rows_;
  kit::TextLabel* empty_;
  // The names the current rows were built from. It starts empty, so a first sync without branches
  // builds no rows.
  std::vector<std::string> shown_;
};

// Shows either the text or a note in its place, and neither while the file loads.
class CommitFileModal : public QWidget, public Syncable {
 public:
  explicit CommitFileModal(HistoryPart& part) : part_(part) {
    setObjectName("commitFileModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    size_ = new kit::TextLabel({}, &DesignPalette::TextFaint, this);
    size_->setFont(kit::monoFontPx(10));
    header->addWidget(size_);
    binary_ = new kit::TextLabel({}, &DesignPalette::Warning, this);
    kit::retranslate(*binary_, &L::WorkbenchCommitFileBinary,
                     [this](const QString& t) { binary_->setText(t); });
    binary_->setFont(kit::uiFontPx(10));
    header->addWidget(binary_);
    truncated_ = new kit::TextLabel({}, &DesignPalette::Warning, this);
    kit::retranslate(*truncated_, &L::WorkbenchCommitFileTruncated,
                     [this](const QString& t) { truncated_->setText(t); });
    truncated_->setFont(kit::uiFontPx(10));
    header->addWidget(truncated_);
    spinner_ = new kit::Spinner(&DesignPalette::TextMuted, 12, this);
    header->addWidget(spinner_);
    header->addStretch(1);
    copyAll_ = kit::ghostButton(QString(), this);
    kit::retranslate(*copyAll_, &L::WorkbenchCopyAll, [this](const QString& t) {
      copyAll_->setText(kit::actionText(t.toStdString()));
    });
    copyAll_->setObjectName("commitFileCopyAll");
    // The content is read at the click rather than captured, so the copy matches the preview the
    // part holds then, without the changes shownCode makes for display.
    connect(copyAll_, &QPushButton::clicked, this,
            [this] { part_.session().copyToClipboard(part_.commitFilePreview.Content); });
    header->addWidget(copyAll_);
    col->addLayout(header);
    note_ = new kit::TextLabel({}, &DesignPalette::TextMuted, this);
    note_->setFont(kit::uiFontPx(11));
    note_->setWordWrap(true);
    col->addWidget(note_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("commitFileText");
    text_->setReadOnly(true);
    text_->setFixedHeight(560);
    text_->setFont(kit::monoFontPx(10.5));
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    col->addWidget(text_);
    auto* footer = new QHBoxLayout();
    footer->setSpacing(8);
    footer->addStretch(1);
    restore_ = kit::ghostButton(QString(), this);
    kit::retranslate(*restore_, &L::WorkbenchRestoreCommitFile, [this](const QString& t) {
      restore_->setText(kit::actionText(t.toStdString()));
    });
    restore_->setEnabled(false);
    connect(restore_, &QPushButton::clicked, this, [this] {
      // The confirmation takes the dialog's place.
      const std::string hash = part_.commitFileHash, path = part_.commitFilePreview.Path;
      // Hash and path are copied out before the close, so the event published afterwards does not
      // depend on what closing does to the part's fields.
      part_.closeCommitFile();
      part_.session().events.publish(history::CommitFileRestoreChosen{hash, path});
    });
    footer->addWidget(restore_);
    auto* close = kit::ghostButton(QString(), this);
    kit::retranslate(*close, &L::WorkbenchClose, [close](const QString& t) {
      close->setText(kit::actionText(t.toStdString()));
    });
    connect(close, &QPushButton::clicked, this, [this] { part_.closeCommitFile(); });
    footer->addWidget(close);
    col->addLayout(footer);
  }

  void sync() override {
    const model::CommitFilePreview& p = part_.commitFilePreview;
    const bool busy = part_.commitFileBusy;
    setWindowTitle(qs(L::WorkbenchCommitFileTitle(p.Path, commitDialogRev(part_.commitFileHash))));
    size_->setTextIfChanged(busy ? QString() : qs(formatBytes(p.Size)));
    binary_->setVisible(p.Binary);
    truncated_->setVisible(p.Truncated);
    spinner_->setVisible(busy);
    copyAll_->setEnabled(!busy && !p.Binary && !p.Content.empty());
    // Restoring needs only a loaded path, so it stays available for binary and empty files, where
    // copying is disabled.
    restore_->setEnabled(!busy && !p.Path.empty());
    const bool showText = !busy && !p.Binary && !p.Content.empty();
    text_->setVisible(showText);
    note_->setVisible(!busy && !showText);
    note_->setTextIfChanged(p.Binary ? qs(L::WorkbenchCommitFileBinaryHint())
                                     : qs(L::WorkbenchCommitFileEmpty()));
    // The NUL separators keep neighbouring fields apart, and the content enters by its length. A
    // 40-byte file gives a key ending in "40b" while busy and "40" once loaded, so finishing a
    // load always refreshes the text.
    const std::string key = part_.commitFileHash + '\0' + p.Path + '\0' +
                            std::to_string(p.Content.size()) + (busy ? "b" : "");
    if (key != shownKey_) {
      shownKey_ = key;
      // setPlainText resets the cursor and the scroll position, hence the key check that spares a
      // reader from it on unrelated syncs.
      text_->setPlainText(kit::shownCode(p.Content));
    }
  }

 private:
  HistoryPart& part_;
  kit::TextLabel* size_;
  kit::TextLabel* binary_;
  kit::TextLabel* truncated_;
  kit::Spinner* spinner_;
  QPushButton* copyAll_;
  kit::TextLabel* note_;
  QPlainTextEdit* text_;
  QPushButton* restore_;
  // Starts empty, which no built key can equal because each holds two NULs, so the first sync
  // always fills the text.
  std::string shownKey_;
};

}  // namespace

// The factories hold the part by reference, so it must outlive their use by the stack. Each call
// builds a new dialog with a fresh record of what it has shown.
void registerCommitDetailDialogs(DialogStack& stack, HistoryPart& part) {
  stack.registerDialog(
      kContainingBranchesDialog, [&part]() { return new ContainingBranchesModal(part); }, 520, 0);
  stack.registerDialog(
      kCommitFileDialog, [&part]() { return new CommitFileModal(part); }, 900, 0);
}

}  // namespace larkspire::views
