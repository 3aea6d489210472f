/*
 * Shows the log files beside the chosen file's lines, with LogsPart holding the state: the files,
 * the selection, the filter text and the list's width. A user event writes to the part or sends a
 * request through the session, then runs the acted callback. The widgets catch up in sync(), which
 * copies the part's state into them and passes down from LogsPage to LogFileList and LogViewer.
 * Those two remember what they last showed, so a repeated sync() neither rebuilds the rows nor
 * resets the scroll position without a change. New controls should keep to this path and not
 * update other widgets directly.
 */
#include "views/logs/widgets/logs_page.h"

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
#include <algorithm>
#include <optional>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/shown_text.h"
#include "views/logs/logs.h"
#include "views/logs/logs_part.h"
#include "views/session/session_part.h"
#include "views/settings/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Counts the handle as well as the list: at 240 the list itself gets 240 - 8 = 232 px.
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
  // Rows are read straight from the model by index.row(), so the view must use this same model,
  // with no sorting or filtering proxy between them.
  LogFileDelegate(LogFilesModel& model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  // The width of 0 leaves the row's width to the list. The height adds up what paint() uses: with
  // a name of 15 px and a second line of 13 px it is 8 + 15 + 2 + 13 + 8 = 46. A padding or gap
  // changed in one place must change in the other.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, 8 + nameMetrics().height() + 2 + metaMetrics().height() + 8};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const model::LogFile& f = model_.row(index.row());
    const DesignPalette& d = kit::designOf(option.widget);
    const QRect r = option.rect;
    // The view uses one painter for many rows, so the font, pen and brush set here must not leak
    // into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected || hovered) {
      p->setPen(Qt::NoPen);
      // A row that is both selected and hovered takes the Selection colour.
      p->setBrush(selected ? d.Selection : d.Hover);
      // Drawn 1 px short at the top and bottom, which leaves a gap of 2 px between the backgrounds
      // of neighbouring rows.
      p->drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), ThemeRadius, ThemeRadius);
    }
    const QRect text = r.adjusted(10, 8, -10, -8);
    p->setFont(nameFont());
    p->setPen(d.Text);
    const QRect name(text.left(), text.top(), text.width(), nameMetrics().height());
    // Elided in the middle, so a long name keeps both its start and its ending, where names from
    // one program tend to differ.
    p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics().elidedText(kit::shownText(f.Name), Qt::ElideMiddle, name.width()));
    p->setFont(metaFont());
    p->setPen(d.TextMuted);
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1 before the gap of 2. A
    // name at top 8 with height 15 has bottom 22, so this line starts at 25, which is 8 + 15 + 2.
    const QRect meta(text.left(), name.bottom() + 1 + 2, text.width(), metaMetrics().height());
    p->drawText(meta, Qt::AlignLeft | Qt::AlignVCenter,
                metaMetrics().elidedText(sizeAndTime(f), Qt::ElideRight, meta.width()));
    p->restore();
  }

  // Handles tooltips over a row and nothing else. The tip carries the whole name, which the row
  // may have shortened.
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem&,
                 const QModelIndex& index) override {
    if (!index.isValid() || e->type() != QEvent::ToolTip) return false;
    QToolTip::showText(e->globalPos(), kit::shownText(model_.row(index.row()).Name), view);
    return true;
  }

 private:
  // Both sizeHint() and paint() take their fonts and metrics from these helpers, so the measured
  // height fits the drawn text.
  static QFont nameFont() { return kit::uiFontPx(12); }
  static QFont metaFont() { return kit::uiFontPx(10); }
  static QFontMetrics nameMetrics() { return QFontMetrics(nameFont()); }
  static QFontMetrics metaMetrics() { return QFontMetrics(metaFont()); }

  LogFilesModel& model_;
};

// The handle between the list and the viewer: a drag changes logsWidth, the
// arrow keys step it by 16, a double click brings back 240.
class LogsSplitter : public kit::SplitHandle {
 public:
  LogsSplitter(LogsPart& part, std::function<void()> acted, QWidget* parent)
      : kit::SplitHandle(Qt::Horizontal, parent), part_(part), acted_(std::move(acted)) {
    setObjectName("logs-split");
    setFixedWidth(kHandleWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  // The delta is added to the width as it stands at this call, so successive calls accumulate: 5
  // and then 5 more ask for 250 when starting from 240.
  void dragged(double delta, double) override { set(part_.logsWidth + static_cast<float>(delta)); }
  // Nothing is left to do at the end of a drag, as each move has already stored its width.
  void dragEnded(bool) override {}
  void resetSize() override { set(kDefaultLogsWidth); }
  // A direction of -1 at width 240 asks for 240 - 16 = 224.
  void stepped(int direction) override { set(part_.logsWidth + direction * kKeyStep); }

 private:
  // The single way a width leaves the handle. It only stores the value in the part;
  // LogFileList::sync() does the resizing. The callback is called unchecked, so the handle must be
  // built with one.
  void set(float width) {
    part_.setLogsWidth(width);
    acted_();
  }
  LogsPart& part_;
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
  // Must follow setReadOnly(), which sets interaction flags of its own. This adds selection by
  // keyboard to selection by mouse.
  v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  v->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
  v->viewport()->setAutoFillBackground(false);
  v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return v;
}

// logFileList: the files, or "No log files yet."; a selection the user
// makes loads that file's tail.
class LogFileList : public QWidget {
 public:
  LogFileList(LogsPart& part, std::function<void()> acted, QWidget* parent)
      : QWidget(parent), part_(part), acted_(std::move(acted)) {
    setObjectName("logFileList");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    stack_ = new QStackedWidget(this);
    noFiles_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, stack_);
    noFiles_->setObjectName("logsEmpty");
    noFiles_->setContentsMargins(8, 8, 8, 8);
    noFiles_->setWordWrap(true);
    noFiles_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Page 0 of the stack, with the list added later as page 1. sync() picks between them by
    // number, so the order of the two addWidget() calls matters.
    stack_->addWidget(noFiles_);
    list_ = new QListView(stack_);
    list_->setObjectName("logFiles");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row and use that size for the rest. This holds because sizeHint()
    // ignores the index; rows of differing height would need it off.
    list_->setUniformItemSizes(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    list_->viewport()->setAutoFillBackground(false);
    model_ = new LogFilesModel([](const model::LogFile& f) { return f.Name; },
                               [](const model::LogFile& f) { return f.Name; }, list_);
    list_->setModel(model_);
    list_->setItemDelegate(new LogFileDelegate(*model_, list_));
    // Connected after setModel(), which gives the view a new selection model. A connection made
    // before it would listen to the wrong one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
      const QModelIndexList rows = list_->selectionModel()->selectedRows();
      // Separates the user's choice from changes that only mirror the part. When sync() selects
      // row 1 because logSelected is 1, the rows match and nothing happens; a click on row 0
      // differs and loads that file. Without this test, sync() could load the file again and set
      // off another redraw. An empty selection is ignored too, so the part keeps its choice.
      if (rows.isEmpty() || rows.front().row() == part_.logSelected) return;
      part_.chooseLog(rows.front().row());
      acted_();
    });
    stack_->addWidget(list_);
    col->addWidget(stack_, 1);
  }

  void sync() {
    noFiles_->setTextIfChanged(qs(L::LogsEmpty()));
    // logsWidth covers the handle too, so its 8 px come off here. A width below 8 would go
    // negative, and is held at 0.
    const int width = std::max(0, static_cast<int>(part_.logsWidth) - kHandleWidth);
    if (minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
    stack_->setCurrentIndex(part_.logs.empty() ? 0 : 1);
    // Rows are replaced only when the list really differs. Each replacement hands the model a new
    // revision, starting at 1.
    if (part_.logs != shown_) {
      shown_ = part_.logs;
      model_->setRows(part_.logs, ++revision_);
    }
    // Comes after setRows(), since logSelected is an index into the new rows. It runs on each
    // sync(), as the selection can change while the files stay the same.
    kit::bindSelection(list_, part_.logSelected);
  }

  QListView* list() const { return list_; }
  kit::TextLabel* noFiles() const { return noFiles_; }

 private:
  LogsPart& part_;
  std::function<void()> acted_;
  QStackedWidget* stack_;
  kit::TextLabel* noFiles_;
  QListView* list_;
  LogFilesModel* model_;
  // A copy of the list last given to the model, kept for comparison in sync().
  std::vector<model::LogFile> shown_;
  uint64_t revision_ = 0;
};

// logViewer: a card with the file's name, the filter and Copy over the
// lines (or "No line matches this filter."), or its empty state while no
// file is chosen.
class LogViewer : public QFrame {
 public:
  LogViewer(LogsPart& part, std::function<void()> acted, QWidget* parent)
      : QFrame(parent), part_(part), acted_(std::move(acted)) {
    setObjectName("logViewer");
    setProperty("kind", "card");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(1, 1, 1, 1);  // inside the border
    stack_ = new QStackedWidget(this);
    col->addWidget(stack_);
    noFile_ = kit::emptyState(QString(), QString(), stack_);
    stack_->addWidget(noFile_);

    auto* content = new QWidget(stack_);
    auto* contentCol = new QVBoxLayout(content);
    contentCol->setContentsMargins(15, 15, 15, 15);  // 16 from the card's edge
    contentCol->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    fileName_ = new ElidedLabel(&DesignPalette::Text, Qt::ElideMiddle, content);
    fileName_->setObjectName("logFileName");
    fileName_->setFont(kit::uiFontPx(12.5, 700));
    // With the Ignored policy a long file name does not set a minimum width for the viewer. The
    // label takes what the filter and Copy leave over, and shortens its text to fit.
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    top->addWidget(fileName_, 1, Qt::AlignVCenter);
    filter_ = new kit::QueueSearchField(QString(), content);
    filter_->setObjectName("logFilter");
    filter_->setFixedWidth(200);
    // Stores the text and nothing more. The lines are filtered in the next sync(), which notices
    // that logFilter differs from shownFilter_.
    filter_->onChange([this](const QString& text) {
      part_.logFilter = text.toStdString();
      acted_();
    });
    top->addWidget(filter_, 0, Qt::AlignVCenter);
    copy_ = kit::actionButton(QString(), false, false, content);
    copy_->setObjectName("logsCopy");
    copy_->setIcon(Icon::Copy);
    connect(copy_, &QPushButton::clicked, this, [this] {
      part_.copyLogLines();
      acted_();
    });
    top->addWidget(copy_, 0, Qt::AlignVCenter);
    contentCol->addLayout(top);

    linesStack_ = new QStackedWidget(content);
    lines_ = linesView(linesStack_);
    // The lines are page 0 here and the message is page 1, the reverse of the outer stack, where
    // page 0 is the empty state.
    linesStack_->addWidget(lines_);
    auto* none = new QWidget(linesStack_);
    auto* noneCol = new QVBoxLayout(none);
    noneCol->setContentsMargins(0, 0, 0, 0);
    noMatches_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, none);
    noMatches_->setObjectName("logsNoMatches");
    noMatches_->setFont(kit::uiFontPx(12));
    noneCol->addWidget(noMatches_);
    // Takes up the free height, so the message sits at the top where the first line would be.
    noneCol->addStretch(1);
    linesStack_->addWidget(none);
    contentCol->addWidget(linesStack_, 1);
    stack_->addWidget(content);
  }

  void sync() {
    noFile_->setTitle(qs(L::LogsTitle()));
    noFile_->setMessage(qs(L::LogsSelectFile()));
    filter_->setPlaceholder(qs(L::LogsSearchPlaceholder()));
    setAccessible(*filter_->edit(), qs(L::LogsFilter()));
    setLabel(*copy_, qs(L::ActionCopy()));
    setTip(*copy_, qs(L::ActionCopy()));
    noMatches_->setTextIfChanged(qs(L::LogsNoMatches()));

    stack_->setCurrentIndex(part_.selectedLog.empty() ? 0 : 1);
    // Without a file the rest is skipped. The lines view keeps its old text, hidden behind the
    // empty state, until a file is chosen.
    if (part_.selectedLog.empty()) return;
    fileName_->setFullText(kit::shownText(part_.selectedLog));
    filter_->setText(qs(part_.logFilter));
    // Setting the text again drops the user's selection and jumps to the end, so it happens only
    // for new lines or a new filter. The filter needs its own test, because typing in the field
    // writes logFilter and no revision.
    if (shownRevision_ != part_.logLinesRevision || shownFilter_ != part_.logFilter) {
      shownRevision_ = part_.logLinesRevision;
      shownFilter_ = part_.logFilter;
      showLines(part_.filteredLogLines());
    }
    // Read after showLines(), which sets anyLine_. When nothing was rebuilt, the value from the
    // last rebuild still holds.
    linesStack_->setCurrentIndex(anyLine_ ? 0 : 1);
    copy_->setAllowed(anyLine_);
  }

  kit::QueueSearchField* filter() const { return filter_; }
  kit::KitButton* copy() const { return copy_; }
  QPlainTextEdit* lines() const { return lines_; }
  kit::TextLabel* noMatches() const { return noMatches_; }

 private:
  void showLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The break goes between lines and not after the last, so two lines "a" and "b" become
      // "a\nb" with no blank row at the end.
      if (i > 0) text += '\n';
      text += logViewerLine(lines[i]);
    }
    // Taken from the vector, not from the text: one blank line and no lines at all both give an
    // empty string, but only the second should show the message.
    anyLine_ = !lines.empty();
    lines_->setPlainText(kit::shownLines(text));
    // The newest lines are at the end: show them first.
    lines_->verticalScrollBar()->setValue(lines_->verticalScrollBar()->maximum());
    lines_->horizontalScrollBar()->setValue(0);
  }

  LogsPart& part_;
  std::function<void()> acted_;
  QStackedWidget* stack_;
  kit::EmptyState* noFile_;
  ElidedLabel* fileName_;
  kit::QueueSearchField* filter_;
  kit::KitButton* copy_;
  QStackedWidget* linesStack_;
  QPlainTextEdit* lines_;
  kit::TextLabel* noMatches_;
  // Empty until the first lines are shown, so the first comparison always differs, even when the
  // part's revision is 0.
  std::optional<uint64_t> shownRevision_;
  std::string shownFilter_;
  bool anyLine_ = false;
};

}  // namespace

// Pointers to widgets owned by their Qt parents. The handle is missing from the struct because
// sync() has nothing to update on it.
struct LogsPage::Parts {
  kit::PageHeader* header = nullptr;
  kit::KitButton* refresh = nullptr;
  kit::KitButton* openFolder = nullptr;
  kit::KitButton* exportDiag = nullptr;
  LogFileList* files = nullptr;
  LogViewer* viewer = nullptr;
};

LogsPage::LogsPage(LogsPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()), parts_(new Parts) {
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
  // Makes a header button and appends it, so the order of the calls below is the order on screen.
  // Each click runs its own action first and acted() second, so the callback finds the state
  // already changed.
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
  p.refresh = button("logsRefresh", Icon::Refresh, [this] { part_.reloadLogs(); });
  // Opening the folder and exporting are sent as requests through the session, while Refresh calls
  // the part directly.
  p.openFolder = button("logsOpenFolder", Icon::Folder,
                        [this] { session_.requests.ask(settings::OpenLogFolder{}); });
  p.exportDiag = button("logsExport", Icon::Download,
                        [this] { session_.requests.ask(settings::ExportDiagnostics{}); });
  col->addLayout(header);

  // The split: the file list, its handle, the viewer.
  auto* split = new QHBoxLayout;
  split->setSpacing(0);
  col->addLayout(split, 1);
  // Goes through this->acted() and does not copy acted_, which is still empty at this point:
  // setOnActed() can only be called once the page exists. A copy taken here would stay empty.
  auto acted = [this] { this->acted(); };
  p.files = new LogFileList(part_, acted, this);
  split->addWidget(p.files);
  split->addWidget(new LogsSplitter(part_, acted, this));
  p.viewer = new LogViewer(part_, acted, this);
  // The only stretch in this row, so the viewer absorbs each change of the list's width and of the
  // window's.
  split->addWidget(p.viewer, 1);
}

// The file list, the handle and the viewer outlive this call briefly; the QWidget base destructor
// deletes them.
LogsPage::~LogsPage() {
  delete parts_;
}

QListView* LogsPage::fileList() const {
  return parts_->files->list();
}
kit::TextLabel* LogsPage::noFiles() const {
  return parts_->files->noFiles();
}
kit::QueueSearchField* LogsPage::filter() const {
  return parts_->viewer->filter();
}
kit::KitButton* LogsPage::copyButton() const {
  return parts_->viewer->copy();
}
QPlainTextEdit* LogsPage::lines() const {
  return parts_->viewer->lines();
}
kit::TextLabel* LogsPage::noMatches() const {
  return parts_->viewer->noMatches();
}
kit::KitButton* LogsPage::exportButton() const {
  return parts_->exportDiag;
}

// The children call this unconditionally, so the test for a missing callback sits here, in one
// place.
void LogsPage::acted() {
  if (acted_) acted_();
}

// Has to run once before the page is first seen, as the constructor leaves the texts empty, and
// again after each change to the part. It only reads the part, so calling it more often than
// needed does no harm.
void LogsPage::sync() {
  Parts& p = *parts_;
  p.header->setTitle(qs(L::LogsTitle()));
  p.header->setSubtitle(qs(L::LogsLines()));
  for (auto [b, text] :
       {std::pair{p.refresh, L::LogsRefresh()}, std::pair{p.openFolder, L::LogsOpenFolder()},
        std::pair{p.exportDiag, L::LogsExport()}}) {
    setLabel(*b, qs(text));
    setTip(*b, qs(text));
  }
  p.files->sync();
  p.viewer->sync();
}

}  // namespace larkspire::views
