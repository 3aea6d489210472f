// The quick-open dialog. The body draws the whole panel: a header strip with
// the file icon, the query field and an "Esc" chip; then the message, the
// loading line, or the list of ranked paths with a footer naming the keys.
// The rows come from the window's state on every sync; the field's keys and
// the list's clicks call quick open's operations.

#include "views/quickopen/widgets/quick_open_modal.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/badge_paint.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/picker_parts.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/quickopen/quickopen_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

constexpr int kRowHeight = 34;
// Taken off the panel height twice in sync, above and below the list; the 6 added there to the
// rows' height is 2 x 3, so the two must change together.
constexpr int kListInset = 3;

using RowsModel = kit::KeyedListModel<quickRow>;

// Paints each row from the model, but takes the selection from the part and not from the view. Qt
// therefore doesn't see a changed selection, and sync has to ask for a repaint.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(QuickOpenPart& part, QObject* parent) : QStyledItemDelegate(parent), part_(part) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto* model = static_cast<const RowsModel*>(index.model());
    if (index.row() >= model->rowCount()) return;
    const quickRow& r = model->row(index.row());
    const DesignPalette& d = kit::designOf(option.widget);
    const QRect rect = option.rect;
    p->save();
    p->setClipRect(rect);
    p->setRenderHint(QPainter::Antialiasing);
    // The selection in the soft accent, a hovered row in the info wash.
    const bool selected = index.row() == part_.quickSelected;
    const bool hover = option.state & QStyle::State_MouseOver;
    kit::paintPickerHighlight(*p, rect, d, selected, hover);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    int x = rect.left() + 10;
    const int cy = rect.center().y();
    p->drawPixmap(QRect(x, cy - 7, 14, 14), iconPixmap(Icon::File, d.TextMuted, 14, dpr));
    x += 14 + 10;
    // The text starts at left + 34 (margin 10, icon 14, gap 10) and ends 10 before the right edge.
    // A recent row paints its badge first, since the badge's position then limits the path.
    int right = rect.right() - 10;
    if (r.Recent) {
      const QFont f = kit::uiFontPx(10.5, QFont::Medium);
      right = kit::paintBadgeLeftOf(*p, right, cy, shownText(L::QuickOpenRecent()), f, d.TextMuted,
                                    d.Chrome, 4) -
              10;
    }
    // A name with a line break or bytes that are not UTF-8 still draws on
    // one line (shownText).
    const QFont pf = kit::monoFontPx(12.5);
    p->setFont(pf);
    p->setPen(d.Text);
    // A row too narrow gives 0 rather than a negative width. Eliding in the middle keeps the end
    // of the path, where the file name stands.
    const int width = std::max(0, right - x);
    p->drawText(QRect(x, rect.top(), width, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(pf).elidedText(shownText(r.Path), Qt::ElideMiddle, width));
    p->restore();
  }

 private:
  QuickOpenPart& part_;
};

// Enter on the number pad carries the keypad modifier, so it is masked out; a further modifier, as
// in Ctrl+Shift+Enter, fails the test. On macOS Qt reports the Command key as ControlModifier,
// which fits the footer's key chip.
bool ctrlEnter(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// Masks the keypad modifier too, because Qt sets it for the arrow keys on macOS.
bool plain(const QKeyEvent* key) {
  return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Keys and clicks change the part, and sync then redraws from the part's state. The dialog holds
// only a reference, so the part must outlive it.
class QuickOpenModal : public QWidget, public Syncable {
 public:
  explicit QuickOpenModal(QuickOpenPart& part) : part_(part), session_(part.session()) {
    setObjectName("quickOpen");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    query_ = kit::addQueryStrip(col, this, Icon::File, 14, 13, "quickOpenQuery", this);
    // textEdited fires for typing only, not for the setText in sync; with textChanged, each sync
    // that writes the field would call setQuickQuery and send the selection back to the first row.
    connect(query_, &QLineEdit::textEdited, this,
            [this](const QString& t) { part_.setQuickQuery(t.toStdString()); });

    messageBox_ = new QWidget(this);
    auto* mb = new QVBoxLayout(messageBox_);
    mb->setContentsMargins(16, 22, 16, 22);
    message_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, messageBox_);
    message_->setObjectName("quickOpenMessage");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setFont(kit::uiFontPx(12));
    mb->addWidget(message_);
    col->addWidget(messageBox_);

    loading_ = new kit::BusyLabel(QString(), true, 0, 12, &DesignPalette::TextMuted, this);
    loading_->setObjectName("quickOpenLoading");
    loadingBox_ = new QWidget(this);
    auto* lb = new QHBoxLayout(loadingBox_);
    lb->setContentsMargins(16, 22, 16, 22);
    lb->addStretch(1);
    lb->addWidget(loading_);
    lb->addStretch(1);
    col->addWidget(loadingBox_);

    model_ = new RowsModel([](const quickRow& r) { return r.Path; },
                           [](const quickRow& r) { return r.Path; }, this);
    list_ =
        kit::pickerList(this, model_, new RowDelegate(part_, nullptr), "quickOpenList", true, this);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) {
      if (!i.isValid() || i.row() >= model_->rowCount()) return;
      // quickOpenRun acts on the selected row, so the clicked one has to be selected first.
      part_.selectQuickRow(i.row());
      part_.quickOpenRun(false);
    });
    listBox_ = new QWidget(this);
    auto* inset = new QVBoxLayout(listBox_);
    inset->setContentsMargins(6, kListInset, 6, kListInset);
    inset->addWidget(list_);
    col->addWidget(listBox_);

    footer_ = new kit::RuledStrip(true, this);
    auto* foot = new QHBoxLayout(footer_);
    foot->setContentsMargins(14, 8, 14, 8);
    foot->setSpacing(6);
    previewKey_ = new KeyChip(QString(), footer_);
    preview_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, footer_);
    editorKey_ = new KeyChip(QString(), footer_);
    editor_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, footer_);
    for (QLabel* l : {static_cast<QLabel*>(preview_), static_cast<QLabel*>(editor_)}) {
      l->setFont(kit::uiFontPx(11.5));
    }
    foot->addWidget(previewKey_);
    foot->addWidget(preview_);
    foot->addSpacing(14);
    foot->addWidget(editorKey_);
    foot->addWidget(editor_);
    foot->addStretch(1);
    col->addWidget(footer_);
    sync();
  }

  void sync() override {
    if (!part_.quickOpen) return;
    setWindowTitle(qs(L::QuickOpenTitle()));
    query_->setPlaceholderText(qs(L::QuickOpenPlaceholder()));
    query_->setAccessibleName(qs(L::QuickOpenTitle()));
    const QString text = QString::fromStdString(part_.quickQuery);
    // setText moves the cursor to the end, so it is skipped while the field already holds the
    // query; otherwise typing in the middle of the text would lose its place.
    if (query_->text() != text) query_->setText(text);

    const std::vector<quickRow>& rows = part_.quickOpenRows();
    // The ranking may have shrunk since the selection was set: with index 5 and 3 rows it becomes
    // 2. No rows is a case of its own, as std::clamp is undefined when the upper bound, here -1,
    // lies below the lower.
    part_.quickSelected =
        rows.empty() ? 0 : std::clamp(part_.quickSelected, 0, static_cast<int>(rows.size()) - 1);
    // quickRows is the copy that the list state and the model read. revision_ moves only when a
    // path, a mark or the order differs, so it tells new rows from the same ones.
    if (part_.quickRows != rows) {
      part_.quickRows = rows;
      ++revision_;
    }
    model_->setRows(part_.quickRows, revision_);

    // The body: the message, the loading line, the empty texts or the rows.
    std::string message;
    // Loading shows only while there are no rows and no error, so rows already ranked stay visible
    // during a reload. An error can stand above rows that remain.
    const bool any = !rows.empty();
    const bool loading = !any && part_.quickErr.empty() && part_.quickLoading;
    if (!part_.quickErr.empty()) {
      message = part_.quickErr;
    } else if (!any && !loading) {
      message =
          base::TrimSpace(part_.quickQuery).empty() ? L::QuickOpenEmpty() : L::QuickOpenNoMatches();
    }
    message_->setTextIfChanged(qs(message));
    messageBox_->setVisible(!message.empty());
    loading_->setText(qs(L::QuickOpenLoading()));
    loadingBox_->setVisible(loading);
    listBox_->setVisible(any);
    footer_->setVisible(any);
    previewKey_->setText(qs(shortcutFor(runningSystem(), {"\u23ce"})));
    preview_->setTextIfChanged(qs(L::QuickOpenOpenPreview()));
    editorKey_->setText(qs(shortcutFor(runningSystem(), {"\u2318", "\u23ce"})));
    editor_->setTextIfChanged(qs(L::QuickOpenOpenEditor()));

    // Three rows give 3 x 34 + 6 = 108 and a list of 102; from 11 rows on, 380 is cut to 360 and
    // the list scrolls within 354.
    const int height = std::min(360, kRowHeight * static_cast<int>(rows.size()) + 6);
    if (list_->height() != height - 2 * kListInset) {
      list_->setFixedHeight(std::max(0, height - 2 * kListInset));
    }
    list_->viewport()->update();
    if (any) {
      const QModelIndex at = model_->index(part_.quickSelected);
      // Only a selection move scrolls the list. Without the flag every sync would pull it back to
      // the selection while the user scrolls elsewhere.
      if (part_.quickMove) list_->scrollTo(at, QAbstractItemView::EnsureVisible);
    }
    part_.quickMove = false;
  }

 protected:
  // Qt sends ShortcutOverride before the key press; accepting it makes the key arrive as an
  // ordinary press below instead of firing a shortcut. A key handled here that is also a shortcut
  // must therefore appear in both places. Returning true keeps the event from the field.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      // The window's Ctrl+Enter (commit) must not take the field's key.
      auto* key = static_cast<QKeyEvent*>(event);
      if (ctrlEnter(key) ||
          (plain(key) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))) {
        event->accept();
        return true;
      }
      return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down:
        if (!plain(key)) break;
        part_.moveQuickSelection(1);
        return true;
      case Qt::Key_Up:
        if (!plain(key)) break;
        part_.moveQuickSelection(-1);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (ctrlEnter(key)) {
          part_.quickOpenRun(true);
          return true;
        }
        if (plain(key)) {
          part_.quickOpenRun(false);
          return true;
        }
        break;
      // Escape is taken with or without modifiers, and closing also cancels a running load.
      case Qt::Key_Escape:
        part_.closeQuickOpen();
        return true;
      default:
        break;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  QuickOpenPart& part_;
  SessionPart& session_;
  uint64_t revision_ = 0;
  QLineEdit* query_;
  QWidget* messageBox_;
  kit::TextLabel* message_;
  kit::BusyLabel* loading_;
  QWidget* loadingBox_;
  RowsModel* model_;
  QListView* list_;
  QWidget* listBox_;
  QWidget* footer_;
  KeyChip* previewKey_;
  kit::TextLabel* preview_;
  KeyChip* editorKey_;
  kit::TextLabel* editor_;
};

}  // namespace

// registerQuickOpen puts the same dialog ID in the window's dialog table with the condition for
// showing it; here the ID gets its widget. The factory keeps a reference to the part, which must
// still exist whenever it runs.
void registerQuickOpenModal(DialogStack& stack, QuickOpenPart& part) {
  stack.registerDialog(
      kQuickOpenDialog, [&part]() { return new QuickOpenModal(part); }, 620, 0, true);
  stack.hangDialog(kQuickOpenDialog, 80, 88);
}

}  // namespace larkspire::views
