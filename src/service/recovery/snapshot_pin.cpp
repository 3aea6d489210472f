// The commits a work-tree snapshot keeps reachable under its pin ref.

#include "service/recovery/snapshot_pin.h"

#include <algorithm>

#include "base/strings.h"
#include "service/core/validate.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {
namespace {

// The names among candidates that are commits, each once, in their order.
base::Result<std::vector<std::string>> commitsAmong(const base::Context& ctx,
                                                    const git::Runner& runner,
                                                    const std::vector<std::string>& candidates) {
  std::string input;
  for (const std::string& c : candidates) {
    if (ObjectName(c)) input += c + "\n";
  }
  if (input.empty()) return std::vector<std::string>{};
  git::Result typed =
      runner.RunStdin(ctx, input, {"cat-file", "--batch-check=%(objectname) %(objecttype)"});
  TRY(typed.Err);
  // One "name type" line per candidate ("name missing" for none).
  const std::vector<std::string> f = base::Fields(typed.Stdout);
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < f.size(); i += 2) {
    if (f[i + 1] == "commit" && std::ranges::find(out, f[i]) == out.end()) out.push_back(f[i]);
  }
  return out;
}

}  // namespace

base::Err pinSnapshotCommits(const base::Context& ctx, const git::Runner& runner,
                             const std::string& id, const std::vector<std::string>& commits) {
  const std::string ref = snapshotPinRef(id);
  std::vector<std::string> parents;
  std::string tree;
  if (auto kept = runner.Output(ctx, {"rev-parse", "--verify", "-q", ref}); kept) {
    const std::string oid(base::TrimSpace(*kept));
    tree = std::string(base::TrimSpace(TRY(runner.Output(ctx, {"rev-parse", oid + "^{tree}"}))));
    auto type = TRY(runner.Output(ctx, {"cat-file", "-t", oid}));
    if (base::TrimSpace(type) == "commit") {
      parents = base::Fields(TRY(runner.Output(ctx, {"rev-parse", oid + "^@"})));
    }
  }
  std::vector<std::string> wanted = parents;
  wanted.insert(wanted.end(), commits.begin(), commits.end());
  const std::vector<std::string> all = TRY(commitsAmong(ctx, runner, wanted));
  if (all.size() == parents.size()) return nullptr;
  if (tree.empty()) {
    git::Result empty = runner.RunStdin(ctx, "", {"mktree"});
    TRY(empty.Err);
    tree = std::string(base::TrimSpace(empty.Stdout));
  }
  std::vector<std::string> args = {"commit-tree", "--no-gpg-sign", "-m", "larkspire snapshot pin"};
  for (const std::string& p : all) {
    args.push_back("-p");
    args.push_back(p);
  }
  args.push_back(tree);
  // A fixed identity: the pin is ours, and a repository without one of its
  // own must still be able to keep its commits.
  git::Runner pinner = runner;
  for (const char* who : {"AUTHOR", "COMMITTER"}) {
    pinner.Env.push_back(std::string("GIT_") + who + "_NAME=larkspire");
    pinner.Env.push_back(std::string("GIT_") + who + "_EMAIL=larkspire@localhost");
  }
  const std::string pin(base::TrimSpace(TRY(pinner.Output(ctx, args))));
  if (pin.empty()) return base::New("commit-tree printed no commit");
  return runner.RunOK(ctx, {"update-ref", ref, pin});
}

}  // namespace larkspire::service
