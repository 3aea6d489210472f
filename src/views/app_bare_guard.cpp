// The guard of every working-tree action: a bare repository has no working
// tree to stage from or commit.

#include "apperr/error.h"
#include "views/app.h"

namespace larkspire::views {

bool App::rejectIfBare() {
  if (!gitRepo || !gitRepo->Bare) return false;
  reportError(apperr::New("git_bare", "git.bare", "bare repository"));
  refresh();
  return true;
}

}  // namespace larkspire::views
