/*
 * Shows the framework's pending confirmation and hands the user's answer back to it. The
 * constructor builds the widgets once; sync() then fetches the confirmation again and fills in
 * texts, tone and button state. A click calls confirmCancel() or confirmAccept() on the framework,
 * and the dialog neither closes itself nor changes its own look there. There is one action button
 * per tone, and a sync with a pending confirmation leaves just one of the two visible.
 */
#include "views/framework/widgets/confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/framework/confirm.h"
#include "views/framework/framework_part.h"
#include "views/kit/brand.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

using namespace kit;

namespace {

// Warning leaves the switch and shares the final return, so a value outside the enumerators gets
// that icon too. With no default label, compilers can warn when a new enumerator has no case.
Icon iconOf(ConfirmIcon icon) {
  switch (icon) {
    case ConfirmIcon::Refresh:
      return Icon::Refresh;
    case ConfirmIcon::Trash:
      return Icon::Trash;
    case ConfirmIcon::Sparkle:
      return Icon::Sparkle;
    case ConfirmIcon::Undo:
      return Icon::Undo;
    case ConfirmIcon::Branch:
      return Icon::Branch;
    case ConfirmIcon::Cloud:
      return Icon::Cloud;
    case ConfirmIcon::Warning:
      break;
  }
  return Icon::Warning;
}

// The grey box of the note; its colour follows the theme when it paints.
class NoteBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(designOf(this).Chrome);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
};

}  // namespace

// The round badge: amber for a normal kind, red for a destructive one.
class ConfirmDialog::Badge : public QWidget {
 public:
  explicit Badge(QWidget* parent) : QWidget(parent) {
    setFixedSize(30, 30);
    icon_ = new IconView(Icon::Warning, 15, &DesignPalette::Warning, this);
    // Centring gives (30 - 15) / 2 = 7.5, taken as 7, which leaves 7 px left and above and 8 px
    // right and below.
    icon_->setGeometry(7, 7, 15, 15);
  }
  void set(Icon icon, bool danger) {
    icon_->setIcon(icon);
    icon_->setRole(danger ? &DesignPalette::Danger : &DesignPalette::Warning);
    // Only the round background depends on danger_, so the badge repaints just when the tone
    // flips; the icon view gets its icon and role on each call.
    if (danger_ != danger) {
      danger_ = danger;
      update();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const DesignPalette& d = designOf(this);
    p.setBrush(danger_ ? d.DangerWash : d.WarnWash);
    p.drawEllipse(rect());
  }

 private:
  IconView* icon_;
  bool danger_ = false;
};

ConfirmDialog::ConfirmDialog(FrameworkPart& fw, bool settingsWindow, QWidget* parent)
    : QWidget(parent), fw_(fw), settingsWindow_(settingsWindow) {
  setObjectName("confirmDialog");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(11);
  badge_ = new Badge(this);
  top->addWidget(badge_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = new TextLabel(QString(), &DesignPalette::Text, this);
  title_->setObjectName("confirmTitle");
  title_->setFont(displayTitleFont(20));
  title_->setTextFormat(Qt::RichText);
  title_->setWordWrap(true);
  message_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
  message_->setObjectName("confirmMessage");
  message_->setFont(uiFontPx(12));
  message_->setTextFormat(Qt::RichText);
  message_->setWordWrap(true);
  texts->addWidget(title_);
  texts->addWidget(message_);
  top->addLayout(texts, 1);
  col->addLayout(top);

  noteBox_ = new NoteBox(this);
  auto* noteLayout = new QVBoxLayout(noteBox_);
  noteLayout->setContentsMargins(9, 7, 9, 7);
  note_ = new TextLabel(QString(), &DesignPalette::TextFaint, noteBox_);
  note_->setObjectName("confirmNote");
  note_->setFont(monoFontPx(10));
  note_->setWordWrap(true);
  noteLayout->addWidget(note_);
  col->addSpacing(12);
  col->addWidget(noteBox_);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 16, 0, 0);
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = secondaryButton(qs(locales::ActionCancel()), false, false, this);
  cancel_->setObjectName("confirmCancel");
  danger_ = new KitButton({.kind = "danger",
                           .height = 28,
                           .padX = 12,
                           .textPx = 11,
                           .weight = 500,
                           .text = &DesignPalette::AccentText},
                          QString(), this);
  danger_->setObjectName("confirmAction");
  primary_ = primaryActionButton(QString(), false, true, this);
  // Shares its object name with danger_, so a lookup by name can return the hidden one;
  // actionButton() tells which is shown.
  primary_->setObjectName("confirmAction");
  // The action is the default: focus enters on it and Enter presses it.
  danger_->setDefault(true);
  primary_->setDefault(true);
  buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
  buttons->addWidget(danger_, 0, Qt::AlignVCenter);
  buttons->addWidget(primary_, 0, Qt::AlignVCenter);
  col->addLayout(buttons);

  connect(cancel_, &QPushButton::clicked, this, [this] { fw_.confirmCancel(); });
  for (KitButton* b : {danger_, primary_}) {
    connect(b, &QPushButton::clicked, this, [this] { fw_.confirmAccept(); });
  }
  sync();
}

// isVisibleTo() reads the visibility sync() set relative to the dialog, so the answer also holds
// while the dialog itself is hidden, when isVisible() would be false for both.
KitButton* ConfirmDialog::actionButton() const {
  return danger_->isVisibleTo(this) ? danger_ : primary_;
}

QString ConfirmDialog::noteText() const {
  return note_->text();
}

// The destructive flag drives badge and button together: when it is true, the badge turns red,
// danger_ shows with the action's label and enabled state, and primary_ hides with whatever label
// it had before.
void ConfirmDialog::sync() {
  auto v = pendingConfirm(fw_, settingsWindow_);
  if (!v) return;  // closing: keep the last look while the stack hides it
  badge_->set(iconOf(v->icon), v->destructive);
  title_->setTextIfChanged(withLineHeight(v->title, 135));
  title_->setAccessibleName(kit::shownText(v->title));
  setWindowTitle(kit::shownText(v->title));
  message_->setTextIfChanged(withLineHeight(v->message, 160));
  message_->setVisible(!v->message.empty());
  note_->setTextIfChanged(kit::shownLines(v->note));
  // The 12 px spacer above the box stays when the box hides, so without a note the gap down to the
  // buttons is 12 + 16 = 28 px.
  noteBox_->setVisible(!v->note.empty());
  // Set again on each sync so that a language change reaches a button built earlier.
  cancel_->setLabel(qs(locales::ActionCancel()));
  danger_->setVisible(v->destructive);
  primary_->setVisible(!v->destructive);
  KitButton* action = v->destructive ? danger_ : primary_;
  action->setLabel(qs(v->action));
  action->setAllowed(v->actionEnabled);
}

// The factory holds the framework by reference, so the framework must outlive any use of the
// factory by the stack.
void registerConfirmDialog(DialogStack& stack) {
  stack.registerDialog(
      kConfirmDialog, [&fw = stack.framework()]() { return new ConfirmDialog(fw, false); }, 460, 0,
      true);
}

}  // namespace larkspire::views
