/*
 * Mirrors the framework's current error into a strip of message and action buttons. sync() hides
 * the strip when the message is empty; otherwise it compares message, buttons and locale with what
 * it last showed and rebuilds just what differs. A press goes to pressBannerAction() and then to
 * the acted callback, through which the owner can sync again.
 */
#include "views/framework/widgets/error_banner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/kit/kit.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

ErrorBanner::ErrorBanner(FrameworkPart& fw, QWidget* parent) : QFrame(parent), fw_(fw) {
  setObjectName("errorBanner");
  setAttribute(Qt::WA_StyledBackground);
  setAccessibleName(QStringLiteral("error"));

  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(16, 9, 16, 9);
  row_->setSpacing(10);
  row_->setAlignment(Qt::AlignTop);

  // The icon sits in the middle of the message's first line (11.5 px at a
  // line height of 1.5 is about 17 px).
  auto* icon = new kit::IconView(Icon::Warning, 14, &DesignPalette::Danger, this);
  icon->setFixedSize(14, 14);
  icon->setContentsMargins(0, 0, 0, 0);
  auto* iconBox = new QWidget(this);
  auto* iconCol = new QVBoxLayout(iconBox);
  // The 14 px icon in a 17 px line leaves (17 - 14) / 2 = 1.5 above it, rounded up to 2.
  iconCol->setContentsMargins(0, 2, 0, 0);
  iconCol->addWidget(icon);
  iconCol->addStretch(1);
  row_->addWidget(iconBox, 0, Qt::AlignTop);

  message_ = new kit::TextLabel(QString(), &DesignPalette::Danger, this);
  message_->setObjectName("errorMessage");
  message_->setTextFormat(Qt::RichText);
  message_->setFont(kit::uiFontPx(11.5));
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row_->addWidget(message_, 1, Qt::AlignTop);
  hide();
}

// After the error clears, this still returns the last text, since sync() hides the banner without
// touching shownMsg_.
QString ErrorBanner::message() const {
  return QString::fromStdString(shownMsg_);
}

void ErrorBanner::sync() {
  if (fw_.errorMsg().empty()) {
    setVisible(false);
    return;
  }
  // Escaping runs before the line feeds become break tags; in the other order the tags themselves
  // would be escaped and shown as text.
  if (shownMsg_ != fw_.errorMsg()) {
    shownMsg_ = fw_.errorMsg();
    // Rich text is the label's only way to a line height; the message's
    // own line breaks (lines quoted from Git or a hook) stay breaks.
    message_->setText(QStringLiteral("<div style=\"line-height: 150%;\">%1</div>")
                          .arg(kit::shownLines(shownMsg_).toHtmlEscaped().replace(
                              QLatin1Char('\n'), QStringLiteral("<br>"))));
    message_->setAccessibleName(kit::shownLines(shownMsg_));
  }
  std::string locale = locales::CurrentLocale();
  std::vector<BannerButton> wanted = fw_.errorBannerButtons();
  // A locale change alone also rebuilds, because a button's text is set only when it is built.
  if (wanted != shown_ || locale != locale_) {
    locale_ = std::move(locale);
    // Must run before the move below, which takes the contents out of wanted.
    rebuildButtons(wanted);
    shown_ = std::move(wanted);
  }
  setVisible(true);
}

void ErrorBanner::rebuildButtons(const std::vector<BannerButton>& wanted) {
  // Hidden at once because deleteLater() keeps the old buttons until control returns to the event
  // loop, and they would show beside the new ones.
  for (QPushButton* b : buttons_) {
    b->hide();
    b->deleteLater();  // a button may be the sender of the click being handled
  }
  buttons_.clear();
  for (const BannerButton& want : wanted) {
    const QString label = QString::fromStdString(want.Label());
    QPushButton* b = kit::ghostButton(kit::actionText(want.Label()), this);
    b->setObjectName("errorAction");
    b->setFont(kit::uiFontPx(11.5, 500));
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    // Copied because want belongs to a local vector of sync(), which is gone by the time of a
    // click.
    const BannerAction action = want.Action;
    connect(b, &QPushButton::clicked, this, [this, action] {
      fw_.pressBannerAction(action);
      if (acted_) acted_();
    });
    row_->addWidget(b, 0, Qt::AlignTop);
    buttons_.push_back(b);
  }
}

}  // namespace larkspire::views
