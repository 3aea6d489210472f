// The clone dialog: the title with its "×", the URL, the destination with
// "Choose…", the branch, the four options, the busy note and the footer;
// and the new-repository dialog: the hint, the parent folder with
// "Choose…", the name and the footer.

#include "views/clone/widgets/clone_modal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/clone/clone_part.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

QLineEdit* field(QWidget* parent, const char* name, double px, bool mono,
                 std::function<void(std::string)> edited, SessionPart& s) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setFont(mono ? kit::monoFontPx(px) : kit::uiFontPx(px));
  f->setFixedHeight(30);
  QObject::connect(f, &QLineEdit::textEdited, f, [&s, edited](const QString& t) {
    edited(t.toStdString());
    s.refresh();
  });
  return f;
}

kit::TextLabel* caption(QWidget* parent) {
  auto* l = new kit::TextLabel(QString(), &DesignPalette::TextFaint, parent);
  l->setFont(kit::uiFontPx(10.5));
  l->setTextFormat(Qt::PlainText);
  return l;
}

bool cloneReady(const ClonePart& part) {
  return !base::TrimSpace(part.cloneURL).empty() && !base::TrimSpace(part.cloneDir).empty();
}

class CloneModal : public QWidget, public Syncable {
 public:
  explicit CloneModal(ClonePart& part) : part_(part), session_(part.session()) {
    setObjectName("cloneModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    auto* head = new QHBoxLayout;
    title_ = new kit::TextLabel(QString(), &DesignPalette::Text, this);
    title_->setFont(kit::uiFontPx(19, 600));
    head->addWidget(title_, 1);
    close_ = kit::ghostButton(QStringLiteral("×"), this);
    close_->setObjectName("cloneClose");
    close_->setFont(kit::uiFontPx(18));
    connect(close_, &QPushButton::clicked, this, [this] { part_.cloneCloseOrCancel(); });
    head->addWidget(close_);
    col->addLayout(head);
    col->addSpacing(6);

    urlLabel_ = caption(this);
    col->addWidget(urlLabel_);
    url_ = field(
        this, "cloneURL", 11.5, true, [this](std::string t) { part_.cloneURL = std::move(t); },
        session_);
    url_->setPlaceholderText(QStringLiteral("https://…"));
    col->addWidget(url_);
    col->addSpacing(4);

    dirLabel_ = caption(this);
    col->addWidget(dirLabel_);
    auto* dirRow = new QHBoxLayout;
    dirRow->setSpacing(8);
    dir_ = field(
        this, "cloneDir", 11.5, true, [this](std::string t) { part_.cloneDir = std::move(t); },
        session_);
    dirRow->addWidget(dir_, 1);
    choose_ = kit::secondaryButton(QString(), false, false, this);
    choose_->setObjectName("cloneChoose");
    connect(choose_, &QPushButton::clicked, this, [this] { part_.chooseCloneDir(); });
    dirRow->addWidget(choose_);
    col->addLayout(dirRow);
    col->addSpacing(4);

    branch_ = field(
        this, "cloneBranch", 11.5, false,
        [this](std::string t) { part_.cloneBranch = std::move(t); }, session_);
    kit::retranslate(*branch_, &L::WorkbenchCloneBranch,
                     [this](const QString& t) { branch_->setPlaceholderText(t); });
    col->addWidget(branch_);
    col->addSpacing(4);

    // Two by two: the four labels do not fit one line of the panel.
    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(12);
    boxes->setVerticalSpacing(6);
    int at = 0;
    auto box = [&](const char* name, bool CloneState::*flag) {
      auto* b = new kit::CheckBox(QString(), this);
      b->setObjectName(name);
      connect(b, &QAbstractButton::clicked, this, [this, flag](bool on) {
        part_.*flag = on;
        session_.refresh();
      });
      boxes->addWidget(b, at / 2, at % 2, Qt::AlignLeft);
      ++at;
      return b;
    };
    shallow_ = box("cloneShallow", &CloneState::cloneShallow);
    submodules_ = box("cloneSubmodules", &CloneState::cloneSubmodules);
    partial_ = box("clonePartial", &CloneState::clonePartial);
    single_ = box("cloneSingleBranch", &CloneState::cloneSingleBranch);
    boxes->setColumnStretch(1, 1);
    col->addLayout(boxes);

    note_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
    note_->setFont(kit::uiFontPx(11));
    note_->setWordWrap(true);
    col->addWidget(note_);

    problem_ = new kit::TextLabel(QString(), &DesignPalette::Danger, this);
    problem_->setObjectName("cloneProblem");
    problem_->setFont(kit::uiFontPx(11.5));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    col->addWidget(problem_);

    col->addSpacing(14);
    cancel_ = kit::secondaryButton(QString(), false, false, this);
    cancel_->setObjectName("cloneCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] {
      if (session_.cloneBusy()) {
        part_.cancelClone();
      } else {
        part_.closeClone();
      }
    });
    start_ = kit::primaryActionButton(QString(), false, false, this);
    start_->setObjectName("cloneStart");
    connect(start_, &QPushButton::clicked, this, [this] { part_.startClone(); });
    kit::footerRow(col, {cancel_, start_}, 8);
  }

  void sync() override {
    const bool busy = session_.cloneBusy();
    setWindowTitle(qs(L::WorkbenchClone()));
    title_->setTextIfChanged(qs(L::WorkbenchClone()));
    close_->setToolTip(qs(L::ActionCancel()));
    urlLabel_->setTextIfChanged(qs(L::WorkbenchCloneURL()));
    dirLabel_->setTextIfChanged(qs(L::WorkbenchCloneDir()));
    choose_->setLabel(qs(L::WorkbenchCloneChoose()));
    kit::bindText(url_, part_.cloneURL);
    kit::bindText(dir_, part_.cloneDir);
    kit::bindText(branch_, part_.cloneBranch);
    for (QWidget* w : {static_cast<QWidget*>(url_), static_cast<QWidget*>(dir_),
                       static_cast<QWidget*>(branch_)}) {
      w->setEnabled(!busy);
    }
    choose_->setAllowed(!busy);
    const auto syncBox = [busy](kit::CheckBox* b, const std::string& text, bool on) {
      b->setText(qs(text));
      if (b->isChecked() != on) b->setChecked(on);
      b->setEnabled(!busy);
    };
    syncBox(shallow_, L::WorkbenchCloneShallow(), part_.cloneShallow);
    syncBox(submodules_, L::WorkbenchCloneSubmodules(), part_.cloneSubmodules);
    syncBox(partial_, L::WorkbenchClonePartial(), part_.clonePartial);
    syncBox(single_, L::WorkbenchCloneSingleBranch(), part_.cloneSingleBranch);
    note_->setTextIfChanged(qs(L::WorkbenchCloneBusy()));
    note_->setVisible(busy);
    problem_->setTextIfChanged(kit::shownLines(part_.cloneProblem));
    problem_->setVisible(!busy && !part_.cloneProblem.empty());
    cancel_->setLabel(qs(busy ? L::WorkbenchCloneCancel() : L::ActionCancel()));
    start_->setLabel(qs(L::WorkbenchCloneStart()));
    start_->setBusy(busy);
    start_->setAllowed(cloneReady(part_));
  }

 private:
  ClonePart& part_;
  SessionPart& session_;
  kit::TextLabel* title_;
  QPushButton* close_;
  kit::TextLabel* urlLabel_;
  kit::TextLabel* problem_;
  QLineEdit* url_;
  kit::TextLabel* dirLabel_;
  QLineEdit* dir_;
  kit::KitButton* choose_;
  QLineEdit* branch_;
  kit::CheckBox* shallow_;
  kit::CheckBox* submodules_;
  kit::CheckBox* partial_;
  kit::CheckBox* single_;
  kit::TextLabel* note_;
  kit::KitButton* cancel_;
  kit::KitButton* start_;
};

class NewRepositoryModal : public QWidget, public Syncable {
 public:
  explicit NewRepositoryModal(ClonePart& part) : part_(part), session_(part.session()) {
    setObjectName("newRepositoryModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    hint_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5, 0, true);
    col->addWidget(hint_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    parent_ = field(
        this, "initRepoParent", 11, true,
        [this](std::string t) { part_.initRepoParent = std::move(t); }, session_);
    kit::retranslate(*parent_, &L::WorkbenchNewRepositoryParent,
                     [this](const QString& t) { parent_->setPlaceholderText(t); });
    row->addWidget(parent_, 1);
    choose_ = kit::secondaryButton(QString(), false, false, this);
    choose_->setObjectName("initRepoChoose");
    connect(choose_, &QPushButton::clicked, this, [this] { part_.chooseInitParent(); });
    row->addWidget(choose_);
    col->addLayout(row);
    name_ = field(
        this, "initRepoName", 11.5, false,
        [this](std::string t) { part_.initRepoName = std::move(t); }, session_);
    kit::retranslate(*name_, &L::WorkbenchNewRepositoryName,
                     [this](const QString& t) { name_->setPlaceholderText(t); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { part_.createRepository(); });
    col->addWidget(name_);
    col->addSpacing(2);
    cancel_ = kit::secondaryButton(QString(), false, false, this);
    cancel_->setObjectName("initRepoCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeNewRepository(); });
    create_ = kit::primaryActionButton(QString(), false, false, this);
    create_->setObjectName("initRepoCreate");
    connect(create_, &QPushButton::clicked, this, [this] { part_.createRepository(); });
    kit::footerRow(col, {cancel_, create_}, 8);
  }

  void sync() override {
    const bool busy = part_.initRepoBusy;
    setWindowTitle(qs(L::WorkbenchNewRepositoryTitle()));
    hint_->setTextIfChanged(qs(L::WorkbenchNewRepositoryHint()));
    kit::bindText(parent_, part_.initRepoParent);
    kit::bindText(name_, part_.initRepoName);
    parent_->setEnabled(!busy);
    name_->setEnabled(!busy);
    choose_->setLabel(qs(L::WorkbenchChoose()));
    choose_->setAllowed(!busy);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!busy);
    create_->setLabel(qs(L::WorkbenchNewRepositoryCreate()));
    create_->setBusy(busy);
    create_->setAllowed(!base::TrimSpace(part_.initRepoParent).empty() &&
                        !base::TrimSpace(part_.initRepoName).empty());
  }

 private:
  ClonePart& part_;
  SessionPart& session_;
  kit::TextLabel* hint_;
  QLineEdit* parent_;
  kit::KitButton* choose_;
  QLineEdit* name_;
  kit::KitButton* cancel_;
  kit::KitButton* create_;
};

}  // namespace

void registerCloneModals(DialogStack& stack, ClonePart& part) {
  stack.registerDialog(
      kCloneDialog, [&part]() { return new CloneModal(part); }, 560, 0, true);
  stack.frameDialog(kCloneDialog, QMargins(20, 18, 20, 16), 90, 90);
  stack.registerDialog(
      kNewRepositoryDialog, [&part]() { return new NewRepositoryModal(part); }, 520);
}

}  // namespace larkspire::views
