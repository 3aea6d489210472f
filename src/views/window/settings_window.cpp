#include "views/window/settings_window.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <array>
#include <optional>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/frame.h"
#include "views/framework/toasts.h"
#include "views/framework/widgets/confirm_dialog.h"
#include "views/framework/widgets/error_banner.h"
#include "views/kit/brand.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/queued_call.h"
#include "views/kit/retranslate.h"
#include "views/kit/theme.h"
#include "views/kit/toast_layer.h"
#include "views/settings/settings_screen.h"
#include "views/settings/widgets/settings_pages.h"
#include "views/window/settings_forge.h"

namespace larkspire::views {

using namespace kit;

namespace {

constexpr std::array<Icon, kSettingsTabCount> kTabIcons = {Icon::Gear, Icon::Branch, Icon::Sparkle,
                                                           Icon::Sliders, Icon::Info};

// One scrolling page: the tab's parts in a column (padding 16, 16 at the
// bottom 24; gap 16).
struct TabPage {
  QScrollArea* scroll = nullptr;
  std::vector<SettingsPage*> parts;
};

}  // namespace

struct SettingsView::Parts {
  ErrorBanner* banner = nullptr;
  QFrame* header = nullptr;
  QLabel* title = nullptr;
  TextLabel* subtitle = nullptr;
  QFrame* tabStrip = nullptr;
  std::array<KitButton*, kSettingsTabCount> tabs{};
  QStackedWidget* pages = nullptr;
  std::array<TabPage, kSettingsTabCount> tabPages;
  ToastLayer* toasts = nullptr;
  DialogStack* dialogs = nullptr;
  QShortcut* escape = nullptr;

  std::optional<std::string> locale;
  std::optional<bool> dark;
  int shownTab = -1;
  int tabWidth = -1;
  std::unique_ptr<kit::QueuedCall> syncCall;
};

SettingsView::SettingsView(App& app, QWidget* parent)
    : QWidget(parent), app_(app), parts_(new Parts) {
  parts_->syncCall = std::make_unique<kit::QueuedCall>(this, [this] { sync(); });
  Parts& p = *parts_;
  setObjectName("settingsView");
  setAttribute(Qt::WA_StyledBackground);
  setFont(uiFont());
  auto acted = [this] { requestSync(); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  p.banner = new ErrorBanner(app_, this);
  p.banner->setOnActed(acted);
  column->addWidget(p.banner);

  // The header: title and subtitle on Chrome with a line below. Native
  // decorations keep the window's controls out of this row, so its leading
  // padding is the plain 16.
  p.header = new QFrame(this);
  p.header->setObjectName("settingsHeader");
  auto* head = new QVBoxLayout(p.header);
  const int start = static_cast<int>(settingsHeaderStart(0));
  head->setContentsMargins(start, 8, 16, 8);
  head->setSpacing(4);
  p.title = new QLabel(p.header);
  head->addWidget(p.title);
  p.subtitle = new TextLabel(QString(), &DesignPalette::TextMuted, p.header);
  p.subtitle->setFont(uiFontPx(10.5));
  head->addWidget(p.subtitle);
  column->addWidget(p.header);

  // The tab strip.
  auto* stripBox = new QWidget(this);
  auto* stripPad = new QVBoxLayout(stripBox);
  stripPad->setContentsMargins(16, 16, 16, 0);
  p.tabStrip = new QFrame(stripBox);
  p.tabStrip->setObjectName("settingsTabs");
  p.tabStrip->setProperty("kind", "settingsTabs");
  p.tabStrip->setAttribute(Qt::WA_StyledBackground);
  auto* strip = new QHBoxLayout(p.tabStrip);
  strip->setContentsMargins(4, 4, 4, 4);
  strip->setSpacing(4);
  for (int tab = 0; tab < kSettingsTabCount; ++tab) {
    auto* b = new KitButton({.kind = "settingsTab",
                             .height = 28,
                             .padX = 6,
                             .gap = 8,
                             .textPx = 11.5,
                             .weight = 500,
                             .text = &DesignPalette::TextMuted},
                            QString(), p.tabStrip);
    b->setIcon(kTabIcons[static_cast<size_t>(tab)]);
    b->setProperty("selected", false);
    connect(b, &QPushButton::clicked, this, [this, tab] {
      app_.selectSettingsTab(tab);
      requestSync();
    });
    p.tabs[static_cast<size_t>(tab)] = b;
    strip->addWidget(b);
  }
  strip->addStretch(1);
  stripPad->addWidget(p.tabStrip);
  column->addWidget(stripBox);

  // One scroll area per tab, so each keeps its own scroll position.
  p.pages = new QStackedWidget(this);
  const std::array<std::vector<SettingsPage*> (*)(SettingsPart&), kSettingsTabCount> builders = {
      &generalParts, &gitParts, &aiParts, &advancedParts, &aboutParts};
  for (int tab = 0; tab < kSettingsTabCount; ++tab) {
    TabPage& page = p.tabPages[static_cast<size_t>(tab)];
    page.scroll = new QScrollArea(p.pages);
    page.scroll->setObjectName("settingsPage");
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* parts = new QVBoxLayout(content);
    parts->setContentsMargins(16, 16, 16, 24);
    parts->setSpacing(16);
    if (auto build = builders[static_cast<size_t>(tab)]) page.parts = build(app_);
    // The forge tokens follow the Git page's first part.
    if (tab == 1) page.parts.insert(page.parts.begin() + 1, forgeSettingsSection(app_));
    for (SettingsPage* part : page.parts) {
      part->setParent(content);
      part->setOnActed(acted);
      parts->addWidget(part);
    }
    parts->addStretch(1);
    page.scroll->setWidget(content);
    p.pages->addWidget(page.scroll);
  }
  column->addWidget(p.pages, 1);

  // Toasts above the page, the confirmations above everything.
  p.toasts = new ToastLayer(this);
  p.toasts->setOnActed(acted);
  p.dialogs = new DialogStack(app_, this);
  p.dialogs->setOnClosed(acted);
  p.dialogs->registerDialog(
      kConfirmDialog, [this] { return new ConfirmDialog(app_, true); }, 460, 0, true);

  // Escape leaves the window; while a confirmation is shown the stack's own
  // Escape closes it instead (this one is off, so the two never compete).
  p.escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  p.escape->setContext(Qt::WindowShortcut);
  connect(p.escape, &QShortcut::activated, this, [this] {
    // Leaving may close the window and delete this view: run it on the next
    // loop turn, from the application object, never from inside this
    // widget's own handler.
    QMetaObject::invokeMethod(
        qApp,
        [app = &app_, alive = app_.alive()] {
          if (alive.lock()) app->leaveSettings();
        },
        Qt::QueuedConnection);
  });
}

SettingsView::~SettingsView() {
  delete parts_;
}

DialogStack& SettingsView::dialogs() {
  return *parts_->dialogs;
}
ToastLayer& SettingsView::toasts() {
  return *parts_->toasts;
}
KitButton* SettingsView::tabButton(int tab) const {
  return parts_->tabs[static_cast<size_t>(clampSettingsTab(tab))];
}
QScrollArea* SettingsView::tabPage(int tab) const {
  return parts_->tabPages[static_cast<size_t>(clampSettingsTab(tab))].scroll;
}

void SettingsView::sync() {
  Parts& p = *parts_;
  SettingsFrameOut out = beginSettingsFrame(app_);

  const bool dark = applyTheme(*this, out.theme, app_.settings().Density);
  setProperty("larkspireDark", dark);
  const std::string locale = locales::CurrentLocale();
  if (p.dark != dark || p.locale != locale) {
    if (p.locale && p.locale != locale) kit::announceLanguageChange(*this);
    p.dark = dark;
    p.locale = locale;
    p.toasts->setDark(dark);
    p.dialogs->setDark(dark);
    styleDisplayTitle(*p.title, qs(locales::SettingsTitle()), 18, designPalette(dark).Text);
    p.subtitle->setTextIfChanged(qs(locales::SettingsSubtitle()));
    for (int tab = 0; tab < kSettingsTabCount; ++tab) {
      p.tabs[static_cast<size_t>(tab)]->setLabel(qs(settingsTabLabel(tab)));
    }
  }

  p.banner->sync();

  // Tabs: each (width - 60) / 5 wide, at least 56; the shown one raised.
  if (const int w = static_cast<int>(settingsTabWidth(static_cast<float>(width())));
      p.tabWidth != w) {
    p.tabWidth = w;
    for (KitButton* b : p.tabs) b->setFixedWidth(w);
  }
  if (p.shownTab != out.tab) {
    p.shownTab = out.tab;
    for (int tab = 0; tab < kSettingsTabCount; ++tab) {
      KitButton* b = p.tabs[static_cast<size_t>(tab)];
      const bool selected = tab == out.tab;
      b->setProperty("selected", selected);
      b->setTextRole(selected ? &DesignPalette::Text : &DesignPalette::TextMuted);
      b->style()->unpolish(b);
      b->style()->polish(b);
    }
    p.pages->setCurrentIndex(out.tab);
  }
  // Every part of the shown tab, hidden ones too: a part decides itself
  // whether it shows (the Updates section needs an updates service).
  for (SettingsPage* part : p.tabPages[static_cast<size_t>(out.tab)].parts) part->sync();

  // Toasts start below the tab strip (and the banner and header above it),
  // so they never cover a tab's label. (Measured from the size hints: the
  // banner may have appeared this sync.)
  const int bannerHeight = p.banner->isVisibleTo(this) ? p.banner->sizeHint().height() : 0;
  const int stripBottom = p.tabStrip->parentWidget()->sizeHint().height();
  p.toasts->setTopMargin(bannerHeight + p.header->sizeHint().height() + stripBottom + 8);
  p.toasts->setAnimated(!out.finishAnimations);
  if (out.toast) {
    ToastSpec toast;
    toast.ID = *out.toast;
    toast.Title = *out.toast;
    p.toasts->add(std::move(toast));
  }
  for (const std::string& id : out.withdrawnToasts) p.toasts->withdraw(id);
  p.dialogs->setAnimated(!out.finishAnimations);
  p.dialogs->sync(out.confirm ? std::vector<DialogID>{kConfirmDialog} : std::vector<DialogID>{});
  p.escape->setEnabled(p.dialogs->shown().empty());
}

void SettingsView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  requestSync();  // the tabs' width follows the window's
}

void SettingsView::requestSync() {
  parts_->syncCall->request();
}

}  // namespace larkspire::views
