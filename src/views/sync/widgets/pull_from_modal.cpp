// The pull-from modal: a remote chosen from the remotes list and a branch on
// it typed by hand, pulled into the current branch.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/sync/sync_part.h"
#include "views/sync/widgets/sync_modals.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Keeps no copy of the choice: remote, branch and busy flag live in SyncPart. User edits are
// written there first, then sync() redraws every control from it, so a new control needs its state
// set in sync().
class PullFromModal : public QWidget, public Syncable {
 public:
  explicit PullFromModal(SyncPart& part) : part_(part) {
    setObjectName("pullFromModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = new QLabel(this);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    hint_->setFont(kit::uiFontPx(12));
    col->addWidget(hint_);

    remoteLabel_ = kit::fieldLabel(QString(), this);
    col->addWidget(remoteLabel_);
    remote_ = new kit::ElidedComboBox(this);
    remote_->setObjectName("pullFromRemote");
    // activated fires for the user's choice only, so the selection sync() makes in code does not
    // come back through here.
    connect(remote_, &QComboBox::activated, this, [this](int i) {
      part_.pullFromRemote = kit::boundName(remote_, i);
      sync();
    });
    col->addWidget(remote_);

    branchLabel_ = kit::fieldLabel(QString(), this);
    col->addWidget(branchLabel_);
    branch_ = new QLineEdit(this);
    branch_->setObjectName("pullFromBranch");
    branch_->setFont(kit::monoFontPx(12.5));
    connect(branch_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.pullFromBranch = t.toStdString();
      sync();
    });
    // Return calls runPullFrom directly, so the enabled state sync() gives the pull button does
    // not gate this path.
    connect(branch_, &QLineEdit::returnPressed, this, [this] { part_.runPullFrom(); });
    col->addWidget(branch_);

    cancel_ = kit::actionButton(QString(), false, false, this);
    cancel_->setObjectName("pullFromCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closePullFrom(); });
    pull_ = kit::actionButton(QString(), true, false, this);
    pull_->setObjectName("pullFromAction");
    connect(pull_, &QPushButton::clicked, this, [this] { part_.runPullFrom(); });
    kit::footerRow(col, {cancel_, pull_});
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchPullFromTitle()));
    hint_->setText(qs(L::WorkbenchPullFromHint()));
    remoteLabel_->setText(qs(L::WorkbenchPullFromRemote()));
    branchLabel_->setText(qs(L::WorkbenchPullFromBranch()));
    // Must come before pullFromRemote is read: pullFromRemotes() also repairs that field. With
    // "origin" chosen and only "upstream" left, it becomes "upstream" here and is selected below;
    // with no remote left, the modal closes.
    kit::bindNames(remote_, part_.pullFromRemotes());
    if (const int at = kit::boundIndex(remote_, part_.pullFromRemote); at >= 0) {
      kit::bindSelect(remote_, at);
    }
    remote_->setEnabled(!part_.pullFromBusy);
    branch_->setPlaceholderText(qs(L::WorkbenchPullFromBranchHint()));
    // Setting the text moves the cursor to the end, so it is skipped when equal: typing x inside
    // "main" stores "maxin" first, and the cursor stays put.
    if (branch_->text().toStdString() != part_.pullFromBranch) {
      branch_->setText(QString::fromStdString(part_.pullFromBranch));
    }
    branch_->setReadOnly(part_.pullFromBusy);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!part_.pullFromBusy);
    pull_->setLabel(qs(L::WorkbenchPullFromAction()));
    pull_->setBusy(part_.pullFromBusy);
    // Only blankness is tested here: "   " keeps the button off, while "main:victim", which
    // pullBranchRefusal refuses, leaves it on.
    pull_->setAllowed(!part_.pullFromBusy && !base::TrimSpace(part_.pullFromBranch).empty());
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // The branch field takes the focus once the stack has placed its own.
    QTimer::singleShot(0, branch_, [b = branch_] { b->setFocus(Qt::OtherFocusReason); });
  }

 private:
  // A reference, so the part must outlive this widget.
  SyncPart& part_;
  QLabel* hint_;
  QLabel* remoteLabel_;
  QComboBox* remote_;
  QLabel* branchLabel_;
  QLineEdit* branch_;
  kit::KitButton* cancel_;
  kit::KitButton* pull_;
};

}  // namespace

// The ID must match the one registerSync gives the dialog table, which holds the modal's open test
// and close action. The factory captures part by reference, so part must still exist whenever it
// runs.
void registerSyncModals(DialogStack& stack, SyncPart& part) {
  stack.registerDialog(
      kPullFromDialog, [&part]() { return new PullFromModal(part); }, 460);
}

}  // namespace larkspire::views
