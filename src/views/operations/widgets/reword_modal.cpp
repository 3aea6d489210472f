// The reword modal: a new message for a plan entry (queued until the
// rebase stops at it) or for a commit of the current branch (at once).

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/operations/operations_part.h"
#include "views/operations/widgets/operation_banner.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Edits the message held in the part, which is the single source of truth: typing writes to
// rebaseRewordText and then calls sync(), and sync() copies the part's state back into the
// widgets. Save and Cancel only call the part, which changes the state. rebaseRewordDirect picks
// the texts for a commit over those for a plan entry.
class RewordModal : public QWidget, public Syncable {
 public:
  explicit RewordModal(OperationsPart& part) : part_(part) {
    setObjectName("rewordModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = new QLabel(this);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setFont(kit::uiFontPx(12));
    hint_->setWordWrap(true);
    col->addWidget(hint_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("rewordText");
    text_->setFixedHeight(120);
    text_->setFont(kit::uiFontPx(12.5));
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
      // setPlainText in sync() fires this signal too; without the guard it would call sync() again
      // from within itself.
      if (syncing_) return;
      part_.rebaseRewordText = text_->toPlainText().toStdString();
      sync();
    });
    col->addWidget(text_);
    cancel_ = kit::actionButton(QString(), false, false, this);
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeRewordModal(); });
    save_ = kit::actionButton(QString(), true, false, this);
    save_->setObjectName("rewordSave");
    connect(save_, &QPushButton::clicked, this, [this] { part_.saveRebaseReword(); });
    kit::footerRow(col, {cancel_, save_});
    // Has to come last, since sync() touches every widget made above.
    sync();
  }

  void sync() override {
    const bool direct = part_.rebaseRewordDirect;
    setWindowTitle(qs(direct ? L::WorkbenchRewordCommitTitle() : L::WorkbenchRewordTitle()));
    hint_->setText(qs(direct ? L::WorkbenchRewordCommitHint() : L::WorkbenchRewordHint()));
    text_->setPlaceholderText(qs(L::WorkbenchRewordPlaceholder()));
    // After typing, both texts are equal and the field is left alone; setting it again would throw
    // the cursor back to the start and clear the undo history.
    if (text_->toPlainText().toStdString() != part_.rebaseRewordText) {
      syncing_ = true;
      text_->setPlainText(QString::fromStdString(part_.rebaseRewordText));
      syncing_ = false;
    }
    text_->setEnabled(!part_.rebaseRewordBusy);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!part_.rebaseRewordBusy);
    save_->setLabel(qs(direct ? L::WorkbenchRewordCommitAction() : L::WorkbenchRewordSave()));
    // A running save stays allowed below even if the plan is locked, and a direct reword ignores
    // the lock altogether. A message of blanks alone is refused in both modes.
    save_->setBusy(part_.rebaseRewordBusy);
    // A queued reword edits the plan: not while another plan edit runs.
    save_->setAllowed(!base::TrimSpace(part_.rebaseRewordText).empty() &&
                      (direct || part_.rebaseRewordBusy || !part_.rebasePlanLocked()));
  }

 private:
  // Held by reference, so the part must outlive the modal.
  OperationsPart& part_;
  bool syncing_ = false;
  QLabel* hint_;
  QPlainTextEdit* text_;
  kit::KitButton* cancel_;
  kit::KitButton* save_;
};

}  // namespace

void registerRewordModal(DialogStack& stack, OperationsPart& part) {
  // The factory keeps a reference to part, which must live as long as the stack can call it. The
  // modal is created without a parent, so its caller has to take ownership.
  stack.registerDialog(
      kRewordDialog, [&part]() { return new RewordModal(part); }, 520);
}

}  // namespace larkspire::views
