#include "views/files/widgets/files_line_view.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "views/app.h"
#include "views/kit/kit.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"

namespace larkspire::views {
namespace {

using kit::shownText;

constexpr int kLineRowHeight = 20;
constexpr int kGutter = 44;

QColor tokenColour(const DesignPalette& d, int kind) {
  switch (kind) {
    case 1:
    case 5:
      return d.Accent;
    case 2:
      return d.Success;
    case 3:
      return d.TextFaint;
    case 4:
      return d.Warning;
    case 6:
      return d.TextSoft;
    case 7:
      return d.TextMuted;
    default:
      return d.Text;
  }
}

}  // namespace

// One preview line: the number in the gutter, then the coloured text.
class FilesLineDelegate : public QStyledItemDelegate {
 public:
  FilesLineDelegate(App& app, QObject* parent) : QStyledItemDelegate(parent), app_(app) {}
  // The widest line's width with the gutter: the rows' width unwrapped.
  float rowWidth = 0;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int width = static_cast<int>(rowWidth);
    if (!app_.gitDiffWrap || index.row() >= std::ssize(app_.filesPreview.Lines)) {
      return {width, kLineRowHeight};
    }
    const int textWidth = std::max(40, option.rect.width() - kGutter - 22);
    const QFontMetrics fm(kit::monoFontPx(11.5));
    const QRect r =
        fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWrapAnywhere,
                        shownText(app_.filesPreview.Lines[static_cast<size_t>(index.row())]));
    return {0, std::max(kLineRowHeight, r.height() + 4)};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto& lines = app_.filesPreview.Lines;
    if (index.row() >= std::ssize(lines)) return;
    const DesignPalette& d = kit::designOf(option.widget);
    const int64_t start = std::max<int64_t>(app_.filesPreview.StartLine, 1);
    const int64_t number = start + index.row();
    p->save();
    p->setClipRect(option.rect);
    if (number == app_.filesPreviewLine) p->fillRect(option.rect, d.AccentSoft);
    const QFont mono = kit::monoFontPx(11.5);
    p->setFont(mono);
    p->setPen(d.TextMuted);
    const QRect gutter(option.rect.left(), option.rect.top(), kGutter - 6, kLineRowHeight);
    p->drawText(gutter, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    p->setPen(d.BorderSoft);
    p->drawLine(option.rect.left() + kGutter, option.rect.top(), option.rect.left() + kGutter,
                option.rect.bottom());
    const int left = option.rect.left() + kGutter + 10;
    const QRect text(left, option.rect.top(), option.rect.right() - left, option.rect.height());
    const size_t i = static_cast<size_t>(index.row());
    const int flags = app_.gitDiffWrap ? (Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere)
                                       : (Qt::AlignLeft | Qt::AlignVCenter);
    const QRect box = app_.gitDiffWrap ? text.adjusted(0, 2, 0, 0) : text;
    if (i < app_.filesPreview.Tokens.size() && !app_.filesPreview.Tokens[i].empty() &&
        !app_.gitDiffWrap) {
      int x = box.left();
      const QFontMetrics fm(mono);
      for (const model::SyntaxSpan& s : app_.filesPreview.Tokens[i]) {
        const QString t = shownText(s.Text);
        p->setPen(tokenColour(d, static_cast<int>(s.Kind)));
        p->drawText(QRect(x, box.top(), 100000, box.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
        x += fm.horizontalAdvance(t);
        if (x > option.rect.right()) break;
      }
    } else {
      p->setPen(d.Text);
      p->drawText(box, flags, shownText(lines[i]));
    }
    p->restore();
  }

 private:
  App& app_;
};

// The rows: reset for another preview, line count or wrap setting.
class FilesLineModel : public QAbstractListModel {
 public:
  FilesLineModel(App& app, QObject* parent) : QAbstractListModel(parent), app_(app) {}
  bool update() {
    const int n = static_cast<int>(app_.filesPreview.Lines.size());
    const uint64_t shown = app_.filesPreviewLoad.generation();
    if (shown_ != shown || n != n_ || wrap_ != app_.gitDiffWrap) {
      beginResetModel();
      shown_ = shown;
      n_ = n;
      wrap_ = app_.gitDiffWrap;
      endResetModel();
      return true;
    }
    if (n > 0) emit dataChanged(index(0), index(n - 1));
    return false;
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : n_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= std::ssize(app_.filesPreview.Lines)) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return shownText(app_.filesPreview.Lines[static_cast<size_t>(index.row())]);
    return {};
  }

 private:
  App& app_;
  uint64_t shown_ = ~uint64_t(0);
  int n_ = 0;
  bool wrap_ = false;
};

FilesLineView::FilesLineView(App& app, QWidget* parent)
    : QListView(parent),
      app_(app),
      rows_(new FilesLineModel(app, this)),
      lines_(new FilesLineDelegate(app, this)) {
  setObjectName("filesPreviewLines");
  setModel(rows_);
  setItemDelegate(lines_);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void FilesLineView::sync() {
  // The width of the widest line, measured once per preview.
  const uint64_t shown = app_.filesPreviewLoad.generation();
  if (measuredFor_ != shown) {
    lines_->rowWidth =
        app_.filesPreview.Lines.empty()
            ? 0
            : static_cast<float>(kit::widestMonoWidth(app_.filesPreview.Lines, 11.5) + 66);
    measuredFor_ = shown;
  }
  setUniformItemSizes(!app_.gitDiffWrap);
  setWordWrap(app_.gitDiffWrap);
  setHorizontalScrollBarPolicy(app_.gitDiffWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  rows_->update();
  if (app_.filesPreviewScroll && rows_->rowCount() > 0) {
    app_.filesPreviewScroll = false;
    const int64_t start = std::max<int64_t>(app_.filesPreview.StartLine, 1);
    const int row = static_cast<int>(
        std::clamp<int64_t>(app_.filesPreviewLine - start, 0, rows_->rowCount() - 1));
    scrollTo(rows_->index(row), QAbstractItemView::PositionAtCenter);
  }
}

}  // namespace larkspire::views
