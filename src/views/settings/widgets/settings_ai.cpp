// The AI tab: the switch, the agent block (detected agents as cards, the
// connection test's outcome, sign-in methods and the model select), the
// agent profiles with the credential row, the commit-message style and the
// advanced command and arguments. Every decision is the part's
// (app_ai_settings.cpp, app_ai_agents.cpp); the widgets draw its fields and
// hand the user's actions to it. Agent texts are shown as plain text.

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/kit/bind.h"
#include "views/kit/message_slot.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/settings/settings_screen.h"
#include "views/settings/widgets/settings_pages.h"
#include "views/settings/widgets/settings_rows.h"

namespace larkspire::views {

using namespace kit;

namespace {

// The height of 28 is the one aiSelect uses, so a field and a select side by side in the
// credential row line up.
QLineEdit* aiTextField(int width, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setFixedSize(width, 28);
  return f;
}

// Shows text unless the field already holds it (typing writes the part first).
void aiShowText(QLineEdit* f, const std::string& text) {
  // QLineEdit::setText moves the cursor to the end and drops the selection and undo history, so
  // writing an equal text during typing would disturb the user. It emits textChanged but not
  // textEdited, and the tab's handlers listen to textEdited, so a write from here never comes back
  // as a user's edit.
  if (const QString t = qs(text); f->text() != t) f->setText(t);
}

void aiShowPlaceholder(QLineEdit* f, const std::string& text) {
  if (const QString t = qs(text); f->placeholderText() != t) f->setPlaceholderText(t);
}

QComboBox* aiSelect(int width, QWidget* parent) {
  auto* s = new ElidedComboBox(parent);
  s->setFixedSize(width, 28);
  s->setCursor(Qt::PointingHandCursor);
  return s;
}

// Fills a select with labels (only when they differ) and selects current.
void aiShowChoices(QComboBox* s, const std::vector<std::string>& labels,
                   const std::string& current) {
  // The items go in first because findText searches what the select holds now. When current is not
  // among the labels, findText gives -1 and the selection stays as bindItems left it.
  kit::bindItems(s, labels);
  if (const int at = s->findText(qs(current), Qt::MatchExactly); at >= 0) kit::bindSelect(s, at);
}

TextLabel* aiSmallText(Role colour, bool wrap, QWidget* parent) {
  auto* l = plainLabel(parent, colour, 10.5, 0, wrap);
  return l;
}

// Hands back two things: the widget to place in the outer layout, and through the out parameter
// the layout that takes the children. Margins are zero, so the space around a row comes from its
// container alone.
QWidget* aiRow(QWidget* parent, int gap, QHBoxLayout** layout) {
  auto* w = new QWidget(parent);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(gap);
  *layout = h;
  return w;
}

// Installs the column on w itself, so w must not have a layout yet: Qt refuses a second one on the
// same widget.
QVBoxLayout* aiColumn(QWidget* w, int gap) {
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(gap);
  return v;
}

// A role points at a DesignPalette field, not at a fixed colour. The switch has no default, which
// lets a compiler warn when a tone is added; Muted and values outside the enum reach the last
// return.
Role aiToneRole(AgentLineTone tone) {
  switch (tone) {
    case AgentLineTone::Danger:
      return &DesignPalette::Danger;
    case AgentLineTone::Success:
      return &DesignPalette::Success;
    case AgentLineTone::Muted:
      break;
  }
  return &DesignPalette::TextMuted;
}

// One detected agent: its name, its command and the status line, with a
// check mark when it is the form's agent.
class AIAgentCard : public QAbstractButton {
 public:
  // Builds the card without texts; show() fills them in. The text column takes all the stretch,
  // which pushes the check mark to the right edge.
  explicit AIAgentCard(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QHBoxLayout* h;
    auto* line = aiRow(this, 12, &h);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);
    outer->addWidget(line);
    auto* text = new QWidget(line);
    QVBoxLayout* v = aiColumn(text, 4);
    name_ = plainLabel(text, &DesignPalette::Text, 13, 500);
    name_->setFont(uiFontPx(13, 500, 0.1));
    v->addWidget(name_);
    QHBoxLayout* sub;
    auto* subRow = aiRow(text, 8, &sub);
    command_ = monoLabel(subRow, &DesignPalette::TextFaint, 10);
    status_ = plainLabel(subRow, &DesignPalette::TextMuted, 10);
    sub->addWidget(command_);
    sub->addWidget(status_);
    sub->addStretch(1);
    v->addWidget(subRow);
    h->addWidget(text, 1);
    check_ = plainLabel(line, &DesignPalette::Accent, 13, 600);
    check_->setText(QStringLiteral("✓"));
    h->addWidget(check_);
  }

  // Redraws the card for another candidate, since cards are reused when the detected list changes.
  // The name hides QWidget::show(), so visibility is switched with setVisible().
  void show(const model::AgentCandidate& c, bool matches, const AgentCardLine& line) {
    matches_ = matches;
    // ID and command together form the name, so two candidates that share an ID but not a command
    // stay distinct: ID "a" with command "b" gives "ai-agent-a-b".
    setObjectName(qs("ai-agent-" + c.ID + "-" + c.Command));
    name_->setTextIfChanged(qs(c.Name));
    command_->setTextIfChanged(qs(agentCommandLabel(c.Command, c.Args)));
    status_->setVisible(!line.text.empty());
    status_->setTextIfChanged(qs(line.text));
    status_->setRole(aiToneRole(line.tone));
    check_->setVisible(matches);
    setAccessibleName(qs(c.Name));
    // matches_ is used only in paintEvent, and Qt cannot know that it changed. Without this call
    // the border and fill could keep their former state.
    update();
  }
  // The vertical policy is Fixed, so this hint decides the card's height. The constructor has
  // installed the layout, so it is not null here.
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  // QAbstractButton leaves painting pure virtual. Only the frame and the fill are drawn here; the
  // labels are child widgets and paint themselves on top.
  void paintEvent(QPaintEvent*) override {
    const DesignPalette& p = designOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(matches_ ? p.Accent : p.BorderStrong, 1));
    painter.setBrush(matches_ ? p.AccentSoft : p.Background);
    // A pen of width 1 is centred on its path, so the rectangle is pulled in by half a pixel. On a
    // card 300 wide the path runs from 0.5 to 299.5 and the line covers 0 to 300, with nothing cut
    // off at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeRadius,
                            ThemeRadius);
  }

 private:
  // Kept from the last show() because paintEvent runs later and on its own schedule.
  bool matches_ = false;
  TextLabel* name_;
  TextLabel* command_;
  TextLabel* status_;
  TextLabel* check_;
};

// One sign-in method: its name, the explanation, the terminal command it
// copies, and its one action.
class AIMethodRow : public QWidget {
 public:
  // The row is not a page, so it gets the tab's acted() as a callback. Both the part and whatever
  // the callback captures must outlive the row.
  AIMethodRow(SettingsPart& part, std::function<void()> acted, QWidget* parent)
      : QWidget(parent), part_(part), session_(part.session()), acted_(std::move(acted)) {
    QHBoxLayout* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* text = new QWidget(this);
    QVBoxLayout* v = aiColumn(text, 2);
    name_ = plainLabel(text, &DesignPalette::Text, 10.5);
    detail_ = plainLabel(text, &DesignPalette::TextMuted, 10, 0, true);
    command_ = monoLabel(text, &DesignPalette::TextSoft, 10, true);
    command_->setObjectName("aiAuthCommand");
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(name_);
    v->addWidget(detail_);
    v->addWidget(command_);
    h->addWidget(text, 1);
    action_ = settingsButton(std::nullopt, QString(), false, false, this);
    action_->setObjectName("aiAuthAction");
    h->addWidget(action_, 0, Qt::AlignTop);
    // Connected once for the row's whole life. The branch is chosen at click time from method_, so
    // a row that now shows another method acts on that one.
    connect(action_, &QPushButton::clicked, this, [this] {
      // The last branch takes every other type, but show() leaves the button visible only for
      // "agent", "terminal" and "env_var" with a link. A user's click therefore gets there only
      // with "agent".
      if (method_.Type == "terminal") {
        part_.copyAuthCommand(method_);
      } else if (method_.Type == "env_var") {
        part_.openAuthLink(method_);
      } else {
        part_.authenticateAgent(method_);
      }
      // Runs after the part's call, so whoever reacts to it sees the state the action has left.
      acted_();
    });
  }

  void show(const model::AgentAuthMethod& m) {
    // A copy, because the click handler needs the method long after this call, when the part's
    // probe result may have been replaced.
    method_ = m;
    name_->setTextIfChanged(qs(m.Name));
    // Trimming first makes a description of nothing but spaces count as missing, so the hint below
    // can take its place.
    std::string detail(base::TrimSpace(m.Description));
    // Only a variable method without a description gets the generated hint. With Env holding
    // "A_KEY" and "B_KEY", the hint is given the text "A_KEY, B_KEY".
    if (detail.empty() && m.Type == "env_var" && !m.Env.empty()) {
      detail = locales::SettingsAIAuthEnvHint(base::Join(m.Env, ", "));
    }
    detail_->setVisible(!detail.empty());
    detail_->setTextIfChanged(qs(detail));
    const bool terminal = m.Type == "terminal";
    command_->setVisible(terminal);
    command_->setTextIfChanged(terminal ? qs(part_.authCommand(m)) : QString());
    // Each branch that shows the button sets label, icon and busy state together, since a reused
    // row may still carry those of another type. An "env_var" method without a link matches none
    // of them and ends with the button hidden.
    if (m.Type == "agent") {
      action_->setVisible(true);
      action_->setLabel(qs(locales::SettingsAISignIn()));
      action_->setIcon(Icon::Key);
      // There is one busy flag for the whole part, so while a sign-in runs, the buttons of all
      // "agent" rows show as busy, not just the one clicked.
      action_->setBusy(part_.aiAuthBusy);
    } else if (m.Type == "env_var" && !m.Link.empty()) {
      action_->setVisible(true);
      action_->setLabel(qs(locales::SettingsAIAuthLink()));
      action_->setIcon(Icon::External);
      action_->setBusy(false);
    } else if (terminal) {
      action_->setVisible(true);
      action_->setLabel(qs(locales::SettingsAIAuthCopy()));
      action_->setIcon(Icon::Copy);
      action_->setBusy(false);
    } else {
      action_->setVisible(false);
    }
  }

 private:
  SettingsPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  model::AgentAuthMethod method_;
  TextLabel* name_;
  TextLabel* detail_;
  TextLabel* command_;
  KitButton* action_;
};

// The page works in two halves. The build methods run once from the constructor, create the
// widgets and connect them to the part; the sync methods then copy the part's state into those
// widgets as often as needed. Texts, visibility and allowed states belong in the sync half, as the
// widgets are mostly built with empty labels.
class AISettingsTab : public SettingsPage {
 public:
  explicit AISettingsTab(SettingsPart& part) : part_(part), session_(part.session()) {
    setObjectName("settingsAI");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Must come before the build calls: card() reads section_, and nearly every widget they make
    // takes the card as its parent.
    section_ = new SettingsSection(Icon::Sparkle, this);
    QVBoxLayout* groups = settingsGroups(section_->body());
    // The order of these calls is the order of the groups on the page.
    buildSwitch(settingsGroup(groups));
    buildAgents(settingsGroup(groups));
    buildProfiles(settingsGroup(groups));
    buildStyle(settingsGroup(groups));
    buildAdvanced(settingsGroup(groups));
    outer->addWidget(section_);
  }

  // Detection starts only when no scan is running and none has finished. aiDetecting covers the
  // time in between, so a sync during a scan does not start a second one.
  void sync() override {
    // The first display of the tab looks for installed agents.
    if (!part_.aiDetecting && !part_.aiDetectedSet) part_.detectAgents();
    section_->setTitle(qs(locales::SettingsAI()));
    enabled_->setTitle(qs(locales::SettingsAIEnabled()));
    enabled_->setDescription(qs(locales::SettingsAIEnabledHint()));
    enabled_->setValue(part_.aiEnabled);
    syncAgents();
    syncProbe();
    syncProfiles();
    syncStyle();
    syncAdvanced();
  }

 private:
  QWidget* card() const { return section_->card(); }

  // Connects a click so that the action comes first and acted() second. The action is copied into
  // the connection, so whatever it captures by value stays valid after the build method returns.
  template <class Fn>
  void onClick(QAbstractButton* b, Fn fn) {
    connect(b, &QAbstractButton::clicked, this, [this, fn] {
      fn();
      acted();
    });
  }

  // ---- switch --------------------------------------------------------------

  void buildSwitch(QVBoxLayout* group) {
    enabled_ = new SettingsSwitchRow(Icon::Sparkle, card());
    enabled_->setObjectName("aiEnabled");
    enabled_->onChange([this](bool on) {
      part_.setAIEnabled(on);
      acted();
    });
    group->addWidget(enabled_);
  }

  // ---- agents --------------------------------------------------------------

  void buildAgents(QVBoxLayout* group) {
    // Two boxes are built here: this one for finding and picking an agent, then probeBox_ for what
    // the connection test returned. The cards and the sign-in rows are not made yet, because their
    // number is known only in the sync methods.
    auto* box = new QWidget(card());
    QVBoxLayout* v = aiColumn(box, 8);
    QHBoxLayout* h;
    auto* heading = aiRow(box, 8, &h);
    agentTitle_ = plainLabel(heading, &DesignPalette::TextMuted, 10.5, 600);
    h->addWidget(agentTitle_);
    h->addStretch(1);
    detecting_ = aiSmallText(&DesignPalette::TextMuted, false, heading);
    h->addWidget(detecting_);
    scan_ = linkButton(QString(), false, heading);
    scan_->setObjectName("aiScan");
    onClick(scan_, [this] { rescan(); });
    h->addWidget(scan_);
    v->addWidget(heading);
    pickHint_ = aiSmallText(&DesignPalette::TextMuted, true, box);
    v->addWidget(pickHint_);
    cards_ = new QWidget(box);
    cardColumn_ = aiColumn(cards_, 6);
    v->addWidget(cards_);
    // The notes on the command keep their room, so typing it moves nothing.
    agentNote_ = new MessageSlot(box);
    custom_ = aiSmallText(&DesignPalette::TextMuted, true, agentNote_);
    agentNote_->add(custom_);
    noneBox_ = new QWidget(agentNote_);
    QVBoxLayout* n = aiColumn(noneBox_, 8);
    none_ = plainLabel(noneBox_, &DesignPalette::Text, 12.5, 500);
    n->addWidget(none_);
    noneHint_ = aiSmallText(&DesignPalette::TextMuted, true, noneBox_);
    n->addWidget(noneHint_);
    // The slot may be taller than this note; the stretch takes the spare height so that the lines
    // stay at the top.
    n->addStretch(1);
    agentNote_->add(noneBox_);
    v->addWidget(agentNote_);
    group->addWidget(box);

    // The connection test's outcome, in a room of its own likewise.
    probeBox_ = new QWidget(card());
    QVBoxLayout* p = aiColumn(probeBox_, 8);
    probeNote_ = new MessageSlot(probeBox_);
    testing_ = aiSmallText(&DesignPalette::TextMuted, false, probeNote_);
    probeNote_->add(testing_);
    // The failure line and the retry button share a box but are shown separately: syncProbe can
    // hide the line and leave the button.
    failedBox_ = new QWidget(probeNote_);
    QVBoxLayout* f = aiColumn(failedBox_, 8);
    failed_ = aiSmallText(&DesignPalette::Danger, true, failedBox_);
    failed_->setObjectName("aiProbeFailed");
    f->addWidget(failed_);
    auto* retryRow = new SettingsActionRow(failedBox_);
    retry_ = settingsButton(Icon::Refresh, QString(), false, false, retryRow);
    retry_->setObjectName("aiRetry");
    onClick(retry_, [this] { part_.probeAgent(); });
    retryRow->add(retry_);
    retryRow->addSpacer();
    f->addWidget(retryRow);
    f->addStretch(1);
    probeNote_->add(failedBox_);
    probed_ = aiSmallText(&DesignPalette::Success, true, probeNote_);
    probed_->setObjectName("aiProbeConnected");
    probeNote_->add(probed_);
    p->addWidget(probeNote_);

    // Sign-in.
    auth_ = new QWidget(probeBox_);
    authColumn_ = aiColumn(auth_, 6);
    QHBoxLayout* ah;
    auto* authHead = aiRow(auth_, 6, &ah);
    ah->addWidget(new IconView(Icon::Key, 12, &DesignPalette::TextMuted, authHead));
    authTitle_ = plainLabel(authHead, &DesignPalette::Text, 10.5, 600);
    ah->addWidget(authTitle_);
    ah->addStretch(1);
    signingIn_ = new BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, authHead);
    ah->addWidget(signingIn_);
    authColumn_->addWidget(authHead);
    authNeeded_ = aiSmallText(&DesignPalette::Warning, true, auth_);
    authColumn_->addWidget(authNeeded_);
    methods_ = new QWidget(auth_);
    methodColumn_ = aiColumn(methods_, 6);
    authColumn_->addWidget(methods_);
    authErr_ = aiSmallText(&DesignPalette::Danger, true, auth_);
    authErr_->setObjectName("aiAuthError");
    authColumn_->addWidget(authErr_);
    p->addWidget(auth_);

    // Models.
    model_ = new SettingsSelectRow(Icon::Sparkle, probeBox_);
    model_->select()->setFixedSize(320, 28);
    model_->select()->setObjectName("settings.ai.model");
    model_->onChange([this](int index) {
      // The choices are asked for anew, since the list may differ from the one in force when the
      // tab was built. The bounds check also covers -1, Qt's index for no selection. The part is
      // given the label, not the position.
      const SettingsChoices choices = part_.modelChoices();
      if (index >= 0 && index < static_cast<int>(choices.labels.size())) {
        part_.chooseModelLabel(choices.labels[static_cast<size_t>(index)]);
      }
      acted();
    });
    p->addWidget(model_);
    noModels_ = aiSmallText(&DesignPalette::TextMuted, true, probeBox_);
    p->addWidget(noModels_);
    group->addWidget(probeBox_);
  }

  void rescan() {
    // With the flag cleared, syncAgents hides the old cards, the pick hint and both notes until a
    // result is set again.
    part_.aiDetectedSet = false;
    part_.detectAgents();
  }

  void syncAgents() {
    agentTitle_->setTextIfChanged(qs(locales::SettingsAIAgent()));
    detecting_->setVisible(part_.aiDetecting);
    detecting_->setTextIfChanged(qs(locales::SettingsAIDetecting()));
    // The link and the "detecting" text take turns. Before the first result neither the flag nor
    // the link is set, so there is nothing to click for a repeated scan.
    scan_->setVisible(!part_.aiDetecting && part_.aiDetectedSet);
    scan_->setLabel(qs(locales::SettingsAIDetect()));
    const bool done = part_.aiDetectedSet;
    const auto& found = part_.aiDetected;
    // With a single agent there is nothing to choose between, so the hint needs at least two.
    pickHint_->setVisible(done && found.size() >= 2);
    pickHint_->setTextIfChanged(qs(locales::SettingsAIPickHint()));
    cards_->setVisible(done && !found.empty());
    // Cards are added when the list outgrows them and are not deleted when it shrinks. After three
    // agents and then one, cards 1 and 2 stay in the vector, hidden by the loop below.
    while (cards.size() < found.size()) {
      auto* c = new AIAgentCard(cards_);
      const size_t at = cards.size();
      // The card remembers its position, not its candidate, because after a rescan the same
      // position may hold another agent. The bounds check covers a click that arrives when the
      // list has become shorter.
      onClick(c, [this, at] {
        if (at < part_.aiDetected.size()) part_.clickAgentCard(part_.aiDetected[at]);
      });
      cardColumn_->addWidget(c);
      cards.push_back(c);
    }
    for (size_t i = 0; i < cards.size(); ++i) {
      const bool shown = i < found.size();
      cards[i]->setVisible(shown);
      if (!shown) continue;
      // Worked out once and given to both the status line and the card, so the frame, the check
      // mark and the text agree.
      const bool matches = part_.agentMatches(found[i]);
      cards[i]->show(found[i], matches, part_.agentCardLine(found[i], matches));
    }
    // A command of only spaces counts as no command, here and for the Test button.
    const bool blank = base::TrimSpace(part_.aiCommand).empty();
    // A custom command replaces the "none found" note: there is an agent.
    const bool custom = done && !blank && !part_.anyAgentMatches();
    // This and custom cannot both hold, as one needs a blank command and the other a filled one.
    // While a scan runs done is false, so both are false and the slot shows neither note.
    const bool none = done && found.empty() && blank;
    agentNote_->showOnly(custom ? custom_ : none ? noneBox_ : nullptr);
    // Found agents never leave "none found" to show: it keeps no room then.
    none_->setVisible(found.empty());
    noneHint_->setVisible(found.empty());
    custom_->setTextIfChanged(qs(locales::SettingsAICustomActive()));
    none_->setTextIfChanged(qs(locales::SettingsAINoneDetected()));
    noneHint_->setTextIfChanged(qs(locales::SettingsAINoneHint()));
  }

  void syncProbe() {
    // When a card matches the command, that card reports the test, and this area leaves out its
    // own testing, failure and success lines. Much of what follows turns on this one value.
    const bool matched = part_.anyAgentMatches();
    const bool failed = !part_.aiProbeErr.empty();
    const bool testingOnly = part_.aiProbing && !matched;
    testing_->setTextIfChanged(qs(locales::SettingsAITesting()));
    const bool failedOnly = !testingOnly && failed && !matched;
    // A detected agent's card shows the failure itself; the retry stays.
    // Only a command no card matches may show the line, so only then does
    // it keep its room while hidden.
    failed_->setVisible(failedOnly);
    // The comparison is true when the policy's flag differs from the wanted value, !matched. For a
    // matched agent whose flag is still on, true != false holds and the flag is switched off.
    if (QSizePolicy keep = failed_->sizePolicy(); keep.retainSizeWhenHidden() != !matched) {
      keep.setRetainSizeWhenHidden(!matched);
      failed_->setSizePolicy(keep);
    }
    failed_->setTextIfChanged(qs(locales::SettingsAIProbeFailed() + " · " + part_.aiProbeErr));
    retry_->setLabel(qs(locales::SettingsAIRetry()));
    // Both conditions above need an unmatched command, so for a matched agent this is always true.
    // Its sign-in methods and models then stay visible during a new test and after a failed one,
    // as far as aiProbe still holds them.
    const bool rest = !testingOnly && !failedOnly;

    // The card of a detected agent carries its own "Connected" line.
    const std::string summary = matched ? std::string() : part_.aiProbeSummary();
    probed_->setTextIfChanged(kit::shownText(summary));
    // Testing goes before failure and failure before success. The second case asks for failed, not
    // failedOnly: with a matched agent and an error it still picks failedBox_, where failed_ is
    // hidden and only the retry button shows.
    probeNote_->showOnly(testingOnly                ? testing_
                         : !testingOnly && failed   ? failedBox_
                         : rest && !summary.empty() ? probed_
                                                    : nullptr);

    const model::AgentProbe& probe = part_.aiProbe;
    const bool showAuth = rest && !probe.Auth.empty();
    auth_->setVisible(showAuth);
    if (showAuth) syncAuth();

    // A probe without a name shows neither the model select nor the "no models" note, so nothing
    // is said about models before there is a result to speak of.
    const bool named = rest && !probe.Name.empty();
    model_->setVisible(named && !probe.Models.empty());
    if (named && !probe.Models.empty()) {
      model_->setTitle(qs(locales::SettingsAIModel()));
      model_->setDescription(qs(locales::SettingsAIModelHint()));
      const std::string shown = part_.shownModelLabel();
      const SettingsChoices choices = part_.modelChoices();
      // Without a label equal to the shown one, the first choice is selected. With labels "A" and
      // "B" and "B" shown, the loop ends with 1.
      int at = 0;
      for (size_t i = 0; i < choices.labels.size(); ++i) {
        if (choices.labels[i] == shown) at = static_cast<int>(i);
      }
      model_->setChoices(choices.labels, at);
    }
    // Sign-in methods suppress the note too, so an agent that offers them is not also reported as
    // having no models.
    noModels_->setVisible(named && probe.Models.empty() && probe.Auth.empty());
    noModels_->setTextIfChanged(qs(locales::SettingsAINoModels()));
  }

  // Called only when the probe lists at least one method, so the heading never stands above an
  // empty list.
  void syncAuth() {
    authTitle_->setTextIfChanged(qs(locales::SettingsAISignInTitle()));
    signingIn_->setVisible(part_.aiAuthBusy);
    signingIn_->setText(qs(locales::SettingsAISigningIn()));
    authNeeded_->setVisible(part_.aiProbe.NeedsAuth);
    authNeeded_->setTextIfChanged(qs(locales::SettingsAISignInNeeded()));
    const auto& list = part_.aiProbe.Auth;
    // The rows are pooled like the agent cards: made on demand, matched to the list by position
    // and hidden when there are too many.
    while (methodRows_.size() < list.size()) {
      auto* r = new AIMethodRow(
          part_, [this] { acted(); }, methods_);
      methodColumn_->addWidget(r);
      methodRows_.push_back(r);
    }
    for (size_t i = 0; i < methodRows_.size(); ++i) {
      methodRows_[i]->setVisible(i < list.size());
      if (i < list.size()) methodRows_[i]->show(list[i]);
    }
    authErr_->setVisible(!part_.aiAuthErr.empty());
    authErr_->setTextIfChanged(qs(part_.aiAuthErr));
  }

  // ---- profiles ------------------------------------------------------------

  void buildProfiles(QVBoxLayout* group) {
    profilesHead_ = settingsSubhead(card());
    group->addWidget(profilesHead_);
    auto* pick = new SettingsActionRow(card());
    profile_ = aiSelect(220, pick);
    profile_->setObjectName("settings.ai.profile");
    // activated is emitted for a user's choice only, not when code changes the selection. With
    // currentIndexChanged, the selection made by a sync would come back here as if the user had
    // picked it.
    connect(profile_, &QComboBox::activated, this, [this](int index) {
      const SettingsChoices choices = part_.aiProfileChoices();
      if (index < 0 || index >= static_cast<int>(choices.labels.size())) return;
      part_.chooseAIProfileLabel(choices.labels[static_cast<size_t>(index)]);
      acted();
    });
    pick->add(profile_);
    newProfile_ = settingsButton(Icon::Plus, QString(), false, false, pick);
    newProfile_->setObjectName("aiProfileNew");
    onClick(newProfile_, [this] { part_.newAIProfile(); });
    pick->add(newProfile_);
    deleteProfile_ = settingsButton(Icon::Trash, QString(), true, false, pick);
    deleteProfile_->setObjectName("aiProfileDelete");
    onClick(deleteProfile_, [this] { part_.requestDeleteAIProfile(); });
    pick->add(deleteProfile_);
    pick->addSpacer();
    group->addWidget(pick);

    name_ = aiTextField(300, card());
    name_->setObjectName("aiProfileName");
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& t) { part_.aiProfileName = t.toStdString(); });
    nameRow_ = new SettingsIconRow(std::nullopt, name_, card());
    group->addWidget(nameRow_);
    env_ = aiTextField(300, card());
    env_->setObjectName("aiEnvKeys");
    // The text is stored exactly as typed. If it were trimmed here, aiShowText would find field
    // and part unequal at the next sync and rewrite the field under the cursor.
    connect(env_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.aiEnvKeys = t.toStdString();
      acted();
    });
    envRow_ = new SettingsIconRow(std::nullopt, env_, card());
    group->addWidget(envRow_);

    secretRow_ = new SettingsActionRow(card());
    secretKey_ = aiSelect(180, secretRow_);
    secretKey_->setObjectName("aiSecretKey");
    // The items are the key names themselves, so the current text is all the part needs and the
    // index is ignored.
    connect(secretKey_, &QComboBox::activated, this, [this](int) {
      part_.aiSecretKey = secretKey_->currentText().toStdString();
      acted();
    });
    secretRow_->add(secretKey_);
    secretValue_ = aiTextField(220, secretRow_);
    secretValue_->setObjectName("aiSecretValue");
    // Password mode masks only what is drawn. text() still returns the real characters, so the
    // comparison in aiShowText works as for the other fields.
    secretValue_->setEchoMode(QLineEdit::Password);
    connect(secretValue_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.aiSecretValue = t.toStdString();
      acted();
    });
    secretRow_->add(secretValue_);
    saveSecret_ = settingsButton(Icon::Key, QString(), true, false, secretRow_);
    saveSecret_->setObjectName("aiSecretSave");
    onClick(saveSecret_, [this] { part_.saveAISecret(); });
    secretRow_->add(saveSecret_);
    deleteSecret_ = settingsButton(Icon::Trash, QString(), true, false, secretRow_);
    deleteSecret_->setObjectName("aiSecretDelete");
    onClick(deleteSecret_, [this] { part_.deleteAISecret(); });
    secretRow_->add(deleteSecret_);
    secretRow_->addSpacer();
    group->addWidget(secretRow_);
    secretNote_ = aiSmallText(&DesignPalette::TextMuted, true, card());
    secretNote_->setObjectName("aiSecretStatus");
    group->addWidget(secretNote_);
  }

  void syncProfileChoice() {
    const std::string shown = part_.shownAIProfileLabel();
    aiShowChoices(profile_, part_.aiProfileChoices().labels, shown);
  }

  void syncProfiles() {
    profilesHead_->setTextIfChanged(qs(locales::SettingsAIProfiles()));
    profile_->setAccessibleName(qs(locales::SettingsAIProfile()));
    syncProfileChoice();
    newProfile_->setLabel(qs(locales::SettingsAIProfileNew()));
    deleteProfile_->setLabel(qs(locales::SettingsAIProfileDelete()));
    deleteProfile_->setAllowed(!part_.aiProfileID.empty());

    // An empty profile ID means that no profile is active. The name, the variables and the
    // credential row are hidden then, and the delete button is not allowed.
    const bool active = !part_.aiProfileID.empty();
    nameRow_->setVisible(active);
    envRow_->setVisible(active);
    nameRow_->setTitle(qs(locales::SettingsAIProfileName()));
    aiShowText(name_, part_.aiProfileName);
    envRow_->setTitle(qs(locales::SettingsAIProfileEnv()));
    envRow_->setDescription(qs(locales::SettingsAIProfileEnvHint()));
    aiShowText(env_, part_.aiEnvKeys);
    aiShowPlaceholder(env_, locales::SettingsAIProfileEnvPlaceholder());

    // Without an active profile the part is not asked for keys at all, and the empty list hides
    // the credential row and its note.
    const std::vector<std::string> names =
        active ? part_.shownAISecretKeys() : std::vector<std::string>{};
    const bool secrets = !names.empty();
    secretRow_->setVisible(secrets);
    secretNote_->setVisible(secrets);
    // Leaves before the status request, so with no key to show none is made. The hidden widgets
    // keep their former contents until a later sync with keys refreshes them.
    if (!secrets) return;
    // Has to come before aiSecretSet is read below, as the note and the delete button depend on
    // that map.
    part_.ensureAISecretStatus();
    aiShowChoices(secretKey_, names, part_.aiSecretKey);
    secretKey_->setAccessibleName(qs(locales::SettingsAIProfileSecretKey()));
    aiShowText(secretValue_, part_.aiSecretValue);
    aiShowPlaceholder(secretValue_, locales::SettingsAIProfileSecretPlaceholder());
    // find() is used so that looking up a key adds no entry, as operator[] would. A missing key
    // and one mapped to false both count as not stored.
    auto stored = part_.aiSecretSet.find(part_.aiSecretKey);
    const bool has = stored != part_.aiSecretSet.end() && stored->second;
    saveSecret_->setLabel(qs(locales::SettingsAIProfileSecretSave()));
    // Saving needs a value that is more than spaces, deleting needs a stored one, and neither is
    // allowed while a credential operation is running.
    saveSecret_->setAllowed(!part_.aiSecretBusy && !base::TrimSpace(part_.aiSecretValue).empty());
    deleteSecret_->setLabel(qs(locales::SettingsAIProfileSecretDelete()));
    deleteSecret_->setAllowed(!part_.aiSecretBusy && has);
    secretNote_->setTextIfChanged(qs(has ? locales::SettingsAIProfileSecretStored()
                                         : locales::SettingsAIProfileSecretMissing()));
  }

  // ---- commit style --------------------------------------------------------

  void buildStyle(QVBoxLayout* group) {
    style_ = new SettingsSelectRow(Icon::Pencil, card());
    style_->setObjectName("aiCommitStyle");
    style_->onChange([this](int index) {
      // Index 1 stands for the plain style because syncStyle lists it second. The two places must
      // change together; any other index, -1 included, selects the conventional style.
      part_.setAICommitStylePlain(index == 1);
      acted();
    });
    group->addWidget(style_);
  }

  void syncStyle() {
    style_->setTitle(qs(locales::SettingsAICommitStyle()));
    style_->setDescription(qs(locales::SettingsAICommitStyleHint()));
    // Only the exact value "plain" selects the second entry. An empty or unknown style shows as
    // the first.
    style_->setChoices(
        {locales::SettingsAICommitStyleConventional(), locales::SettingsAICommitStylePlain()},
        part_.aiCommitStyle == "plain" ? 1 : 0);
  }

  // ---- advanced ------------------------------------------------------------

  void buildAdvanced(QVBoxLayout* group) {
    toggle_ = linkButton(QString(), false, card());
    toggle_->setObjectName("aiAdvancedToggle");
    // The open state lives in the part and not in the widget, so a tab built later from the same
    // part opens the same way.
    onClick(toggle_, [this] { part_.aiAdvancedOpen = !part_.aiAdvancedOpen; });
    group->addWidget(toggle_, 0, Qt::AlignLeft);
    advanced_ = new QWidget(card());
    QVBoxLayout* v = aiColumn(advanced_, 8);
    advancedHead_ = settingsSubhead(advanced_);
    v->addWidget(advancedHead_);
    command_ = aiTextField(300, advanced_);
    command_->setObjectName("aiCommand");
    // textEdited reports the user's typing only, so the setText in syncAdvanced does not call
    // setAICommand again.
    connect(command_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.setAICommand(t.toStdString());
      acted();
    });
    commandRow_ = new SettingsIconRow(Icon::Terminal, command_, advanced_);
    v->addWidget(commandRow_);
    args_ = aiTextField(300, advanced_);
    args_->setObjectName("aiArgs");
    connect(args_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.setAIArgs(t.toStdString());
      acted();
    });
    argsRow_ = new SettingsIconRow(Icon::Terminal, args_, advanced_);
    v->addWidget(argsRow_);
    auto* actions = new SettingsActionRow(advanced_);
    advDetecting_ = aiSmallText(&DesignPalette::TextMuted, false, actions);
    actions->add(advDetecting_);
    advScan_ = settingsButton(Icon::Refresh, QString(), false, false, actions);
    advScan_->setObjectName("aiScanAgain");
    onClick(advScan_, [this] { rescan(); });
    actions->add(advScan_);
    test_ = settingsButton(Icon::Check, QString(), true, false, actions);
    test_->setObjectName("aiTest");
    // The same call as the retry button's, so both lead to the outcome that syncProbe draws.
    onClick(test_, [this] { part_.probeAgent(); });
    actions->add(test_);
    actions->addSpacer();
    save_ = primaryActionButton(QString(), false, true, actions);
    save_->setObjectName("aiSave");
    save_->setFixedHeight(28);
    onClick(save_, [this] { part_.persistAISettings(true); });
    actions->add(save_);
    v->addWidget(actions);
    testHint_ = aiSmallText(&DesignPalette::TextMuted, true, advanced_);
    v->addWidget(testHint_);
    group->addWidget(advanced_);
  }

  void syncAdvanced() {
    const bool open = part_.aiAdvancedOpen;
    toggle_->setLabel(
        qs(open ? locales::SettingsAIHideAdvanced() : locales::SettingsAIShowAdvanced()));
    advanced_->setVisible(open);
    // While the block is closed its fields may lag behind the part, for example after an agent
    // card is clicked. The first sync with the block open brings them up to date.
    if (!open) return;
    advancedHead_->setTextIfChanged(qs(locales::SettingsAIAdvanced()));
    commandRow_->setTitle(qs(locales::SettingsAICommand()));
    commandRow_->setDescription(qs(locales::SettingsAICommandHint()));
    aiShowText(command_, part_.aiCommand);
    aiShowPlaceholder(command_, locales::SettingsAICommandPlaceholder());
    argsRow_->setTitle(qs(locales::SettingsAIArgs()));
    aiShowText(args_, part_.aiArgs);
    aiShowPlaceholder(args_, locales::SettingsAIArgsPlaceholder());
    advDetecting_->setVisible(part_.aiDetecting);
    advDetecting_->setTextIfChanged(qs(locales::SettingsAIDetecting()));
    // Unlike the link in the agents heading, this button does not wait for a finished scan: it is
    // hidden only while one is running.
    advScan_->setVisible(!part_.aiDetecting);
    advScan_->setLabel(qs(locales::SettingsAIDetect()));
    test_->setLabel(qs(locales::SettingsAITest()));
    // A test needs a command and must not overlap a running one, so a second click during a probe
    // has no effect.
    test_->setAllowed(!part_.aiProbing && !base::TrimSpace(part_.aiCommand).empty());
    save_->setLabel(qs(locales::SettingsAISave()));
    testHint_->setTextIfChanged(qs(locales::SettingsAITestHint()));
  }

  // Held by reference, and the connections made in the build methods use it as well, so the part
  // must outlive the page.
  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  SettingsSwitchRow* enabled_;
  // agents
  TextLabel* agentTitle_;
  TextLabel* detecting_;
  KitButton* scan_;
  TextLabel* pickHint_;
  QWidget* cards_;
  QVBoxLayout* cardColumn_;
  // Position i belongs to part_.aiDetected[i]. The vector may be longer than that list, so a card
  // beyond its end is hidden and must not be used to index it. The widgets themselves are owned by
  // cards_.
  std::vector<AIAgentCard*> cards;
  MessageSlot* agentNote_;
  TextLabel* custom_;
  QWidget* noneBox_;
  TextLabel* none_;
  TextLabel* noneHint_;
  QWidget* probeBox_;
  MessageSlot* probeNote_;
  TextLabel* testing_;
  QWidget* failedBox_;
  TextLabel* failed_;
  TextLabel* probed_;
  KitButton* retry_;
  QWidget* auth_;
  QVBoxLayout* authColumn_;
  TextLabel* authTitle_;
  BusyLabel* signingIn_;
  TextLabel* authNeeded_;
  QWidget* methods_;
  QVBoxLayout* methodColumn_;
  std::vector<AIMethodRow*> methodRows_;
  TextLabel* authErr_;
  SettingsSelectRow* model_;
  TextLabel* noModels_;
  // profiles
  TextLabel* profilesHead_;
  QComboBox* profile_;
  KitButton* newProfile_;
  KitButton* deleteProfile_;
  QLineEdit* name_;
  SettingsIconRow* nameRow_;
  QLineEdit* env_;
  SettingsIconRow* envRow_;
  SettingsActionRow* secretRow_;
  QComboBox* secretKey_;
  QLineEdit* secretValue_;
  KitButton* saveSecret_;
  KitButton* deleteSecret_;
  TextLabel* secretNote_;
  // commit style
  SettingsSelectRow* style_;
  // advanced
  KitButton* toggle_;
  QWidget* advanced_;
  TextLabel* advancedHead_;
  QLineEdit* command_;
  SettingsIconRow* commandRow_;
  QLineEdit* args_;
  SettingsIconRow* argsRow_;
  TextLabel* advDetecting_;
  KitButton* advScan_;
  KitButton* test_;
  KitButton* save_;
  TextLabel* testHint_;
};

}  // namespace

// The page is created without a parent, so it is up to the caller to place it in a widget tree or
// delete it.
std::vector<SettingsPage*> aiParts(SettingsPart& part) {
  return {new AISettingsTab(part)};
}

}  // namespace larkspire::views
