#pragma once

// Set-up steps every benchmark program shares.

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/file.h"
#include "base/process.h"
#include "git/runner.h"

namespace larkspire::bench {

// The program's fixture, built by build on first use and kept for every
// benchmark; a failed build leaves its reason in the fixture's Error, which
// the benchmarks report by skipping.
template <class Fixture>
Fixture& BuiltOnce(base::Err (*build)(Fixture&)) {
  static Fixture f;
  static const bool built = [&] {
    if (base::Err err = build(f)) f.Error = err.what();
    return true;
  }();
  (void)built;
  return f;
}

// Every git the program runs inherits this environment: keep the machine's
// and the user's configuration out of the measurement.
inline void IsolateGitConfig() {
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
}

// Opening a repository tidies the service's snapshot folder; keep it in dir,
// away from the user's own.
inline void KeepSnapshotsIn(const std::string& dir) {
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

// Files written in the same second as the index count as possibly changed and
// are compared by content on every read that may not refresh the index. Let
// the clock move on, then have one ordinary status refresh the index, as any
// earlier git command in a real repository has.
inline base::Err SettleIndex(const base::Context& ctx, const git::Runner& runner) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  return runner.RunOK(ctx, {"status", "--porcelain"});
}

// A new repository at repo (branch main) holding one file, path, committed as
// committed and then written as edited in the work tree, its index settled.
// plain is left set up to run git there with a fixed identity, outside any
// service's command log.
inline base::Err MakeEditedFileRepo(const base::Context& ctx, const std::string& gitPath,
                                    const std::string& repo, const std::string& path,
                                    const std::string& committed, const std::string& edited,
                                    git::Runner& plain) {
  if (base::Err err = base::MkdirAll(repo, 0755)) return err;
  plain.Path = gitPath;
  plain.Dir = repo;
  plain.Env = {"GIT_AUTHOR_NAME=Bench", "GIT_AUTHOR_EMAIL=bench@example.com",
               "GIT_COMMITTER_NAME=Bench", "GIT_COMMITTER_EMAIL=bench@example.com"};
  if (base::Err err = plain.RunOK(ctx, {"init", "-q", "-b", "main"})) return err;
  if (base::Err err = base::WriteFileAtomic(repo + "/" + path, committed, 0644)) return err;
  if (base::Err err = plain.RunOK(ctx, {"add", "--", path})) return err;
  if (base::Err err = plain.RunOK(ctx, {"commit", "-q", "-m", "base"})) return err;
  if (base::Err err = base::WriteFileAtomic(repo + "/" + path, edited, 0644)) return err;
  return SettleIndex(ctx, plain);
}

// A runner for the work tree repo, with its Git folder at repo/.git.
inline git::Runner RepoRunner(const std::string& gitPath, const std::string& repo) {
  git::Runner runner;
  runner.Path = gitPath;
  runner.Dir = repo;
  runner.GitDir = repo + "/.git";
  runner.WorkTree = repo;
  return runner;
}

// git with args, run bare in dir with this process's environment: the
// baseline a layer's own run is compared with.
inline base::ProcessSpec GitSpec(const std::string& gitPath, const std::string& dir,
                                 const std::vector<std::string>& args) {
  base::ProcessSpec spec;
  spec.Path = gitPath;
  spec.Args = {gitPath};
  spec.Args.insert(spec.Args.end(), args.begin(), args.end());
  spec.Env = base::Environ();
  spec.Dir = dir;
  return spec;
}

}  // namespace larkspire::bench
