/*
 * Builds the blame dialog around lines that stay in the HistoryPart: the list's model is given a
 * row count and a revision, and painting, tooltips and clicks look the line up by its row. Option
 * changes and clicks go to the part, and sync() carries the part's state back into the widgets and
 * picks the spinner, list or empty page. The lines can be replaced before the next sync, so
 * painter, tooltip and click check the row against the current size.
 */
#include "views/history/widgets/blame_modal.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/history/history_part.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/counted_rows.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

using namespace kit;

namespace {

constexpr int kBlameRowHeight = 20;

// Paints one blamed line: number, short hash, author, text.
class BlameLineDelegate : public QStyledItemDelegate {
 public:
  BlameLineDelegate(HistoryPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}

  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    // The model keeps its old count until the next sync, so a paint may ask for a row that the
    // part no longer has.
    if (index.row() >= int(part_.blameLines.size())) return;
    const model::BlameLine& line = part_.blameLines[index.row()];
    const DesignPalette& d = designOf(opt.widget);
    p->save();
    if (opt.state & QStyle::State_MouseOver) p->fillRect(opt.rect, d.Hover);
    QRect r = opt.rect.adjusted(4, 0, -4, 0);
    // Draws one column at the left of r, elided to its width, then moves r past it. A negative
    // width takes all that is left, so such a cell has to come last.
    auto cell = [&](int width, const QFont& font, const QColor& colour, const QString& text,
                    Qt::Alignment align) {
      QRect box(r.left(), r.top(), width < 0 ? r.width() : width, r.height());
      p->setFont(font);
      p->setPen(colour);
      p->drawText(box, align | Qt::AlignVCenter,
                  QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
      // right() is the last pixel inside the box, so 9 leaves a gap of 8. In a row starting at 0
      // the columns begin at 4, 48, 114 and 212.
      r.setLeft(box.right() + 9);
    };
    cell(36, monoFontPx(10), d.TextFaint, QString::number(line.Line), Qt::AlignRight);
    cell(58, monoFontPx(11), d.Accent, qs(line.Hash.substr(0, 7)), Qt::AlignLeft);
    cell(90, uiFontPx(10), d.TextMuted, shownText(line.Author), Qt::AlignLeft);
    cell(-1, monoFontPx(11), d.Text, shownText(line.Text), Qt::AlignLeft);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {200, kBlameRowHeight};
  }

 private:
  HistoryPart& part_;
};

class BlameList : public QListView {
 public:
  BlameList(HistoryPart& part, QWidget* parent) : QListView(parent), part_(part) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The event's own position may not be in viewport coordinates, which indexAt expects, so the
    // global one is mapped.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
    if (!index.isValid()) return;
    QMenu menu(this);
    fillMenu(menu, part_.blameLineMenu(index.row()), [] {});
    // exec returns when the menu closes, so the menu can live on the stack.
    menu.exec(e->globalPos());
  }

 private:
  HistoryPart& part_;
};

}  // namespace

// An empty rev picks the title without a revision; one shorter than 12 characters is shown whole.
std::string blameTitle(const std::string& path, const std::string& rev) {
  if (rev.empty()) return locales::WorkbenchBlameTitle(path);
  return locales::WorkbenchBlameTitleAt(path, rev.substr(0, 12));
}

BlameModal::BlameModal(HistoryPart& part, QWidget* parent) : QWidget(parent), part_(part) {
  setObjectName("blameModal");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  auto* options = new QHBoxLayout;
  options->setSpacing(14);
  ignoreWS_ = new CheckBox(QString(), this);
  ignoreRevs_ = new CheckBox(QString(), this);
  options->addWidget(ignoreWS_);
  options->addWidget(ignoreRevs_);
  options->addStretch(1);
  col->addLayout(options);

  body_ = new QStackedWidget(this);
  auto* spinBox = new QWidget(body_);
  auto* spinLayout = new QHBoxLayout(spinBox);
  spinner_ = new Spinner(&DesignPalette::TextMuted, 16, spinBox);
  spinLayout->addWidget(spinner_, 0, Qt::AlignCenter);
  list_ = new BlameList(part_, body_);
  list_->setObjectName("blameLines");
  // Every row has the height sizeHint gives, so the list need not measure each line of a long
  // file.
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_ = new CountedRows(list_);
  // The painted text is cut at the row's end; the tooltip gives the whole line, or nothing for a
  // row now past the end.
  rows_->tooltip = [this](int row) {
    return row < int(part_.blameLines.size()) ? shownText(part_.blameLines[row].Text) : QString();
  };
  list_->setModel(rows_);
  // A view does not own its delegate; the list as parent frees it.
  list_->setItemDelegate(new BlameLineDelegate(part_, list_));
  empty_ = new TextLabel(QString(), &DesignPalette::TextMuted, body_);
  empty_->setTextFormat(Qt::PlainText);
  empty_->setAlignment(Qt::AlignCenter);
  body_->addWidget(spinBox);
  body_->addWidget(list_);
  body_->addWidget(empty_);
  // The fixed height keeps the dialog from jumping as the pages change.
  body_->setFixedHeight(360);
  col->addWidget(body_);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  auto* close = secondaryButton(QString(), false, false, this);
  footer->addWidget(close);
  col->addLayout(footer);

  // The boxes, the empty text and the button are made without text and get it here, so a change of
  // language reaches them all.
  retranslate(*this, [this, close] {
    ignoreWS_->setText(qs(locales::WorkbenchBlameIgnoreWhitespace()));
    ignoreRevs_->setText(qs(locales::WorkbenchBlameIgnoreRevs()));
    empty_->setText(qs(locales::WorkbenchBlameEmpty()));
    close->setLabel(qs(locales::WorkbenchClose()));
  });

  // clicked comes from the user and not from a state set in code, so sync() can set the boxes
  // without calling the part back.
  connect(ignoreWS_, &QCheckBox::clicked, this, [this](bool on) { part_.setBlameIgnoreWS(on); });
  connect(ignoreRevs_, &QCheckBox::clicked, this,
          [this](bool on) { part_.setBlameIgnoreRevs(on); });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.row() < int(part_.blameLines.size())) {
      part_.openCommitFromBlame(part_.blameLines[index.row()].Hash);
    }
  });
  connect(close, &QPushButton::clicked, this, [this] { part_.closeBlame(); });
  // Comes last, since it touches the widgets made above.
  sync();
}

// The reset revision joins the load's generation with its running state: generation 3 gives 7
// while loading and 6 once landed, and the next load gives 9, so no two states share a number.
void BlameModal::sync() {
  setWindowTitle(shownText(blameTitle(part_.blamePath, part_.blameRev)));
  kit::bindSwitch(ignoreWS_, part_.blameIgnoreWS);
  kit::bindSwitch(ignoreRevs_, part_.blameIgnoreRevs);
  ignoreRevs_->setVisible(part_.blameHasIgnoreRevs);
  // A new load (or its landing) replaces every row.
  rows_->reset(int(part_.blameLines.size()),
               part_.blameLoad.generation() * 2 + (part_.blameLoading ? 1 : 0));
  // Loading wins over lines still held from before. The spinner's parent is taken because the
  // stack's page is the box around it.
  QWidget* page = part_.blameLoading         ? spinner_->parentWidget()
                  : part_.blameLines.empty() ? static_cast<QWidget*>(empty_)
                                             : static_cast<QWidget*>(list_);
  if (body_->currentWidget() != page) body_->setCurrentWidget(page);
}

// The factory builds a new dialog on each call. It holds part by reference, so part has to outlive
// its registration.
void registerBlameModal(DialogStack& stack, HistoryPart& part) {
  stack.registerDialog(
      kBlameDialog, [&part]() { return new BlameModal(part); }, 780);
}

}  // namespace larkspire::views
