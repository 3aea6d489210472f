/*
 * Small widgets and helpers shared by the workspace views: avatars, chips, bordered rows, status
 * items and the state shown without repositories. The builders make a widget under the given
 * parent, which owns it, and some hand an inner layout or label back through a reference for the
 * caller to fill. The setters are meant for repeated syncs and mostly compare before they touch a
 * widget. Two pairs belong together: statusItem with showItem, and noReposState with syncNoRepos,
 * where the first builds without final texts and the second supplies them.
 */
#include "views/workspace/widgets/workspace_ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/projects/requests.h"
#include "views/session/session_part.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views::workspace_ui {

using namespace kit;

namespace {

// The repository avatar, framed in the accent colour for the open one.
class RepoAvatar : public QWidget {
 public:
  RepoAvatar(SessionPart& s, const std::string& seed, bool current, int size, QWidget* parent)
      : QWidget(parent), current_(current) {
    setFixedSize(size, size);
    // Clicks pass through to the row button under the avatar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const AvatarItem& item = s.projectAvatarSprite(seed);
    item_ = item;  // the cache's item holds only until its next insertion
  }

 protected:
  // The fill goes under the picture, both clipped to the rounded box. The ring comes after the
  // clip is lifted: its pen is 2 wide and centred on its path, so the path is inset by 1. In a 28
  // pixel avatar it runs from 1 to 27 and its stroke covers 0 to 2 and 26 to 28, just inside the
  // widget.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.setClipPath(clip);
    p.fillRect(rect(), QColor::fromRgba(item_.fill));
    p.drawPixmap(0, 0, avatarPixmap(item_, width(), devicePixelRatioF()));
    p.setClipping(false);
    if (current_) {
      p.setPen(QPen(designOf(this).Accent, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
  }

 private:
  AvatarItem item_;
  // Fixed at construction, so opening another repository needs a new avatar to move the ring.
  bool current_;
};

}  // namespace

ElidedLabel* elided(QWidget* parent, Role colour, double px, int weight) {
  auto* label = new ElidedLabel(colour, Qt::ElideRight, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(uiFontPx(px, weight));
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setMinimumWidth(20);
  return label;
}

// A maxWidth of 0 or less leaves the text whole. Otherwise it limits the text without the padding
// of 6 on each side, so 100 allows a chip 112 wide. The cut is in the middle, keeping both ends,
// and only a cut text gets the tooltip.
TextLabel* chip(QWidget* parent, const std::string& s, Role colour, int maxWidth) {
  auto* label = plainLabel(parent, colour, 10.5, 500);
  label->setProperty("kind", "card");
  label->setAttribute(Qt::WA_StyledBackground);
  label->setContentsMargins(6, 0, 6, 0);
  label->setFixedHeight(18);
  const QString full = shownText(s);
  const QString shown =
      maxWidth > 0 ? label->fontMetrics().elidedText(full, Qt::ElideMiddle, maxWidth) : full;
  label->setText(shown);
  if (shown != full) label->setToolTip(full);
  return label;
}

QWidget* avatar(SessionPart& s, const std::string& seed, bool current, int size, QWidget* parent) {
  return new RepoAvatar(s, seed, current, size, parent);
}

// row is set to the button's own layout, so what the caller adds lies inside the clickable area.
HoverRow* borderedRow(QWidget* parent, QHBoxLayout*& row) {
  auto* b = new HoverRow(6, parent);
  b->setProperty("kind", "card");
  b->setAttribute(Qt::WA_StyledBackground);
  row = b->row();
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(10);
  return b;
}

QWidget* centredBusy(QWidget* parent, BusyLabel*& label) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->addStretch(1);
  label = new BusyLabel(QString(), true, 0, 11.5, &DesignPalette::TextMuted, box);
  col->addWidget(label, 0, Qt::AlignHCenter);
  col->addStretch(1);
  return box;
}

// isVisible would be false for everything on a hidden page; isVisibleTo asks about the widget's
// own state below its parent, so the comparison also holds there.
void setShown(QWidget* w, bool on) {
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

void setIndex(QStackedWidget* stack, QWidget* page) {
  if (stack->currentWidget() != page) stack->setCurrentWidget(page);
}

void setToggle(KitButton* b, bool on) {
  // A property not yet set reads as false, so a first call with off changes nothing and keeps the
  // button's initial look.
  if (b->property("selected").toBool() == on) return;
  b->setProperty("selected", on);
  b->setTextRole(on ? &DesignPalette::Text : &DesignPalette::TextMuted);
  // A style sheet is not matched again when a dynamic property changes; unpolish and polish force
  // it.
  b->style()->unpolish(b);
  b->style()->polish(b);
}

StatusItem statusItem(QWidget* parent, std::optional<Icon> icon, Role colour) {
  StatusItem s;
  s.box = new QWidget(parent);
  auto* h = new QHBoxLayout(s.box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  s.icon = new IconView(icon, 12, colour, s.box);
  // Without an icon the view is hidden, and the layout then keeps no gap for it.
  s.icon->setVisible(icon.has_value());
  h->addWidget(s.icon);
  s.label = plainLabel(s.box, colour, 11);
  h->addWidget(s.label);
  // Starts hidden, until showItem turns it on.
  s.box->hide();
  return s;
}

void showItem(StatusItem& s, bool on, const std::string& t, const std::string& tip) {
  setShown(s.box, on);
  // An item turned off keeps its old text and tooltip; both are compared again when it is next
  // shown.
  if (!on) return;
  s.label->setTextIfChanged(shownText(t));
  if (s.box->toolTip() != qs(tip)) s.box->setToolTip(qs(tip));
}

QWidget* statusLine(QWidget* parent, QHBoxLayout*& row) {
  auto* line = new QWidget(parent);
  // The height is fixed, so the content below does not move as items come and go.
  line->setFixedHeight(18);
  row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  return line;
}

EmptyState* noReposState(SessionPart& s, QWidget* parent, const std::function<void()>& acted) {
  auto* e = emptyStateActions(QString(), QString(), parent);
  auto* add = primaryActionButton(QString(), false, true, e);
  // syncNoRepos finds the button by this name, so the two must match.
  add->setObjectName("workspaceEmptyAction");
  // The click only files the request to add a folder and then runs acted; s is held by reference
  // and must outlive the widget.
  QObject::connect(add, &QPushButton::clicked, e, [&s, acted] {
    s.requests.ask(projects::AddFolder{});
    acted();
  });
  e->actions()->addWidget(add);
  return e;
}

void syncNoRepos(EmptyState* e) {
  e->setTitle(qs(locales::WorkspaceEmptyTitle()));
  e->setMessage(qs(locales::WorkspaceEmptyBody()));
  if (auto* b = e->findChild<KitButton*>("workspaceEmptyAction")) {
    setLabel(*b, qs(locales::WorkspaceEmptyAction()));
  }
}

}  // namespace larkspire::views::workspace_ui
