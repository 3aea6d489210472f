#include "views/kit/dialog_stack.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVariantAnimation>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"
#include "views/kit/modal_frame.h"
#include "views/kit/picture_fade.h"
#include "views/kit/theme.h"

namespace larkspire::views {
namespace {

constexpr const char* kRefusesEnter = "refusesEnter";

// The modal frame of a dialog: keeps Tab and Shift+Tab among its own children.
class Panel : public ModalFrame {
 public:
  explicit Panel(QWidget* parent) : ModalFrame(parent) { setFocusPolicy(Qt::StrongFocus); }

  // The button Enter presses when focus is on no button: the shown, enabled
  // one drawn as the dialog's default.
  QPushButton* defaultButton() const {
    for (QPushButton* b : findChildren<QPushButton*>()) {
      if (b->isDefault() && b->isVisibleTo(this) && b->isEnabled()) return b;
    }
    return nullptr;
  }

  std::vector<QWidget*> focusable() const {
    std::vector<QWidget*> out;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
      if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
          (w->focusPolicy() & Qt::TabFocus)) {
        out.push_back(w);
      }
    }
    return out;
  }

 protected:
  // Enter presses the focused button, else the default one, as the
  // toolkit's own dialogs do. A field or a list keeps its own Enter (it
  // submits there), and a button that refuses Enter (a prompt's approval)
  // presses nothing.
  void keyPressEvent(QKeyEvent* e) override {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!enter || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      return ModalFrame::keyPressEvent(e);
    }
    QWidget* f = QApplication::focusWidget();
    if (!f || !isAncestorOf(f) || qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) ||
        qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QAbstractItemView*>(f) ||
        qobject_cast<QAbstractSpinBox*>(f)) {
      return ModalFrame::keyPressEvent(e);
    }
    e->accept();
    if (auto* focused = qobject_cast<QPushButton*>(f)) {
      if (focused->isEnabled() && !focused->property(kRefusesEnter).toBool()) focused->click();
      return;
    }
    if (QPushButton* b = defaultButton()) b->click();
  }

  bool focusNextPrevChild(bool next) override {
    auto list = focusable();
    if (list.empty()) return true;
    auto it = std::find(list.begin(), list.end(), QApplication::focusWidget());
    int i = it == list.end() ? -1 : static_cast<int>(it - list.begin());
    int n = static_cast<int>(list.size());
    int target = next ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
    list[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
};

// The backdrop: dims the window, casts the panel's shadow and closes the top
// dialog when clicked.
class Backdrop : public QWidget {
 public:
  Backdrop(QWidget* parent, std::function<void()> onClick)
      : QWidget(parent), onClick_(std::move(onClick)) {}
  QColor shadow;
  QRect panel;          // where the panel lies, in this widget
  qreal opacity = 1.0;  // below 1 while the dialog fades in

  // While the dialog fades in, a picture of what lies under the backdrop:
  // painted first, it makes the backdrop opaque, so a frame of the fade
  // paints the backdrop and the panel only, not the whole window under them.
  // What changes under it meanwhile shows when the picture is dropped.
  void setUnder(QPixmap picture) {
    under_ = std::move(picture);
    setAttribute(Qt::WA_OpaquePaintEvent, !under_.isNull());
    update();
  }
  bool hasUnder() const { return !under_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!under_.isNull()) p.drawPixmap(0, 0, under_);
    if (opacity <= 0.0) return;
    p.setOpacity(opacity);
    p.fillRect(rect(), QColor(20, 20, 19, 66));
    paintSoftShadow(p, panel, ModalFrame::Radius, ModalFrame::ShadowOffset, ModalFrame::ShadowBlur,
                    ModalFrame::ShadowSpread, shadow);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) onClick_();
  }

 private:
  std::function<void()> onClick_;
  QPixmap under_;
};

constexpr int fadeInMs = 120;

// Whether w lies above every other child widget of its parent.
bool topmost(const QWidget& w) {
  const QObjectList& siblings = w.parentWidget() ? w.parentWidget()->children() : QObjectList();
  for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
    if ((*it)->isWidgetType()) return *it == &w;
  }
  return true;
}

// Whether layout or a layout nested in it holds w.
bool holds(const QLayout& layout, const QWidget* w) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    if (item->widget() == w || (item->layout() && holds(*item->layout(), w))) return true;
  }
  return false;
}

// Brings the layouts of w and of everything shown in it up to date at once,
// the innermost first, each one's new size hints reaching its parent's before
// that is done. Left to the event loop they would settle only after the first
// paint: the panel, placed by stale hints, would show clipped and its
// buttons would then move under the pointer. A widget a sync just added to a
// layout is shown now, as the layout would a moment later.
void settleLayouts(QWidget& w) {
  for (QObject* object : w.children()) {
    if (!object->isWidgetType()) continue;
    auto& child = *static_cast<QWidget*>(object);
    if (child.isHidden() && !child.testAttribute(Qt::WA_WState_ExplicitShowHide) &&
        !child.isWindow() && w.layout() && holds(*w.layout(), &child)) {
      child.show();
    }
    if (!child.isHidden()) settleLayouts(child);
  }
  if (QLayout* layout = w.layout()) layout->activate();
}

}  // namespace

struct DialogStack::Layer {
  Backdrop* backdrop = nullptr;
  Panel* panel = nullptr;
  QWidget* body = nullptr;
  QVariantAnimation* fade = nullptr;
  QPointer<QWidget> returnFocus;  // where focus was before the dialog opened
  QSize held;                     // the largest size the panel had since it opened
  bool visible = false;
  bool dark = false;
  bool styled = false;
  bool fromPictures = false;  // this fade may paint the window under it from a picture

  // The fade's step: the backdrop and the panel at value, both drawn from
  // pictures until the fade ends (see Backdrop::setUnder and PictureFade).
  void setOpacity(qreal value) {
    // Taken while the layer is still transparent, so that the picture holds
    // only what lies under it.
    if (fromPictures && backdrop->opacity <= 0.0 && value > 0.0 && value < 1.0 &&
        backdrop->window()->isVisible()) {
      backdrop->setUnder(pictureUnder(*backdrop));
    }
    if (value >= 1.0 || value <= 0.0) endPictures();
    backdrop->opacity = value;
    backdrop->update();
    if (value >= 1.0) {
      panel->setGraphicsEffect(nullptr);
      return;
    }
    auto* effect = dynamic_cast<PictureFade*>(panel->graphicsEffect());
    if (!effect) panel->setGraphicsEffect(effect = new PictureFade(panel));
    effect->setOpacity(value);
  }
  // The panel's look changed during the fade: its picture is taken again.
  void panelChanged() {
    if (auto* effect = dynamic_cast<PictureFade*>(panel->graphicsEffect())) effect->invalidate();
  }
  // Back to live painting: the window under the backdrop is painted again.
  void endPictures() {
    if (backdrop->hasUnder()) backdrop->setUnder(QPixmap());
  }
};

DialogStack::DialogStack(FrameworkPart& fw, QWidget* parent) : QWidget(parent), fw_(fw) {
  setAccessibleRoleFor(QStringLiteral("dialogPanel"), QAccessible::Dialog);
  setObjectName("dialogStack");
  hide();
  if (parent) parent->installEventFilter(this);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, this, [this] { closeTop(); });
  // A control of the top dialog that goes away with focus (a row rebuilt
  // after its action) lets Qt pass focus on out of the dialog, to whatever
  // lies next in the window: it comes back into the dialog instead.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    Layer* top = nullptr;
    for (DialogID id : shown_) {
      if (layers_.count(id) && layers_[id]->visible) top = layers_[id].get();
    }
    if (!top || !now || now->window() != window() || isAncestorOf(now)) return;
    enterPanel(*top);
  });
}

DialogStack::~DialogStack() = default;

void DialogStack::registerDialog(DialogID id, Factory factory, int width, int height,
                                 bool ownLayout) {
  factories_[id] = Registration{std::move(factory), width, height, ownLayout};
}

void DialogStack::hangDialog(DialogID id, int top, int widthShare) {
  Registration& reg = factories_[id];
  reg.hungTop = top;
  reg.hungShare = widthShare;
}

void DialogStack::frameDialog(DialogID id, QMargins padding, int widthShare, int heightShare) {
  Registration& reg = factories_[id];
  reg.ownFrame = true;
  reg.padding = padding;
  reg.widthShare = widthShare;
  reg.heightShare = heightShare;
}

QWidget* DialogStack::panel(DialogID id) const {
  auto it = layers_.find(id);
  return it == layers_.end() ? nullptr : it->second->panel;
}

DialogStack::Layer& DialogStack::layerOf(DialogID id) {
  if (auto it = layers_.find(id); it != layers_.end()) return *it->second;
  auto* layer = (layers_[id] = std::make_unique<Layer>()).get();
  const Registration& reg = factories_[id];
  layer->backdrop = new Backdrop(this, [this] { closeTop(); });
  layer->backdrop->setObjectName("dialogBackdrop");
  layer->panel = new Panel(this);
  layer->panel->setDesignSize(reg.width, reg.height);
  layer->panel->setOwnLayout(reg.ownLayout);
  if (reg.hungTop >= 0) layer->panel->setHung(reg.hungTop, reg.hungShare);
  if (reg.ownFrame) layer->panel->setOwnFrame(reg.padding, reg.widthShare, reg.heightShare);
  layer->panel->setOnClose([this] { closeTop(); });
  layer->body = reg.factory();
  layer->panel->setBody(layer->body);
  layer->fade = new QVariantAnimation(this);
  layer->fade->setDuration(fadeInMs);
  layer->fade->setStartValue(0.0);
  layer->fade->setEndValue(1.0);
  QObject::connect(layer->fade, &QVariantAnimation::valueChanged, this,
                   [layer](const QVariant& v) { layer->setOpacity(v.toReal()); });
  QObject::connect(layer->fade, &QVariantAnimation::finished, this, [this] { fadeEnded(); });
  layer->backdrop->hide();
  layer->panel->hide();
  return *layer;
}

void DialogStack::sync(const std::vector<DialogID>& order) {
  std::vector<DialogID> next;
  for (DialogID id : order) {
    if (factories_.count(id)) next.push_back(id);
  }
  const bool dark = dark_;
  const DesignPalette& colours = designPalette(dark);
  const QString closeLabel = QString::fromStdString(locales::ActionClose());

  // Close what is no longer open, the latest first, so focus unwinds in order.
  QPointer<QWidget> handedOn;
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (std::find(next.begin(), next.end(), *it) != next.end()) continue;
    Layer& layer = *layers_[*it];
    layer.visible = false;
    layer.held = QSize();
    bool hadFocus = layer.panel->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == layer.panel;
    layer.fade->stop();
    layer.endPictures();
    layer.panelChanged();
    layer.backdrop->hide();
    layer.panel->hide();
    if (hadFocus) handedOn = layer.returnFocus;
    if (focusReturn_) {
      focusReturn_(hadFocus ? layer.returnFocus.data() : QApplication::focusWidget());
    } else if (hadFocus && layer.returnFocus) {
      layer.returnFocus->setFocus(Qt::OtherFocusReason);
    }
  }
  fadeEnded();  // a fade stopped by the close ends here

  setVisible(!next.empty());
  // Raising repaints all of a widget, and a backdrop covers the window: what
  // already lies in order is not raised again, or every sync (each step of a
  // streamed reply) would repaint the whole window under the dialog.
  if (!next.empty() && !topmost(*this)) raise();
  const bool restack = next != shown_;
  for (DialogID id : next) {
    Layer& layer = layerOf(id);
    if (!layer.styled || layer.dark != dark) {
      layer.styled = true;
      layer.dark = dark;
      layer.panel->setDesignPalette(colours);
      layer.backdrop->shadow = colours.Shadow;
    }
    layer.panel->setCloseLabel(closeLabel);
    if (layer.body) {
      // The body's sync may name it anew (one dialog for "New file" and
      // "Rename"): the title is taken after it.
      if (auto* s = dynamic_cast<Syncable*>(layer.body)) s->sync();
      layer.panel->setTitle(layer.body->windowTitle());
    }
    layer.panelChanged();
    layer.backdrop->show();
    layer.panel->show();
    settleLayouts(*layer.panel);
    if (restack) {
      layer.backdrop->raise();
      layer.panel->raise();
    }
    if (!layer.visible) {
      layer.visible = true;
      // A dialog that takes the place of one closed in this frame (the
      // palette's command that opens a form) gives focus back where that
      // one would have.
      layer.returnFocus = handedOn ? handedOn : QPointer(QApplication::focusWidget());
      enterPanel(layer);
      if (animated_) {
        // Under another fade the window is not still: this one paints live.
        layer.fromPictures = !fading();
        layer.setOpacity(0.0);  // no frame shows it whole before the first step
        layer.fade->start();
        // Input during the fade changes the panel's look (see eventFilter).
        qApp->installEventFilter(this);
      } else {
        layer.setOpacity(1.0);
      }
    }
  }
  shown_ = std::move(next);
  place();
}

// Focus goes to the body's first field rather than to ×; where the body
// begins with its buttons (a confirmation), to the default one.
void DialogStack::enterPanel(Layer& layer) {
  QWidget* first = layer.panel;
  for (QWidget* w : layer.panel->focusable()) {
    if (layer.body && layer.body->isAncestorOf(w)) {
      first = w;
      break;
    }
  }
  if (qobject_cast<QPushButton*>(first)) {
    if (QPushButton* b = layer.panel->defaultButton(); b && layer.body->isAncestorOf(b)) {
      first = b;
    }
  }
  first->setFocus(Qt::PopupFocusReason);
}

void refuseEnter(QPushButton* b) {
  b->setProperty(kRefusesEnter, true);
}

void DialogStack::closeTop() {
  if (shown_.empty()) return;
  if (closeTopDialog(fw_, shown_) && onClosed_) onClosed_();
}

void DialogStack::place() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  for (auto& [id, layer] : layers_) {
    layer->backdrop->setGeometry(rect());
    // An open dialog keeps its size while its content changes from action to
    // action: it grows when the content would be clipped, never shrinks.
    if (layer->backdrop->size() != size()) layer->endPictures();  // it no longer fits
    const QRect at = layer->panel->placeIn(size(), layer->held);
    layer->panel->setGeometry(at);
    if (layer->backdrop->panel != at) {
      // The shadow reaches past the panel: where it lay is painted again.
      layer->backdrop->panel = at;
      layer->backdrop->update();
    }
    if (layer->visible) layer->held = layer->held.expandedTo(at.size());
  }
}

// A panel's content that changed after it was placed (rows that arrived, a
// list that grew or shrank) reaches here once its layouts have run: the
// panel is placed again at its new size.
bool DialogStack::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

bool DialogStack::fading() const {
  for (const auto& [id, layer] : layers_) {
    if (layer->fade->state() != QAbstractAnimation::Stopped) return true;
  }
  return false;
}

void DialogStack::fadeEnded() {
  if (!fading()) qApp->removeEventFilter(this);
}

bool DialogStack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::FocusIn:
      for (auto& [id, layer] : layers_) {
        if (layer->fade->state() != QAbstractAnimation::Stopped) layer->panelChanged();
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace larkspire::views
