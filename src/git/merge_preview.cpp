/*
 * Previews a merge by running a chain of git commands: both revisions are verified, then the merge
 * base, the distances and the merged tree are read. Each step relies on the ones before it, and
 * most failures end the chain at once. Failures of the last step are sorted by the text git
 * printed and by its exit status, so that known causes come back as fixed errors and a merge with
 * conflicts still counts as an answer.
 */
#include "git/merge_preview.h"

#include <charconv>
#include <optional>

#include "base/strings.h"

namespace larkspire::git {
namespace {

// Bounds how many bytes of unexpected git output an error message may quote.
constexpr size_t kMaxQuotedOID = 500;

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isObjectID(std::string_view s) {
  if (s.size() != 40 && s.size() != 64) return false;
  for (char c : s) {
    if (!isHexDigit(c)) return false;
  }
  return true;
}

// The whole field as a decimal integer, or nothing.
std::optional<int64_t> decimal(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing text such as "3x"; an empty field and a number too large for 64
  // bits fail through ec.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The lower-cased standard error, a newline and the standard output of a
// command error; empty for any other error.
std::string failureText(const base::Err& err) {
  auto ce = base::As<CommandError>(err);
  if (!ce) return {};
  return base::ToLower(ce->Stderr + "\n" + ce->Stdout);
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view n : needles) {
    if (text.find(n) != std::string_view::npos) return true;
  }
  return false;
}

// The revision must name a commit; one that git would read as an option is
// refused before anything runs.
base::Err verifyCommit(const Runner& runner, const base::Context& ctx, const std::string& rev) {
  if (rev.starts_with('-')) return base::New("merge preview does not accept option-like revisions");
  // The suffix peels an annotated tag to its commit and makes git refuse a tree or a blob.
  return runner.RunOK(ctx, {"rev-parse", "--verify", "--end-of-options", rev + "^{commit}"});
}

}  // namespace

bool mergeTreeUnsupported(const base::Err& err) {
  return containsAny(failureText(err), {"unknown option", "unknown switch", "usage: git merge-tree",
                                        "unrecognized option"});
}

bool unrelatedHistories(const base::Err& err) {
  return containsAny(failureText(err), {"unrelated histories", "no merge base"});
}

base::Result<MergeTree> ParseMergeTree(std::string_view out) {
  if (out.empty()) return base::Fail(base::New("empty merge-tree output"));
  std::vector<std::string_view> fields;
  // Splits at each NUL and keeps empty fields: "<id>\0" gives the id and one empty field.
  for (size_t start = 0;;) {
    size_t nul = out.find('\0', start);
    fields.push_back(out.substr(start, nul == out.npos ? out.npos : nul - start));
    if (nul == out.npos) break;
    start = nul + 1;
  }
  // Without a NUL the id may be followed by a line feed, which has to go before the length is
  // checked.
  const std::string_view oid = base::TrimSpace(fields.front());
  if (!isObjectID(oid)) {
    std::string shown(oid.substr(0, kMaxQuotedOID));
    if (oid.size() > kMaxQuotedOID) shown += "…";
    return base::Fail(base::Errorf("unexpected merge-tree OID {}", base::Quote(shown)));
  }
  MergeTree tree{std::string(oid), {}};
  // For "<id>\0a.txt\0\0Auto-merging a.txt\0" this takes "a.txt" and stops at the empty field, so
  // the messages are not read as paths.
  for (size_t i = 1; i < fields.size() && !fields[i].empty(); ++i) {
    tree.Conflicts.emplace_back(fields[i]);
  }
  return tree;
}

base::Result<MergePreviewResult> MergePreview(const Runner& runner, const base::Context& ctx,
                                              std::string_view left, std::string_view right) {
  const std::string l(base::TrimSpace(left));
  const std::string r(base::TrimSpace(right));
  if (l.empty() || r.empty()) return base::Fail(base::New("merge preview requires two revisions"));
  TRY(verifyCommit(runner, ctx, l));
  TRY(verifyCommit(runner, ctx, r));

  MergePreviewResult result;
  auto base = runner.Output(ctx, {"merge-base", l, r});
  // Both revisions are known to name commits here, so a failure is taken to mean that no common
  // commit exists, unless the context was cancelled.
  if (!base) return base::Fail(ctx.Err() ? ctx.Err() : UnrelatedHistories);
  result.Base = std::string(base::TrimSpace(*base));

  const std::string counts =
      TRY(runner.Output(ctx, {"rev-list", "--left-right", "--count", l + "..." + r}));
  // The left side is counted first: "3 2" gives Behind 3 and Ahead 2. Both are set or neither is,
  // and unreadable counts leave zeros without failing the preview.
  if (auto f = base::Fields(counts); f.size() == 2) {
    auto behind = decimal(f[0]);
    auto ahead = decimal(f[1]);
    if (behind && ahead) {
      result.Behind = *behind;
      result.Ahead = *ahead;
    }
  }

  // Exit status 1 is a merge with conflicts: its output is still the answer.
  Result run = runner.Run(ctx, {"merge-tree", "--write-tree", "--name-only", "-z", l, r});
  if (run.Err) {
    auto ce = base::As<CommandError>(run.Err);
    // -1 stands for an error that is no command failure, so it is never taken for the conflict
    // status 1.
    const int64_t code = ce ? ce->ExitCode : -1;
    // Cancellation is checked first, so that it is not reported as a failure of git.
    if (ctx.Err()) return base::Fail(ctx.Err());
    if (mergeTreeUnsupported(run.Err)) return base::Fail(MergeTreeUnsupported);
    if (unrelatedHistories(run.Err)) return base::Fail(UnrelatedHistories);
    if (code != 1) return base::Fail(run.Err);
  }
  MergeTree tree = TRY(ParseMergeTree(run.Stdout));
  result.TreeOID = std::move(tree.TreeOID);
  result.Conflicts = std::move(tree.Conflicts);
  return result;
}

}  // namespace larkspire::git
