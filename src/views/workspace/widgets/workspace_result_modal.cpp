// The "Sync result" dialog of a bulk fetch or pull: the summary line, the
// cancelled note, the Succeeded, Skipped and Failed groups with one row per
// repository (name, path, ahead/behind, then the detail and Git's message),
// Copy summary and Close.

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>
#include <tuple>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/workspace/widgets/workspace_page.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// The Ignored width policy leaves the text's length out of the layout's sums, so a long path or
// message is cut to the width left and cannot widen the dialog. Plain text keeps markup characters
// in a path literal.
ElidedLabel* resultElided(QWidget* parent, Role colour, const QFont& font, Qt::TextElideMode mode) {
  auto* label = new ElidedLabel(colour, mode, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setMinimumWidth(20);
  return label;
}

// One repository: its name, its path (cut in the middle, where a path says
// least) and ahead/behind on the first line; the reason it was skipped or
// failed whole below, wrapped rather than cut at the edge; then Git's
// message.
QWidget* resultRow(QWidget* parent, const model::BulkSyncResult& r, bool failedGroup) {
  auto* row = new QWidget(parent);
  // The path makes the name unique per repository, so one row can be found by it.
  row->setObjectName(qs("workspaceBulkRow:" + r.Path));
  auto* col = new QVBoxLayout(row);
  col->setContentsMargins(0, 3, 0, 3);
  col->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* name = plainLabel(row, &DesignPalette::Text, 12, 500);
  name->setText(shownText(r.Name));
  line->addWidget(name);
  auto* path = resultElided(row, &DesignPalette::TextFaint, monoFontPx(10.5), Qt::ElideMiddle);
  path->setObjectName("workspaceBulkPath");
  path->setFullText(shownText(r.Path));
  line->addWidget(path, 1);
  // Ahead and behind both at zero leave the widget out, and the path takes its room.
  if (r.Ahead > 0 || r.Behind > 0) {
    line->addWidget(new AheadBehind(static_cast<int>(r.Ahead), static_cast<int>(r.Behind), row));
  }
  col->addLayout(line);
  const std::string detail = workspaceBulkRowDetail(r);
  if (!detail.empty()) {
    // The failed group decides before the Skipped flag: Danger for each row in it, then Warning
    // for a skipped one, and TextMuted for a detail on a row that succeeded.
    const Role colour = failedGroup ? &DesignPalette::Danger
                        : r.Skipped ? &DesignPalette::Warning
                                    : &DesignPalette::TextMuted;
    auto* d = plainLabel(row, colour, 11, 0, true);
    d->setObjectName("workspaceBulkDetail");
    d->setText(qs(detail));
    col->addWidget(d);
  }
  // A failure's "fatal: first\nsecond" arrives here as its first line, "fatal: first". A skip's
  // message keeps its line breaks, and shownText marks each one in place, so the text stays on one
  // line.
  if (std::string m = workspaceBulkResultMessage(r); !m.empty()) {
    auto* msg = resultElided(row, &DesignPalette::TextFaint, monoFontPx(10.5), Qt::ElideRight);
    msg->setObjectName("workspaceBulkMessage");
    msg->setFullText(shownText(m));
    col->addWidget(msg);
  }
  return row;
}

// The constructor builds a fixed frame with empty texts, and sync fills it from the part's
// bulkSyncReport. The buttons only call the part; the dialog keeps no result of its own beyond the
// key of the report it shows.
class WorkspaceBulkResultModal : public QWidget, public Syncable {
 public:
  explicit WorkspaceBulkResultModal(WorkspacePart& part) : part_(part) {
    setObjectName("workspaceBulkResult");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    summary_ = plainLabel(this, &DesignPalette::TextMuted, 12);
    summary_->setObjectName("workspaceBulkSummary");
    col->addWidget(summary_);
    cancelled_ = plainLabel(this, &DesignPalette::Warning, 11.5);
    cancelled_->setWordWrap(true);
    col->addWidget(cancelled_);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes the elided labels shorten;
    // with the horizontal bar off, nothing could be scrolled sideways.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A fixed height keeps the dialog the same size for two repositories or two hundred.
    area->setFixedHeight(340);
    auto* inner = new QWidget(area);
    groups_ = new QVBoxLayout(inner);
    groups_->setContentsMargins(0, 0, 4, 0);
    groups_->setSpacing(2);
    // This stretch stays the last item for good: it pushes the rows to the top, and sync inserts
    // before it and clears down to it.
    groups_->addStretch(1);
    area->setWidget(inner);
    col->addWidget(area);
    copy_ = ghostButton(QString(), this);
    copy_->setObjectName("workspaceBulkCopy");
    connect(copy_, &QPushButton::clicked, this, [this] { part_.copyWorkspaceBulkSummary(); });
    close_ = primaryActionButton(QString(), false, true, this);
    close_->setObjectName("workspaceBulkClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeWorkspaceBulkResult(); });
    edgeRow(col, {copy_}, {close_}, 8);
    // Fills the labels and buttons made empty above, so the dialog has its texts before it is
    // first shown.
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkspaceBulkResultTitle()));
    if (copy_->text() != qs(L::WorkspaceBulkCopySummary())) {
      copy_->setText(kit::actionText(L::WorkspaceBulkCopySummary()));
    }
    setLabel(*close_, qs(L::ActionClose()));
    // The title and buttons are set before this, so they are right even without a report; the
    // summary and rows then stay as they were.
    if (!part_.bulkSyncReport) return;
    const model::BulkSyncReport& report = *part_.bulkSyncReport;
    summary_->setTextIfChanged(qs(workspaceBulkSummary(report)));
    cancelled_->setTextIfChanged(qs(L::WorkspaceBulkResultCancelled()));
    cancelled_->setVisible(report.Cancelled);
    // The report's text serves as the key for the rows. The same text keeps the widgets and the
    // scroll position, so whatever a row shows must also make a difference in this text.
    const std::string key = workspaceBulkSummaryText(report);
    if (key == shownKey_) return;
    shownKey_ = key;
    // takeAt hands over the layout item, which does not own its widget, so both are deleted. With
    // two headings and three rows the loop runs five times and leaves the stretch.
    while (groups_->count() > 1) {
      QLayoutItem* item = groups_->takeAt(0);
      delete item->widget();
      delete item;
    }
    QWidget* inner = groups_->parentWidget();
    // The groups below point into g, so it has to live until the loop is done.
    const workspaceBulkGroups g = workspaceBulkSplit(report);
    // The next insert position. With one skipped and one failed result, Succeeded is left out, the
    // Skipped heading goes to 0 and its row to 1, the Failed heading to 2 and its row to 3, and
    // the stretch ends at 4.
    int at = 0;
    const std::tuple<std::string, const std::vector<model::BulkSyncResult>*, bool> groups[] = {
        {L::WorkspaceBulkGroupOK(), &g.ok, false},
        {L::WorkspaceBulkGroupSkipped(), &g.skipped, false},
        {L::WorkspaceBulkGroupFailed(), &g.failed, true}};
    for (const auto& [title, results, failed] : groups) {
      if (results->empty()) continue;
      auto* head = plainLabel(inner, &DesignPalette::TextFaint, 11, 600);
      // Only a heading with rows above it gets the gap of 8.
      head->setContentsMargins(0, at ? 8 : 0, 0, 2);
      head->setText(qs(title));
      groups_->insertWidget(at++, head);
      for (const auto& r : *results) groups_->insertWidget(at++, resultRow(inner, r, failed));
    }
  }

 private:
  WorkspacePart& part_;
  TextLabel* summary_;
  TextLabel* cancelled_;
  QVBoxLayout* groups_;
  QPushButton* copy_;
  KitButton* close_;
  // Empty until the first report is shown, so that report's text differs and builds the rows.
  std::string shownKey_;
};

}  // namespace

// The factory keeps a reference to the part, which must outlive the dialogs the stack makes with
// it.
void registerWorkspaceModals(DialogStack& stack, WorkspacePart& part) {
  stack.registerDialog(
      kWorkspaceBulkResultDialog, [&part]() { return new WorkspaceBulkResultModal(part); }, 620);
}

}  // namespace larkspire::views
