#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

CancelFunc FrameworkPart::background(std::string name, TaskKind kind, WorkFunc work,
                                     DoneFunc done) {
  if (!host) return {};  // nothing runs without a window
  const bool quiet = kind == TaskKind::Quiet;
  const bool sync = kind == TaskKind::Sync;
  const bool clone = kind == TaskKind::Clone;
  if (!quiet) busy_.fetch_add(1);

  // The bookkeeping runs before the caller's completion, so the caller
  // already sees the task as ended.
  DoneFunc wrapper = [this, quiet, sync, clone, done = std::move(done)](const base::Err& err) {
    if (!quiet) busy_.fetch_sub(1);
    if (clone) {
      cloneBusy = false;
      cloneCancel = nullptr;
    }
    if (sync) {
      syncCancel = nullptr;
      syncOp.clear();
    }
    if (done) done(err);
  };

  CancelFunc cancel = host->Background(name, std::move(work), std::move(wrapper));
  if (clone) {
    cloneBusy = true;
    cloneCancel = cancel;
  }
  if (sync && cancel) {
    syncCancel = cancel;
    syncOp = name;
  }
  if (!quiet) refresh();
  return cancel;
}

void FrameworkPart::cancelSync() {
  if (!syncCancel) return;
  // syncCancel stays until the task's completion clears it: the toolbar keeps
  // its cancel button until the task has really ended.
  CancelFunc cancel = syncCancel;
  cancel();
  toast_.Message = locales::WorkbenchSyncCanceled();
  refresh();
}

}  // namespace larkspire::views
