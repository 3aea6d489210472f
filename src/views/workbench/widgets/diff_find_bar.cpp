/*
 * Builds the row where a query is typed and its matches are counted and stepped through, and
 * paints the strip that row sits on. Input goes one way: the edit, the buttons and the keys call
 * the workbench part, then acted(). State comes back through sync(), which takes a diffFindBarView
 * from the part and applies it when it differs from the last one applied. The handlers never show,
 * hide or recount anything themselves, so a change made in the part has to be followed by a sync()
 * to be seen.
 */
#include "views/workbench/widgets/diff_find_bar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool isEnter(const QKeyEvent* k) {
  return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

}  // namespace

QPushButton* barGhostButton(const QString& text, QWidget* parent) {
  QPushButton* b = kit::ghostButton(text, parent);
  // Measured with the font the style sheet gives it, not the default one.
  b->ensurePolished();
  const int w = QFontMetrics(b->font()).horizontalAdvance(text) + 16;
  // Text 40 px wide asks for 56; the size hint wins if the style needs more than that.
  b->setFixedSize(std::max(w, b->sizeHint().width()), 24);
  return b;
}

BarStrip::BarStrip(std::optional<kit::Role> background, QWidget* parent)
    : QFrame(parent), background_(background) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BarStrip::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  // The role is a pointer to a palette member, so the colour is looked up at each paint and
  // follows the palette in force.
  if (background_) p.fillRect(rect(), d.*(*background_));
  p.fillRect(QRect(0, height() - 1, width(), 1), d.BorderSoft);
}

DiffFindBar::DiffFindBar(WorkbenchPart& part, QWidget* parent)
    : BarStrip(&DesignPalette::Chrome, parent), part_(part) {
  setObjectName("diffFindBar");
  auto* row = new QHBoxLayout(this);
  // One pixel more below than above leaves room for the line paintEvent() draws along the bottom
  // edge.
  row->setContentsMargins(14, 6, 14, 7);
  row->setSpacing(8);
  row->addWidget(new kit::IconView(Icon::Search, 13, &DesignPalette::TextMuted, this), 0,
                 Qt::AlignVCenter);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("diffFindInput");
  edit_->setProperty("kind", "searchEdit");
  edit_->setFrame(false);
  // Bare on the bar's Chrome, as inside a search field.
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  edit_->setFont(kit::monoFontPx(11));
  kit::retranslate(*edit_, &L::WorkbenchDiffFindPlaceholder,
                   [this](const QString& text) { edit_->setPlaceholderText(text); });
  edit_->installEventFilter(this);
  // textEdited fires for typing but not for setText(), so sync() can write the query into the edit
  // without sending it back to the part.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    part_.setDiffFindQuery(text.toStdString());
    acted();
  });
  row->addWidget(edit_, 1);
  count_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
  count_->setFont(kit::monoFontPx(10.5));
  row->addWidget(count_);

  // An arrow with its name as the tip, or a button labelled with its name.
  auto ghost = [this, row](const QString& arrow, kit::CatalogueText name) {
    QPushButton* b = barGhostButton(arrow, this);
    kit::retranslate(*b, name, [b, arrow](const QString& text) {
      if (arrow.isEmpty()) {
        b->setText(kit::actionText(text.toStdString()));
      } else {
        setTip(*b, text);
      }
      setAccessible(*b, text);
    });
    row->addWidget(b);
    return b;
  };
  prev_ = ghost(QStringLiteral("↑"), &L::WorkbenchDiffFindPrev);
  next_ = ghost(QStringLiteral("↓"), &L::WorkbenchDiffFindNext);
  close_ = ghost(QString(), &L::WorkbenchClose);
  connect(prev_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { step(+1); });
  connect(close_, &QPushButton::clicked, this, [this] { close(); });
  hide();
}

void DiffFindBar::step(int by) {
  part_.findAdjacentDiffMatch(by);
  acted();
}

void DiffFindBar::close() {
  part_.closeDiffFind();
  acted();
}

// Sees the edit's keys before the edit does; returning true keeps Enter and Escape from being
// handled a second time further up.
bool DiffFindBar::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edit_ && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    if (isEnter(k)) {
      step(k->modifiers() & Qt::ShiftModifier ? -1 : +1);
      return true;
    }
    if (k->key() == Qt::Key_Escape) {
      close();
      return true;
    }
  }
  return BarStrip::eventFilter(watched, e);
}

// Catches Escape when the focus is on one of the bar's buttons, which the filter on the edit does
// not cover.
void DiffFindBar::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  BarStrip::keyPressEvent(e);
}

void DiffFindBar::sync() {
  const diffFindBarView v = diffFindBar(part_);
  // Has to be read before setVisible() below changes the answer. isHidden() looks at the bar's own
  // flag, so a hidden parent alone does not count as opening.
  const bool opening = v.shown && isHidden();
  // An edit that has the focus keeps its text, so a sync in the middle of typing does not move the
  // cursor or undo a keystroke.
  if (edit_->text() != qs(part_.gitDiffFindQuery) && !edit_->hasFocus()) {
    edit_->setText(qs(part_.gitDiffFindQuery));
  }
  // shown_ starts empty and so differs from any view: the first sync applies everything.
  if (shown_ != v) {
    shown_ = v;
    setVisible(v.shown);
    count_->setTextIfChanged(qs(v.count));
    prev_->setEnabled(v.stepEnabled);
    next_->setEnabled(v.stepEnabled);
  }
  // The bar opens with its query ready for typing over.
  if (opening) {
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
  }
}

}  // namespace larkspire::views
