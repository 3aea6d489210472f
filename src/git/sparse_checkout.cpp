#include "git/sparse_checkout.h"

#include "base/strings.h"
#include "git/diff.h"
#include "git/parse_util.h"

namespace larkspire::git {
namespace {

// Whether a boolean configuration key reads as true.
bool configTrue(const Runner& runner, const base::Context& ctx, const std::string& key) {
  auto out = runner.Output(ctx, {"config", "--bool", key});
  return out && base::TrimSpace(*out) == "true";
}

}  // namespace

base::Result<SparseState> SparseCheckout(const Runner& runner, const base::Context& ctx) {
  auto listed = runner.Output(ctx, {"sparse-checkout", "list"});
  if (!listed) {
    if (configTrue(runner, ctx, "core.sparseCheckout")) return base::Fail(listed.error());
    return SparseState{};
  }
  SparseState state;
  state.Enabled = true;
  state.Cone = configTrue(runner, ctx, "core.sparseCheckoutCone");
  std::string_view out = *listed;
  while (!out.empty()) {
    std::string_view line = nextLine(out);
    // In cone mode git lists folders, quoted as paths are when they hold a
    // quote, a backslash or a control byte; other patterns are the file's
    // lines as they stand.
    state.Patterns.push_back(state.Cone ? UnquotePath(line) : std::string(line));
  }
  return state;
}

base::Err SetSparseCheckout(const Runner& runner, const base::Context& ctx,
                            const std::vector<std::string>& patterns, bool cone) {
  std::vector<std::string> args = {"sparse-checkout", "set", cone ? "--cone" : "--no-cone", "--"};
  args.insert(args.end(), patterns.begin(), patterns.end());
  return runner.RunOK(ctx, args);
}

base::Err DisableSparseCheckout(const Runner& runner, const base::Context& ctx) {
  return runner.RunOK(ctx, {"sparse-checkout", "disable"});
}

}  // namespace larkspire::git
