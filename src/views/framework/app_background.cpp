#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

CancelFunc FrameworkPart::background(std::string name, TaskKind kind, WorkFunc work,
                                     DoneFunc done) {
  if (!host_) return {};  // nothing runs without a window
  const bool quiet = kind == TaskKind::Quiet;
  const bool sync = kind == TaskKind::Sync;
  const bool clone = kind == TaskKind::Clone;
  if (!quiet) busy_.fetch_add(1);

  // The bookkeeping runs before the caller's completion, so the caller
  // already sees the task as ended.
  DoneFunc wrapper = [this, quiet, sync, clone, done = std::move(done)](const base::Err& err) {
    if (!quiet) busy_.fetch_sub(1);
    if (clone) {
      cloneBusy_ = false;
      cloneCancel_ = nullptr;
    }
    if (sync) {
      syncCancel_ = nullptr;
      syncOp_.clear();
    }
    if (done) done(err);
  };

  CancelFunc cancel = host_->Background(name, std::move(work), std::move(wrapper));
  if (clone) {
    cloneBusy_ = true;
    cloneCancel_ = cancel;
  }
  if (sync && cancel) {
    syncCancel_ = cancel;
    syncOp_ = name;
  }
  if (!quiet) refresh();
  return cancel;
}

void FrameworkPart::cancelSync() {
  if (!syncCancel_) return;
  // The cancel stays until the task's completion clears it: the toolbar keeps
  // its cancel button until the task has really ended.
  CancelFunc cancel = syncCancel_;
  cancel();
  toast_.Message = locales::WorkbenchSyncCanceled();
  refresh();
}

}  // namespace larkspire::views
