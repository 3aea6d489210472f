/*
 * Keeps a single ring widget around whichever button has the focus. followFocus listens to the
 * application's focusChanged signal, follow decides through wantsRing whether the new widget gets
 * the ring, and FocusRing::track attaches to it. The ring is made a sibling of its button and
 * filters the button's events, so place runs again when the button moves, hides or is restacked.
 * As a child of the button's parent it is destroyed with that parent; the QPointer in ring() then
 * turns null and follow creates another.
 */
#include "views/kit/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>

#include "views/kit/kit.h"

namespace larkspire::views::kit {
namespace {

constexpr const char* kOwnFocus = "drawsOwnFocus";
constexpr int kMargin = 2;  // how far the ring lies outside the button

class FocusRing : public QWidget {
 public:
  FocusRing() {
    setObjectName("focusRing");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  // A button can still be tracked while the ring is hidden, for instance once it is disabled, so
  // visibility decides the answer.
  QWidget* target() const { return isVisible() ? target_.data() : nullptr; }

  void track(QWidget* w) {
    if (target_ != w) {
      if (target_) target_->removeEventFilter(this);
      target_ = w;
      if (target_) target_->installEventFilter(this);
    }
    place();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == target_) {
      switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::EnabledChange:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
          place();
          break;
        default:
          break;
      }
    }
    return QWidget::eventFilter(watched, e);
  }

  void paintEvent(QPaintEvent*) override {
    if (!target_) return;
    const DesignPalette& d = designOf(target_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(d.Focus, 1.5));
    p.setBrush(Qt::NoBrush);
    // A stroke lies half on either side of its path, so a pen of 1.5 is drawn 0.75 inside the edge
    // to escape clipping.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double radius = std::min(7.0, r.height() / 2);
    p.drawRoundedRect(r, radius, radius);
  }

 private:
  void place() {
    QWidget* w = target_;
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (!w || !parent || !w->isVisible() || !w->isEnabled() || !w->hasFocus()) {
      hide();
      return;
    }
    // setParent hides the widget, which is one reason for the show() at the end.
    if (parentWidget() != parent) setParent(parent);
    // Outside the button where its parent has room, else along its edge.
    const QRect at = w->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin) & parent->rect();
    // A button of 40 by 20 at (0, 10) gives (0, 8) and 42 by 24, since the parent's left edge cuts
    // off that margin.
    if (geometry() != at) setGeometry(at);
    // Above the button, its neighbours among them, but under whatever lies
    // above the button itself.
    raise();
    // Qt keeps sibling widgets in stacking order, later ones higher. The loop looks for the first
    // visible widget after the button that overlaps the ring and slips the ring beneath it.
    // stackUnder reorders this very list, so the loop has to stop right there.
    const QObjectList& siblings = parent->children();
    const auto self = std::find(siblings.begin(), siblings.end(), w);
    for (auto it = self == siblings.end() ? siblings.end() : self + 1; it != siblings.end(); ++it) {
      if ((*it)->isWidgetType() && *it != this && static_cast<QWidget*>(*it)->isVisible() &&
          static_cast<QWidget*>(*it)->geometry().intersects(at)) {
        stackUnder(static_cast<QWidget*>(*it));
        break;
      }
    }
    show();
    update();
  }

  QPointer<QWidget> target_;
};

QPointer<FocusRing>& ring() {
  static QPointer<FocusRing> r;
  return r;
}

// Buttons; check boxes and radio buttons have the toolkit's own ring.
bool wantsRing(const QWidget* w) {
  return w && qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QCheckBox*>(w) &&
         !qobject_cast<const QRadioButton*>(w) && !w->property(kOwnFocus).toBool() &&
         !w->isWindow() && w->parentWidget();
}

void follow(QWidget* now) {
  QPointer<FocusRing>& r = ring();
  if (!wantsRing(now)) {
    if (r) r->track(nullptr);
    return;
  }
  if (!r) r = new FocusRing;
  r->track(now);
}

}  // namespace

void followFocus() {
  // The QPointer clears itself when an application is destroyed, so a later one is followed even
  // if it gets the same address.
  static QPointer<QCoreApplication> following;  // a test suite makes its own
  if (!qApp || following == qApp) return;
  following = qApp;
  QObject::connect(qApp, &QApplication::focusChanged, qApp,
                   [](QWidget*, QWidget* now) { follow(now); });
  // Picks up a widget that had the focus before the connection existed.
  follow(QApplication::focusWidget());
}

// The property is read when the focus changes, so set it before the widget gets the focus; a ring
// already showing stays until then.
void drawsOwnFocus(QWidget* w) {
  w->setProperty(kOwnFocus, true);
}

QWidget* focusRingTarget() {
  return ring() ? ring()->target() : nullptr;
}

}  // namespace larkspire::views::kit
