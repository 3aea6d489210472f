#include "views/workbench/widgets/commit_bar.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "base/time.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/ai/requests.h"
#include "views/framework/format.h"
#include "views/history/requests.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/shown_text.h"
#include "views/push/requests.h"
#include "views/recovery/requests.h"
#include "views/workbench/commit_bar.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A ghost button of the bar: no chrome until the pointer is over it.
kit::KitButton* ghost(QWidget* parent) {
  return new kit::KitButton({.kind = "queueAction",
                             .height = 24,
                             .padX = 6,
                             .textPx = 11,
                             .weight = 500,
                             .text = &DesignPalette::TextSoft},
                            QString(), parent);
}

QCheckBox* option(QWidget* parent) {
  auto* box = new kit::CheckBox(QString(), parent);
  box->setFont(kit::uiFontPx(11.5));
  return box;
}

void setLabelOf(kit::KitButton& b, const std::string& text) {
  const QString label = qs(text);
  if (b.label() != label) b.setLabel(label);
  setAccessible(b, label);
}

void setTextOf(QAbstractButton& b, const std::string& text) {
  const QString label = qs(text);
  if (b.text() == label) return;
  b.setText(label);
  b.updateGeometry();
}

QHBoxLayout* row(QWidget* w, int gap) {
  auto* r = new QHBoxLayout(w);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(gap);
  return r;
}

// What the preview row draws of a suggestion: its label elides the first
// line and its tip is read, so a megabyte-long reply is cut to its
// beginning; Use takes the whole text anyway.
constexpr size_t kPreviewLineBytes = 512;
constexpr size_t kPreviewTipBytes = 4096;

}  // namespace

CommitBar::CommitBar(WorkbenchPart& part, QWidget* parent)
    : QFrame(parent), part_(part), session_(part.session()) {
  setObjectName("commitBar");
  setProperty("kind", "card");
  setAttribute(Qt::WA_StyledBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 8, 12, 8);
  outer->setSpacing(0);

  addBareRow(outer);

  main_ = new QWidget(this);
  auto* col = new QVBoxLayout(main_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  outer->addWidget(main_);

  addAIPreview(col);

  message_ = new QPlainTextEdit(main_);
  message_->setObjectName("commitMessage");
  message_->setFixedHeight(64);
  message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  message_->setTabChangesFocus(true);  // the keyboard moves on to the options
  message_->document()->setDocumentMargin(6);
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    shownMessage_ = message_->toPlainText().toStdString();
    part_.gitCommitMessage = shownMessage_;
    acted();
  });
  col->addWidget(message_);

  auto* groups = new QWidget(main_);
  groups_ = new QBoxLayout(QBoxLayout::LeftToRight, groups);
  groups_->setContentsMargins(0, 0, 0, 0);
  groups_->setSpacing(12);
  col->addWidget(groups);

  addSummaryGroup(groups);
  addActionGroup(groups);

  hintTimer_ = new QTimer(this);
  hintTimer_->setSingleShot(true);
  connect(hintTimer_, &QTimer::timeout, this, [this] { acted(); });
}

// A bare repository: a read-only line and the way to its history.
void CommitBar::addBareRow(QVBoxLayout* outer) {
  bare_ = new QWidget(this);
  auto* bareRow = row(bare_, 8);
  bareText_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, bare_);
  bareText_->setFont(kit::uiFontPx(11.5));
  bareRow->addWidget(bareText_);
  bareRow->addStretch(1);
  history_ = ghost(bare_);
  connect(history_, &QPushButton::clicked, this, [this] {
    session_.showWorkbenchTab(WorkbenchTab::History);
    acted();
  });
  bareRow->addWidget(history_);
  outer->addWidget(bare_);
}

// The suggestion the AI turn the rail, the modal and this bar share left,
// above the field: the bar grows upwards, so the field stays put.
void CommitBar::addAIPreview(QVBoxLayout* col) {
  aiPreview_ = new QWidget(main_);
  auto* ap = row(aiPreview_, 8);
  aiPreviewText_ = new ElidedLabel(&DesignPalette::TextSoft, Qt::ElideRight, aiPreview_);
  aiPreviewText_->setObjectName("commitAIPreview");
  aiPreviewText_->setFont(kit::monoFontPx(11));
  ap->addWidget(aiPreviewText_, 1);
  aiUse_ = ghost(aiPreview_);
  connect(aiUse_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(ai::UseSuggestion{});
    acted();
  });
  ap->addWidget(aiUse_);
  aiDiscard_ = ghost(aiPreview_);
  connect(aiDiscard_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(ai::DiscardSuggestion{});
    acted();
  });
  ap->addWidget(aiDiscard_);
  col->addWidget(aiPreview_);
}

// What will be committed, and how.
void CommitBar::addSummaryGroup(QWidget* groups) {
  auto* summaryGroup = new QWidget(groups);
  auto* s = row(summaryGroup, 8);
  dot_ = new StateDot(summaryGroup);
  s->addWidget(dot_, 0, Qt::AlignVCenter);
  summary_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, summaryGroup);
  summary_->setObjectName("commitSummary");
  summary_->setFont(kit::uiFontPx(10.5));
  s->addWidget(summary_);
  counter_ = new kit::TextLabel(QString(), &DesignPalette::TextFaint, summaryGroup);
  counter_->setObjectName("commitCounter");
  counter_->setFont(kit::monoFontPx(9));
  // Its place is kept while it is hidden and fits a subject of three digits,
  // so the options after it stay put as the message is typed.
  counter_->setMinimumWidth(counter_->fontMetrics().horizontalAdvance(QStringLiteral("000/72")));
  keepPlaceWhenHidden(*counter_);
  s->addWidget(counter_);
  signoff_ = option(summaryGroup);
  connect(signoff_, &QCheckBox::clicked, this, [this](bool on) {
    part_.gitSignoff = on;
    acted();
  });
  s->addWidget(signoff_);
  amend_ = option(summaryGroup);
  connect(amend_, &QCheckBox::clicked, this, [this](bool on) {
    part_.setGitAmend(on);
    acted();
  });
  s->addWidget(amend_);
  amendWarning_ = new ElidedLabel(&DesignPalette::Warning, Qt::ElideRight, summaryGroup);
  amendWarning_->setObjectName("amendWarning");
  amendWarning_->setFont(kit::uiFontPx(10));
  s->addWidget(amendWarning_);
  s->addStretch(1);
  groups_->addWidget(summaryGroup);
}

// What can be done next: the identity, the recent messages, the AI draft,
// the hints after a commit and a discard, and Commit.
void CommitBar::addActionGroup(QWidget* groups) {
  auto* actionGroup = new QWidget(groups);
  auto* a = row(actionGroup, 8);
  identity_ = ghost(actionGroup);
  connect(identity_, &QPushButton::clicked, this, [this] {
    session_.Preferences();
    acted();
  });
  a->addWidget(identity_);
  recent_ = kit::linkButton(QString(), false, actionGroup);
  recentMenu_ = new QMenu(this);
  recentMenu_->setObjectName("recentMessages");
  connect(recent_, &QPushButton::clicked, this, [this] { openRecentMenu(); });
  a->addWidget(recent_);
  // The AI turn the rail, the modal and this bar share: the link turns busy
  // where it is and what the turn is doing follows it, so nothing moves.
  aiDraft_ = kit::linkButton(QString(), false, actionGroup);
  aiDraft_->setObjectName("commitAIDraft");
  connect(aiDraft_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(ai::DraftCommit{});
    acted();
  });
  a->addWidget(aiDraft_);
  aiBusy_ = new QWidget(actionGroup);
  auto* ab = row(aiBusy_, 8);
  aiBusyText_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, aiBusy_);
  aiBusyText_->setFont(kit::uiFontPx(11));
  ab->addWidget(aiBusyText_);
  aiCancel_ = ghost(aiBusy_);
  connect(aiCancel_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(ai::CancelTurn{});
    acted();
  });
  ab->addWidget(aiCancel_);
  a->addWidget(aiBusy_);
  a->addStretch(1);

  commitHint_ = new QWidget(actionGroup);
  auto* h = row(commitHint_, 4);
  commitHintText_ = new kit::TextLabel(QString(), &DesignPalette::Success, commitHint_);
  commitHintText_->setFont(kit::uiFontPx(11));
  h->addWidget(commitHintText_);
  undo_ = ghost(commitHint_);
  connect(undo_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(history::UndoCommit{});
    acted();
  });
  h->addWidget(undo_);
  push_ = ghost(commitHint_);
  connect(push_, &QPushButton::clicked, this, [this] {
    session_.askOnShownRepo(push::Push{});
    acted();
  });
  h->addWidget(push_);
  a->addWidget(commitHint_);

  recoveryHint_ = new QWidget(actionGroup);
  auto* r = row(recoveryHint_, 4);
  recoveryText_ = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideMiddle, recoveryHint_);
  recoveryText_->setFont(kit::uiFontPx(11));
  r->addWidget(recoveryText_, 1);
  restore_ = ghost(recoveryHint_);
  connect(restore_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(recovery::RestoreLastSnapshot{});
    acted();
  });
  r->addWidget(restore_);
  recovery_ = kit::linkButton(QString(), false, recoveryHint_);
  connect(recovery_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(recovery::Open{});
    acted();
  });
  r->addWidget(recovery_);
  a->addWidget(recoveryHint_, 0);

  commit_ = kit::primaryActionButton(QString(), false, false, actionGroup);
  commit_->setObjectName("commitButton");
  commit_->hintLabel()->setRole(&DesignPalette::AccentText);  // on the accent, like the label
  connect(commit_, &QPushButton::clicked, this, [this] {
    part_.commit();
    acted();
  });
  a->addWidget(commit_);
  groups_->addWidget(actionGroup, 1);
}

QWidget* CommitBar::amendWarning() const {
  return amendWarning_;
}

void CommitBar::syncBare() {
  bareText_->setTextIfChanged(qs(L::WorkbenchBareReadonly()));
  setLabelOf(*history_, L::WorkbenchHistory());
}

void CommitBar::sync() {
  const base::Time now = clock_ ? clock_() : base::Time::Now();
  session_.restoreSnapshotNotice(now);
  const bool bare = session_.gitRepo && session_.gitRepo->Bare;
  if (!bare) {
    part_.ensureCommitTemplate();
    part_.ensureRecentMessages();
  }
  const commitBarView v = commitBar(part_, now);
  bare_->setVisible(v.bare);
  main_->setVisible(!v.bare);
  if (v.bare) {
    hintTimer_->stop();
    syncBare();
    return;
  }

  // The field takes the part's text only when the part changed it (a prefill, the
  // template, a recent message, a commit): typing is never undone.
  if (part_.gitCommitMessage != shownMessage_) {
    shownMessage_ = part_.gitCommitMessage;
    kit::bindText(message_, shownMessage_, kit::CursorAt::End);
  }
  const QString placeholder = qs(v.placeholder);
  if (message_->placeholderText() != placeholder) {
    message_->setPlaceholderText(placeholder);
    message_->setAccessibleName(placeholder);
  }

  const bool compact = session_.compactLayout();
  const auto direction = compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (groups_->direction() != direction) {
    groups_->setDirection(direction);
    groups_->setSpacing(compact ? 10 : 12);
  }

  dot_->setRole(v.summary.staged ? &DesignPalette::Success : &DesignPalette::TextMuted);
  summary_->setTextIfChanged(qs(v.summary.text));
  // The options after the summary stay put: it has room for everyday counts
  // from the start, and past them its width only grows while the same
  // repository shows (a commit or a stage that shortens it leaves room).
  const std::string repo = session_.gitRepo ? session_.gitRepo->ID : std::string();
  const std::string language = locales::CurrentLocale();
  if (repo != summaryRepo_ || language != summaryLanguage_) {
    summaryRepo_ = repo;
    summaryLanguage_ = language;
    int room = 0;
    for (const std::string& text : commitSummaryRoom()) {
      room = std::max(room, summary_->fontMetrics().horizontalAdvance(qs(text)));
    }
    summary_->setMinimumWidth(room);
  }
  if (const int w = summary_->sizeHint().width(); w > summary_->minimumWidth()) {
    summary_->setMinimumWidth(w);
  }
  counter_->setVisible(v.counter.shown);
  counter_->setTextIfChanged(qs(v.counter.text));
  counter_->setRole(v.counter.warn ? &DesignPalette::Warning : &DesignPalette::TextFaint);
  setTip(*counter_, qs(L::WorkbenchCommitSubjectHint()));
  kit::bindSwitch(signoff_, part_.gitSignoff);
  kit::bindSwitch(amend_, part_.gitAmend);
  setTextOf(*signoff_, L::WorkbenchSignoff());
  setTextOf(*amend_, L::WorkbenchAmend());
  amendWarning_->setVisible(v.amendWarning);
  amendWarning_->setFullText(qs(L::WorkbenchAmendPushedWarn()));
  setTip(*amendWarning_, qs(L::WorkbenchAmendPushedWarn()));

  syncAI();

  identity_->setVisible(v.identityButton);
  setLabelOf(*identity_, L::WorkbenchIdentitySet());
  // The list read again after a commit keeps the link in its place until
  // the messages are back: the link after it does not move.
  if (!v.recent.empty()) recentRepo_ = repo;
  const bool reloading = recentRepo_ == repo && part_.gitRecentMessageRepo == repo;
  recent_->setVisible(!v.recent.empty() || reloading);
  recent_->setAllowed(!v.recent.empty());
  setLabelOf(*recent_, L::WorkbenchRecentMessages());

  commitHint_->setVisible(v.commitHint.has_value());
  if (v.commitHint) commitHintText_->setTextIfChanged(qs(*v.commitHint));
  setLabelOf(*undo_, L::WorkbenchUndoCommit());
  setLabelOf(*push_, v.pushLabel);

  recoveryHint_->setVisible(v.recovery.has_value());
  if (v.recovery) {
    recoveryText_->setFullText(qs(v.recovery->text));
    setTip(*recoveryText_, qs(v.recovery->text));
    setLabelOf(*restore_, v.recovery->button);
  }
  restore_->setAllowed(session_.requests.has<recovery::RestoreLastSnapshot>());
  setLabelOf(*recovery_, L::WorkbenchRecovery());

  setLabelOf(*commit_, v.commitLabel);
  if (const QString shortcut = qs(v.commitShortcut); commit_->hintLabel()->text() != shortcut) {
    commit_->setHint(shortcut);
  }
  commit_->setBusy(v.commitBusy);
  commit_->setAllowed(v.commitEnabled);

  if (v.redrawAfter) {
    hintTimer_->start(static_cast<int>(v.redrawAfter->count()));
  } else {
    hintTimer_->stop();
  }
}

void CommitBar::syncAI() {
  const bool offered = session_.services().AI != nullptr;
  const bool busy = offered && session_.aiBusy;
  const bool preview = offered && !busy && !session_.aiPreview.empty();
  aiDraft_->setVisible(offered);
  aiDraft_->setBusy(busy);
  if (offered) setLabelOf(*aiDraft_, "\u2726 " + L::WorkbenchAIDraftShort());
  aiBusy_->setVisible(busy);
  if (busy) {
    aiBusyText_->setTextIfChanged(qs(L::WorkbenchAIWorking()));
    setLabelOf(*aiCancel_, L::WorkbenchAICancel());
  }
  aiPreview_->setVisible(preview);
  if (preview) {
    // Converted once per suggestion: a long one kept the window busy at
    // every sync for as long as it was shown.
    if (std::exchange(shownPreview_, session_.aiPreviewRevision) != session_.aiPreviewRevision) {
      // One line: the suggestion's first line stands for it.
      const std::string first = firstMessageLine(textHead(session_.aiPreview, kPreviewLineBytes));
      aiPreviewText_->setFullText(QStringLiteral("\u2726 ") + kit::shownText(first));
      setTip(*aiPreviewText_, kit::shownLines(textHead(session_.aiPreview, kPreviewTipBytes)));
    }
    setLabelOf(*aiUse_, L::WorkbenchAIUse());
    setLabelOf(*aiDiscard_, L::WorkbenchAIDiscard());
  }
}

QMenu* CommitBar::openRecentMenu() {
  std::vector<MenuItem> items;
  for (size_t i = 0; i < part_.gitRecentMessages.size(); ++i) {
    // A menu reads "&" as a mnemonic and a tab as the start of a shortcut.
    std::string label = recentMessageLabel(i, part_.gitRecentMessages[i]);
    std::string shown;
    for (char c : label) {
      if (c == '&')
        shown += "&&";
      else
        shown += c == '\t' ? ' ' : c;
    }
    items.push_back(
        {std::move(shown), true, false, false, [this, i]() { part_.chooseRecentMessage(i); }});
  }
  fillMenu(*recentMenu_, items, [this] { acted(); });
  recentMenu_->popup(recent_->mapToGlobal(QPoint(0, recent_->height() + 2)));
  return recentMenu_;
}

}  // namespace larkspire::views
