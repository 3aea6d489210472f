/*
 * Builds the bar along a window's bottom and keeps it in step with the chrome's part. The
 * constructor makes the widgets once, without texts; sync() then derives the state and the notices
 * from the part and fills, shows or hides the widgets, so changes reach the screen only when it
 * runs. The two notice buttons leave their own look alone: a click puts a request to the session
 * and calls acted(). The language menu is filled anew at each opening, and its items report
 * through acted() too.
 */
#include "views/chrome/widgets/status_bar.h"

#include <QHBoxLayout>
#include <QMenu>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/chrome/chrome.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/shown_text.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The label starts empty and belongs to parent; the texts come from sync().
kit::TextLabel* text(QWidget* parent, kit::Role colour, QFont font) {
  auto* l = new kit::TextLabel(QString(), colour, parent);
  l->setFont(font);
  return l;
}

// A borderless button holding one warning text.
RowButton* noticeButton(QWidget* parent, kit::TextLabel** label) {
  // The caller gets the button back and the label inside it through label, because sync() needs
  // both: the label for the text, the button for visibility, tooltip and accessible name.
  auto* b = new RowButton("statusLink", 0, 0, 0, parent);
  *label = text(b, &DesignPalette::Warning, kit::uiFontPx(10));
  b->row()->addWidget(*label);
  return b;
}

}  // namespace

StatusBar::StatusBar(ChromePart& part, QWidget* parent) : QFrame(parent), part_(part) {
  setObjectName("statusBar");
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(27);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(10);

  // The dot and its text are one item.
  auto* state = new QHBoxLayout;
  state->setSpacing(6);
  dot_ = new StateDot(this);
  state->addWidget(dot_, 0, Qt::AlignVCenter);
  state_ = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideRight, this);
  state_->setFont(kit::uiFontPx(10.5));
  state_->setObjectName("statusText");
  state->addWidget(state_, 1, Qt::AlignVCenter);
  row->addLayout(state, 0);

  lfsMissing_ = text(this, &DesignPalette::Warning, kit::uiFontPx(10));
  row->addWidget(lfsMissing_);
  lfsPending_ = noticeButton(this, &lfsPendingText_);
  connect(lfsPending_, &QPushButton::clicked, this, [this] {
    // The request goes in before acted(), so whoever is told finds it already there.
    part_.session().requests.ask(repos::PullLFS{});
    acted();
  });
  row->addWidget(lfsPending_);
  batch_ = noticeButton(this, &batchText_);
  connect(batch_, &QPushButton::clicked, this, [this] {
    part_.session().requests.ask(repos::AcknowledgeBatch{});
    acted();
  });
  row->addWidget(batch_);

  row->addStretch(1);

  auto* fetchedRow = new QHBoxLayout;
  fetchedRow->setSpacing(5);
  cloud_ = new kit::IconView(Icon::Cloud, 11, &DesignPalette::TextFaint, this);
  cloud_->setFixedSize(11, 11);
  fetchedRow->addWidget(cloud_, 0, Qt::AlignVCenter);
  fetched_ = text(this, &DesignPalette::TextFaint, kit::uiFontPx(10.5));
  fetched_->setObjectName("fetchedText");
  fetchedRow->addWidget(fetched_, 0, Qt::AlignVCenter);
  row->addLayout(fetchedRow);

  version_ = text(this, &DesignPalette::TextFaint, kit::monoFontPx(10));
  version_->setObjectName("gitVersion");
  row->addWidget(version_);

  language_ = new RowButton("chrome", 24, 0, 0, this);
  language_->setObjectName("languageButton");
  language_->setFixedWidth(24);
  auto* globe = new kit::IconView(Icon::Globe, 13, &DesignPalette::TextFaint, language_);
  globe->setFixedSize(13, 13);
  language_->row()->addWidget(globe, 0, Qt::AlignCenter);
  languageMenu_ = new QMenu(this);
  languageMenu_->setObjectName("languageMenu");
  // Bound to pressed, not clicked, so the menu opens as the mouse button goes down.
  connect(language_, &QPushButton::pressed, this, [this] { openLanguageMenu(); });
  row->addWidget(language_);
}

QMenu* StatusBar::openLanguageMenu() {
  // Filled before sizeHint() is read, since the position below depends on the menu's size.
  fillMenu(*languageMenu_, languageOptions(part_), [this] { acted(); });
  // The bar lies at the window's bottom: the menu opens above the button.
  const QSize size = languageMenu_->sizeHint();
  // Lines up the right edges and puts the menu's bottom at the button's top. For a menu of 180 by
  // 200 and the button's width of 24, the offset is (-156, -200) from the button's top left
  // corner.
  const QPoint at =
      language_->mapToGlobal(QPoint(language_->width() - size.width(), -size.height()));
  languageMenu_->popup(at);
  // The open menu takes the mouse, so the button may miss the release that would raise it again.
  language_->setDown(false);
  return languageMenu_;
}

void StatusBar::sync() {
  std::string locale = locales::CurrentLocale();
  // These texts depend on the language alone, so they are set again only when the locale differs
  // from the last one seen. Everything after this block is refreshed on each call.
  if (locale != locale_) {
    locale_ = std::move(locale);
    lfsMissing_->setToolTip(qs(L::StatusLFSMissingHint()));
    lfsPending_->setToolTip(qs(L::StatusLFSPullHint()));
    batch_->setToolTip(qs(L::StatusBatchInterruptedHint()));
    const QString language = qs(L::SettingsLanguage());
    language_->setToolTip(language);
    language_->setAccessibleName(language);
  }

  const Indicator state = statusState(part_);
  dot_->setRole(dotRole(state.dot));
  state_->setFullText(kit::shownText(state.text));
  setAccessible(*state_, kit::shownText(state.text));

  // All notices come from one call with one time. An empty text means there is nothing to tell,
  // and its widget is hidden.
  const StatusNotices n = statusNotices(part_, base::Time::Now());
  lfsMissing_->setTextIfChanged(qs(n.lfsMissing));
  lfsMissing_->setVisible(!n.lfsMissing.empty());
  lfsPendingText_->setTextIfChanged(qs(n.lfsPending));
  setAccessible(*lfsPending_, qs(n.lfsPending));
  lfsPending_->setVisible(!n.lfsPending.empty());
  batchText_->setTextIfChanged(qs(n.batch));
  setAccessible(*batch_, qs(n.batch));
  batch_->setVisible(!n.batch.empty());

  // The cloud follows the fetch text, so the icon is not left standing alone.
  cloud_->setVisible(!n.fetched.empty());
  fetched_->setVisible(!n.fetched.empty());
  fetched_->setTextIfChanged(qs(n.fetched));
  version_->setVisible(!n.gitVersion.empty());
  version_->setTextIfChanged(qs(n.gitVersion));
}

}  // namespace larkspire::views
