/*
 * Lists the search hits and opens the one chosen. The model keeps a row count from the last
 * revision it saw, while the hits themselves stay in the session, so code that reads a hit first
 * checks its row against the list's present size. sync() takes over a new list; a change of the
 * current row or Enter leads to open(), which records the row in the part, has the part open the
 * hit and then calls acted_.
 */
#include "views/files/widgets/files_match_view.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "views/files/files_part.h"
#include "views/files/widgets/files_code_text.h"
#include "views/files/widgets/files_parts.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {
using kit::shownText;
}  // namespace

// The result rows: reset only when the part replaced the results.
class FilesMatchModel : public QAbstractListModel {
 public:
  FilesMatchModel(FilesPart& part, QObject* parent)
      : QAbstractListModel(parent), part_(part), session_(part.session()) {}
  void update() {
    // The revision alone decides, so whoever replaces the hits must also change it; otherwise the
    // old row count stays.
    if (part_.filesMatchesRevision != revision_) {
      beginResetModel();
      revision_ = part_.filesMatchesRevision;
      n_ = static_cast<int>(session_.filesMatches.size());
      endResetModel();
    }
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : n_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= std::ssize(session_.filesMatches)) return {};
    const model::FileMatch& m = session_.filesMatches[static_cast<size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
      case Qt::ToolTipRole:
        return shownText(m.Path);
      // The same heights as the delegate's sizeHint(), which is the one the view asks; the two
      // have to change together.
      case Qt::SizeHintRole:
        return QSize(0, m.Line > 0 ? 40 : 24);
      default:
        return {};
    }
  }

 private:
  FilesPart& part_;
  SessionPart& session_;
  uint64_t revision_ = ~uint64_t(0);
  int n_ = 0;
};

namespace {

class FilesMatchDelegate : public QStyledItemDelegate {
 public:
  FilesMatchDelegate(FilesPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()) {}
  // A hit with a line gets 40 pixels: the name takes the first 24 and the matched text the 18 from
  // pixel 20 on, ending at 38. A hit without one needs just the name's 24.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    if (index.row() >= std::ssize(session_.filesMatches)) return {0, 24};
    return {0, session_.filesMatches[static_cast<size_t>(index.row())].Line > 0 ? 40 : 24};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() >= std::ssize(session_.filesMatches)) return;
    const model::FileMatch& m = session_.filesMatches[static_cast<size_t>(index.row())];
    const DesignPalette& d = kit::designOf(option.widget);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->save();
    p->setClipRect(option.rect);
    // The chosen row is read from the part rather than from the view's own selection, so the tint
    // follows filesMatchSelected even when it is set elsewhere.
    if (index.row() == part_.filesMatchSelected || (option.state & QStyle::State_MouseOver))
      p->fillRect(option.rect, d.Hover);
    // "src/app/main.cpp" splits into "main.cpp" and "src/app"; a path without a slash is all name
    // and has no folder.
    const size_t slash = m.Path.rfind('/');
    const std::string base = slash == std::string::npos ? m.Path : m.Path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : m.Path.substr(0, slash);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);
    p->drawPixmap(QRect(r.left(), r.top() + 5, 14, 14),
                  iconPixmap(Icon::File, d.TextFaint, 14, dpr));
    const int left = r.left() + 20;
    int right = r.right();
    const QFont small = kit::monoFontPx(10.5);
    QString tail;
    // The right end shows the line number for a content hit and the folder for a name hit.
    if (m.Line > 0) {
      tail = QString::number(m.Line);
    } else if (!folder.empty()) {
      tail = shownText(folder + "/");
    }
    if (!tail.isEmpty()) {
      // The tail takes at most half of the row, so the name keeps room beside a long folder.
      // Cutting it on the left keeps the folders nearest to the file.
      const int w = std::min(QFontMetrics(small).horizontalAdvance(tail) + 4, r.width() / 2);
      p->setFont(small);
      p->setPen(d.TextFaint);
      p->drawText(QRect(right - w, r.top(), w, 24), Qt::AlignRight | Qt::AlignVCenter,
                  QFontMetrics(small).elidedText(tail, Qt::ElideLeft, w));
      // Leaves 6 pixels between the name and the tail.
      right -= w + 6;
    }
    const QFont font = kit::uiFontPx(12.5);
    p->setFont(font);
    p->setPen(d.Text);
    p->drawText(
        QRect(left, r.top(), std::max(0, right - left), 24), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(shownText(base), Qt::ElideRight, std::max(0, right - left)));
    if (m.Line > 0) {
      const QFont mono = kit::monoFontPx(11);
      p->setFont(mono);
      // Trimmed after the tabs are widened, so deep indentation doesn't push the matched code out
      // of the row. Without matched text the folder stands here, in the fainter colour.
      QString text = m.Text.empty() ? shownText(folder + "/") : filesCodeLine(m.Text).trimmed();
      p->setPen(m.Text.empty() ? d.TextFaint : d.TextMuted);
      p->drawText(QRect(left, r.top() + 20, r.right() - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(mono).elidedText(text, Qt::ElideRight, r.right() - left));
    }
    p->restore();
  }

 private:
  FilesPart& part_;
  SessionPart& session_;
};

}  // namespace

FilesMatchView::FilesMatchView(FilesPart& part, std::function<void()> acted, QWidget* parent)
    : QListView(parent),
      part_(part),
      session_(part.session()),
      acted_(std::move(acted)),
      rows_(new FilesMatchModel(part, this)) {
  setObjectName("filesMatches");
  setModel(rows_);
  setItemDelegate(new FilesMatchDelegate(part, this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  // Hover events make the row under the pointer repaint, which the delegate's mouse-over tint
  // depends on.
  viewport()->setAttribute(Qt::WA_Hover);
  kit::softSelection(this);
  // Connected after setModel(), which gives the view a new selection model. Following the current
  // row makes the arrow keys open hits just as a click does.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) {
            // Resetting the rows in sync() can move the current row; that must not open a file the
            // user didn't choose.
            if (syncing_ || !now.isValid()) return;
            open(now.row());
          });
}

void FilesMatchView::sync() {
  syncing_ = true;
  const uint64_t before = part_.filesMatchesRevision;
  // The view remembers the revision as well, so it jumps to the top for a new list but keeps the
  // scroll position on other calls.
  if (before != shownRevision_) {
    rows_->update();
    shownRevision_ = before;
    scrollToTop();
  }
  syncing_ = false;
}

void FilesMatchView::keyPressEvent(QKeyEvent* e) {
  // Opens the current hit once more, which a change of row can't do because the row stays the
  // same.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    open(currentIndex().row());
    return;
  }
  QListView::keyPressEvent(e);
}

void FilesMatchView::contextMenuEvent(QContextMenuEvent* e) {
  const QModelIndex at = indexAt(e->pos());
  // Below the last row there is no hit, so no menu is shown.
  if (!at.isValid()) return;
  showFilesMenu(this, e->globalPos(), part_.filesMatchMenu(at.row()), acted_);
}

// The row comes from the view and can be older than the list: with 3 hits left, row 3 is ignored.
// acted_ comes last, when the part already holds the new selection, and it must be callable.
void FilesMatchView::open(int row) {
  if (row < 0 || row >= std::ssize(session_.filesMatches)) return;
  part_.filesMatchSelected = row;
  part_.openFilesSearchHit(session_.filesMatches[static_cast<size_t>(row)]);
  acted_();
}

}  // namespace larkspire::views
