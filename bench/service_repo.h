#pragma once

// A cached synthetic repository opened by the Git service: the set-up of the
// benchmarks that read a large repository through the service.

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "bench_env.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "synth_cache.h"
#include "synth_repo.h"

namespace larkspire::bench {

struct ServiceRepo {
  std::optional<ScratchDir> Scratch;  // the snapshot folder; removed at exit
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;     // the repository as the service opened it
  std::string Error;  // why there is nothing to measure
};

// The repository opts describes, generated under the cache folder unless it
// is there already (opts.Git is filled in from $PATH), with git's
// configuration isolated and the service's snapshots kept in a scratch
// folder. program names the caller in progress lines.
inline ServiceRepo OpenCachedRepo(SynthOptions opts, std::string_view program) {
  ServiceRepo made;
  IsolateGitConfig();
  auto gitPath = FindOnPath("git");
  if (!gitPath) {
    made.Error = "git: " + gitPath.error().what();
    return made;
  }
  auto scratch = ScratchDir::Create();
  if (!scratch) {
    made.Error = "scratch folder: " + scratch.error().what();
    return made;
  }
  KeepSnapshotsIn(scratch->Path());
  made.Scratch.emplace(std::move(*scratch));
  made.Git = opts.Git = *gitPath;
  made.Repo = opts.Dir;
  if (auto err = CachedRepo(opts, program)) {
    made.Error = "synthetic repository: " + err.what();
    return made;
  }
  made.Service = service::Git::NewGit(nullptr, nullptr, {});
  auto repo = made.Service->Open(base::Context::Background(), made.Repo);
  if (!repo) {
    made.Error = "open: " + repo.error().what();
    return made;
  }
  made.ID = repo->ID;
  return made;
}

}  // namespace larkspire::bench
