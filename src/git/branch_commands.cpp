#include "git/branch_commands.h"

#include <string>
#include <vector>

#include "base/strings.h"
#include "git/args.h"

// Branch names and revisions are refused when they look like an option, and
// "--end-of-options" stands before them as well: both switch and branch
// accept it.

namespace larkspire::git {

base::Err SwitchBranch(const Runner& runner, const base::Context& ctx, std::string_view name) {
  TRY(RefuseOptionLike("branch name", name));
  return runner.RunOK(ctx, {"switch", "--end-of-options", std::string(name)});
}

base::Err CheckoutDetached(const Runner& runner, const base::Context& ctx,
                           std::string_view revision) {
  std::string_view rev = base::TrimSpace(revision);
  if (rev.empty()) return base::New("empty checkout target");
  TRY(RefuseOptionLike("revision", rev));
  return runner.RunOK(ctx, {"switch", "--detach", "--end-of-options", std::string(rev)});
}

base::Err CreateBranch(const Runner& runner, const base::Context& ctx, std::string_view name,
                       std::string_view startPoint) {
  TRY(RefuseOptionLike("branch name", name));
  TRY(RefuseOptionLike("start point", startPoint));
  // "-c" takes the name as its value, so only the start point is positional.
  std::vector<std::string> args = {"switch", "-c", std::string(name)};
  if (!base::TrimSpace(startPoint).empty()) {
    args.insert(args.end(), {"--end-of-options", std::string(startPoint)});
  }
  return runner.RunOK(ctx, args);
}

base::Err DeleteBranch(const Runner& runner, const base::Context& ctx, std::string_view name,
                       bool force) {
  TRY(RefuseOptionLike("branch name", name));
  return runner.RunOK(ctx, {"branch", force ? "-D" : "-d", "--end-of-options", std::string(name)});
}

base::Err RenameBranch(const Runner& runner, const base::Context& ctx, std::string_view oldName,
                       std::string_view newName) {
  std::string_view from = base::TrimSpace(oldName);
  std::string_view to = base::TrimSpace(newName);
  if (from.empty() || to.empty()) return base::New("empty branch rename");
  TRY(RefuseOptionLike("branch name", from));
  TRY(RefuseOptionLike("new branch name", to));
  return runner.RunOK(ctx,
                      {"branch", "-m", "--end-of-options", std::string(from), std::string(to)});
}

}  // namespace larkspire::git
