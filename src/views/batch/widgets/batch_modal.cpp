/*
 * Shows a batch outcome as three count chips above a virtual list of equal rows, with retry and
 * close buttons below. sync() pulls the outcome from the session and rebuilds rows_ only when the
 * outcome's revision, the language or the wrap width has changed. The list's model and delegate
 * both read rows_ by reference, so it may change only inside BatchRowsModel::reset. The rows keep
 * the original bytes: drawing escapes them, copying does not.
 */
#include "views/batch/widgets/batch_modal.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/batch/batch_part.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;
namespace L = locales;

namespace {

constexpr int kRowHeight = 20;
constexpr int kListHeight = 380;
constexpr int kBoxInset = 2;  // the group box's left and right margin
constexpr int kTextInset = 10;
constexpr double kReasonPx = 10;
constexpr double kPathPx = 11;

// Gives a palette member, not a colour, so the colour is looked up in the current palette at each
// paint.
Role toneRole(BatchTone tone) {
  switch (tone) {
    case BatchTone::Danger:
      return &DesignPalette::Danger;
    case BatchTone::Warning:
      return &DesignPalette::Warning;
    case BatchTone::Success:
      return &DesignPalette::Success;
  }
  // Reached only by a value outside the enum; the switch has no default.
  return &DesignPalette::TextMuted;
}

// A small dot in a palette colour.
class ToneDot : public QWidget {
 public:
  ToneDot(Role role, QWidget* parent) : QWidget(parent), role_(role) { setFixedSize(7, 7); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(designOf(this).*role_);
    p.drawEllipse(rect());
  }

 private:
  Role role_;
};

}  // namespace

// The rows of the dialog's list; the delegate reads them from the dialog.
class BatchRowsModel : public QAbstractListModel {
 public:
  // Keeps a reference, not a copy: the vector must stay where it is for as long as the model is
  // read.
  BatchRowsModel(const std::vector<batchRow>& rows, QObject* parent)
      : QAbstractListModel(parent), rows_(rows) {}
  // The change has to run between the two calls. Rows swapped outside them would leave the view
  // with indexes and a row count of the old list.
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat list: a row has no children, so a valid parent counts 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const batchRow& row = rows_[static_cast<size_t>(index.row())];
    // Only paths get a tooltip, because they are shortened in the middle when too wide, while
    // reasons were wrapped to fit beforehand.
    if (role == Qt::ToolTipRole && row.kind == batchRow::Path) return shownText(row.text);
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) return shownText(row.text);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    const batchRow& row = rows_[static_cast<size_t>(index.row())];
    // Reasons and paths can be selected and copied.
    if (row.kind == batchRow::Reason || row.kind == batchRow::Path) {
      return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // Titles and gaps cannot be selected, so a range across two groups copies neither headings nor
    // blank rows.
    return Qt::ItemIsEnabled;
  }

 private:
  const std::vector<batchRow>& rows_;
};

namespace {

// Paints one row: a section title, or a line of a reason group's box (its
// reason lines small and muted, its paths one per row).
class BatchRowDelegate : public QStyledItemDelegate {
 public:
  BatchRowDelegate(const std::vector<batchRow>& rows, QObject* parent)
      : QStyledItemDelegate(parent), rows_(rows) {}

  void paint(QPainter* p, const QStyleOptionViewItem& opt,
             const QModelIndex& index) const override {
    if (index.row() >= static_cast<int>(rows_.size())) return;
    const batchRow& row = rows_[static_cast<size_t>(index.row())];
    const DesignPalette& d = designOf(opt.widget);
    p->save();
    // The group box below is drawn past the row's edges on purpose; the clip cuts off the excess,
    // and restore() lifts it for the next row.
    p->setClipRect(opt.rect);
    if (row.kind == batchRow::Title) {
      p->setFont(uiFontPx(11.5, 600));
      p->setPen(d.*toneRole(row.tone));
      p->drawText(opt.rect.adjusted(kBoxInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom,
                  shownText(row.text));
    } else if (row.kind != batchRow::Gap) {
      // The box: rounded at the group's first and last row, its sides between.
      const QRectF r = QRectF(opt.rect).adjusted(kBoxInset + 0.5, 0, -kBoxInset - 0.5, 0);
      // Longer than the corner radius, so at an open end the rounded corners fall outside the clip
      // and only the straight sides show. A 20 pixel row that starts a group but does not end it
      // has a box from 0.5 to 20 + reach, and the next row continues the sides. The half pixels
      // centre the 1 pixel border on whole pixels.
      const qreal reach = 2 * ThemeRadius;
      const QRectF box =
          r.adjusted(0, row.groupTop ? 0.5 : -reach, 0, row.groupBottom ? -0.5 : reach);
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(QPen(d.Border, 1));
      p->setBrush(d.SurfaceWarm);
      p->drawRoundedRect(box, ThemeRadius - 1, ThemeRadius - 1);
      // Painted after the box, whose fill would cover it, and one pixel inside the border. Between
      // rows of a group there is no inset, so selected neighbours join up.
      if (opt.state & QStyle::State_Selected) {
        p->fillRect(r.adjusted(1, row.groupTop ? 1 : 0, -1, row.groupBottom ? -1 : 0), d.Selection);
      }
      // Takes 2 + 10 pixels off each side. wrapCells() subtracts the same 24, so a change to one
      // needs the other, or wrapped reasons would be elided.
      const QRect text = opt.rect.adjusted(kBoxInset + kTextInset, 0, -kBoxInset - kTextInset, 0);
      const bool reason = row.kind == batchRow::Reason;
      const QFont font = monoFontPx(reason ? kReasonPx : kPathPx);
      p->setFont(font);
      p->setPen(reason ? d.TextMuted : d.Text);
      p->drawText(
          text, Qt::AlignLeft | Qt::AlignVCenter,
          QFontMetrics(font).elidedText(shownText(row.text), Qt::ElideMiddle, text.width()));
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The height must be the same for every row, gaps included, because the list is set to uniform
    // item sizes.
    return {200, kRowHeight};
  }

 private:
  const std::vector<batchRow>& rows_;
};

}  // namespace

BatchChip::BatchChip(BatchTone tone, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new ToneDot(toneRole(tone), this), 0, Qt::AlignVCenter);
  label_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
  label_->setFont(uiFontPx(11));
  row->addWidget(label_, 0, Qt::AlignVCenter);
  number_ = new TextLabel(QString(), toneRole(tone), this);
  number_->setFont(monoFontPx(11.5));
  row->addWidget(number_, 0, Qt::AlignVCenter);
}

void BatchChip::set(const QString& label, size_t count) {
  label_->setTextIfChanged(label);
  number_->setTextIfChanged(QString::number(count));
}

QString BatchChip::label() const {
  return label_->text();
}
QString BatchChip::number() const {
  return number_->text();
}

BatchModal::BatchModal(BatchPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("batchModal");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  hint_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
  hint_->setObjectName("batchHint");
  hint_->setFont(uiFontPx(11));
  hint_->setWordWrap(true);
  col->addWidget(hint_);

  auto* chips = new QHBoxLayout;
  chips->setSpacing(18);
  // Stored under the tone's enum value, which leaves the layout order below free to differ.
  for (BatchTone tone : {BatchTone::Danger, BatchTone::Warning, BatchTone::Success}) {
    chips_[static_cast<int>(tone)] = new BatchChip(tone, this);
  }
  // Done, failed, skipped.
  chips->addWidget(chip(BatchTone::Success));
  chips->addWidget(chip(BatchTone::Danger));
  chips->addWidget(chip(BatchTone::Warning));
  chips->addStretch(1);
  col->addLayout(chips);

  list_ = new QListView(this);
  list_->setObjectName("batchPaths");
  // Lets the view take one row's size for all instead of asking for each, which keeps a list of
  // 100,000 paths affordable.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setFixedHeight(kListHeight);
  list_->viewport()->setAutoFillBackground(false);
  model_ = new BatchRowsModel(rows_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(new BatchRowDelegate(rows_, list_));
  list_->installEventFilter(this);
  col->addWidget(list_);

  retry_ = primaryActionButton(QString(), false, true, this);
  retry_->setObjectName("batchRetry");
  close_ = secondaryButton(QString(), false, false, this);
  close_->setObjectName("batchClose");
  edgeRow(col, {retry_}, {close_}, 8);

  // The retry button's label is missing here because it depends on the outcome; sync() sets it.
  retranslate(*this, [this] {
    hint_->setTextIfChanged(qs(L::WorkbenchBatchDetailsHint()));
    close_->setLabel(qs(L::ActionClose()));
  });
  connect(retry_, &QPushButton::clicked, this, [this] { part_.prepareBatchRetry(); });
  connect(close_, &QPushButton::clicked, this, [this] { part_.closeBatchDetails(); });
  // Comes last because it fills the chips, list and buttons created above.
  sync();
}

// How many reason characters fit on a row, measured by the digit 0 in the font the delegate uses
// for reasons. A viewport of 100 pixels or less is taken as not laid out yet and replaced by 720:
// with 6 pixel cells that gives (720 - 24) / 6 = 116. The result is at least 20, and a cell width
// of 0 does not divide.
int BatchModal::wrapCells() const {
  const int width = list_->viewport()->width() > 100 ? list_->viewport()->width() : 720;
  const int cell = QFontMetrics(monoFontPx(kReasonPx)).horizontalAdvance(QLatin1Char('0'));
  return std::max(20, (width - 2 * (kBoxInset + kTextInset)) / std::max(1, cell));
}

void BatchModal::sync() {
  setWindowTitle(qs(L::WorkbenchBatchDetailsTitle()));
  // Stands in when the session has no outcome, so the chips show 0, the list empties on its next
  // rebuild and the retry button hides.
  static const model::BatchOutcome none;
  const model::BatchOutcome& o = session_.gitBatchOutcome() ? *session_.gitBatchOutcome() : none;
  chip(BatchTone::Success)->set(qs(L::WorkbenchBatchDoneLabel()), o.Succeeded.size());
  chip(BatchTone::Danger)->set(qs(L::WorkbenchBatchFailedLabel()), o.Failed.size());
  chip(BatchTone::Warning)->set(qs(L::WorkbenchBatchSkippedLabel()), o.Skipped.size());

  // The rows follow a new outcome, language or width; a sync without one
  // keeps the scroll position and the selection.
  std::string locale = locales::CurrentLocale();
  const int cells = wrapCells();
  if (builtRevision_ != session_.gitBatchRevision() || builtLocale_ != locale ||
      builtCells_ != cells) {
    builtRevision_ = session_.gitBatchRevision();
    builtLocale_ = std::move(locale);
    builtCells_ = cells;
    model_->reset([&] { rows_ = batchRows(batchSections(o), cells); });
  }

  retry_->setVisible(!o.Failed.empty());
  retry_->setLabel(qs(o.Locked ? L::WorkbenchBatchFixLocks() : L::WorkbenchBatchRetryFailed()));
  // A batch operation still under way blocks the retry, matching prepareBatchRetry, which does
  // nothing while one runs.
  retry_->setAllowed(session_.batchOp().empty());
}

// Takes the copy shortcut before the list sees it. Qt's own handling would copy just the current
// row, in its escaped display text.
bool BatchModal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    copySelection();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void BatchModal::copySelection() {
  QModelIndexList chosen = list_->selectionModel()->selectedRows();
  if (chosen.isEmpty()) return;
  // The selection lists its rows in the order they were picked. Choosing c.txt and then a.txt
  // above it still copies a.txt first.
  std::sort(chosen.begin(), chosen.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::string text;
  for (const QModelIndex& index : chosen) {
    if (index.row() >= static_cast<int>(rows_.size())) continue;
    if (!text.empty()) text += '\n';
    // Uses the row's original bytes, so a pasted path names the real file even where the list
    // draws a marker.
    text += rows_[static_cast<size_t>(index.row())].text;
  }
  session_.copyToClipboard(text);
}

// The dialog is built by the stack through this factory, which holds the part by reference; the
// part must outlive the registration.
void registerBatchModal(DialogStack& stack, BatchPart& part) {
  stack.registerDialog(
      kBatchDetailsDialog, [&part]() { return new BatchModal(part); }, 760);
}

}  // namespace larkspire::views
