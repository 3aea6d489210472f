/*
 * Builds the pieces of a dialog's body with Qt: button rows, scroll areas, lists and labels. The
 * functions hand back a raw pointer, and what they create belongs to the parent passed in or to
 * the layout it joins. footerRow may first mark its last button as the default and then lays its
 * buttons out through edgeRow. edgeRows instead makes a private widget that picks its direction
 * again whenever its width or its contents change.
 */
#include "views/kit/modal_skeleton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <algorithm>

#include "views/kit/columns.h"

namespace larkspire::views::kit {

QHBoxLayout* edgeRow(QBoxLayout* column, const std::vector<QWidget*>& leading,
                     const std::vector<QWidget*>& trailing, int gap) {
  auto* row = new QHBoxLayout;
  row->setSpacing(gap);
  for (QWidget* w : leading) row->addWidget(w);
  row->addStretch(1);
  for (QWidget* w : trailing) row->addWidget(w);
  // Without a column the row has no owner yet: the caller must add it to a layout or delete it.
  if (column) column->addLayout(row);
  return row;
}

namespace {

// The two groups of edgeRows, side by side or one above the other as the
// width allows; its least width is that of the wider group.
class EdgeRows : public QWidget {
 public:
  EdgeRows(const std::vector<QWidget*>& leading, const std::vector<QWidget*>& trailing, int gap)
      : gap_(gap) {
    lead_ = group(leading);
    trail_ = group(trailing);
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(gap);
    // The layout must not put its own minimum on the widget. Side by side that minimum spans both
    // groups, and the row has to become narrower than that before it can stack them.
    box_->setSizeConstraint(QLayout::SetNoConstraint);
    box_->addWidget(lead_, 0, Qt::AlignLeft);
    box_->addStretch(1);
    box_->addWidget(trail_, 0, Qt::AlignRight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // The width is what the stacked form needs, whatever the direction now: groups 200 and 120 wide
  // give 200. The height follows the current direction.
  QSize minimumSizeHint() const override {
    return {std::max(lead_->sizeHint().width(), trail_->sizeHint().width()),
            box_->sizeHint().height()};
  }
  QSize sizeHint() const override { return box_->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    arrange();
  }
  // A child whose size hint changes, such as a button given a longer text, sends a layout request
  // without a resize, so the direction is chosen again here too.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) arrange();
    return QWidget::event(e);
  }

 private:
  // Adding the widgets to the row's layout makes them children of the group, so each group is
  // measured and moved as one. gap_ must be set before this runs.
  QWidget* group(const std::vector<QWidget*>& widgets) {
    auto* g = new QWidget(this);
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap_);
    for (QWidget* w : widgets) row->addWidget(w);
    return g;
  }
  void arrange() {
    // Groups 200 and 120 wide with a gap of 8 need 328: at a width of 328 they share a line, at
    // 327 they stack.
    const int both = lead_->sizeHint().width() + gap_ + trail_->sizeHint().width();
    const auto direction = both <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // A new direction brings another layout request, which leads back here; returning when nothing
    // changes ends that round.
    if (box_->direction() == direction) return;
    box_->setDirection(direction);
    updateGeometry();
  }

  int gap_;
  QWidget* lead_;
  QWidget* trail_;
  QBoxLayout* box_;
};

}  // namespace

QWidget* edgeRows(QBoxLayout* column, const std::vector<QWidget*>& leading,
                  const std::vector<QWidget*>& trailing, int gap) {
  auto* rows = new EdgeRows(leading, trailing, gap);
  if (column) column->addWidget(rows);
  return rows;
}

QHBoxLayout* footerRow(QBoxLayout* column, const std::vector<QWidget*>& buttons, int gap) {
  // A footer that dismisses before its one primary action: the action is the
  // dialog's default, which Enter presses.
  if (buttons.size() >= 2) {
    // The cast admits push buttons alone, which is what makes the static_cast below valid.
    auto isPrimary = [](const QWidget* w) {
      return qobject_cast<const QPushButton*>(w) && w->property("kind") == "primary";
    };
    // Cancel followed by one primary Save makes Save the default. Two primary buttons, or a
    // primary one that is not last, leave the dialog's default untouched.
    if (isPrimary(buttons.back()) &&
        std::count_if(buttons.begin(), buttons.end(), isPrimary) == 1) {
      static_cast<QPushButton*>(buttons.back())->setDefault(true);
    }
  }
  return edgeRow(column, {}, buttons, gap);
}

QScrollArea* fixedScroll(QWidget* parent, int height, QWidget* content) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // The content takes the viewport's width, so hiding the horizontal bar does not put a wide part
  // out of reach as long as the content can shrink that far.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFixedHeight(height);
  if (content) area->setWidget(content);
  return area;
}

QScrollArea* rowsScroll(QWidget* parent, int height, QVBoxLayout*& rows, int gap) {
  QScrollArea* area = scrollColumn(parent, rows, gap);
  area->setFixedHeight(height);
  return area;
}

QListView* rowsList(QWidget* parent, const char* name) {
  auto* list = new QListView(parent);
  list->setObjectName(name);
  list->setFrameShape(QFrame::NoFrame);
  // The view measures one row and uses that size for the rest, so a delegate with rows of varying
  // height does not fit this list.
  list->setUniformItemSizes(true);
  list->setMouseTracking(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

void paintRowFill(QPainter* painter, const QStyleOptionViewItem& option, const DesignPalette& d) {
  if (option.state & QStyle::State_Selected) {
    painter->fillRect(option.rect, d.Selection);
  } else if (option.state & QStyle::State_MouseOver) {
    painter->fillRect(option.rect, d.Hover);
  }
}

TextLabel* plainLabel(QWidget* parent, Role colour, const QFont& font, bool wrap) {
  auto* label = new TextLabel(QString(), colour, parent);
  // Markup in a text is shown as typed and not interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wrap);
  return label;
}

void showText(TextLabel* label, const QString& text) {
  // Hidden rather than merely blank, the label takes no room in its layout.
  label->setVisible(!text.isEmpty());
  label->setTextIfChanged(text);
}

}  // namespace larkspire::views::kit
