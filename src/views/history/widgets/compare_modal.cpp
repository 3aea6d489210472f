/*
 * Presents a comparison as two lists whose models know little more than a row count, while the
 * delegates paint each row straight from the history part. sync() carries the part's state into
 * the widgets, and a move in the file list travels back through selectCompareFile; syncing_ stops
 * the first from setting off the second. Each list sits in a stack with a spinner and a message,
 * and sync() picks the page. The diff's row width has to be measured before its model is reset,
 * because the delegate's size hint reads it.
 */
#include "views/history/widgets/compare_modal.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "locales/catalog_gen.h"
#include "views/history/history_part.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/counted_rows.h"
#include "views/kit/diff_line_paint.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// The width is in pixels and holds only for the font passed in, so callers pass the one they have
// set on the painter.
QString compareElided(const QFont& font, const QString& text, int width) {
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

// A compared file: its status letter, then its path.
class CompareFileDelegate : public QStyledItemDelegate {
 public:
  CompareFileDelegate(HistoryPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    // The model's count dates from the last sync, and the part's list may have shrunk since. Such
    // a row is left unpainted instead of reading past the end.
    if (index.row() >= int(part_.compareFiles.size())) return;
    const model::CommitCompareFile& f = part_.compareFiles[index.row()];
    const DesignPalette& d = designOf(opt.widget);
    p->save();
    if (opt.state & QStyle::State_Selected) {
      p->fillRect(opt.rect, d.Selection);
    } else if (opt.state & QStyle::State_MouseOver) {
      p->fillRect(opt.rect, d.Hover);
    }
    const QRect r = opt.rect.adjusted(8, 0, -8, 0);
    p->setFont(monoFontPx(10));
    p->setPen(d.Accent);
    p->drawText(QRect(r.left(), r.top(), 18, r.height()), Qt::AlignVCenter, shownText(f.Status));
    const QFont mono = monoFontPx(11);
    p->setFont(mono);
    p->setPen(d.Text);
    // The path starts 24 pixels into the inset row, clear of the 18-pixel status column. In a row
    // 300 wide, the inset leaves 284 and the path gets 260.
    const QRect path = r.adjusted(24, 0, 0, 0);
    p->drawText(path, Qt::AlignVCenter, compareElided(mono, shownText(f.Path), path.width()));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {200, 22};
  }

 private:
  HistoryPart& part_;
};

// A row of the compared diff: a hunk header on the alternate chrome, or a
// line painted like every other diff, with its changed words.
class CompareDiffDelegate : public QStyledItemDelegate {
 public:
  CompareDiffDelegate(HistoryPart& part, const CompareModal& modal, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), modal_(modal) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    if (index.row() >= int(part_.compareDiffRows.size())) return;
    const diffRow& row = part_.compareDiffRows[index.row()];
    const DesignPalette& d = designOf(opt.widget);
    p->save();
    // Keeps long text from painting outside its own row.
    p->setClipRect(opt.rect);
    if (row.header()) {
      p->fillRect(opt.rect, d.ChromeAlt);
      p->setFont(monoFontPx(10));
      p->setPen(d.TextMuted);
      p->drawText(opt.rect.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                  diffShownText(row.Hunk));
    } else {
      paintUnifiedDiffLine(*p, opt.rect, row.Line.View(), diffWordText(row.Line.Text, row.Words),
                           false, d, diffColoursOf(opt.widget));
    }
    p->restore();
  }
  // Every row reports the width of the widest one, which gives the list its sideways scroll range.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {modal_.diffRowWidth(), DiffLineHeight};
  }

 private:
  HistoryPart& part_;
  const CompareModal& modal_;
};

QListView* compareList(QWidget* parent) {
  auto* list = new QListView(parent);
  // The view may then take one row's size for all of them, which holds because both delegates
  // return the same size for every row.
  list->setUniformItemSizes(true);
  list->setMouseTracking(true);
  list->setFrameShape(QFrame::NoFrame);
  // Off for the file list, whose paths are elided; the constructor turns it back on for the diff.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

QWidget* compareSpinnerPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QHBoxLayout(page);
  layout->addWidget(new Spinner(&DesignPalette::TextMuted, 16, page), 0, Qt::AlignCenter);
  return page;
}

}  // namespace

CompareModal::CompareModal(HistoryPart& part, QWidget* parent) : QWidget(parent), part_(part) {
  setObjectName("compareModal");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);

  range_ = plainLabel(this, &DesignPalette::Accent, 11);
  range_->setFont(monoFontPx(11));
  stats_ = plainLabel(this, &DesignPalette::TextMuted, 10);
  stats_->setWordWrap(true);
  col->addWidget(range_);
  col->addWidget(stats_);

  filesBox_ = new QStackedWidget(this);
  // The spinner page must be added first in both stacks, since sync() finds it as widget(0).
  filesBox_->addWidget(compareSpinnerPage(filesBox_));
  files_ = compareList(filesBox_);
  files_->setObjectName("compareFiles");
  fileRows_ = new CountedRows(files_);
  // Gives the full path, which the painted row may have cut.
  fileRows_->tooltip = [this](int row) {
    return row < int(part_.compareFiles.size()) ? shownText(part_.compareFiles[row].Path)
                                                : QString();
  };
  files_->setModel(fileRows_);
  files_->setItemDelegate(new CompareFileDelegate(part_, files_));
  filesBox_->addWidget(files_);
  filesEmpty_ = plainLabel(filesBox_, &DesignPalette::TextMuted, 12);
  filesEmpty_->setAlignment(Qt::AlignCenter);
  filesBox_->addWidget(filesEmpty_);
  col->addWidget(filesBox_);

  diffNote_ = plainLabel(this, &DesignPalette::Warning, 10);
  col->addWidget(diffNote_);
  diffBox_ = new QStackedWidget(this);
  diffBox_->addWidget(compareSpinnerPage(diffBox_));
  diff_ = compareList(diffBox_);
  diff_->setObjectName("compareDiff");
  diffRows_ = new CountedRows(diff_);
  diff_->setModel(diffRows_);
  // The delegate keeps a reference to this dialog for its row width, which is 0 until the first
  // sync measures it.
  diff_->setItemDelegate(new CompareDiffDelegate(part_, *this, diff_));
  diff_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  diff_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  diffBox_->addWidget(diff_);
  diffText_ = plainLabel(diffBox_, &DesignPalette::TextMuted, 12);
  diffText_->setAlignment(Qt::AlignCenter);
  diffBox_->addWidget(diffText_);
  // A fixed height lets the spinner, the diff and the message swap without resizing the dialog.
  diffBox_->setFixedHeight(240);
  col->addWidget(diffBox_);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  footer->addStretch(1);
  auto* browser = ghostButton(QString(), this);
  auto* clearMark = ghostButton(QString(), this);
  auto* close = ghostButton(QString(), this);
  footer->addWidget(browser);
  footer->addWidget(clearMark);
  footer->addWidget(close);
  col->addLayout(footer);

  retranslate(*this, [browser, clearMark, close] {
    browser->setText(kit::actionText(L::WorkbenchCompareOpenBrowser()));
    clearMark->setText(kit::actionText(L::WorkbenchClearCompareMark()));
    close->setText(kit::actionText(L::WorkbenchClose()));
  });
  connect(browser, &QPushButton::clicked, this, [this] { part_.openCompareInBrowser(); });
  connect(clearMark, &QPushButton::clicked, this, [this] { part_.clearCompareMark(); });
  connect(close, &QPushButton::clicked, this, [this] { part_.closeCompare(); });
  // Connected after setModel, because setting a model gives the view a new selection model and
  // would leave this connection on the old one.
  connect(files_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Moves made by sync() itself are ignored, as is the invalid index that a model reset
            // can leave.
            if (!syncing_ && current.isValid()) part_.selectCompareFile(current.row());
          });
  sync();
}

void CompareModal::sync() {
  // Stays set until the last line of this method, so an early return added in between would have
  // to clear it, or later clicks would be ignored.
  syncing_ = true;
  setWindowTitle(qs(L::WorkbenchCompareTitle()));
  range_->setTextIfChanged(
      shownText(L::WorkbenchCompareRange(part_.compareOldShort, part_.compareNewShort)));
  stats_->setVisible(!part_.compareLoading);
  stats_->setTextIfChanged(qs(L::WorkbenchCompareStats(
      std::to_string(part_.compareStats.NewOnly), std::to_string(part_.compareStats.OldOnly))));
  filesEmpty_->setTextIfChanged(qs(L::WorkbenchCompareEmpty()));

  // Doubling the generation leaves the low bit for the loading flag, so no two states share a key:
  // generation 7 gives 15 while loading and 14 when done, generation 8 gives 17 and 16. Finishing
  // a load thus resets the list even if the count is unchanged.
  fileRows_->reset(int(part_.compareFiles.size()),
                   part_.compareLoad.generation() * 2 + (part_.compareLoading ? 1 : 0));
  // Loading is tested first, so a list that is empty only because it is still loading does not
  // claim there are no differences.
  QWidget* filesPage = part_.compareLoading         ? filesBox_->widget(0)
                       : part_.compareFiles.empty() ? static_cast<QWidget*>(filesEmpty_)
                                                    : static_cast<QWidget*>(files_);
  filesBox_->setCurrentWidget(filesPage);
  // While the files load, only the spinner shows (120 high).
  filesBox_->setFixedHeight(part_.compareLoading ? 120 : part_.compareFiles.empty() ? 48 : 160);
  // Runs after the reset above, since the range check and the index both rely on the new row
  // count.
  if (part_.compareSelected >= 0 && part_.compareSelected < fileRows_->rowCount()) {
    const QModelIndex want = fileRows_->index(part_.compareSelected);
    if (files_->currentIndex() != want) files_->setCurrentIndex(want);
  } else {
    files_->clearSelection();
  }

  if (widthRevision_ != part_.compareDiffRowsRevision) {
    // The widest text, measured once per loaded diff.
    widthRevision_ = part_.compareDiffRowsRevision;
    // Lines and headers are measured apart because their fonts differ, 12 against 10.
    std::vector<std::string> lines, headers;
    for (const diffRow& row : part_.compareDiffRows) {
      (row.header() ? headers : lines).push_back(row.header() ? row.Hunk : row.Line.Text);
    }
    // The 16 is the header's inset of 8 on both sides. With a widest line of 900.4 and a widest
    // header of 500, the larger of 900.4 and 516 rounds up to 901, and DiffRowWidthExtra is added
    // to that.
    diffWidth_ = part_.compareDiffRows.empty()
                     ? 0
                     : int(std::ceil(std::max(widestMonoWidth(lines, 12),
                                              widestMonoWidth(headers, 10) + 16))) +
                           DiffRowWidthExtra;
  }
  // Follows the measuring so that the new layout uses the new width. The revision as key keeps the
  // scroll position while the same diff stays loaded.
  diffRows_->reset(int(part_.compareDiffRows.size()), part_.compareDiffRowsRevision);
  const bool filesShown = !part_.compareLoading && !part_.compareFiles.empty();
  const model::Diff& diff = part_.compareDiff;
  std::string text;
  // An empty text means there are rows to show or a load is running. The spinner page is chosen
  // before the text is looked at, so it wins even over the prompt to select a file.
  if (part_.compareDiffPath.empty()) {
    text = L::WorkbenchCompareSelectFile();
  } else if (!part_.compareDiffLoading && diff.Binary) {
    text = L::WorkbenchBinary();
  } else if (!part_.compareDiffLoading && part_.compareDiffRows.empty()) {
    text = L::WorkbenchNoDiff();
  }
  diffText_->setTextIfChanged(qs(text));
  QWidget* diffPage = part_.compareDiffLoading ? diffBox_->widget(0)
                      : text.empty()           ? static_cast<QWidget*>(diff_)
                                               : static_cast<QWidget*>(diffText_);
  diffBox_->setCurrentWidget(diffPage);
  diffBox_->setVisible(filesShown);
  // The service cut the diff: say so rather than let it look complete.
  diffNote_->setTextIfChanged(qs(L::WorkbenchDiffTruncated()));
  // The flag alone is not enough: without the other conditions, the note could appear beside a
  // spinner or with no file chosen.
  diffNote_->setVisible(filesShown && !part_.compareDiffLoading && diff.Truncated &&
                        !part_.compareDiffPath.empty());
  syncing_ = false;
}

// The part is captured by reference and must outlive the stack's use of the factory.
void registerCompareModal(DialogStack& stack, HistoryPart& part) {
  stack.registerDialog(
      kCompareDialog, [&part]() { return new CompareModal(part); }, 760);
}

}  // namespace larkspire::views
