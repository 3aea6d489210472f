#pragma once

#include "git/runner.h"
#include "testing/isolation.h"
#include "testing/temp_repo.h"

namespace larkspire::testing {

// A runner for a non-bare temporary repository, as the service fills it.
inline git::Runner RepoRunner(const TempRepo& repo) {
  git::Runner r;
  r.Path = GitPath();
  r.Dir = repo.Root();
  r.GitDir = repo.Path(".git");
  r.WorkTree = repo.Root();
  return r;
}

}  // namespace larkspire::testing
