/*
 * Draws the loaded preview as a list with one row per line. The model keeps just a row count; the
 * text, tokens and marked line stay in the FilesPart, where the delegate reads them while
 * measuring and painting. sync() ties the two together: it gives the delegate the row width,
 * applies the wrap setting to the view, lets the model reset, and last scrolls to the marked line,
 * which needs the new rows to exist.
 */
#include "views/files/widgets/files_line_view.h"

#include <QAbstractListModel>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "views/files/files_part.h"
#include "views/files/widgets/files_code_text.h"
#include "views/kit/kit.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

constexpr int kLineRowHeight = 20;
// The gutter's rule is drawn at this offset; numbers end 6 pixels before it and the text starts 10
// pixels after it.
constexpr int kGutter = 44;

// Kinds without a case of their own are drawn in the plain text colour.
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
  FilesLineDelegate(FilesPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()) {}
  // The widest line's width with the gutter: the rows' width unwrapped.
  float rowWidth = 0;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int width = static_cast<int>(rowWidth);
    // Unwrapped rows share one size, which the view's uniform item sizes rely on.
    if (!session_.gitDiffWrap || index.row() >= std::ssize(part_.filesPreview.Lines)) {
      return {width, kLineRowHeight};
    }
    // Keeps the measured width below the drawn one, so the text has no more lines in paint() than
    // were counted here: a 300 pixel row is measured at 234, while paint() has 245. The floor of
    // 40 keeps a very narrow view from giving a zero or negative width.
    const int textWidth = std::max(40, option.rect.width() - kGutter - 22);
    const QFontMetrics fm(kit::monoFontPx(11.5));
    const QRect r =
        fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWrapAnywhere,
                        filesCodeLine(part_.filesPreview.Lines[static_cast<size_t>(index.row())]));
    // paint() moves wrapped text down by 2 pixels, so the 4 added here leave 2 below it as well.
    return {0, std::max(kLineRowHeight, r.height() + 4)};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto& lines = part_.filesPreview.Lines;
    // The part can replace its lines before the model's next update(), so a row may lie past their
    // end.
    if (index.row() >= std::ssize(lines)) return;
    const DesignPalette& d = kit::designOf(option.widget);
    const int64_t start = std::max<int64_t>(part_.filesPreview.StartLine, 1);
    const int64_t number = start + index.row();
    p->save();
    p->setClipRect(option.rect);
    if (number == part_.filesPreviewLine) p->fillRect(option.rect, d.AccentSoft);
    const QFont mono = kit::monoFontPx(11.5);
    p->setFont(mono);
    p->setPen(d.TextMuted);
    // One row height tall even when the line wraps, so the number stays beside the first line of
    // the text.
    const QRect gutter(option.rect.left(), option.rect.top(), kGutter - 6, kLineRowHeight);
    p->drawText(gutter, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    p->setPen(d.BorderSoft);
    p->drawLine(option.rect.left() + kGutter, option.rect.top(), option.rect.left() + kGutter,
                option.rect.bottom());
    const int left = option.rect.left() + kGutter + 10;
    const QRect text(left, option.rect.top(), option.rect.right() - left, option.rect.height());
    const size_t i = static_cast<size_t>(index.row());
    const int flags = session_.gitDiffWrap ? (Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere)
                                           : (Qt::AlignLeft | Qt::AlignVCenter);
    const QRect box = session_.gitDiffWrap ? text.adjusted(0, 2, 0, 0) : text;
    // Tokens may be missing for a line, which then falls back to one colour. Wrapped lines do too,
    // because the runs below are placed side by side on a single line.
    if (i < part_.filesPreview.Tokens.size() && !part_.filesPreview.Tokens[i].empty() &&
        !session_.gitDiffWrap) {
      int x = box.left();
      const QFontMetrics fm(mono);
      // Shared by the runs of the line, so a tab in a later run still finds its stop: after "ab",
      // a run starting with a tab gets 6 spaces, not 8.
      int column = 0;
      for (const model::SyntaxSpan& s : part_.filesPreview.Tokens[i]) {
        const QString t = filesCodeRun(s.Text, column);
        p->setPen(tokenColour(d, static_cast<int>(s.Kind)));
        p->drawText(QRect(x, box.top(), 100000, box.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
        x += fm.horizontalAdvance(t);
        // Runs further right would be clipped anyway, so a very long line costs little to paint.
        if (x > option.rect.right()) break;
      }
    } else {
      p->setPen(d.Text);
      p->drawText(box, flags, filesCodeLine(lines[i]));
    }
    p->restore();
  }

 private:
  FilesPart& part_;
  SessionPart& session_;
};

// The rows: reset for another preview, line count or wrap setting.
class FilesLineModel : public QAbstractListModel {
 public:
  FilesLineModel(FilesPart& part, QObject* parent)
      : QAbstractListModel(parent), part_(part), session_(part.session()) {}
  // Returns true when the rows were reset. Otherwise it reports the rows as changed, because the
  // tokens or the marked line can change while the generation, the count and the wrap setting stay
  // the same.
  bool update() {
    const int n = static_cast<int>(part_.filesPreview.Lines.size());
    const uint64_t shown = part_.filesPreviewLoad.generation();
    if (shown_ != shown || n != n_ || wrap_ != session_.gitDiffWrap) {
      // The count changes between the begin and end calls, so the view doesn't see a new
      // rowCount() outside a reset.
      beginResetModel();
      shown_ = shown;
      n_ = n;
      wrap_ = session_.gitDiffWrap;
      endResetModel();
      return true;
    }
    if (n > 0) emit dataChanged(index(0), index(n - 1));
    return false;
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : n_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= std::ssize(part_.filesPreview.Lines)) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return kit::shownCode(part_.filesPreview.Lines[static_cast<size_t>(index.row())]);
    return {};
  }

 private:
  FilesPart& part_;
  SessionPart& session_;
  // The all-ones start differs from an ordinary generation, so the first update() resets the rows.
  uint64_t shown_ = ~uint64_t(0);
  int n_ = 0;
  bool wrap_ = false;
};

FilesLineView::FilesLineView(FilesPart& part, QWidget* parent)
    : QListView(parent),
      part_(part),
      session_(part.session()),
      rows_(new FilesLineModel(part, this)),
      lines_(new FilesLineDelegate(part, this)) {
  setObjectName("filesPreviewLines");
  // Neither this call nor setItemDelegate() takes ownership; both objects are freed as children of
  // the view.
  setModel(rows_);
  setItemDelegate(lines_);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void FilesLineView::sync() {
  // The width of the widest line, measured once per preview.
  const uint64_t shown = part_.filesPreviewLoad.generation();
  if (measuredFor_ != shown) {
    const std::vector<std::string>& lines = part_.filesPreview.Lines;
    double widest = lines.empty() ? 0 : kit::widestMonoWidth(lines, 11.5);
    // A tab is as wide as the spaces to its stop: the longest such line is
    // measured as drawn.
    QString tabbed;
    for (const std::string& line : lines) {
      if (line.find('\t') == std::string::npos) continue;
      QString drawn = filesCodeLine(line);
      // The longest string stands for the widest, as the font is monospaced, so one string is
      // measured instead of each line with a tab.
      if (drawn.size() > tabbed.size()) tabbed = std::move(drawn);
    }
    if (!tabbed.isEmpty())
      widest = std::max(widest, QFontMetricsF(kit::monoFontPx(11.5)).horizontalAdvance(tabbed));
    // The 66 is the gutter of 44, the 10 pixels before the text and 12 spare after it; a 700 pixel
    // line gives rows of 766.
    lines_->rowWidth = lines.empty() ? 0 : static_cast<float>(widest + 66);
    measuredFor_ = shown;
  }
  // Set before the rows are reset. Uniform sizes let the view measure one row for the whole list,
  // which doesn't hold once lines wrap to different heights.
  setUniformItemSizes(!session_.gitDiffWrap);
  setWordWrap(session_.gitDiffWrap);
  setHorizontalScrollBarPolicy(session_.gitDiffWrap ? Qt::ScrollBarAlwaysOff
                                                    : Qt::ScrollBarAsNeeded);
  rows_->update();
  // The request stays set while there are no rows, so it is met by the first sync() that has some,
  // and then cleared so that later calls leave the user's scrolling alone.
  if (part_.filesPreviewScroll && rows_->rowCount() > 0) {
    part_.filesPreviewScroll = false;
    const int64_t start = std::max<int64_t>(part_.filesPreview.StartLine, 1);
    const int row = static_cast<int>(
        std::clamp<int64_t>(part_.filesPreviewLine - start, 0, rows_->rowCount() - 1));
    scrollTo(rows_->index(row), QAbstractItemView::PositionAtCenter);
  }
}

}  // namespace larkspire::views
