#pragma once

// Synthetic Git repositories for benchmarks: a history with merges over files
// in nested folders, plus uncommitted changes, built from a seed so that the
// same options give the same commit hashes on every machine.

#include <cstdint>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::bench {

struct SynthOptions {
  std::string Dir;  // created; must not exist yet or be an empty folder
  std::string Git;  // the git executable
  int Commits = 100;
  int Files = 100;
  int Changed = 0;  // tracked files modified in the work tree, not committed
  uint64_t Seed = 1;
  // Every Nth commit merges a short side branch into main; 0 means a straight
  // history. 1 is invalid (a merge needs commits of its own to merge).
  int MergeEvery = 10;
};

// Checks the counts and the folder name without touching the disk; the text
// says what is wrong.
base::Err ValidateOptions(const SynthOptions& opts);

// Creates the repository (branch main) in opts.Dir with one fast-import
// stream, checks out HEAD, then modifies opts.Changed tracked files.
base::Err GenerateRepo(const base::Context& ctx, const SynthOptions& opts);

// The first executable called name in the folders of $PATH.
base::Result<std::string> FindOnPath(const std::string& name);

}  // namespace larkspire::bench
