/*
 * One modal with a single path field serves three jobs, a new file, a new folder and a rename,
 * told apart by the part's dialog kind. The part holds the draft: typing writes it there and calls
 * sync, and sync fills the title, labels, error and submit state from the part and the session.
 * Return and the submit button both hand over to the part's submit, and cancel asks the part to
 * close; the widget does neither job itself.
 */
#include "views/files/widgets/files_path_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/files/files_part.h"
#include "views/files/widgets/files_parts.h"
#include "views/framework/dialogs.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

class FilesPathModal : public QWidget, public Syncable {
 public:
  explicit FilesPathModal(FilesPart& part) : part_(part), session_(part.session()) {
    setObjectName("filesPathModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = filesLabel(this, kit::uiFontPx(12));
    col->addWidget(hint_);
    field_ = new QLineEdit(this);
    field_->setObjectName("filesPathDraft");
    field_->setFont(kit::monoFontPx(12.5));
    // textEdited fires for the user's typing only, not for setText, so the refill in sync does not
    // come back here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.filesPathDraft = t.toStdString();
      sync();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { part_.submitFilesPathDialog(); });
    col->addWidget(field_);
    current_ = filesLabel(this, kit::monoFontPx(11));
    col->addWidget(current_);
    error_ = filesLabel(this, kit::uiFontPx(12));
    error_->setObjectName("filesPathError");
    error_->setWordWrap(true);
    col->addWidget(error_);
    cancel_ = kit::actionButton(QString(), false, false, this);
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeFilesPathDialog(); });
    submit_ = kit::actionButton(QString(), true, false, this);
    submit_->setObjectName("filesPathSubmit");
    connect(submit_, &QPushButton::clicked, this, [this] { part_.submitFilesPathDialog(); });
    kit::footerRow(col, {cancel_, submit_});
    sync();
    // Focus waits until the event loop runs again, after the constructor; with field_ as the
    // context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field_, [f = field_] { f->setFocus(); });
  }
  void sync() override {
    const DesignPalette& d = currentPalette(*this);
    const std::string& kind = part_.filesPathDialogKind;
    // Any kind other than new-folder or rename falls through to the new file title.
    setWindowTitle(qs(kind == "new-folder" ? L::WorkbenchFilesNewFolderTitle()
                      : kind == "rename"   ? L::WorkbenchFilesRenameTitle()
                                           : L::WorkbenchFilesNewFileTitle()));
    hint_->setText(qs(L::WorkbenchFilesPathHint()));
    setLabelColour(hint_, d.TextMuted);
    field_->setPlaceholderText(qs(L::WorkbenchFilesPathLabel()));
    // Writes only on a real difference: setText moves the cursor to the end, which would disturb
    // typing in the middle of a path on each sync.
    if (field_->text().toStdString() != part_.filesPathDraft)
      field_->setText(qs(part_.filesPathDraft));
    current_->setVisible(kind == "rename");
    current_->setText(shownText(part_.filesSelectedPath));
    setLabelColour(current_, d.TextFaint);
    error_->setVisible(!session_.errorMsg().empty());
    error_->setText(qs(session_.errorMsg()));
    setLabelColour(error_, d.Danger);
    cancel_->setLabel(qs(L::ActionCancel()));
    submit_->setLabel(
        qs(kind == "rename" ? L::WorkbenchFilesRenameAction() : L::WorkbenchFilesCreate()));
    // Follows every keystroke, as the textEdited handler ends in sync.
    submit_->setAllowed(!part_.filesPathDraft.empty());
  }

 private:
  FilesPart& part_;
  SessionPart& session_;
  QLabel* hint_;
  QLineEdit* field_;
  QLabel* current_;
  QLabel* error_;
  kit::KitButton* cancel_;
  kit::KitButton* submit_;
};

}  // namespace

void registerFilesDialogs(DialogStack& stack, FilesPart& part) {
  // The factory keeps part by reference, so part must live as long as the stack may open the
  // dialog.
  stack.registerDialog(
      kFilesPathDialog, [&part]() { return new FilesPathModal(part); }, 480);
}

}  // namespace larkspire::views
