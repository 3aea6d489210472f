// The toast and banner that announce a batch's outcome, for every screen
// that runs a batch (the change list and the batch dialog's retry).

#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

namespace L = locales;

void FrameworkPart::reportBatch(model::BatchOutcome outcome) {
  const size_t done = outcome.Succeeded.size();
  const size_t failed = outcome.Failed.size();
  const size_t skipped = outcome.Skipped.size();
  if (done == 0 && failed == 0 && skipped == 0) return;
  const std::string message = L::WorkbenchBatchResult(std::to_string(done), std::to_string(failed),
                                                      std::to_string(skipped));
  gitBatchOutcome_ = std::move(outcome);
  ++gitBatchRevision_;
  toast_ = {message, L::WorkbenchBatchDetails(),
            [this] {
              gitBatchOpen_ = true;
              refresh();
            },
            failed > 0 ? "error" : "success"};
  if (failed > 0) {
    banner_.Msg = message;
    banner_.Code.clear();
    banner_.GitBatchBanner = true;
  }
  refresh();
}

void FrameworkPart::forgetBatch() {
  gitBatchOutcome_.reset();
  gitBatchOpen_ = false;
  banner_.GitBatchBanner = false;
}

void FrameworkPart::openBatchDetails() {
  gitBatchOpen_ = true;
}

void FrameworkPart::closeBatchDetails() {
  gitBatchOpen_ = false;
}

}  // namespace larkspire::views
