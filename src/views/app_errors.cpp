#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

// The banner text of an error. The catalogue text of every error code comes
// with the error banner; until then the error's own text is shown.
std::string errorText(const base::Err& err) {
  if (!err) return {};
  return err->what();
}

void App::reportError(const base::Err& err) {
  if (!err) return;
  errorMsg = errorText(err);
  errorCode = apperr::CodeOf(err);
  if (errorCode == "git_rejected") pushRejected = true;
  forgetRecentPath.clear();
  if (errorCode != "git_dirty") branchDirtyBlock = false;
  if (errorMsg != locales::WorkbenchNoUpstream()) noUpstreamBlock = false;
}

void App::clearError() {
  errorMsg.clear();
  errorCode.clear();
  abortCopyCmd.clear();
  forgetRecentPath.clear();
  pushRejected = false;
  divergedBlock = false;
  branchDirtyBlock = false;
  noUpstreamBlock = false;
  gitBatchBanner = false;
}

}  // namespace larkspire::views
