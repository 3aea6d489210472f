/*
 * Builds the row of main controls and turns clicks into changes of the view state. A click calls
 * the chrome's part or the session, or asks for a request, and then acted() tells the owner, which
 * is expected to redraw. sync() goes the other way: it takes one ToolbarState from the part and
 * sets every label, badge and button from it. The popovers follow the same path, since a click
 * only changes the part and the next sync() makes the popover if its flag is set. The Sync menu is
 * filled when it opens, not in sync().
 */
#include "views/chrome/widgets/toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/ai/requests.h"
#include "views/branches/requests.h"
#include "views/chrome/chrome.h"
#include "views/chrome/widgets/popovers.h"
#include "views/framework/format.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/sync/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

QLabel* badge(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setProperty("kind", "badge");
  l->setFont(kit::uiFontPx(10, 500));
  return l;
}

// Sets the label only when it differs (a label change lays the row out).
void label(kit::KitButton& b, const QString& text) {
  if (b.label() != text) b.setLabel(text);
}

// The fixed size keeps the layout from stretching or squeezing the icon.
kit::IconView* icon(Icon which, int size, kit::Role colour, QWidget* parent) {
  auto* i = new kit::IconView(which, size, colour, parent);
  i->setFixedSize(size, size);
  return i;
}

// Adds the widgets from left to right with no stretch, each centred on the row's height.
void addRow(RowButton* button, std::initializer_list<QWidget*> content) {
  for (QWidget* w : content) button->row()->addWidget(w, 0, Qt::AlignVCenter);
}

void showIf(QWidget* w, bool shown) {
  w->setVisible(shown);
}

}  // namespace

// Most labels and tooltips are left empty here and filled by sync(), so the toolbar needs one
// sync() before it is shown.
Toolbar::Toolbar(ChromePart& part, QWidget* overlay, QWidget* parent)
    : QFrame(parent), part_(part) {
  setObjectName("toolbar");
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(48);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(10);

  listButton_ = kit::toolButton(Icon::List, QString(), QString(), false, this);
  connect(listButton_, &QPushButton::clicked, this, [this] {
    // The state changes first and acted() comes last, as in each handler below, so a redraw
    // started by acted() reads the new state.
    part_.toggleQueue();
    acted();
  });
  row->addWidget(listButton_);

  repoButton_ = new RowButton("chrome", 28, 7, 6, this);
  repoButton_->setObjectName("repoButton");
  repoPrefix_ =
      new kit::TextLabel(QStringLiteral("larkspire /"), &DesignPalette::TextFaint, repoButton_);
  repoPrefix_->setFont(kit::monoFontPx(10.5));
  repoName_ = new ElidedLabel(&DesignPalette::Text, Qt::ElideMiddle, repoButton_);
  repoName_->setFont(kit::uiFontPx(12.5));
  // Caps the width a long name can take from the rest of the row. The label elides in the middle,
  // so both the start and the end of the name stay readable.
  repoName_->setMaximumWidth(260);
  addRow(repoButton_, {repoPrefix_, repoName_,
                       icon(Icon::ChevronDown, 12, &DesignPalette::TextFaint, repoButton_)});
  connect(repoButton_, &QPushButton::clicked, this, [this] {
    part_.revealRepoSwitcher();
    acted();
  });
  row->addWidget(repoButton_);

  branchButton_ = new RowButton("branchPill", 26, 9, 6, this);
  branchButton_->setObjectName("branchButton");
  branchLabel_ = new ElidedLabel(&DesignPalette::TextSoft, Qt::ElideRight, branchButton_);
  branchLabel_->setFont(kit::monoFontPx(11));
  branchLabel_->setMaximumWidth(220);
  addRow(branchButton_,
         {icon(Icon::Branch, 13, &DesignPalette::TextMuted, branchButton_), branchLabel_,
          icon(Icon::ChevronDown, 12, &DesignPalette::TextFaint, branchButton_)});
  connect(branchButton_, &QPushButton::clicked, this, [this] {
    part_.toggleBranchPopover();
    acted();
  });
  row->addWidget(branchButton_);

  aheadBehind_ = new kit::AheadBehind(0, 0, this);
  row->addWidget(aheadBehind_);
  shallow_ = badge(this);
  row->addWidget(shallow_);
  detached_ = badge(this);
  row->addWidget(detached_);
  newBranch_ = kit::ghostButton(QString(), this);
  newBranch_->setObjectName("newBranchButton");
  newBranch_->setFont(kit::uiFontPx(11.5, 500));
  connect(newBranch_, &QPushButton::clicked, this, [this] {
    part_.session().requests.ask(branches::OpenCreate{});
    acted();
  });
  row->addWidget(newBranch_);

  row->addStretch(1);

  syncButton_ = kit::toolButton(Icon::Refresh, QString(), QString(), false, this);
  syncButton_->setObjectName("syncButton");
  // Qt emits customContextMenuRequested only under this policy; without it the menu below would
  // never open.
  syncButton_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(syncButton_, &QPushButton::clicked, this, [this] {
    SessionPart& s = part_.session();
    // Asked at the time of the click, not taken from the label last drawn: if there is something
    // to cancel the click cancels it, otherwise it asks for a fetch.
    if (s.syncCancel()) {
      s.cancelSync();
    } else {
      s.requests.ask(sync::Fetch{});
    }
    acted();
  });
  connect(syncButton_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // No menu while a sync can be cancelled. The position arrives in the button's own coordinates,
    // while popup() wants global ones.
    if (!part_.session().syncCancel()) {
      openSyncMenu(syncButton_->mapToGlobal(at));
    }
  });
  row->addWidget(syncButton_);
  syncMenu_ = new QMenu(this);
  syncMenu_->setObjectName("syncMenu");

  spinner_ = new kit::Spinner(&DesignPalette::TextMuted, 12, this);
  row->addWidget(spinner_);

  // The palette's key is Ctrl on Linux: the hint is the running system's.
  commandButton_ = kit::toolButton(Icon::Search, QString(),
                                   qs(shortcutFor(runningSystem(), {"⌘", "K"})), false, this);
  connect(commandButton_, &QPushButton::clicked, this, [this] {
    part_.session().openPalette();
    acted();
  });
  row->addWidget(commandButton_);
  aiButton_ = kit::toolButton(Icon::Sparkle, QString(), QString(), false, this);
  connect(aiButton_, &QPushButton::clicked, this, [this] {
    part_.session().requests.ask(ai::ToggleRail{});
    acted();
  });
  row->addWidget(aiButton_);
  settingsButton_ = kit::toolButton(Icon::Gear, QString(), QString(), false, this);
  connect(settingsButton_, &QPushButton::clicked, this, [this] {
    part_.session().Preferences();
    acted();
  });
  row->addWidget(settingsButton_);

  // Without an overlay the popovers are laid over the toolbar itself.
  overlay_ = overlay ? overlay : this;
}

void Toolbar::setOnActed(std::function<void()> acted) {
  acted_ = std::move(acted);
}

void Toolbar::setPopoverCeiling(QWidget* ceiling) {
  // Only stored, for makePopover() to hand on, so it has to be set before a popover first opens.
  ceiling_ = ceiling;
}

void Toolbar::setPopoverFocusReturn(std::function<void(QWidget* was)> fn) {
  // Kept for popovers still to be made and passed to those that exist, so this may be called at
  // any time.
  focusReturn_ = std::move(fn);
  if (repoPopover_) repoPopover_->setFocusReturn(focusReturn_);
  if (branchPopover_) branchPopover_->setFocusReturn(focusReturn_);
}

// The popovers are made the first time they open: most starts open neither,
// and every widget made at start is one more for Qt to polish.
template <typename P>
void Toolbar::makePopover(P*& popover, QWidget* anchor) {
  // popover is a reference to the member, so this assignment is also what marks it as made: sync()
  // makes one only while the pointer is null. P needs a constructor taking the part and the
  // overlay.
  popover = new P(part_, overlay_);
  popover->setAnchor(anchor);
  popover->setCeiling(ceiling_);
  // Goes through the toolbar's acted(), which looks up the callback when it runs, so one set after
  // the popover was made is used too.
  popover->setOnActed([this] { acted(); });
  popover->setFocusReturn(focusReturn_);
}

void Toolbar::acted() {
  // Without a callback a click still changes the state, but nobody is told.
  if (acted_) acted_();
}

QMenu* Toolbar::openSyncMenu(const QPoint& global) {
  // Refilled at each opening, so the items match the part as it is now.
  fillMenu(*syncMenu_, syncMenu(part_), [this] { acted(); });
  syncMenu_->popup(global);
  return syncMenu_;
}

void Toolbar::sync() {
  // Taken once, so all the widgets below are set from the same view of the state.
  const ToolbarState t = toolbarState(part_);

  std::string locale = locales::CurrentLocale();
  // Covers the texts that depend on the language alone. Those that also depend on the state are
  // set further down on each call.
  if (locale != locale_) {
    locale_ = std::move(locale);
    const QString changes = qs(L::WorkbenchChanges());
    setTip(*listButton_, changes);
    setAccessible(*listButton_, changes);
    setTip(*repoButton_, qs(L::WorkbenchOpenRepo()));
    setTip(*branchButton_, qs(L::WorkbenchBranches()));
    shallow_->setText(qs(L::WorkbenchShallow()));
    detached_->setText(qs(L::WorkbenchDetached()));
    newBranch_->setText(kit::actionText(L::WorkbenchNewBranch()));
    label(*commandButton_, qs(L::ToolbarCommand()));
    const QString settings = qs(L::SettingsTitle());
    setTip(*settingsButton_, settings);
    setAccessible(*settingsButton_, settings);
  }

  showIf(listButton_, t.listButton);
  showIf(repoButton_, t.repoChrome);
  // The compact layout drops the prefix and keeps the name.
  repoPrefix_->setVisible(!t.compact);
  repoName_->setFullText(kit::shownText(t.repoName));
  repoName_->setRole(t.repoNameMuted ? &DesignPalette::TextMuted : &DesignPalette::Text);
  setAccessible(*repoButton_, kit::shownText(t.repoAccessible));

  showIf(branchButton_, t.branchButton);
  branchLabel_->setFullText(kit::shownText(t.branchLabel));
  // For the branch label main, the accessible name is the translated word for branches followed by
  // ": main", so a screen reader says what the bare name refers to.
  setAccessible(*branchButton_, kit::shownText(L::WorkbenchBranches() + ": " + t.branchLabel));
  showIf(aheadBehind_, t.aheadBehind);
  // Hidden counts are left as they were; they are set again on the call that shows them.
  if (t.aheadBehind) aheadBehind_->setCounts(static_cast<int>(t.ahead), static_cast<int>(t.behind));
  showIf(shallow_, t.shallow);
  showIf(detached_, t.detached);
  // Offered only with a detached head, next to the badge that says so.
  showIf(newBranch_, t.detached);

  showIf(syncButton_, t.syncChrome);
  // Depends on both the language and the running sync, so it stays outside the locale block.
  // label() skips the call when the text is the same.
  label(*syncButton_, qs(t.syncRunning ? L::WorkbenchSyncCancel() : L::WorkbenchSync()));
  syncButton_->setBusy(t.syncRunning);
  syncButton_->setAllowed(t.syncEnabled);
  showIf(spinner_, t.spinner);

  label(*aiButton_, t.aiLabel ? QStringLiteral("AI") : QString());
  // Set even when the visible label is dropped, so the button keeps a name when only its icon
  // shows.
  setAccessible(*aiButton_, QStringLiteral("AI"));

  // Made before the sync() calls below, so a new popover gets its content in the same pass.
  if (part_.repoPopoverOpen && !repoPopover_) makePopover(repoPopover_, repoButton_);
  if (part_.branchPopoverOpen && !branchPopover_) makePopover(branchPopover_, branchButton_);
  // Runs for a popover once it exists, whether or not its flag is set, so one whose flag was just
  // cleared is brought up to date too.
  if (repoPopover_) repoPopover_->sync();
  if (branchPopover_) branchPopover_->sync();
}

}  // namespace larkspire::views
