/*
 * Keeps a stack of dialog panels over a parent widget, each with its own dimming backdrop,
 * matching an ordered list of dialog ids. Factories are registered first; sync then takes the
 * order, bottom to top, builds a layer the first time its id appears, and shows, hides and focuses
 * panels to match. Escape, the × button and a backdrop click all lead to closeTop, which hides
 * nothing itself: a panel goes away when a later sync gets an order without its id.
 */
#include "views/ui/dialog_stack.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "views/app.h"
#include "views/ui/theme.h"

namespace larkspire::views {
namespace {

// Panels report themselves to assistive technology as dialogs.
QAccessibleInterface* dialogAccessible(const QString&, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (w && w->objectName() == QLatin1String("dialogPanel")) {
    return new QAccessibleWidget(w, QAccessible::Dialog, w->accessibleName());
  }
  // Null declines the object, so Qt goes on to its other accessibility factories.
  return nullptr;
}

// The centred panel: keeps Tab and Shift+Tab among its own children.
class Panel : public QFrame {
 public:
  // The panel itself accepts focus, so sync has somewhere to put it when the body offers no field.
  explicit Panel(QWidget* parent) : QFrame(parent) {
    setObjectName("dialogPanel");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
  }

  std::vector<QWidget*> focusable() const {
    std::vector<QWidget*> out;
    // The focus chain is a ring that also runs through widgets outside the panel, so the walk ends
    // on coming back to this and filters by ancestry.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
      if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
          (w->focusPolicy() & Qt::TabFocus)) {
        out.push_back(w);
      }
    }
    return out;
  }

 protected:
  // Returns true even when there is nothing to focus, because false would let Qt carry Tab on to
  // the parent and out of the dialog.
  bool focusNextPrevChild(bool next) override {
    auto list = focusable();
    if (list.empty()) return true;
    auto it = std::find(list.begin(), list.end(), QApplication::focusWidget());
    int i = it == list.end() ? -1 : static_cast<int>(it - list.begin());
    int n = static_cast<int>(list.size());
    // With three fields, Tab from index 2 gives (2 + 1) % 3 = 0, and Shift+Tab from 0 gives 2.
    // When focus is on none of them, i is -1: Tab goes to 0 and Shift+Tab to the last.
    int target = next ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
    list[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
};

// The backdrop: dims the window and closes the top dialog when clicked.
class Backdrop : public QWidget {
 public:
  Backdrop(QWidget* parent, std::function<void()> onClick)
      : QWidget(parent), onClick_(std::move(onClick)) {}
  QColor shade;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), shade);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

// The widgets belong to their Qt parents, so these are plain pointers; returnFocus is a QPointer
// because its widget may be deleted while the dialog is open.
struct DialogStack::Layer {
  Backdrop* backdrop = nullptr;
  Panel* panel = nullptr;
  QLabel* title = nullptr;
  QWidget* body = nullptr;
  QPointer<QWidget> returnFocus;  // where focus was before the dialog opened
  bool visible = false;
};

DialogStack::DialogStack(App& app, QWidget* parent) : QWidget(parent), app_(app) {
  // Accessibility factories are process-wide, so the static installs this one once however many
  // stacks are built.
  static const bool installed = [] {
    QAccessible::installFactory(dialogAccessible);
    return true;
  }();
  (void)installed;
  setObjectName("dialogStack");
  hide();
  if (parent) parent->installEventFilter(this);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, this, [this] { closeTop(); });
}

DialogStack::~DialogStack() = default;

void DialogStack::registerDialog(DialogID id, Factory factory) {
  factories_[id] = std::move(factory);
}

QWidget* DialogStack::panel(DialogID id) const {
  auto it = layers_.find(id);
  return it == layers_.end() ? nullptr : it->second->panel;
}

// Builds the layer on first use and keeps it, so a reopened dialog has the same body widget. The
// id must have a factory, since calling an empty one throws; sync drops ids without one
// beforehand.
DialogStack::Layer& DialogStack::layerOf(DialogID id) {
  if (auto it = layers_.find(id); it != layers_.end()) return *it->second;
  auto* layer = (layers_[id] = std::make_unique<Layer>()).get();
  layer->backdrop = new Backdrop(this, [this] { closeTop(); });
  layer->panel = new Panel(this);
  auto* col = new QVBoxLayout(layer->panel);
  col->setContentsMargins(20, 14, 20, 20);
  col->setSpacing(12);
  auto* header = new QHBoxLayout;
  layer->title = new QLabel(layer->panel);
  layer->title->setObjectName("dialogTitle");
  auto* close = new QPushButton(QStringLiteral("×"), layer->panel);
  close->setObjectName("dialogClose");
  close->setCursor(Qt::PointingHandCursor);
  close->setAccessibleName(QStringLiteral("Close"));
  QObject::connect(close, &QPushButton::clicked, this, [this] { closeTop(); });
  header->addWidget(layer->title, 1);
  header->addWidget(close);
  col->addLayout(header);
  layer->body = factories_[id](app_);
  if (layer->body) {
    layer->body->setParent(layer->panel);
    col->addWidget(layer->body, 1);
  }
  layer->backdrop->hide();
  layer->panel->hide();
  return *layer;
}

void DialogStack::sync(const std::vector<DialogID>& order) {
  std::vector<DialogID> next;
  for (DialogID id : order) {
    if (factories_.count(id)) next.push_back(id);
  }
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const QColor shade = designPalette(dark).Shadow;

  // Close what is no longer open, the latest first, so focus unwinds in order.
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (std::find(next.begin(), next.end(), *it) != next.end()) continue;
    Layer& layer = *layers_[*it];
    layer.visible = false;
    // Read before hiding, because hiding a widget that holds focus makes Qt move the focus
    // elsewhere.
    bool hadFocus = layer.panel->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == layer.panel;
    layer.backdrop->hide();
    layer.panel->hide();
    if (hadFocus && layer.returnFocus) layer.returnFocus->setFocus(Qt::OtherFocusReason);
  }

  // The stack is shown before its layers, since a child of a hidden parent stays invisible and
  // can't take focus yet.
  setVisible(!next.empty());
  if (!next.empty()) raise();
  for (DialogID id : next) {
    Layer& layer = layerOf(id);
    if (layer.body) {
      QString title = layer.body->windowTitle();
      if (layer.title->text() != title) layer.title->setText(title);
      layer.panel->setAccessibleName(title);
      if (auto* s = dynamic_cast<Syncable*>(layer.body)) s->sync();
    }
    layer.backdrop->shade = shade;
    layer.backdrop->show();
    // Raising backdrop then panel in list order stacks A's backdrop, A's panel, B's backdrop, B's
    // panel for {A, B}, so B's backdrop also covers A.
    layer.backdrop->raise();
    layer.panel->show();
    layer.panel->raise();
    // Only a newly opened layer takes focus; repeated syncs leave the user's place alone. The old
    // focus must be saved before setFocus below replaces it.
    if (!layer.visible) {
      layer.visible = true;
      layer.returnFocus = QApplication::focusWidget();
      // Focus goes to the body's first field rather than to ×.
      QWidget* first = layer.panel;
      for (QWidget* w : layer.panel->focusable()) {
        if (layer.body && layer.body->isAncestorOf(w)) {
          first = w;
          break;
        }
      }
      first->setFocus(Qt::PopupFocusReason);
    }
  }
  // Replaced only now, as the closing loop above compares the previous list with the new one.
  shown_ = std::move(next);
  place();
}

void DialogStack::closeTop() {
  if (shown_.empty()) return;
  if (closeTopDialog(app_, shown_) && onClosed_) onClosed_();
}

void DialogStack::place() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  for (auto& [id, layer] : layers_) {
    layer->backdrop->setGeometry(rect());
    // The upper bound is applied last, so it wins over the 360 by 120 minimum. In an 800 by 600
    // stack, a 900 by 100 hint grows to 900 by 120, is cut to 752 by 120, and lands at (24, 240).
    QSize hint = layer->panel->sizeHint().expandedTo(QSize(360, 120));
    hint = hint.boundedTo(size() - QSize(48, 48));
    layer->panel->setGeometry(QRect(QPoint((width() - hint.width()) / 2,
                                           (height() - hint.height()) / 2),
                                    hint));
  }
}

bool DialogStack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace larkspire::views
