// The automation server's section of the Advanced tab: the switch and the
// port, the live status with the endpoint, the token (masked unless shown)
// with its copy and rotation, and the security note. Shown only when the
// window has an automation service. While it is visible a timer reads the
// server's status every 1.5 s and redraws when it changed, so a server that
// fails on its own shows it without a click.

#include <QHideEvent>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

#include "locales/catalog_gen.h"
#include "views/kit/bind.h"
#include "views/kit/qt_text.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/settings/settings_screen.h"
#include "views/settings/widgets/settings_pages.h"
#include "views/settings/widgets/settings_rows.h"

namespace larkspire::views {

using namespace kit;

namespace {

// The timer compares the status at this pace, so a change the user did not cause shows up after at
// most about this long.
constexpr int kStatusIntervalMs = 1500;

// A port field that leaves the wheel to the page unless it has the focus.
class PortField : public QSpinBox {
 public:
  explicit PortField(QWidget* parent) : QSpinBox(parent) {
    setObjectName("mcpPort");
    // StrongFocus takes focus by click and Tab but not by the wheel. With the spin box's default
    // policy a wheel turn would focus the field first, and the check in wheelEvent would then let
    // it change the port.
    setFocusPolicy(Qt::StrongFocus);
    setRange(1024, 65535);
    setSingleStep(1);
    // valueChanged then waits until the number is committed (Enter, focus loss, interpretText), so
    // half-typed ports do not reach the draft. This is why takePort exists.
    setKeyboardTracking(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setFixedSize(120, 28);
  }

 protected:
  // An ignored wheel event travels on to the parent widget, so the page can scroll past the field
  // without changing the port.
  void wheelEvent(QWheelEvent* e) override {
    if (hasFocus()) {
      QSpinBox::wheelEvent(e);
    } else {
      e->ignore();
    }
  }
};

TextLabel* smallText(QWidget* parent) {
  auto* l = new TextLabel(QString(), &DesignPalette::TextMuted, parent);
  l->setFont(uiFontPx(10.5));
  l->setWordWrap(true);
  l->setContentsMargins(4, 4, 4, 4);
  return l;
}

// The constructor builds the widgets with empty texts, and sync() fills them from the part on each
// pass. User actions go the other way: a handler calls the part, then acted(), which asks for the
// redraw that shows the result. A new handler that leaves out acted() would change the state
// without asking for that redraw.
class MCPPart : public SettingsPage {
 public:
  explicit MCPPart(SettingsPart& part) : part_(part), session_(part.session()) {
    // The widget tests look the section up by this name and the token line by "mcpToken", so
    // renaming either breaks them.
    setObjectName("settingsMCP");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new SettingsSection(Icon::Terminal, this);
    QWidget* card = section_->card();
    QVBoxLayout* groups = settingsGroups(section_->body());

    // The server: switch, port and Apply.
    QVBoxLayout* server = settingsGroup(groups);
    enabled_ = new SettingsSwitchRow(Icon::Terminal, card);
    enabled_->onChange([this](bool on) {
      // The port goes into the draft before the part is told to switch, so a number still being
      // typed is there when it acts.
      takePort();
      part_.setMCPEnabled(on);
      acted();
    });
    server->addWidget(enabled_);
    port_ = new PortField(card);
    // Keeps the draft equal to the committed number. The draft is a double, which holds each port
    // in the range exactly, and sync() casts it back.
    connect(port_, &QSpinBox::valueChanged, this,
            [this](int value) { part_.mcpPortDraft = static_cast<double>(value); });
    portRow_ = new SettingsIconRow(Icon::Terminal, port_, card);
    server->addWidget(portRow_);
    auto* applyRow = new SettingsActionRow(card);
    apply_ = settingsButton(Icon::Check, QString(), false);
    apply_->setObjectName("mcpApply");
    connect(apply_, &QPushButton::clicked, this, [this] {
      takePort();
      part_.applyMCPPort();
      acted();
    });
    applyRow->add(apply_);
    applyRow->addSpacer();
    server->addWidget(applyRow);

    // The status and the endpoint.
    QVBoxLayout* status = settingsGroup(groups);
    // Two rows for the two values sync() passes, status and endpoint. A third value would need the
    // count raised here, as surplus values are not shown.
    statusRows_ = std::make_unique<SettingsValueRows>(2, status, card);
    auto* endpointRow = new SettingsActionRow(card);
    copyEndpoint_ = settingsButton(Icon::Copy, QString(), false);
    copyEndpoint_->setObjectName("mcpCopyEndpoint");
    connect(copyEndpoint_, &QPushButton::clicked, this, [this] {
      part_.copyMCPEndpoint();
      acted();
    });
    endpointRow->add(copyEndpoint_);
    endpointRow->addSpacer();
    status->addWidget(endpointRow);

    // The token.
    QVBoxLayout* token = settingsGroup(groups);
    reveal_ = new SettingsSwitchRow(Icon::Key, card);
    reveal_->onChange([this](bool on) {
      part_.setMCPTokenRevealed(on);
      acted();
    });
    token->addWidget(reveal_);
    tokenLine_ = new TextLabel(QString(), &DesignPalette::TextMuted, card);
    tokenLine_->setObjectName("mcpToken");
    tokenLine_->setFont(monoFontPx(10));
    tokenLine_->setWordWrap(true);
    tokenLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tokenLine_->setContentsMargins(28, 4, 4, 4);
    token->addWidget(tokenLine_);
    auto* tokenRow = new SettingsActionRow(card);
    copyToken_ = settingsButton(Icon::Copy, QString(), false);
    copyToken_->setObjectName("mcpCopyToken");
    connect(copyToken_, &QPushButton::clicked, this, [this] {
      part_.copyMCPToken();
      acted();
    });
    tokenRow->add(copyToken_);
    rotate_ = settingsButton(Icon::Refresh, QString(), false);
    rotate_->setObjectName("mcpRotateToken");
    connect(rotate_, &QPushButton::clicked, this, [this] {
      part_.rotateMCPToken();
      acted();
    });
    tokenRow->add(rotate_);
    tokenRow->addSpacer();
    token->addWidget(tokenRow);

    // The note.
    note_ = smallText(card);
    settingsGroup(groups)->addWidget(note_);
    column->addWidget(section_);

    timer_ = new QTimer(this);
    timer_->setInterval(kStatusIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] {
      // A copy and not a reference, because the refresh works on the same part and the comparison
      // needs the values from before it. If Running goes from true to false, this tick asks for
      // one redraw; the next tick finds equal values and stays quiet. Status fields other than
      // these three do not cause a redraw from here.
      const model::MCPStatus shown = part_.mcpStatus;
      part_.refreshMCPStatus();
      if (!(part_.mcpStatus.Running == shown.Running &&
            part_.mcpStatus.Endpoint == shown.Endpoint &&
            part_.mcpStatus.LastError == shown.LastError)) {
        acted();
      }
    });
  }

  // Without a service the section hides and its widgets are left as they are. Becoming visible or
  // hidden also starts or stops the timer, through showEvent and hideEvent.
  void sync() override {
    const bool available = session_.services().MCP != nullptr;
    setVisible(available);
    if (!available) return;
    // Refreshed before the texts are set, so a redraw asked for by another action also shows the
    // current status. The reference below reads the refreshed value.
    part_.refreshMCPStatus();
    const model::MCPStatus& status = part_.mcpStatus;

    section_->setTitle(qs(locales::SettingsMCP()));
    enabled_->setTitle(qs(locales::SettingsMCPEnabled()));
    enabled_->setDescription(qs(locales::SettingsMCPEnabledHint()));
    // The saved setting, not the running state.
    enabled_->setValue(session_.settings().MCP.Enabled);
    portRow_->setTitle(qs(locales::SettingsMCPPort()));
    portRow_->setDescription(qs(locales::SettingsMCPPortHint()));
    kit::bindValue(port_, static_cast<int>(part_.mcpPortDraft));
    apply_->setLabel(qs(locales::SettingsMCPApply()));
    // Two flags are at work: mcpApplyBusy concerns this button alone, while mcpBusy also bars
    // copying and rotating the token further down.
    apply_->setBusy(part_.mcpApplyBusy);
    apply_->setAllowed(!part_.mcpBusy);

    statusRows_->setValues({{locales::SettingsMCPStatus(), mcpStatusText(status)},
                            {locales::SettingsMCPEndpoint(), status.Endpoint}});
    copyEndpoint_->setLabel(qs(locales::SettingsMCPCopyEndpoint()));

    reveal_->setTitle(qs(locales::SettingsMCPShowToken()));
    reveal_->setDescription(qs(locales::SettingsMCPTokenHint()));
    reveal_->setValue(part_.mcpTokenReveal);
    tokenLine_->setTextIfChanged(qs(mcpTokenLine(part_)));
    copyToken_->setLabel(qs(locales::SettingsMCPCopyToken()));
    copyToken_->setAllowed(!part_.mcpBusy);
    rotate_->setLabel(qs(locales::SettingsMCPRotateToken()));
    rotate_->setBusy(part_.mcpRotateBusy);
    rotate_->setAllowed(!part_.mcpBusy);
    note_->setTextIfChanged(qs(locales::SettingsMCPSecurityNote()));
  }

 protected:
  // The timer runs while the section can be seen. Show and hide events also arrive when an
  // ancestor such as the tab or the window changes, so a hidden page does not poll.
  void showEvent(QShowEvent* e) override {
    SettingsPage::showEvent(e);
    timer_->start();
  }
  void hideEvent(QHideEvent* e) override {
    SettingsPage::hideEvent(e);
    timer_->stop();
  }

 private:
  // A number typed but not yet committed counts: Apply and the switch act on
  // what the field shows.
  void takePort() {
    // Commits the typed text. Text outside the range falls back to the last valid value: with
    // 47123 in the field, typing 80 and clicking Apply gives 47123 again.
    port_->interpretText();
    // Written even when the commit changed nothing, since valueChanged is silent then and the
    // draft could differ from the field.
    part_.mcpPortDraft = static_cast<double>(port_->value());
  }

  // Held by reference, and session_ is reached through it, so the part has to outlive this widget.
  SettingsPart& part_;
  SessionPart& session_;
  SettingsSection* section_;
  SettingsSwitchRow* enabled_;
  PortField* port_;
  SettingsIconRow* portRow_;
  KitButton* apply_;
  // The holder is owned here, while the rows it points to are children of the card and are deleted
  // by Qt with it.
  std::unique_ptr<SettingsValueRows> statusRows_;
  KitButton* copyEndpoint_;
  SettingsSwitchRow* reveal_;
  TextLabel* tokenLine_;
  KitButton* copyToken_;
  KitButton* rotate_;
  TextLabel* note_;
  QTimer* timer_;
};

}  // namespace

// The page comes back without a parent, so the caller has to place it in a widget tree or delete
// it.
SettingsPage* mcpPart(SettingsPart& part) {
  return new MCPPart(part);
}

}  // namespace larkspire::views
