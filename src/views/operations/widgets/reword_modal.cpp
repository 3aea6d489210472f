// The reword modal: a new message for a plan entry (queued until the
// rebase stops at it) or for a commit of the current branch (at once).

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/dialogs.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/operations/widgets/operation_banner.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RewordModal : public QWidget, public Syncable {
 public:
  explicit RewordModal(App& app) : app_(app) {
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
      if (syncing_) return;
      app_.rebaseRewordText = text_->toPlainText().toStdString();
      sync();
    });
    col->addWidget(text_);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    cancel_ = kit::actionButton(QString(), false, false, this);
    connect(cancel_, &QPushButton::clicked, this, [this] { app_.closeRewordModal(); });
    save_ = kit::actionButton(QString(), true, false, this);
    save_->setObjectName("rewordSave");
    connect(save_, &QPushButton::clicked, this, [this] { app_.saveRebaseReword(); });
    row->addWidget(cancel_);
    row->addWidget(save_);
    col->addLayout(row);
    sync();
  }

  void sync() override {
    const bool direct = app_.rebaseRewordDirect;
    setWindowTitle(qs(direct ? L::WorkbenchRewordCommitTitle() : L::WorkbenchRewordTitle()));
    hint_->setText(qs(direct ? L::WorkbenchRewordCommitHint() : L::WorkbenchRewordHint()));
    text_->setPlaceholderText(qs(L::WorkbenchRewordPlaceholder()));
    if (text_->toPlainText().toStdString() != app_.rebaseRewordText) {
      syncing_ = true;
      text_->setPlainText(QString::fromStdString(app_.rebaseRewordText));
      syncing_ = false;
    }
    text_->setEnabled(!app_.rebaseRewordBusy);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!app_.rebaseRewordBusy);
    save_->setLabel(qs(direct ? L::WorkbenchRewordCommitAction() : L::WorkbenchRewordSave()));
    save_->setBusy(app_.rebaseRewordBusy);
    // A queued reword edits the plan: not while another plan edit runs.
    save_->setAllowed(!base::TrimSpace(app_.rebaseRewordText).empty() &&
                      (direct || app_.rebaseRewordBusy || !app_.rebasePlanLocked()));
  }

 private:
  App& app_;
  bool syncing_ = false;
  QLabel* hint_;
  QPlainTextEdit* text_;
  kit::KitButton* cancel_;
  kit::KitButton* save_;
};

}  // namespace

void registerRewordModal(DialogStack& stack) {
  stack.registerDialog(
      DialogID::Reword, [](App& app) { return new RewordModal(app); }, 520);
}

}  // namespace larkspire::views
