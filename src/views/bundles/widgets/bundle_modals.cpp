// The export dialog (what to include, the branch of the "One branch" scope),
// the import dialog (the bundle's refs, the prefix and where branches land)
// and the import's result (created, updated, skipped and ignored refs).

#include "views/bundles/widgets/bundle_modals.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/bundles/bundles_part.h"
#include "views/framework/dialogs.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// Builds the contents of the three bundle dialogs and keeps them in step with BundlesPart, which
// holds the state they show. A modal's constructor creates the widgets, connects them to the part
// and ends with sync(), which copies the part's fields into texts, visibility and button states.
// Input goes the other way: a handler stores the typed or chosen value in the part, then calls
// sync() so that dependent widgets follow. registerBundleModals gives the dialog stack a factory
// for each dialog.
QLineEdit* monoField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setFont(monoFontPx(12));
  return field;
}

// Sets field's text to value unless it already shows it (keeps the cursor).
void syncField(QLineEdit* field, const std::string& value) {
  // setText does not emit textEdited, so a sync() started by that signal cannot set it off again.
  if (field->text().toStdString() != value) field->setText(QString::fromStdString(value));
}

// A tinted box of monospace lines in the faint colour, wrapping.
class RefBox : public QFrame {
 public:
  RefBox(QWidget* parent, const char* name) : QFrame(parent) {
    setObjectName(name);
    // Without this Qt would not paint the Window colour that setLines puts in the palette.
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 8, 10, 8);
    lines_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 0, true);
    lines_->setFont(monoFontPx(10.5));
    lines_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(lines_);
  }
  // Refs are drawn as stored: controls and invalid bytes made visible.
  void setLines(const std::string& lines) {
    lines_->setTextIfChanged(shownLines(lines));
    // The colour is read again on each call, so a box picks up a changed design the next time its
    // lines are set.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, designOf(this).Chrome);
    setPalette(pal);
  }

 private:
  TextLabel* lines_;
};

// Hands both buttons back through the reference parameters, so a caller must run this before
// connecting them. They start without text; the caller's sync() fills it in. The returned layout
// still has to be added to the caller's column.
QHBoxLayout* footer(QWidget* parent, QPushButton*& cancel, KitButton*& action,
                    const char* cancelName, const char* actionName) {
  cancel = ghostButton(QString(), parent);
  cancel->setObjectName(cancelName);
  action = primaryActionButton(QString(), false, false, parent);
  action->setObjectName(actionName);
  return footerRow(nullptr, {cancel, action}, 8);
}

// Offers the three scopes as radio buttons and shows the branch field for the "branch" scope only.
// The chosen scope and the typed branch are written to the part at once, so exportBundleNow()
// needs no arguments.
class BundleExportModal : public QWidget, public Syncable {
 public:
  explicit BundleExportModal(BundlesPart& part) : part_(part), session_(part.session()) {
    setObjectName("bundleExportModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    include_ = plainLabel(this, &DesignPalette::TextFaint, 11);
    col->addWidget(include_);
    group_ = new QButtonGroup(this);
    // The index is at once the button's id in the group and its place in radios_ and kScopes. The
    // labels set in sync() rely on the same order.
    for (int i = 0; i < 3; ++i) {
      auto* radio = new QRadioButton(this);
      radio->setObjectName(QString("bundleScope_") + QString::fromStdString(kScopes[i]));
      radio->setFont(uiFontPx(12));
      group_->addButton(radio, i);
      radios_[i] = radio;
      col->addWidget(radio);
    }
    // idClicked comes from a click, not from setChecked, so the selection made in sync() does not
    // come back here.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
      part_.bundleScope = kScopes[id];
      sync();
    });
    branchBox_ = new QWidget(this);
    auto* branchCol = new QVBoxLayout(branchBox_);
    branchCol->setContentsMargins(0, 4, 0, 0);
    branchCol->setSpacing(4);
    branchLabel_ = plainLabel(branchBox_, &DesignPalette::TextFaint, 11);
    branchCol->addWidget(branchLabel_);
    branch_ = monoField(branchBox_, "bundleBranch");
    connect(branch_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.bundleBranch = t.toStdString();
      sync();
    });
    branchCol->addWidget(branch_);
    col->addWidget(branchBox_);
    col->addSpacing(6);
    col->addLayout(footer(this, cancel_, export_, "bundleExportCancel", "bundleExportAction"));
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeBundleExport(); });
    connect(export_, &QPushButton::clicked, this, [this] { part_.exportBundleNow(); });
    // Has to stay last, since sync() uses the widget pointers assigned above.
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchExportBundleTitle()));
    include_->setTextIfChanged(qs(L::WorkbenchBundleExportScope()));
    radios_[0]->setText(kit::actionText(L::WorkbenchBundleScopeAll()));
    radios_[1]->setText(kit::actionText(L::WorkbenchBundleScopeBranch()));
    radios_[2]->setText(kit::actionText(L::WorkbenchBundleScopeHead()));
    // An empty scope selects the first radio but is not written back to the part.
    const std::string scope = part_.bundleScope.empty() ? kScopes[0] : part_.bundleScope;
    for (int i = 0; i < 3; ++i) {
      // The group is exclusive, so checking one radio clears the others. A scope that is not in
      // kScopes leaves the selection as it was.
      if (kScopes[i] == scope && !radios_[i]->isChecked()) radios_[i]->setChecked(true);
    }
    // Hiding the field leaves bundleBranch alone, so a typed branch is there again when the user
    // returns to that scope.
    branchBox_->setVisible(scope == model::bundle_scope::Branch);
    branchLabel_->setTextIfChanged(qs(L::WorkbenchBundleBranchLabel()));
    syncField(branch_, part_.bundleBranch);
    cancel_->setText(kit::actionText(L::ActionCancel()));
    export_->setLabel(qs(L::WorkbenchBundleExportAction()));
    export_->setBusy(part_.bundleExportBusy);
    // Asked again on every sync(), so the button follows each keystroke in the branch field and
    // each change of scope.
    export_->setAllowed(part_.bundleExportAllowed());
  }

 private:
  static inline const std::string kScopes[3] = {
      model::bundle_scope::All, model::bundle_scope::Branch, model::bundle_scope::Head};
  // Held by reference, as the handlers use it too: the part must outlive the modal.
  BundlesPart& part_;
  SessionPart& session_;
  TextLabel* include_;
  QButtonGroup* group_;
  QRadioButton* radios_[3];
  QWidget* branchBox_;
  TextLabel* branchLabel_;
  QLineEdit* branch_;
  QPushButton* cancel_;
  KitButton* export_;
};

// Shows what an inspected bundle contains and takes the prefix for its import. The path, the refs
// and the prefix are read from the part, so they must be set there before the dialog is built or
// synced.
class BundleImportModal : public QWidget, public Syncable {
 public:
  explicit BundleImportModal(BundlesPart& part) : part_(part), session_(part.session()) {
    setObjectName("bundleImportModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    message_ = plainLabel(this, &DesignPalette::Text, 12.5, 0, true);
    message_->setObjectName("bundleImportMessage");
    col->addWidget(message_);
    refs_ = new RefBox(this, "bundleImportRefs");
    col->addWidget(refs_);
    col->addSpacing(2);
    prefixLabel_ = plainLabel(this, &DesignPalette::TextFaint, 11);
    col->addWidget(prefixLabel_);
    prefix_ = monoField(this, "bundleImportPrefix");
    // The text is stored untrimmed. Trimming it here would make syncField rewrite the field and
    // take away a space while the user types.
    connect(prefix_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.bundleImportPrefix = t.toStdString();
      sync();
    });
    // Return in the field bypasses the Import button and its allowed state, so the check is made
    // here.
    connect(prefix_, &QLineEdit::returnPressed, this, [this] {
      if (part_.bundleImportAllowed()) part_.runImportBundle();
    });
    col->addWidget(prefix_);
    note_ = plainLabel(this, &DesignPalette::TextMuted, 11, 0, true);
    note_->setObjectName("bundleImportNote");
    col->addWidget(note_);
    col->addSpacing(6);
    col->addLayout(footer(this, cancel_, import_, "bundleImportCancel", "bundleImportAction"));
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeBundleImport(); });
    connect(import_, &QPushButton::clicked, this, [this] { part_.runImportBundle(); });
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchImportBundleTitle()));
    // Keeps what follows the last "/" or "\", extension included: "/tmp/team.bundle" shows as
    // "team.bundle". A path without a separator is shown whole.
    std::string_view name = part_.bundleImportPath;
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
      name = name.substr(slash + 1);
    }
    // Counts all refs, while the box below lists at most 12: with 15 refs the message says 15 and
    // the box ends with a line for the other 3.
    message_->setTextIfChanged(shownText(L::WorkbenchBundleImportMessage(
        std::to_string(part_.bundleImportRefs.size()), std::string(name))));
    refs_->setLines(bundleRefList(part_.bundleImportRefs));
    prefixLabel_->setTextIfChanged(qs(L::WorkbenchBundlePrefixLabel()));
    syncField(prefix_, part_.bundleImportPrefix);
    // The note gets the trimmed prefix, so spaces around the typed text do not appear in it.
    note_->setTextIfChanged(shownText(
        L::WorkbenchBundleImportNote(std::string(base::TrimSpace(part_.bundleImportPrefix)))));
    cancel_->setText(kit::actionText(L::ActionCancel()));
    // Cancel is blocked while the import runs; the export dialog leaves its own enabled during an
    // export.
    cancel_->setEnabled(!part_.bundleImportBusy);
    import_->setLabel(qs(L::WorkbenchBundleImportAction()));
    import_->setBusy(part_.bundleImportBusy);
    import_->setAllowed(part_.bundleImportAllowed());
  }

 private:
  BundlesPart& part_;
  SessionPart& session_;
  TextLabel* message_;
  RefBox* refs_;
  TextLabel* prefixLabel_;
  QLineEdit* prefix_;
  TextLabel* note_;
  QPushButton* cancel_;
  KitButton* import_;
};

// Shows the outcome as four groups of refs and leaves out the empty ones. When all four are empty,
// a single line of text takes their place.
class BundleImportResultModal : public QWidget, public Syncable {
 public:
  explicit BundleImportResultModal(BundlesPart& part) : part_(part), session_(part.session()) {
    setObjectName("bundleImportResultModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    message_ = plainLabel(this, &DesignPalette::Text, 12.5, 0, true);
    message_->setObjectName("bundleResultMessage");
    col->addWidget(message_);
    // Same order as lists and titles in sync(): the index alone ties a box to its list, so the
    // three arrays must change together.
    const char* names[4] = {"bundleCreated", "bundleUpdated", "bundleSkipped", "bundleIgnored"};
    for (int i = 0; i < 4; ++i) {
      // Title and refs share one box, so hiding the box hides both and leaves no lone heading.
      groups_[i].box = new QWidget(this);
      auto* g = new QVBoxLayout(groups_[i].box);
      g->setContentsMargins(0, 2, 0, 0);
      g->setSpacing(4);
      groups_[i].title = plainLabel(groups_[i].box, &DesignPalette::TextFaint, 11);
      g->addWidget(groups_[i].title);
      groups_[i].refs = new RefBox(groups_[i].box, names[i]);
      g->addWidget(groups_[i].refs);
      col->addWidget(groups_[i].box);
    }
    empty_ = plainLabel(this, &DesignPalette::TextMuted, 11.5, 0, true);
    empty_->setObjectName("bundleResultEmpty");
    col->addWidget(empty_);
    col->addSpacing(6);
    close_ = primaryActionButton(QString(), false, true, this);
    close_->setObjectName("bundleResultClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeBundleImportResult(); });
    footerRow(col, {close_});
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchBundleImportResultTitle()));
    // Stands in when the part has no result, so sync() can run without one: the lists are then
    // empty and the empty text shows. Being static, it outlives the reference r.
    static const model::BundleImport none;
    const model::BundleImport& r = part_.bundleImportResult ? *part_.bundleImportResult : none;
    message_->setTextIfChanged(shownText(L::WorkbenchBundleImportResultMessage(r.Path)));
    // Pointers into r, used only within this call, so a result replaced later leaves none of them
    // dangling.
    const std::vector<std::string>* lists[4] = {&r.Created, &r.Updated, &r.Skipped, &r.Ignored};
    const std::string titles[4] = {L::WorkbenchBundleCreated(), L::WorkbenchBundleUpdated(),
                                   L::WorkbenchBundleSkipped(), L::WorkbenchBundleIgnored()};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
      const bool shown = !lists[i]->empty();
      any = any || shown;
      groups_[i].box->setVisible(shown);
      groups_[i].title->setTextIfChanged(qs(titles[i]));
      // A hidden box keeps its old lines; they are replaced before it shows again.
      if (shown) groups_[i].refs->setLines(bundleRefText(*lists[i]));
    }
    empty_->setTextIfChanged(qs(L::WorkbenchBundleResultEmpty()));
    empty_->setVisible(!any);
    close_->setLabel(qs(L::ActionClose()));
    close_->setAllowed(true);
  }

 private:
  // The pointers do not own: Qt deletes the box with the modal, and the title and refs with the
  // box.
  struct Group {
    QWidget* box;
    TextLabel* title;
    RefBox* refs;
  };
  BundlesPart& part_;
  SessionPart& session_;
  TextLabel* message_;
  Group groups_[4];
  TextLabel* empty_;
  KitButton* close_;
};

}  // namespace

// The factories capture the part by reference, so it must live as long as the stack may call them.
// Each call makes a new modal, whose constructor reads the part's state at that moment.
void registerBundleModals(DialogStack& stack, BundlesPart& part) {
  stack.registerDialog(
      kBundleExportDialog, [&part]() { return new BundleExportModal(part); }, 500);
  stack.registerDialog(
      kBundleImportDialog, [&part]() { return new BundleImportModal(part); }, 560);
  stack.registerDialog(
      kBundleImportResultDialog, [&part]() { return new BundleImportResultModal(part); }, 560);
}

}  // namespace larkspire::views
