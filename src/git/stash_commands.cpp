#include "git/stash_commands.h"

#include "base/strings.h"
#include "git/args.h"

// Stash references, branch names and object names are refused when they look
// like an option, and "--end-of-options" stands before them as well: every
// stash command used here accepts it. Messages are the values of "-m" or, for
// "stash create", free text that git never reads as an option.

namespace larkspire::git {
namespace {

base::Err refuseRef(std::string_view ref) {
  return RefuseOptionLike("stash reference", ref);
}

}  // namespace

base::Err CreateStash(const Runner& runner, const base::Context& ctx, std::string_view message,
                      const CreateStashOptions& opts, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"stash", "push"};
  if (opts.IncludeUntracked) args.push_back("-u");
  if (opts.StagedOnly) args.push_back("--staged");
  if (!base::TrimSpace(message).empty()) args.insert(args.end(), {"-m", std::string(message)});
  if (paths.empty()) return runner.RunOK(ctx, args);
  args.push_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  // Literal only with paths: without any, git clears the stashed untracked
  // files with the pathspec ":/", which literal mode would take as a file
  // name and leave them in place.
  return runner.Literal().RunOK(ctx, args);
}

base::Err ApplyStash(const Runner& runner, const base::Context& ctx, std::string_view ref,
                     const ApplyStashOptions& opts) {
  TRY(refuseRef(ref));
  std::vector<std::string> args = {"stash", opts.Pop ? "pop" : "apply"};
  if (opts.RestoreIndex) args.push_back("--index");
  args.insert(args.end(), {"--end-of-options", std::string(ref)});
  return runner.RunOK(ctx, args);
}

base::Err StashBranch(const Runner& runner, const base::Context& ctx, std::string_view branch,
                      std::string_view ref) {
  TRY(RefuseOptionLike("branch name", branch));
  TRY(refuseRef(ref));
  return runner.RunOK(
      ctx, {"stash", "branch", "--end-of-options", std::string(branch), std::string(ref)});
}

base::Err DropStash(const Runner& runner, const base::Context& ctx, std::string_view ref) {
  TRY(refuseRef(ref));
  return runner.RunOK(ctx, {"stash", "drop", "--end-of-options", std::string(ref)});
}

base::Result<std::string> StashOID(const Runner& runner, const base::Context& ctx,
                                   std::string_view ref) {
  TRY(refuseRef(ref));
  // "--verify" so that one object name comes back, or a failure.
  auto out =
      TRY(runner.Output(ctx, {"rev-parse", "--verify", "--end-of-options", std::string(ref)}));
  return std::string(base::TrimSpace(out));
}

base::Err StoreStash(const Runner& runner, const base::Context& ctx, std::string_view message,
                     std::string_view oid) {
  TRY(RefuseOptionLike("stash commit", oid));
  std::vector<std::string> args = {"stash", "store"};
  if (!base::TrimSpace(message).empty()) args.insert(args.end(), {"-m", std::string(message)});
  args.insert(args.end(), {"--end-of-options", std::string(oid)});
  return runner.RunOK(ctx, args);
}

base::Result<std::string> CreateStashCommit(const Runner& runner, const base::Context& ctx,
                                            std::string_view message) {
  std::vector<std::string> args = {"stash", "create"};
  if (!base::TrimSpace(message).empty()) args.emplace_back(message);
  auto out = TRY(runner.Output(ctx, args));
  return std::string(base::TrimSpace(out));
}

}  // namespace larkspire::git
