/*
 * Lays out the centred brand and repository name with a sync indicator at the right end, and keeps
 * them current. sync() reads the session and the chrome's part, redraws the logo only when its
 * inputs changed, and starts or stops the timer as a repository opens or closes. The timer changes
 * no widget itself: it calls the tick callback, and the owner decides what to refresh.
 */
#include "views/chrome/widgets/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "locales/catalog_gen.h"
#include "views/chrome/chrome.h"
#include "views/kit/brand.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

TitleBar::TitleBar(ChromePart& part, QWidget* parent) : QFrame(parent), part_(part) {
  setObjectName("titleRow");
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(38);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(5);
  row->addStretch(1);

  // The brand group sits in the middle: the indicator's group grows as the
  // leading spacer does.
  logo_ = new QLabel(this);
  logo_->setFixedSize(16, 16);
  row->addWidget(logo_, 0, Qt::AlignVCenter);
  wordmark_ = new kit::TextLabel(qs(locales::AppName()), &DesignPalette::TextSoft, this);
  wordmark_->setFont(wordmarkFont(12.5));
  auto* slash = new kit::TextLabel(QStringLiteral("/"), &DesignPalette::TextFaint, this);
  slash->setFont(kit::uiFontPx(10.5));
  name_ = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideMiddle, this);
  name_->setObjectName("titleRepoName");
  name_->setFont(kit::monoFontPx(11));
  for (QWidget* w : {static_cast<QWidget*>(wordmark_), static_cast<QWidget*>(slash),
                     static_cast<QWidget*>(name_)}) {
    row->addWidget(w, 0, Qt::AlignVCenter);
  }

  indicator_ = new QWidget(this);
  auto* end = new QHBoxLayout(indicator_);
  end->setContentsMargins(0, 0, 0, 0);
  end->setSpacing(5);
  // Takes up the group's spare width, which pushes the dot and its text to the right edge.
  end->addStretch(1);
  dot_ = new StateDot(indicator_);
  end->addWidget(dot_, 0, Qt::AlignVCenter);
  text_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, indicator_);
  text_->setObjectName("titleIndicator");
  text_->setFont(kit::uiFontPx(10.5));
  end->addWidget(text_, 0, Qt::AlignVCenter);
  row->addWidget(indicator_, 1);

  // Only set up here; sync() starts it. The callback is looked up at each timeout, so it may be
  // set later, and without one a tick does nothing.
  timer_ = new QTimer(this);
  timer_->setInterval(30'000);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (tick_) tick_();
  });
}

void TitleBar::sync() {
  const DesignPalette& palette = currentPalette(*this);
  // Compares addresses, not colours: dark holds only if currentPalette() returns the very object
  // that designPalette(true) does.
  const bool dark = &palette == &designPalette(true);
  // dark_ starts without a value, which differs from both true and false, so the first call draws
  // the logo. Later a theme change or a move to a screen with another pixel ratio does.
  if (dark_ != dark || dpr_ != devicePixelRatioF()) {
    dark_ = dark;
    dpr_ = devicePixelRatioF();
    logo_->setPixmap(brandLogo(dark, 16, dpr_));
  }
  wordmark_->setTextIfChanged(qs(locales::AppName()));
  const SessionPart& s = part_.session();
  const std::string name = s.gitRepo ? s.gitRepo->Name : std::string();
  // With no repository, or one without a name, a dash keeps the place after the slash filled.
  name_->setFullText(name.empty() ? QStringLiteral("—") : kit::shownText(name));

  // The compact layout hides the indicator's content; its group still
  // grows, so the brand stays in the middle.
  const Indicator ind = titleIndicator(part_, base::Time::Now());
  dot_->setVisible(!s.compactLayout());
  text_->setVisible(!s.compactLayout());
  dot_->setRole(dotRole(ind.dot));
  text_->setTextIfChanged(kit::shownText(ind.text));

  const bool open = repoOpen(s);
  // Calling start() on a running timer would begin its interval again: with a sync every 10 s, the
  // 30 s timeout would never come. Hence the check for an active timer.
  if (open && !timer_->isActive()) timer_->start();
  if (!open && timer_->isActive()) timer_->stop();
}

}  // namespace larkspire::views
