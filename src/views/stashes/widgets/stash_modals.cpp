// The stash detail's modals: the branch from a stash and the hunk picker.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/stashes/stashes_part.h"
#include "views/stashes/widgets/stashes_pane.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

// Plain text format shows a path, hunk header or diff line containing markup characters as
// written, not as rich text.
QLabel* modalLabel(QWidget* parent, const QFont& font) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  return l;
}

// Keeps the typed name in the part, not in the dialog: each edit writes stashBranchName, and
// sync() reads it back along with the busy flag. The constructor ends with sync() because the
// buttons and labels are created without text.
class StashBranchModal : public QWidget, public Syncable {
 public:
  explicit StashBranchModal(StashesPart& part) : part_(part), session_(part.session()) {
    setObjectName("stashBranchModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    base_ = modalLabel(this, kit::uiFontPx(12));
    col->addWidget(base_);
    name_ = new QLineEdit(this);
    name_->setObjectName("stashBranchName");
    name_->setFont(kit::monoFontPx(12.5));
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& t) { part_.stashBranchName = t.toStdString(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { part_.requestStashBranch(); });
    col->addWidget(name_);
    cancel_ = kit::actionButton(QString(), false, false, this);
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeStashBranch(); });
    create_ = kit::actionButton(QString(), true, false, this);
    connect(create_, &QPushButton::clicked, this, [this] { part_.requestStashBranch(); });
    kit::footerRow(col, {cancel_, create_});
    sync();
  }
  void sync() override {
    setWindowTitle(qs(L::WorkbenchStashBranchTitle()));
    const auto s = part_.selectedStashEntry();
    // Without a selected stash the base line is built with an empty ref, so sync() stays usable if
    // the selection goes away while the dialog is open.
    base_->setText(qs(L::WorkbenchStashBranchBase(s ? s->Ref : std::string())));
    name_->setPlaceholderText(qs(L::WorkbenchStashBranchPlaceholder()));
    // setText() moves the cursor to the end, so it runs only when the part's name really differs
    // from the field. It does not emit textEdited, so nothing is written back.
    if (name_->text().toStdString() != part_.stashBranchName) {
      name_->setText(QString::fromStdString(part_.stashBranchName));
    }
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!part_.stashBranchBusy);
    create_->setLabel(qs(L::WorkbenchStashBranchAction()));
    create_->setBusy(part_.stashBranchBusy);
    // A name of spaces alone trims to empty and keeps the button off.
    create_->setAllowed(!base::TrimSpace(part_.stashBranchName).empty());
  }

 private:
  StashesPart& part_;
  SessionPart& session_;
  QLabel* base_;
  QLineEdit* name_;
  kit::KitButton* cancel_;
  kit::KitButton* create_;
};

// Shows one file's hunks as cards with tick boxes. The ticks live in part_.stashHunksChosen, where
// entry i belongs to hunk i, and sync() brings the page, the cards and the Restore button in line
// with the part.
class StashHunksModal : public QWidget, public Syncable {
 public:
  explicit StashHunksModal(StashesPart& part) : part_(part) {
    setObjectName("stashHunksModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);
    path_ = modalLabel(this, kit::monoFontPx(12));
    col->addWidget(path_);
    hint_ = modalLabel(this, kit::uiFontPx(11));
    hint_->setWordWrap(true);
    col->addWidget(hint_);
    body_ = new QStackedWidget(this);
    loading_ = new kit::BusyLabel(QString(), true, 0, 12, &DesignPalette::TextMuted, body_);
    // The order of these addWidget() calls sets the page numbers sync() uses: 0 loading, 1 the
    // hunk cards, 2 the whole-file note.
    body_->addWidget(loading_);
    scroll_ = new QScrollArea(body_);
    scroll_->setWidgetResizable(true);
    scroll_->setFixedHeight(300);
    body_->addWidget(scroll_);
    wholeOnly_ = modalLabel(body_, kit::uiFontPx(12));
    wholeOnly_->setWordWrap(true);
    body_->addWidget(wholeOnly_);
    col->addWidget(body_);
    cancel_ = kit::actionButton(QString(), false, false, this);
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeStashHunks(); });
    restore_ = kit::actionButton(QString(), true, false, this);
    connect(restore_, &QPushButton::clicked, this, [this] { part_.requestRestoreStashHunks(); });
    kit::footerRow(col, {cancel_, restore_});
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchStashHunksTitle(part_.stashHunksRef)));
    path_->setText(shownText(part_.stashHunksPath));
    hint_->setText(qs(L::WorkbenchStashHunksHint()));
    loading_->setText(qs(L::WorkbenchStashHunksLoading()));
    wholeOnly_->setText(qs(L::WorkbenchStashHunksWholeOnly()));
    const auto& hunks = part_.stashHunksDiff.Hunks;
    // Loading wins over whatever hunks are still held; a finished load without hunks shows the
    // whole-file note.
    const int page = part_.stashHunksLoading ? 0 : (hunks.empty() ? 2 : 1);
    if (body_->currentIndex() != page) body_->setCurrentIndex(page);
    // The cards are rebuilt only when this key changes, so ticking a box or a plain refresh keeps
    // them and the scroll position. rebuild() must compose the same string, or every sync would
    // build them again.
    const std::string key = part_.stashHunksRef + "\n" + part_.stashHunksPath + "\n" +
                            part_.stashHunksDiff.Fingerprint + "\n" + std::to_string(hunks.size());
    if (key != built_) rebuild();
    // The choices may be fewer than the cards. With three ticks and two choices, the third tick is
    // hidden instead of reading past the end.
    for (size_t i = 0; i < ticks_.size(); ++i) {
      const bool drawn = i < part_.stashHunksChosen.size();
      ticks_[i]->setVisible(drawn);
      if (drawn) kit::bindSwitch(ticks_[i], part_.stashHunksChosen[i]);
    }
    cancel_->setLabel(qs(L::ActionCancel()));
    restore_->setLabel(qs(L::WorkbenchStashHunksAction()));
    bool any = false;
    // Only choices that have a hunk count, so a leftover entry past the last hunk cannot enable
    // Restore.
    for (size_t i = 0; i < part_.stashHunksChosen.size() && i < hunks.size(); ++i) {
      any = any || part_.stashHunksChosen[i];
    }
    restore_->setAllowed(!part_.stashHunksLoading && any);
  }

 private:
  // Makes a fresh set of cards and hands it to the scroll area, which deletes the previous one.
  // The old tick pointers are dropped first, since they point into those deleted cards.
  void rebuild() {
    built_ = part_.stashHunksRef + "\n" + part_.stashHunksPath + "\n" +
             part_.stashHunksDiff.Fingerprint + "\n" +
             std::to_string(part_.stashHunksDiff.Hunks.size());
    ticks_.clear();
    auto* inner = new QWidget();
    auto* col = new QVBoxLayout(inner);
    col->setSpacing(8);
    const auto& hunks = part_.stashHunksDiff.Hunks;
    const DesignPalette& p = kit::designOf(this);
    for (size_t i = 0; i < hunks.size(); ++i) {
      auto* card = new QFrame(inner);
      card->setObjectName("stashHunkCard");
      auto* cc = new QVBoxLayout(card);
      auto* top = new QHBoxLayout();
      auto* tick = new kit::CheckBox(QString(), card);
      // The index is checked at click time because the choices can be resized after the card was
      // made. The sync() that follows updates the Restore button; the key does not include the
      // choices, so it does not delete the box that is still emitting.
      connect(tick, &QCheckBox::clicked, this, [this, i](bool on) {
        if (i < part_.stashHunksChosen.size()) part_.stashHunksChosen[i] = on;
        sync();
      });
      ticks_.push_back(tick);
      top->addWidget(tick);
      auto* header = modalLabel(card, kit::monoFontPx(11.5));
      header->setText(shownText(hunks[i].Header));
      top->addWidget(header, 1);
      int add = 0, del = 0;
      // Each comparison adds 0 or 1: lines of kind ' ', '-', '+', '+' give "+2 −1".
      for (model::DiffLineView l : hunks[i].Lines) {
        add += l.Kind == '+';
        del += l.Kind == '-';
      }
      auto* counts = modalLabel(card, kit::monoFontPx(11));
      counts->setText(QString("+%1 −%2").arg(add).arg(del));
      top->addWidget(counts);
      cc->addLayout(top);
      for (const std::string& line : stashHunkPreview(hunks[i])) {
        auto* l = modalLabel(card, kit::monoFontPx(11));
        l->setText(shownText(line));
        QPalette pal = l->palette();
        // A preview line that does not start with '+' gets the removal colour.
        pal.setColor(QPalette::WindowText, line.starts_with('+') ? p.Success : p.Danger);
        l->setPalette(pal);
        cc->addWidget(l);
      }
      col->addWidget(card);
    }
    col->addStretch(1);
    scroll_->setWidget(inner);
  }

  StashesPart& part_;
  QLabel* path_;
  QLabel* hint_;
  QStackedWidget* body_;
  kit::BusyLabel* loading_;
  QScrollArea* scroll_;
  QLabel* wholeOnly_;
  kit::KitButton* cancel_;
  kit::KitButton* restore_;
  std::vector<QCheckBox*> ticks_;
  // Differs from any real key, which contains three newlines, so the first sync() builds the cards
  // even when every field is empty.
  std::string built_ = "\x01";
};

}  // namespace

// Both factories hold part by reference, so it must outlive the stack's use of them.
void registerStashModals(DialogStack& stack, StashesPart& part) {
  stack.registerDialog(
      kStashBranchDialog, [&part]() { return new StashBranchModal(part); }, 460);
  stack.registerDialog(
      kStashHunksDialog, [&part]() { return new StashHunksModal(part); }, 580);
}

}  // namespace larkspire::views
