/*
 * Shows the app's log files in a list beside a viewer for the chosen file's lines, with a
 * draggable handle between them. The state lives in App: a user action changes it there and then
 * calls acted(), which passes the news to the page's callback. sync() goes the other way and
 * copies App's state into the widgets. The constructor creates the texts empty, so sync() has to
 * run before the page reads properly. Copies of what was last shown let sync() run often without
 * rebuilding the list or the text.
 */
#include "views/ui/logs_page.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/features.h"
#include "views/format.h"
#include "views/logs.h"
#include "views/ui/chrome_parts.h"
#include "views/ui/kit/keyed_list_model.h"
#include "views/ui/kit/kit.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Counts the handle as well: at 240 the list column itself gets 240 - 8 = 232 px.
constexpr float kDefaultLogsWidth = 240;
constexpr float kKeyStep = 16;
constexpr int kHandleWidth = 8;  // the list column's right padding, draggable

QString sizeAndTime(const model::LogFile& f) {
  return qs(formatBytes(f.Size) + " · " + formatTime(f.ModTime));
}

using LogFilesModel = kit::KeyedListModel<model::LogFile>;

// A file row: the name at 12 px over its size and time at 10 px in
// TextMuted, padding 8 x 10, on a rounded Selection or Hover background.
class LogFileDelegate : public QStyledItemDelegate {
 public:
  LogFileDelegate(LogFilesModel& model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  // Only the height carries information: top padding, name line, a gap of 2, meta line, bottom
  // padding. With line heights of 15 and 12 that makes 8 + 15 + 2 + 12 + 8 = 45. It must agree
  // with the offsets in paint(), and it is the same for each row, which the list's uniform item
  // sizes rely on.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, 8 + nameMetrics().height() + 2 + metaMetrics().height() + 8};
  }

  // Draws the whole row itself and never calls the base class, so the style adds no focus frame,
  // icon or text of its own. The file comes straight from the model by row number, not through
  // item roles.
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const model::LogFile& f = model_.row(index.row());
    const DesignPalette& d = kit::designOf(option.widget);
    const QRect r = option.rect;
    // The view uses one painter for many rows, so the pen, brush, font and render hint set here
    // are undone by restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected || hovered) {
      p->setPen(Qt::NoPen);
      // Selection wins when a row is both selected and under the mouse.
      p->setBrush(selected ? d.Selection : d.Hover);
      // The background is 1 px shorter at the top and at the bottom, which leaves a gap of 2 px
      // between the backgrounds of neighbouring rows.
      p->drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), ThemeRadius, ThemeRadius);
    }
    const QRect text = r.adjusted(10, 8, -10, -8);
    p->setFont(nameFont());
    p->setPen(d.Text);
    const QRect name(text.left(), text.top(), text.width(), nameMetrics().height());
    // Cutting in the middle keeps the start and the end of a long name visible, and with them its
    // extension.
    p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics().elidedText(qs(f.Name), Qt::ElideMiddle, name.width()));
    p->setFont(metaFont());
    p->setPen(d.TextMuted);
    // QRect::bottom() is the last row of pixels inside the rectangle, so + 1 steps below it and +
    // 2 is the gap that sizeHint() counts. A name at top 8 with height 15 has its bottom at 22,
    // and the meta line starts at 25.
    const QRect meta(text.left(), name.bottom() + 1 + 2, text.width(), metaMetrics().height());
    p->drawText(meta, Qt::AlignLeft | Qt::AlignVCenter,
                metaMetrics().elidedText(sizeAndTime(f), Qt::ElideRight, meta.width()));
    p->restore();
  }

  // Shows the full name, which the row itself may have shortened. Returning false for other events
  // and for places without a row reports them as not handled.
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem&,
                 const QModelIndex& index) override {
    if (!index.isValid() || e->type() != QEvent::ToolTip) return false;
    QToolTip::showText(e->globalPos(), qs(model_.row(index.row()).Name), view);
    return true;
  }

 private:
  static QFont nameFont() { return kit::uiFontPx(12); }
  static QFont metaFont() { return kit::uiFontPx(10); }
  // Metrics are taken from the same font function that paint() draws with, so a change of size
  // there moves the row height and the text together.
  static QFontMetrics nameMetrics() { return QFontMetrics(nameFont()); }
  static QFontMetrics metaMetrics() { return QFontMetrics(metaFont()); }

  // Held by reference, so the model has to live as long as the delegate paints. The page hands the
  // same list view to both as they are created.
  LogFilesModel& model_;
};

// The handle between the list and the viewer: a drag changes logsWidth, the
// arrow keys step it by 16, a double click brings back 240.
class LogsSplitter : public kit::SplitHandle {
 public:
  LogsSplitter(App& app, std::function<void()> acted, QWidget* parent)
      : kit::SplitHandle(Qt::Horizontal, parent), app_(app), acted_(std::move(acted)) {
    setObjectName("logs-split");
    setFixedWidth(kHandleWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  // Adds delta to the width as it stands now, so each call counts as a step from the current
  // width, not from the width at which the drag began.
  void dragged(double delta, double) override { set(app_.logsWidth + static_cast<float>(delta)); }
  // Nothing is left to do at the end, since each dragged() call has already stored its width.
  void dragEnded(bool) override {}
  void resetSize() override { set(kDefaultLogsWidth); }
  // The sign of direction picks the side: from 240, a direction of 1 gives 256 and -1 gives 224.
  void stepped(int direction) override { set(app_.logsWidth + direction * kKeyStep); }

 private:
  // Dragging, stepping and resetting all end here. The width is stored before the callback runs,
  // so whoever reacts to it reads the new value. The handle resizes nothing itself;
  // LogsPage::sync() turns logsWidth into the column's width.
  void set(float width) {
    app_.setLogsWidth(width);
    acted_();
  }
  App& app_;
  std::function<void()> acted_;
};

// The lines: read-only, selectable, in the monospace stack at 11 px, one row
// per line and never wrapped, so long lines scroll sideways.
QPlainTextEdit* linesView(QWidget* parent) {
  auto* v = new QPlainTextEdit(parent);
  v->setObjectName("logLines");
  v->setReadOnly(true);
  v->setLineWrapMode(QPlainTextEdit::NoWrap);
  v->setFrameShape(QFrame::NoFrame);
  v->setFont(kit::monoFontPx(11));
  // Has to come after setReadOnly(), which sets interaction flags of its own and would drop
  // selection by keyboard.
  v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  v->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
  // The text is painted on the viewport, a widget of its own, so it too must leave its background
  // unfilled for the card's colour to show through.
  v->viewport()->setAutoFillBackground(false);
  v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return v;
}

}  // namespace

// The widget pointers are borrowed: the widgets belong to the page's Qt parent tree. The remaining
// fields remember what sync() showed last, so it can tell what changed.
struct LogsPage::Parts {
  kit::PageHeader* header = nullptr;
  kit::KitButton* refresh = nullptr;
  kit::KitButton* openFolder = nullptr;
  kit::KitButton* exportDiag = nullptr;

  // file list
  QWidget* listColumn = nullptr;
  QStackedWidget* listStack = nullptr;
  kit::TextLabel* noFiles = nullptr;
  QListView* list = nullptr;
  LogFilesModel* model = nullptr;
  // The file list last given to the model; sync() compares it with App's list by content.
  std::vector<model::LogFile> shownFiles;
  // Raised before each setRows() call, because takeRevision() of the keyed model turns down a
  // number equal to the last one it took.
  uint64_t filesRevision = 0;

  // viewer
  QStackedWidget* viewerStack = nullptr;
  kit::EmptyState* noFile = nullptr;
  ElidedLabel* fileName = nullptr;
  kit::QueueSearchField* filter = nullptr;
  kit::KitButton* copy = nullptr;
  QStackedWidget* linesStack = nullptr;
  QPlainTextEdit* lines = nullptr;
  kit::TextLabel* noMatches = nullptr;
  // Empty until the viewer is first filled, so the first comparison in sync() finds a difference
  // whatever App's revision is, 0 included.
  std::optional<uint64_t> shownRevision;
  std::string shownFilter;
  // Outcome of the last fill, kept for the calls of sync() that leave the text alone.
  bool anyLine = false;
};

// Builds the widget tree once; sync() only updates it afterwards. The order in which pages join a
// stack is a rule sync() depends on: in listStack and viewerStack page 0 is the empty message and
// page 1 the content, while in linesStack page 0 holds the lines and page 1 the "no matches" text.
LogsPage::LogsPage(App& app, QWidget* parent) : QWidget(parent), app_(app), parts_(new Parts) {
  Parts& p = *parts_;
  setObjectName("logsPage");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(12);

  // Header: title and subtitle, then Refresh, Open folder, Export.
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  p.header = new kit::PageHeader(QString(), QString(), this);
  header->addWidget(p.header, 0, Qt::AlignVCenter);
  header->addStretch(1);
  // Makes one header button with an empty label, which sync() fills in. A click runs the action
  // first and acted() second, so the callback sees App after the change.
  auto button = [this, header](const char* object, Icon icon, std::function<void()> run) {
    kit::KitButton* b = kit::actionButton(QString(), false, false, this);
    b->setObjectName(object);
    b->setIcon(icon);
    connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] {
      run();
      acted();
    });
    header->addWidget(b, 0, Qt::AlignVCenter);
    return b;
  };
  p.refresh = button("logsRefresh", Icon::Refresh, [this] { app_.reloadLogs(); });
  p.openFolder = button("logsOpenFolder", Icon::Folder, [this] { app_.openLogFolder(); });
  p.exportDiag = button("logsExport", Icon::Download, [this] { app_.exportDiagnostics(); });
  col->addLayout(header);

  // The split: the file list, its handle, the viewer.
  auto* split = new QHBoxLayout;
  split->setSpacing(0);
  col->addLayout(split, 1);

  p.listColumn = new QWidget(this);
  p.listColumn->setObjectName("logFileList");
  auto* listCol = new QVBoxLayout(p.listColumn);
  listCol->setContentsMargins(0, 0, 0, 0);
  listCol->setSpacing(8);
  p.listStack = new QStackedWidget(p.listColumn);
  p.noFiles = new kit::TextLabel(QString(), &DesignPalette::TextMuted, p.listStack);
  p.noFiles->setObjectName("logsEmpty");
  p.noFiles->setContentsMargins(8, 8, 8, 8);
  p.noFiles->setWordWrap(true);
  p.noFiles->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  p.listStack->addWidget(p.noFiles);
  p.list = new QListView(p.listStack);
  p.list->setObjectName("logFiles");
  p.list->setFrameShape(QFrame::NoFrame);
  p.list->setMouseTracking(true);
  p.list->setSelectionMode(QAbstractItemView::SingleSelection);
  p.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  p.list->setUniformItemSizes(true);
  p.list->setAttribute(Qt::WA_MacShowFocusRect, false);
  p.list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  p.list->viewport()->setAutoFillBackground(false);
  // Rows are keyed by file name, so a file whose size or time changed still counts as the same row
  // after a reload. Two files with equal names would make the model's plan() choose a full reset.
  p.model = new LogFilesModel([](const model::LogFile& f) { return f.Name; },
                              [](const model::LogFile& f) { return f.Name; }, p.list);
  p.list->setModel(p.model);
  p.list->setItemDelegate(new LogFileDelegate(*p.model, p.list));
  // Must follow setModel(), which gives the view a new selection model; a connection made earlier
  // would listen to the old one.
  connect(p.list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = parts_->list->selectionModel()->selectedRows();
    // An empty selection does not unselect the file in App, and a row App already holds is no
    // news, so neither calls chooseLog().
    if (rows.isEmpty() || rows.front().row() == app_.logSelected) return;
    app_.chooseLog(rows.front().row());
    acted();
  });
  p.listStack->addWidget(p.list);
  listCol->addWidget(p.listStack, 1);
  split->addWidget(p.listColumn);

  split->addWidget(new LogsSplitter(
      app_, [this] { acted(); }, this));

  // The viewer: a card with its header and the lines, or its empty state.
  auto* viewer = new QFrame(this);
  viewer->setObjectName("logViewer");
  viewer->setProperty("kind", "card");
  auto* viewerCol = new QVBoxLayout(viewer);
  viewerCol->setContentsMargins(1, 1, 1, 1);  // inside the border
  p.viewerStack = new QStackedWidget(viewer);
  viewerCol->addWidget(p.viewerStack);
  p.noFile = kit::emptyState(QString(), QString(), p.viewerStack);
  p.viewerStack->addWidget(p.noFile);

  auto* content = new QWidget(p.viewerStack);
  auto* contentCol = new QVBoxLayout(content);
  contentCol->setContentsMargins(15, 15, 15, 15);  // 16 from the card's edge
  contentCol->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  p.fileName = new ElidedLabel(&DesignPalette::Text, Qt::ElideMiddle, content);
  p.fileName->setObjectName("logFileName");
  p.fileName->setFont(kit::uiFontPx(12.5, 700));
  // With an Ignored width the name's length has no say in the layout: a long name is shortened
  // instead of pushing the filter and the copy button aside.
  p.fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  top->addWidget(p.fileName, 1, Qt::AlignVCenter);
  p.filter = new kit::QueueSearchField(QString(), content);
  p.filter->setObjectName("logFilter");
  p.filter->setFixedWidth(200);
  // Only stores the text. The lines are filtered later, when sync() sees that logFilter differs
  // from shownFilter.
  p.filter->onChange([this](const QString& text) {
    app_.logFilter = text.toStdString();
    acted();
  });
  top->addWidget(p.filter, 0, Qt::AlignVCenter);
  p.copy = kit::actionButton(QString(), false, false, content);
  p.copy->setObjectName("logsCopy");
  p.copy->setIcon(Icon::Copy);
  connect(p.copy, &QPushButton::clicked, this, [this] {
    app_.copyLogLines();
    acted();
  });
  top->addWidget(p.copy, 0, Qt::AlignVCenter);
  contentCol->addLayout(top);

  p.linesStack = new QStackedWidget(content);
  p.lines = linesView(p.linesStack);
  p.linesStack->addWidget(p.lines);
  auto* none = new QWidget(p.linesStack);
  auto* noneCol = new QVBoxLayout(none);
  noneCol->setContentsMargins(0, 0, 0, 0);
  p.noMatches = new kit::TextLabel(QString(), &DesignPalette::TextMuted, none);
  p.noMatches->setObjectName("logsNoMatches");
  p.noMatches->setFont(kit::uiFontPx(12));
  noneCol->addWidget(p.noMatches);
  // The stretch takes the spare height, so the message stays at the top of the page.
  noneCol->addStretch(1);
  p.linesStack->addWidget(none);
  contentCol->addWidget(p.linesStack, 1);
  p.viewerStack->addWidget(content);
  split->addWidget(viewer, 1);
}

// Frees just the struct. The widgets it points to are deleted after this, by the QWidget base
// class, as children of the page.
LogsPage::~LogsPage() {
  delete parts_;
}

QListView* LogsPage::fileList() const {
  return parts_->list;
}
kit::TextLabel* LogsPage::noFiles() const {
  return parts_->noFiles;
}
kit::EmptyState* LogsPage::noFileChosen() const {
  return parts_->noFile;
}
kit::QueueSearchField* LogsPage::filter() const {
  return parts_->filter;
}
kit::KitButton* LogsPage::copyButton() const {
  return parts_->copy;
}
QPlainTextEdit* LogsPage::lines() const {
  return parts_->lines;
}
kit::TextLabel* LogsPage::noMatches() const {
  return parts_->noMatches;
}
kit::KitButton* LogsPage::exportButton() const {
  return parts_->exportDiag;
}

// The callback is optional; without one, a user action still changes App but nobody is told.
void LogsPage::acted() {
  if (acted_) acted_();
}

// Brings the widgets in line with App. The rows are set before the selection, since the wanted row
// is checked against the model's new row count. Expensive parts run only when their data changed.
void LogsPage::sync() {
  Parts& p = *parts_;
  // Texts (the shown language may have changed).
  p.header->setTitle(qs(L::LogsTitle()));
  p.header->setSubtitle(qs(L::LogsLines()));
  for (auto [b, text] :
       {std::pair{p.refresh, L::LogsRefresh()}, std::pair{p.openFolder, L::LogsOpenFolder()},
        std::pair{p.exportDiag, L::LogsExport()}, std::pair{p.copy, L::ActionCopy()}}) {
    setLabel(*b, qs(text));
    setTip(*b, qs(text));
  }
  p.exportDiag->setAllowed(featureReady(Feature::Diagnostics));
  p.noFiles->setTextIfChanged(qs(L::LogsEmpty()));
  p.noFile->setTitle(qs(L::LogsTitle()));
  p.noFile->setMessage(qs(L::LogsSelectFile()));
  p.filter->setPlaceholder(qs(L::LogsSearchPlaceholder()));
  setAccessible(*p.filter->edit(), qs(L::LogsFilter()));
  p.noMatches->setTextIfChanged(qs(L::LogsNoMatches()));

  // The file list, with the list's own width beside the handle.
  const int width = std::max(0, static_cast<int>(app_.logsWidth) - kHandleWidth);
  // For a logsWidth of 240 the width is 232, and below 8 it stays at 0. The minimum is tested too,
  // because a column that merely happens to be this wide is not fixed yet.
  if (p.listColumn->width() != width || p.listColumn->minimumWidth() != width) {
    p.listColumn->setFixedWidth(width);
  }
  p.listStack->setCurrentIndex(app_.logs.empty() ? 0 : 1);
  if (app_.logs != p.shownFiles) {
    p.shownFiles = app_.logs;
    p.model->setRows(app_.logs, ++p.filesRevision);
  }
  {
    // Without the block, selecting a row here would run the handler meant for the user's choice.
    // It also silences the signals the view itself listens to, so the scrolling and the repaint
    // below are asked for by hand.
    QSignalBlocker block(p.list->selectionModel());
    const int want = app_.logSelected;
    const QModelIndexList rows = p.list->selectionModel()->selectedRows();
    const int shown = rows.isEmpty() ? -1 : rows.front().row();
    if (want != shown) {
      // An index outside the rows, such as -1, clears the selection instead.
      if (want >= 0 && want < p.model->rowCount()) {
        const QModelIndex index = p.model->index(want);
        p.list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        p.list->scrollTo(index);
      } else {
        p.list->selectionModel()->clear();
      }
      p.list->viewport()->update();
    }
  }

  // The viewer.
  p.viewerStack->setCurrentIndex(app_.selectedLog.empty() ? 0 : 1);
  // The hidden page keeps its old name and lines. shownRevision and shownFilter still describe
  // them, so the next file chosen is compared correctly.
  if (app_.selectedLog.empty()) return;
  p.fileName->setFullText(qs(app_.selectedLog));
  p.filter->setText(qs(app_.logFilter));
  // Replacing the text drops the reader's selection and scroll position, so it happens only when
  // the lines or the filter changed.
  if (p.shownRevision != app_.logLinesRevision || p.shownFilter != app_.logFilter) {
    p.shownRevision = app_.logLinesRevision;
    p.shownFilter = app_.logFilter;
    const std::vector<std::string> lines = app_.filteredLogLines();
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The break goes between lines and not after the last, which would add an empty row at the
      // end: three lines get two breaks.
      if (i > 0) text += '\n';
      text += logViewerLine(lines[i]);
    }
    p.anyLine = !lines.empty();
    // Passing the length keeps a zero byte inside a line from ending the text early.
    p.lines->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // The newest lines are at the end: show them first.
    p.lines->verticalScrollBar()->setValue(p.lines->verticalScrollBar()->maximum());
    p.lines->horizontalScrollBar()->setValue(0);
  }
  // Also runs when the text was not refilled, hence the remembered anyLine. No lines can mean an
  // empty file as well as a filter that matches nothing; both show the same message and turn
  // copying off.
  p.linesStack->setCurrentIndex(p.anyLine ? 0 : 1);
  p.copy->setAllowed(p.anyLine);
}

}  // namespace larkspire::views
