// The command palette's dialog. The body draws the whole panel: a header
// strip with the search icon, the query field and an "Esc" chip, then the
// list of group titles and commands (or "No matching commands"). The rows
// come from the window's state on every sync; the field's Up, Down and Enter
// and the list's clicks call the palette's operations.

#include "views/palette/widgets/command_palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/picker_parts.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/palette/palette_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

// Shows the palette part's laid-out rows and turns input back into calls on that part. A sync has
// the part lay out its table, copies the rows into comparable values for a keyed model and fits
// the list's height to them; the delegate then paints from the model but reads the selected index
// straight from the part. The query, the selection and the pending scroll belong to the part, and
// the widgets follow it. Typing, keys and clicks change the part first, and a later sync brings
// the new state onto the screen.
constexpr int kHeaderRowHeight = 22;
constexpr int kCommandRowHeight = 36;
constexpr int kListInset = 6;

// What one list row shows: a copy of the row without its action.
struct PaletteListRow {
  std::string header;
  std::string label;
  std::string hint;
  std::string reason;
  PaletteIcon icon = PaletteIcon::None;
  bool enabled = false;
  bool first = false;  // the first row of the list
  // The defaulted comparison needs == on every field, which a callable such as a std::function
  // does not offer. A field added here takes part in it too.
  bool operator==(const PaletteListRow&) const = default;
};

// The prefix keeps a title and a command with the same text apart: "Branch" gives "h:Branch" as a
// title and "c:Branch" as a command. Keys come from the shown text, so a change of language
// changes them.
std::string rowKey(const PaletteListRow& r) {
  return r.header.empty() ? "c:" + r.label : "h:" + r.header;
}

// The names do not always match: Merge draws Split and Tag draws Key. An empty result makes
// paint() draw a star glyph in the icon's place.
std::optional<Icon> iconFor(PaletteIcon icon) {
  switch (icon) {
    case PaletteIcon::None:
      return std::nullopt;
    case PaletteIcon::Folder:
      return Icon::Folder;
    case PaletteIcon::Download:
      return Icon::Download;
    case PaletteIcon::Plus:
      return Icon::Plus;
    case PaletteIcon::Window:
      return Icon::Monitor;
    case PaletteIcon::Clock:
      return Icon::SortTime;
    case PaletteIcon::Branch:
      return Icon::Branch;
    case PaletteIcon::Refresh:
      return Icon::Refresh;
    case PaletteIcon::Check:
      return Icon::Check;
    case PaletteIcon::Trash:
      return Icon::Trash;
    case PaletteIcon::Upload:
      return Icon::ArrowUp;
    case PaletteIcon::Play:
      return Icon::ChevronRight;
    case PaletteIcon::Forward:
      return Icon::More;
    case PaletteIcon::Stop:
      return Icon::Close;
    case PaletteIcon::Merge:
      return Icon::Split;
    case PaletteIcon::Tag:
      return Icon::Key;
    case PaletteIcon::Cloud:
      return Icon::Cloud;
    case PaletteIcon::History:
      return Icon::TabHistory;
    case PaletteIcon::Shield:
      return Icon::Shield;
    case PaletteIcon::Layers:
      return Icon::Layers;
    case PaletteIcon::Archive:
      return Icon::TabStash;
    case PaletteIcon::Search:
      return Icon::Search;
    case PaletteIcon::File:
      return Icon::File;
    case PaletteIcon::Terminal:
      return Icon::Terminal;
    case PaletteIcon::Sparkle:
      return Icon::Sparkle;
    case PaletteIcon::Settings:
      return Icon::Gear;
    case PaletteIcon::Globe:
      return Icon::Globe;
    case PaletteIcon::Sun:
      return Icon::Sun;
    case PaletteIcon::Undo:
      return Icon::Undo;
  }
  // The switch has no default, so a compiler can warn when an enumerator lacks a case; this line
  // covers a value outside the listed ones.
  return std::nullopt;
}

using RowsModel = kit::KeyedListModel<PaletteListRow>;

// Casts the index's model to RowsModel without a check, so the view must use that model directly,
// with no proxy between. It holds the part by reference, so the part must outlive it.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(const PalettePart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}

  // The view's height comes from paletteListHeight() and not from these hints, so both must count
  // 22 and 36 pixels per row, or the list would cut off rows or leave a gap.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const auto* model = static_cast<const RowsModel*>(index.model());
    const bool header = !model->row(index.row()).header.empty();
    return {0, header ? kHeaderRowHeight : kCommandRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto* model = static_cast<const RowsModel*>(index.model());
    if (index.row() >= model->rowCount()) return;
    const PaletteListRow& r = model->row(index.row());
    const DesignPalette& d = kit::designOf(option.widget);
    const QRect rect = option.rect;
    p->save();
    p->setClipRect(rect);
    p->setRenderHint(QPainter::Antialiasing);
    if (!r.header.empty()) {
      const QFont f = kit::uiFontPx(11, QFont::DemiBold, 0.2);
      p->setFont(f);
      p->setPen(d.TextMuted);
      // The title sits near the row's foot, so the space above it (more for
      // a later group) parts it from the row above; a rectangle of the
      // whole row keeps the taller Chinese glyphs whole.
      const QRect text = rect.adjusted(10, 0, -10, r.first ? -5 : -3);
      p->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                  QFontMetrics(f).elidedText(shownText(r.header), Qt::ElideRight, text.width()));
      p->restore();
      return;
    }
    // The selection in the soft accent, a hovered row in the info wash.
    const bool selected = index.row() == part_.paletteSelected;
    const bool hover = (option.state & QStyle::State_MouseOver) && r.enabled;
    kit::paintPickerHighlight(*p, rect, d, selected, hover);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const QColor labelColour = r.enabled ? d.Text : d.TextFaint;
    const QColor iconColour = r.enabled ? d.TextMuted : d.TextFaint;
    int x = rect.left() + 10;
    const int cy = rect.center().y();
    // Icon and star fill the same 14 pixel column, so labels line up: they start 10 + 14 + 10 = 34
    // pixels into the row.
    if (auto icon = iconFor(r.icon)) {
      p->drawPixmap(QRect(x, cy - 7, 14, 14), iconPixmap(*icon, iconColour, 14, dpr));
    } else {
      p->setFont(kit::uiFontPx(12));
      p->setPen(iconColour);
      p->drawText(QRect(x, rect.top(), 14, rect.height()), Qt::AlignCenter,
                  QStringLiteral("\u2726"));
    }
    x += 14 + 10;
    int right = rect.right() - 10;
    // The reason in faint small text, else the hint in a key chip.
    if (!r.reason.empty()) {
      const QFont f = kit::uiFontPx(11);
      const QFontMetrics fm(f);
      // The trailing text gets at most half the space left. In a row 500 wide starting at 0, right
      // is 499 - 10 = 489 and x is 34, so room is 227 and the label keeps the rest, less a gap of
      // 12.
      const int room = std::max(0, (right - x) / 2);
      const QString text = fm.elidedText(shownText(r.reason), Qt::ElideRight, room);
      const int w = fm.horizontalAdvance(text);
      p->setFont(f);
      p->setPen(d.TextFaint);
      p->drawText(QRect(right - w, rect.top(), w, rect.height()), Qt::AlignVCenter, text);
      right -= w + 12;
    } else if (!r.hint.empty()) {
      const QFont f = kit::monoFontPx(10.5);
      const QFontMetrics fm(f);
      const int room = std::max(0, (right - x) / 2);
      // The 12 taken off here comes back as the chip's padding, 6 on each side, so the whole chip
      // stays within room. Cutting the middle keeps both the beginning and the end of a long path.
      const QString text = fm.elidedText(shownText(r.hint), Qt::ElideMiddle, room - 12);
      const int w = fm.horizontalAdvance(text) + 12;
      const QRect chip(right - w, cy - 10, w, 20);
      p->setPen(Qt::NoPen);
      p->setBrush(d.Chrome);
      p->drawRoundedRect(QRectF(chip), 4, 4);
      p->setFont(f);
      p->setPen(d.TextMuted);
      p->drawText(chip, Qt::AlignCenter, text);
      right -= w + 12;
    }
    const QFont lf = kit::uiFontPx(13);
    p->setFont(lf);
    p->setPen(labelColour);
    const int width = std::max(0, right - x);
    p->drawText(QRect(x, rect.top(), width, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(lf).elidedText(shownText(r.label), Qt::ElideRight, width));
    p->restore();
  }

 private:
  const PalettePart& part_;
};

class CommandPalette : public QWidget, public Syncable {
 public:
  explicit CommandPalette(PalettePart& part) : part_(part) {
    setObjectName("commandPalette");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    query_ = kit::addQueryStrip(col, this, Icon::Search, 15, 14, "paletteQuery", this);
    // textEdited fires for the user's typing but not for setText(), so the text that sync() writes
    // into the field is not sent back to the part as a new query.
    connect(query_, &QLineEdit::textEdited, this,
            [this](const QString& t) { part_.setPaletteQuery(t.toStdString()); });
    connect(query_, &QLineEdit::returnPressed, this, [this] { part_.runPaletteSelection(); });

    model_ = new RowsModel(
        rowKey, [](const PaletteListRow& r) { return r.header.empty() ? r.label : r.header; },
        this);
    list_ =
        kit::pickerList(this, model_, new RowDelegate(part_, nullptr), "paletteList", false, this);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) {
      if (!i.isValid() || i.row() >= model_->rowCount()) return;
      const PaletteListRow& r = model_->row(i.row());
      if (!r.header.empty() || !r.enabled) return;  // a disabled row is a disabled button
      // The run acts on whatever row is selected, so the clicked row has to be selected first.
      part_.selectPaletteRow(i.row());
      part_.runPaletteSelection();
    });
    listBox_ = new QWidget(this);
    auto* inset = new QVBoxLayout(listBox_);
    inset->setContentsMargins(kListInset, kListInset, kListInset, kListInset);
    inset->addWidget(list_);
    col->addWidget(listBox_);

    none_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
    none_->setObjectName("paletteNone");
    none_->setAlignment(Qt::AlignCenter);
    none_->setFont(kit::uiFontPx(12.5));
    none_->setMinimumHeight(72);
    col->addWidget(none_);
    sync();
  }

  void sync() override {
    if (!part_.paletteOpen) return;
    setWindowTitle(qs(L::WorkbenchCommandPalette()));
    query_->setPlaceholderText(qs(L::WorkbenchCommandSearch()));
    query_->setAccessibleName(qs(L::WorkbenchCommandPalette()));
    const QString text = QString::fromStdString(part_.paletteQuery);
    // setText() moves the cursor to the end and clears the undo history, so it runs only when the
    // part's query differs, as after a reset, and not while the user's own typing is already in
    // the field.
    if (query_->text() != text) query_->setText(text);
    none_->setTextIfChanged(qs(L::WorkbenchNoCommands()));

    // The table follows the window's state on every frame.
    part_.layoutPalette();
    const std::vector<paletteRow>& rows = part_.paletteRows;
    std::vector<PaletteListRow> shown;
    shown.reserve(rows.size());
    for (const paletteRow& r : rows) {
      PaletteListRow s;
      if (r.isHeader()) {
        s.header = r.header;
      } else {
        s.label = r.cmd.label;
        s.hint = r.cmd.hint;
        s.reason = r.cmd.reason;
        s.icon = r.cmd.icon;
        s.enabled = static_cast<bool>(r.cmd.run);
      }
      s.first = shown.empty();
      shown.push_back(std::move(s));
    }
    // The copies are moved away here, so the code below asks rows, not shown, whether the list is
    // empty.
    model_->setRows(std::move(shown), part_.paletteRowsRevision);
    const bool any = !rows.empty();
    listBox_->setVisible(any);
    none_->setVisible(!any);
    // paletteListHeight() counts the box's margins too. For a result of 100 the list gets 88, and
    // the inset of 6 above and below makes it 100 again. The clamp covers a result below 12.
    const int height = paletteListHeight(rows) - 2 * kListInset;
    if (list_->height() != height) list_->setFixedHeight(std::max(0, height));
    // A moved selection changes no model row, so the repaint has to be asked for here.
    list_->viewport()->update();
    const int sel = part_.paletteSelected;
    if (any && sel >= 0 && sel < model_->rowCount()) {
      const QModelIndex at = model_->index(sel);
      if (list_->currentIndex() != at) list_->setCurrentIndex(at);
      // Scrolls only on request; doing it on each sync would pull the list back after the user
      // scrolled it away from the selection.
      if (part_.paletteScrollPending) list_->scrollTo(at, QAbstractItemView::EnsureVisible);
    }
    // Cleared even when no row could be scrolled to, so an old request does not move the list at a
    // later sync.
    part_.paletteScrollPending = false;
  }

 protected:
  // Returning true for Up and Down keeps them from the watched widget, so a list with the focus
  // does not also move its own current row.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down:
        part_.movePaletteSelection(1);
        return true;
      case Qt::Key_Up:
        part_.movePaletteSelection(-1);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter in the query field is left to returnPressed, which already runs the selection;
        // handling both would name two places for one action.
        if (watched == list_) {
          part_.runPaletteSelection();
          return true;
        }
        break;
      default:
        break;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  PalettePart& part_;
  QLineEdit* query_;
  RowsModel* model_;
  QListView* list_;
  QWidget* listBox_;
  kit::TextLabel* none_;
};

}  // namespace

// The factory keeps a reference to part and passes it to the widget, so part must outlive the
// stack's use of both.
void registerCommandPalette(DialogStack& stack, PalettePart& part) {
  stack.registerDialog(
      kCommandPaletteDialog, [&part]() { return new CommandPalette(part); }, 560, 0, true);
  stack.hangDialog(kCommandPaletteDialog, 72, 86);
}

}  // namespace larkspire::views
