/*
 * Turns clicks on the bulk controls into calls on the shared WorkspacePart, each followed by
 * acted_, and copies that part's state back into the controls in sync(). The ticked set and the
 * run itself live in the part, so the bar holds no selection of its own. The constructor leaves
 * the texts empty; sync() fills them from the catalog, so it has to run before the bar is of use
 * and again after a change of state or language.
 */
#include "views/workspace/widgets/workspace_bulk_bar.h"

#include <QHBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/workspace/widgets/workspace_ui.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views::workspace_ui {

using namespace kit;
namespace L = locales;

BulkBar::BulkBar(WorkspacePart& part, std::function<void()> acted, QWidget* parent)
    : QWidget(parent), part_(part), acted_(std::move(acted)) {
  auto* bulk = new QHBoxLayout(this);
  bulk->setContentsMargins(0, 0, 0, 0);
  bulk->setSpacing(8);
  selectAll_ = new CheckBox(QString(), this);
  selectAll_->setObjectName("workspace-bulk-all");
  // clicked, unlike toggled, is not emitted when code sets the check state, so sync() can update
  // the box without starting another bulk selection. The visible rows are asked for at click time,
  // not kept from the last sync.
  connect(selectAll_, &QCheckBox::clicked, this, [this](bool on) {
    part_.setWorkspaceBulkAll(part_.workspaceVisibleRows(), on);
    acted_();
  });
  bulk->addWidget(selectAll_);
  count_ = plainLabel(this, &DesignPalette::TextMuted, 11);
  bulk->addWidget(count_);
  bulk->addStretch(1);
  runBox_ = new QWidget(this);
  auto* rb = new QHBoxLayout(runBox_);
  rb->setContentsMargins(0, 0, 0, 0);
  rb->setSpacing(8);
  runLabel_ = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, runBox_);
  rb->addWidget(runLabel_);
  cancelRun_ = ghostButton(QString(), runBox_);
  cancelRun_->setObjectName("workspaceBulkCancel");
  connect(cancelRun_, &QPushButton::clicked, this, [this] {
    part_.cancelWorkspaceBulk();
    acted_();
  });
  rb->addWidget(cancelRun_);
  bulk->addWidget(runBox_);
  fetch_ = toolButton(Icon::Download, QString(), QString(), false, this);
  connect(fetch_, &QPushButton::clicked, this, [this] {
    part_.startWorkspaceBulk(model::bulk_sync_op::Fetch);
    acted_();
  });
  bulk->addWidget(fetch_);
  pull_ = toolButton(Icon::Cloud, QString(), QString(), false, this);
  connect(pull_, &QPushButton::clicked, this, [this] {
    part_.startWorkspaceBulk(model::bulk_sync_op::Pull);
    acted_();
  });
  bulk->addWidget(pull_);
}

void BulkBar::sync(const std::vector<model::WorkspaceRepo>& visible) {
  kit::bindSwitch(selectAll_, part_.workspaceBulkAllTicked(visible));
  if (selectAll_->text() != qs(L::WorkspaceBulkSelectAll())) {
    selectAll_->setText(qs(L::WorkspaceBulkSelectAll()));
  }
  const bool busy = part_.bulkSyncBusy();
  selectAll_->setEnabled(!busy);
  const int64_t ticked = part_.workspaceBulkCount();
  count_->setTextIfChanged(qs(L::WorkspaceBulkSelectedCount(ticked)));
  setShown(runBox_, busy);
  setShown(fetch_, !busy);
  setShown(pull_, !busy);
  // The run's texts are set only while its box shows. The progress label is given the number of
  // repositories still pending, so it changes with each sync as that list does.
  if (busy) {
    runLabel_->setText(qs(workspaceBulkProgressLabel(
        part_.bulkSyncOp, static_cast<int64_t>(part_.bulkSyncPending.size()))));
    if (cancelRun_->text() != qs(L::WorkspaceBulkCancel())) {
      cancelRun_->setText(kit::actionText(L::WorkspaceBulkCancel()));
    }
  }
  setLabel(*fetch_, qs(L::WorkspaceBulkFetchSelected()));
  setTip(*fetch_, qs(L::WorkspaceBulkFetchSelected()));
  // With 0 ticked both actions are disallowed; from 1 up they are allowed.
  fetch_->setAllowed(ticked > 0);
  setLabel(*pull_, qs(L::WorkspaceBulkPullSelected()));
  setTip(*pull_, qs(L::WorkspaceBulkPullSelected()));
  pull_->setAllowed(ticked > 0);
}

}  // namespace larkspire::views::workspace_ui
