// The Git tab: the Git section (commit identity, the Git executable, the
// workflow defaults, commit signing) and the Default diff section. Every
// decision is the settings part's (app_git_settings.cpp); the rows draw its fields and
// hand the user's changes to it.

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "locales/catalog_gen.h"
#include "views/kit/bind.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/settings/widgets/settings_pages.h"
#include "views/settings/widgets/settings_rows.h"

namespace larkspire::views {

using namespace kit;

namespace {

// A text field of the tab, 28 high.
QLineEdit* textField(int width) {
  // The field has no parent until a row or layout takes it. A width of 0 or less leaves the width
  // to the layout.
  auto* f = new QLineEdit;
  f->setFixedHeight(28);
  if (width > 0) f->setFixedWidth(width);
  return f;
}

// Shows text unless the field already holds it (typing writes the part first, so
// only a value changed from outside replaces the field's text).
void showText(QLineEdit* f, const std::string& text) {
  // Setting equal text again would still move the cursor to the end, in the middle of the user's
  // typing. setText() does not emit textEdited, so showing a value does not write it back to the
  // part.
  if (const QString t = qs(text); f->text() != t) f->setText(t);
}

// A spin box that leaves the wheel to the page unless it has the focus: a
// page scrolled past it must not change a setting on the way.
class NumberField : public QSpinBox {
 protected:
  // An ignored wheel event passes on to the parent widget, which lets the page scroll under the
  // pointer.
  void wheelEvent(QWheelEvent* e) override {
    if (hasFocus()) {
      QSpinBox::wheelEvent(e);
    } else {
      e->ignore();
    }
  }
};

// A whole-number field (28 high) that reports a value once it is committed.
QSpinBox* numberField(int lo, int hi) {
  auto* n = new NumberField;
  // The default policy of a spin box also takes focus from the wheel. The box would then be
  // focused before wheelEvent() asks, and scrolling past would change the value after all.
  n->setFocusPolicy(Qt::StrongFocus);
  n->setRange(lo, hi);
  n->setSingleStep(1);
  // Without tracking, typing 120 reports 120 once, on Return or when the focus leaves, instead of
  // 1, 12 and 120. Steps by arrow key or wheel are still reported one by one.
  n->setKeyboardTracking(false);
  // The arrow keys and the wheel step it; the theme draws no arrow buttons.
  n->setButtonSymbols(QAbstractSpinBox::NoButtons);
  n->setFixedSize(96, 28);
  return n;
}

// Runs on every sync for boxes whose changes are taken from clicked. Qt does not emit clicked when
// code sets the state, so drawing a box is not mistaken for a user's choice.
void showCheck(QCheckBox* c, const std::string& label, bool on) {
  if (c->text() != qs(label)) c->setText(qs(label));
  kit::bindSwitch(c, on);
}

// A line of small text (10.5 px) in a palette colour.
TextLabel* smallText(Role colour, bool wrap) {
  // The colour is a starting value; the probe line swaps it later through setRole().
  auto* l = new TextLabel(QString(), colour);
  l->setFont(uiFontPx(10.5));
  l->setWordWrap(wrap);
  return l;
}

// The order here is the order in the pull mode list: index 0 is merge, 1 rebase, 2 ff-only. The
// callback and syncWorkflow() both count on it.
const std::vector<std::string>& pullModes() {
  static const std::vector<std::string> modes = {"merge", "rebase", "ff-only"};
  return modes;
}

// The build methods create each group's widgets once and connect them; the matching sync methods
// fill in texts, values and enabled states. Some changes go to a setter of the part as they are
// made, while others stay in plain fields of the part or session until a Save button is pressed.
class GitPart : public SettingsPage {
 public:
  explicit GitPart(SettingsPart& part) : part_(part), session_(part.session()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The section has to exist before the build methods run, because they parent their rows to
    // card().
    section_ = new SettingsSection(Icon::Branch, this);
    QVBoxLayout* groups = settingsGroups(section_->body());
    buildIdentity(settingsGroup(groups));
    buildExecutable(settingsGroup(groups));
    buildWorkflow(settingsGroup(groups));
    buildSigning(settingsGroup(groups));
    column->addWidget(section_);
  }

  void sync() override {
    section_->setTitle(qs(locales::SettingsGit()));
    syncIdentity();
    syncExecutable();
    syncWorkflow();
    syncSigning();
  }

 private:
  QWidget* card() const { return section_->card(); }

  // Runs fn before acted(), so the change is already in the part when the page is told of it. The
  // connection ends with the page, since the page is its context object.
  template <class Fn>
  void onClick(QAbstractButton* b, Fn fn) {
    connect(b, &QAbstractButton::clicked, this, [this, fn] {
      fn();
      acted();
    });
  }

  // ---- commit identity ----------------------------------------------------

  void buildIdentity(QVBoxLayout* group) {
    // The row takes a single control, so name and email are stacked in one plain widget.
    auto* fields = new QWidget;
    auto* stack = new QVBoxLayout(fields);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    name_ = textField(300);
    email_ = textField(300);
    stack->addWidget(name_);
    stack->addWidget(email_);
    // Each keystroke goes into the session's field, not into the part. syncIdentity() compares
    // with that same field, so it finds the typed text already there and leaves it alone.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
      session_.gitIdentityName = t.toStdString();
      acted();
    });
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& t) {
      session_.gitIdentityEmail = t.toStdString();
      acted();
    });
    identity_ = new SettingsIconRow(Icon::Branch, fields, card());
    group->addWidget(identity_);

    auto* actions = new SettingsActionRow(card());
    identityGlobal_ = new SettingsCheck;
    // A checkbox has already flipped when clicked arrives, so isChecked() gives the new state.
    onClick(identityGlobal_, [this] { part_.gitIdentityGlobal = identityGlobal_->isChecked(); });
    actions->add(identityGlobal_);
    actions->addSpacer();
    saveIdentity_ = primaryActionButton(QString(), false, false);
    onClick(saveIdentity_, [this] { part_.saveGitIdentity(); });
    actions->add(saveIdentity_);
    group->addWidget(actions);
  }

  void syncIdentity() {
    identity_->setTitle(qs(locales::SettingsIdentity()));
    identity_->setDescription(qs(locales::SettingsIdentityHint()));
    name_->setPlaceholderText(qs(locales::SettingsIdentityName()));
    email_->setPlaceholderText(qs(locales::SettingsIdentityEmail()));
    name_->setAccessibleName(qs(locales::SettingsIdentityName()));
    email_->setAccessibleName(qs(locales::SettingsIdentityEmail()));
    showText(name_, session_.gitIdentityName);
    showText(email_, session_.gitIdentityEmail);
    // Both fields are locked while either identity task runs, so the user does not type into a
    // value that is being replaced or saved.
    const bool idle = !part_.gitIdentityBusy && !part_.gitIdentitySaveBusy;
    name_->setEnabled(idle);
    email_->setEnabled(idle);
    // Without a repository only the user's identity can be written.
    const bool userOnly = part_.gitIdentityUserOnly();
    // With userOnly set the box is drawn checked even if gitIdentityGlobal is false. The part's
    // field is not changed by this, so the user's own choice shows again once a repository is
    // there.
    showCheck(identityGlobal_, locales::SettingsIdentityGlobal(),
              userOnly || part_.gitIdentityGlobal);
    identityGlobal_->setEnabled(!userOnly);
    saveIdentity_->setLabel(qs(locales::SettingsIdentitySave()));
    saveIdentity_->setBusy(part_.gitIdentitySaveBusy);
    // Whether saving is possible is for the part to decide; the button just shows the answer,
    // apart from its busy state.
    saveIdentity_->setAllowed(part_.gitIdentitySaveEnabled());
  }

  // ---- Git executable -----------------------------------------------------

  void buildExecutable(QVBoxLayout* group) {
    binary_ = textField(300);
    // Test and Save take no argument and work on the path the part holds, so every edit has to
    // reach gitBinary at once.
    connect(binary_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitBinary = t.toStdString();
      acted();
    });
    executable_ = new SettingsIconRow(Icon::Branch, binary_, card());
    group->addWidget(executable_);

    auto* actions = new SettingsActionRow(card());
    test_ = settingsButton(Icon::Check, QString(), false);
    onClick(test_, [this] { part_.testGitBinary(); });
    actions->add(test_);
    // The result line takes the free width (empty, it is the spacer) and,
    // however long, never widens the page.
    probe_ = smallText(&DesignPalette::TextMuted, false);
    probe_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    actions->add(probe_, 1);
    saveGit_ = actionButton(QString(), true);
    onClick(saveGit_, [this] { part_.saveGitSettings(); });
    actions->add(saveGit_);
    group->addWidget(actions);
  }

  void syncExecutable() {
    executable_->setTitle(qs(locales::SettingsGitBinary()));
    executable_->setDescription(qs(locales::SettingsGitBinaryHint()));
    binary_->setPlaceholderText(qs(locales::SettingsGitBinaryPlaceholder()));
    showText(binary_, part_.gitBinary);
    test_->setLabel(qs(locales::SettingsGitBinaryTest()));
    test_->setBusy(part_.gitBinaryTesting);
    // The colour follows the last outcome, success or danger. While the text is empty the line
    // shows nothing, so the colour does not matter then.
    probe_->setRole(part_.gitBinaryProbeOK ? &DesignPalette::Success : &DesignPalette::Danger);
    probe_->setTextIfChanged(qs(part_.gitBinaryProbe));
    // The line may be cut, as its width ignores its text; the tooltip gives the whole result.
    probe_->setToolTip(qs(part_.gitBinaryProbe));
    saveGit_->setLabel(qs(locales::SettingsGitSave()));
  }

  // ---- workflow -------------------------------------------------------------

  void buildWorkflow(QVBoxLayout* group) {
    pull_ = new SettingsSelectRow(Icon::ArrowDown, card());
    pull_->onChange([this](int index) {
      // An index of -1, which means no selection, would become a huge number in the cast below and
      // read past the list.
      if (index < 0 || index >= static_cast<int>(pullModes().size())) return;
      // The part expects the label the user saw, not the mode's name, so index 1 is passed as the
      // label of rebase.
      part_.chooseGitPullMode(pullModeLabel(pullModes()[static_cast<size_t>(index)]));
      acted();
    });
    group->addWidget(pull_);

    untracked_ = new SettingsCheck;
    // This box and the next go straight to a setter of the part; the workflow group has no Save
    // button.
    onClick(untracked_, [this] { part_.setGitShowUntracked(untracked_->isChecked()); });
    untrackedRow_ = new SettingsIconRow(Icon::PlusCircle, untracked_, card());
    group->addWidget(untrackedRow_);

    stageAll_ = new SettingsCheck;
    onClick(stageAll_, [this] { part_.setGitStageAllByDefault(stageAll_->isChecked()); });
    stageAllRow_ = new SettingsIconRow(Icon::Check, stageAll_, card());
    group->addWidget(stageAllRow_);

    autoFetch_ = numberField(0, 240);
    // Unlike textEdited or clicked, valueChanged also fires when code sets a different value. A
    // plain setValue() during a sync would come back here as if the user had changed it, followed
    // by another acted().
    connect(autoFetch_, &QSpinBox::valueChanged, this, [this](int v) {
      part_.setGitAutoFetchMinutes(v);
      acted();
    });
    autoFetchRow_ = new SettingsIconRow(Icon::Cloud, autoFetch_, card());
    group->addWidget(autoFetchRow_);

    // The box keeps its value from 1 to 2048, so zero cannot be chosen here, while the fetch
    // interval above does allow it.
    pushLarge_ = numberField(1, 2048);
    connect(pushLarge_, &QSpinBox::valueChanged, this, [this](int v) {
      part_.setGitPushLargeFileMB(v);
      acted();
    });
    pushLargeRow_ = new SettingsIconRow(Icon::File, pushLarge_, card());
    group->addWidget(pushLargeRow_);

    remote_ = new SettingsValueRow(card());
    group->addWidget(remote_);
  }

  void syncWorkflow() {
    pull_->setTitle(qs(locales::SettingsGitPullMode()));
    pull_->setDescription(qs(locales::SettingsGitPullModeHint()));
    std::vector<std::string> labels;
    // If no label matches, the first entry, merge, is shown as current.
    int current = 0;
    const std::string shown = pullModeLabel(part_.gitPullMode);
    for (const std::string& mode : pullModes()) {
      // Labels are compared, not names, so any stored value that reads the same to the user
      // selects the entry. The size before the push is the entry's own index: at rebase one label
      // is in the list, which gives 1.
      if (pullModeLabel(mode) == shown) current = static_cast<int>(labels.size());
      labels.push_back(pullModeLabel(mode));
    }
    pull_->setChoices(labels, current);

    untrackedRow_->setTitle(qs(locales::SettingsGitShowUntracked()));
    untrackedRow_->setDescription(qs(locales::SettingsGitShowUntrackedHint()));
    // The row's title names the setting and the box has a label of its own. The value is read from
    // the stored settings, unlike the pull mode, which comes from the part.
    showCheck(untracked_, locales::WorkbenchShowUntracked(), session_.settings().Git.ShowUntracked);
    stageAllRow_->setTitle(qs(locales::SettingsGitStageAllByDefault()));
    stageAllRow_->setDescription(qs(locales::SettingsGitStageAllByDefaultHint()));
    showCheck(stageAll_, locales::WorkbenchStageAll(), session_.settings().Git.StageAllByDefault);

    autoFetchRow_->setTitle(qs(locales::SettingsGitAutoFetch()));
    autoFetchRow_->setDescription(qs(locales::SettingsGitAutoFetchHint()));
    // The box cannot show more than its upper limit of 240, whatever the settings hold.
    kit::bindValue(autoFetch_, static_cast<int>(session_.settings().Git.AutoFetchMinutes));
    pushLargeRow_->setTitle(qs(locales::SettingsGitPushPreflight()));
    pushLargeRow_->setDescription(qs(locales::SettingsGitPushPreflightHint()));
    kit::bindValue(pushLarge_, static_cast<int>(part_.gitPushLargeFileMB));

    const std::string remote = part_.gitRemoteSummary();
    // An empty summary hides the whole row, so no label is left standing without a value.
    remote_->setVisible(!remote.empty());
    remote_->setLabel(qs(locales::PrefsRemote()));
    remote_->setValue(kit::shownText(remote));
  }

  // ---- signing --------------------------------------------------------------

  void buildSigning(QVBoxLayout* group) {
    format_ = new SettingsSelectRow(Icon::Shield, card());
    format_->onChange([this](int index) {
      // Index 1 is SSH and anything else, -1 included, counts as OpenPGP, so no range check is
      // needed. As with the pull mode, the part is given the label.
      part_.chooseGitSigningFormat(index == 1 ? locales::SettingsGitSigningSSH()
                                              : locales::SettingsGitSigningOpenPGP());
      acted();
    });
    group->addWidget(format_);

    key_ = textField(300);
    connect(key_, &QLineEdit::textEdited, this, [this](const QString& t) {
      // The path goes through a setter rather than into a field, unlike the two boxes of this
      // group.
      part_.setGitSigningKeyPath(t.toStdString());
      acted();
    });
    keyRow_ = new SettingsIconRow(Icon::Key, key_, card());
    group->addWidget(keyRow_);

    sign_ = new SettingsCheck;
    // This changes just the part's field; the Save button below calls saveGitSigning() to act on
    // it.
    onClick(sign_, [this] { part_.gitSigningEnabled = sign_->isChecked(); });
    signRow_ = new SettingsIconRow(Icon::Shield, sign_, card());
    group->addWidget(signRow_);

    auto* actions = new SettingsActionRow(card());
    // This box shares its label with the one in the identity group but has its own field, so the
    // two scopes are chosen separately.
    signingGlobal_ = new SettingsCheck;
    onClick(signingGlobal_, [this] { part_.gitSigningGlobal = signingGlobal_->isChecked(); });
    actions->add(signingGlobal_);
    actions->addSpacer();
    saveSigning_ = primaryActionButton(QString(), false, false);
    onClick(saveSigning_, [this] { part_.saveGitSigning(); });
    actions->add(saveSigning_);
    group->addWidget(actions);

    // The error may wrap because it has a line to itself, whereas the probe result shares its line
    // with two buttons.
    signingError_ = smallText(&DesignPalette::Danger, true);
    group->addWidget(signingError_);
  }

  void syncSigning() {
    format_->setTitle(qs(locales::SettingsGitSigningFormat()));
    format_->setDescription(qs(locales::SettingsGitSigningFormatHint()));
    // Chooses between the two sets of hint and placeholder; anything but exactly "ssh" gets the
    // GPG texts.
    const bool ssh = part_.gitSigningFormat == "ssh";
    // The labels must stay in this order, OpenPGP at 0 and SSH at 1, because the callback in
    // buildSigning() tells them apart by index alone.
    format_->setChoices(
        {locales::SettingsGitSigningOpenPGP(), locales::SettingsGitSigningSSH()},
        signingFormatLabel(part_.gitSigningFormat) == locales::SettingsGitSigningSSH() ? 1 : 0);
    keyRow_->setTitle(qs(locales::SettingsGitSigningKey()));
    keyRow_->setDescription(qs(ssh ? locales::SettingsGitSigningSSHKeyHint()
                                   : locales::SettingsGitSigningGPGKeyHint()));
    key_->setPlaceholderText(qs(ssh ? locales::SettingsGitSigningSSHKeyPlaceholder()
                                    : locales::SettingsGitSigningGPGKeyPlaceholder()));
    // The same field serves both formats: changing the format swaps the hint and placeholder
    // around it, while the text follows gitSigningKeyPath.
    showText(key_, part_.gitSigningKeyPath);
    signRow_->setTitle(qs(locales::SettingsGitCommitSign()));
    signRow_->setDescription(qs(locales::SettingsGitCommitSignHint()));
    showCheck(sign_, locales::SettingsGitCommitSignToggle(), part_.gitSigningEnabled);
    showCheck(signingGlobal_, locales::SettingsIdentityGlobal(), part_.gitSigningGlobal);
    saveSigning_->setLabel(qs(locales::SettingsGitSigningSave()));
    saveSigning_->setBusy(part_.gitSigningSaveBusy);
    saveSigning_->setAllowed(part_.gitSigningSaveEnabled());
    // An empty error hides the line, so it takes no room in the group.
    signingError_->setVisible(!part_.gitSigningError.empty());
    signingError_->setTextIfChanged(qs(part_.gitSigningError));
  }

  // Plain references: the part and its session must outlive the page, whose callbacks and syncs
  // use them.
  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  // identity
  SettingsIconRow* identity_;
  QLineEdit* name_;
  QLineEdit* email_;
  QCheckBox* identityGlobal_;
  KitButton* saveIdentity_;
  // executable
  SettingsIconRow* executable_;
  QLineEdit* binary_;
  KitButton* test_;
  TextLabel* probe_;
  KitButton* saveGit_;
  // workflow
  SettingsSelectRow* pull_;
  QCheckBox* untracked_;
  SettingsIconRow* untrackedRow_;
  QCheckBox* stageAll_;
  SettingsIconRow* stageAllRow_;
  QSpinBox* autoFetch_;
  SettingsIconRow* autoFetchRow_;
  QSpinBox* pushLarge_;
  SettingsIconRow* pushLargeRow_;
  SettingsValueRow* remote_;
  // signing
  SettingsSelectRow* format_;
  QLineEdit* key_;
  SettingsIconRow* keyRow_;
  QCheckBox* sign_;
  SettingsIconRow* signRow_;
  QCheckBox* signingGlobal_;
  KitButton* saveSigning_;
  TextLabel* signingError_;
};

// Both rows apply at once through the part and there is no Save button. A sync reads the layout
// from the stored settings and the number of context lines from the part.
class DefaultDiffPart : public SettingsPage {
 public:
  explicit DefaultDiffPart(SettingsPart& part) : part_(part), session_(part.session()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new SettingsSection(Icon::Split, this);
    layout_ = new SettingsSelectRow(Icon::Split, section_->card());
    layout_->onChange([this](int index) {
      // Index 1 is the split view and any other index the unified one; sync() lists the labels in
      // the same order.
      part_.chooseDefaultDiffLayout(index == 1 ? locales::WorkbenchDiffSplit()
                                               : locales::WorkbenchDiffUnified());
      acted();
    });
    section_->body()->addWidget(layout_);
    context_ = numberField(0, 20);
    // With keyboard tracking off, a typed number arrives here once, when it is committed, and lies
    // within 0 to 20.
    connect(context_, &QSpinBox::valueChanged, this, [this](int v) {
      part_.setGitDiffContext(v);
      acted();
    });
    contextRow_ = new SettingsIconRow(Icon::Unified, context_, section_->card());
    section_->body()->addWidget(contextRow_);
    column->addWidget(section_);
  }

  void sync() override {
    section_->setTitle(qs(locales::PrefsDefaultDiff()));
    layout_->setTitle(qs(locales::PrefsDefaultDiff()));
    // DiffSplit is a flag, so true selects entry 1, the split view, and false entry 0.
    layout_->setChoices({locales::WorkbenchDiffUnified(), locales::WorkbenchDiffSplit()},
                        session_.settings().Git.DiffSplit ? 1 : 0);
    contextRow_->setTitle(qs(locales::SettingsGitDiffContext()));
    contextRow_->setDescription(qs(locales::SettingsGitDiffContextHint()));
    kit::bindValue(context_, static_cast<int>(part_.gitDiffContext));
  }

 private:
  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  SettingsSelectRow* layout_;
  QSpinBox* context_;
  SettingsIconRow* contextRow_;
};

}  // namespace

// The two pages are handed over without a parent, Git first; the receiver has to adopt or delete
// them.
std::vector<SettingsPage*> gitParts(SettingsPart& part) {
  return {new GitPart(part), new DefaultDiffPart(part)};
}

}  // namespace larkspire::views
