#pragma once

// What git keeps for a local branch beside its tip, and drops with it: its
// settings in the repository's configuration ("branch.<name>.*": upstream
// remote and merge, description and the like) and its reflog. Saved as a
// tree of two blobs ("reflog", "settings") in the repository, so the bytes
// come back exactly, and put back when the branch is made again.

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

struct keptBranch {
  // The settings as `git config -z` lists them: "<key>\n<value>\0" per
  // value, in the order of the configuration file.
  std::string settings;
  // The reflog file's bytes; empty when the repository keeps none for it.
  std::string reflog;

  bool empty() const { return settings.empty() && reflog.empty(); }
};

// The branch's settings in the repository's own configuration file (not the
// user's, nor included files: git leaves those when it deletes a branch).
base::Result<std::string> branchSettings(const base::Context& ctx, const git::Runner& runner,
                                         std::string_view name);

// The settings and, when refs are kept as files, the reflog of the branch.
base::Result<keptBranch> readKeptBranch(const base::Context& ctx, const git::Runner& runner,
                                        std::string_view name);

// Writes kept into the repository: the id of its tree.
base::Result<std::string> storeKeptBranch(const base::Context& ctx, const git::Runner& runner,
                                          const keptBranch& kept);

// Reads back the tree storeKeptBranch wrote.
base::Result<keptBranch> loadKeptBranch(const base::Context& ctx, const git::Runner& runner,
                                        std::string_view tree);

// Adds the listed settings to the repository's configuration file, in order.
base::Err writeBranchSettings(const base::Context& ctx, const git::Runner& runner,
                              std::string_view settings);

}  // namespace larkspire::service
