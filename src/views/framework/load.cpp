/*
 * Connects the load templates to FrameworkPart, which their header only forward-declares; without
 * a host nothing starts and the caller's cancel function is left untouched.
 */
#include "views/framework/load.h"

#include "views/framework/framework_part.h"

namespace larkspire::views::load_detail {

bool run(FrameworkPart& fw, std::string name, TaskKind kind, WorkFunc work, DoneFunc done,
         CancelFunc& cancel) {
  if (!fw.host()) return false;
  cancel = fw.background(std::move(name), kind, std::move(work), std::move(done));
  return true;
}

bool shown(const FrameworkPart& fw, const std::string& repoID) {
  return fw.showsRepo(repoID);
}

}  // namespace larkspire::views::load_detail
