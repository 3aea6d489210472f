// The sparse checkout of a repository's work tree.

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "base/strings.h"
#include "git/sparse_checkout.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

constexpr std::string_view kSparseOp = "git.sparse";

}  // namespace

std::vector<std::string> Admin::CleanSparsePatterns(const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (const std::string& p : patterns) {
    std::string_view trimmed = base::TrimSpace(p);
    if (!trimmed.empty() && seen.insert(trimmed).second) out.emplace_back(trimmed);
  }
  return out;
}

base::Result<model::SparseCheckout> Admin::SparseCheckout(const base::Context& ctx,
                                                          std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return model::SparseCheckout{};
  auto read = git::SparseCheckout(st->runner, ctx);
  if (!read) return base::Fail(classify(ctx, kSparseOp, read.error()));
  return model::SparseCheckout{.Enabled = read->Enabled,
                               .Cone = read->Cone,
                               .Patterns = CleanSparsePatterns(read->Patterns)};
}

base::Result<model::SparseCheckout> Admin::SetSparseCheckout(
    const base::Context& ctx, std::string_view id, const std::vector<std::string>& patterns,
    bool cone) {
  auto st = TRY(state(id));
  std::vector<std::string> clean = CleanSparsePatterns(patterns);
  if (clean.empty()) return base::Fail(Invalid(kSparseOp, "at least one pattern is required"));
  // Git writes one pattern a line: a line break inside one would add
  // patterns nobody asked for, and a control character at its end would be
  // trimmed away unseen, so the patterns are checked as given. Git's own
  // folder is never selected. A leading "-" is refused as everywhere a path
  // is expected, though "--" already keeps git from reading it as an option.
  for (const std::string& p : patterns) {
    if (base::TrimSpace(p).empty()) continue;
    std::string_view path = p;
    if (path.starts_with('!')) path.remove_prefix(1);
    TRY(RefuseUnsafeRepoPath(kSparseOp, path, "invalid pattern"));
  }
  for (const std::string& p : clean) {
    if (p.starts_with('-')) return base::Fail(Invalid(kSparseOp, "invalid pattern"));
  }

  std::lock_guard lock(st->write);
  TRY(classify(ctx, kSparseOp, git::SetSparseCheckout(st->runner, ctx, clean, cone)));
  logger().Info("sparse checkout set", "patterns", static_cast<int64_t>(clean.size()), "cone",
                cone);
  return model::SparseCheckout{.Enabled = true, .Cone = cone, .Patterns = std::move(clean)};
}

base::Err Admin::DisableSparseCheckout(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  TRY(classify(ctx, kSparseOp, git::DisableSparseCheckout(st->runner, ctx)));
  logger().Info("sparse checkout disabled");
  return nullptr;
}

}  // namespace larkspire::service
