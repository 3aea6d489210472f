// Reading and cutting the changes of one file: the diff a plan of picks is
// cut from, its stale-view fingerprint, the patch of a plan, and the checks
// and texts that staging, discarding and stashing share.

#include "service/core/patch_plan.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/blob.h"
#include "git/diff.h"
#include "git/index_commands.h"
#include "git/status.h"
#include "git/worktree_file.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/digest.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

constexpr const char* kMixedOp = "git.mixed";

// Whether the index has any entry for the path.
bool inIndex(const base::Context& ctx, const repoState& st, const std::string& path) {
  auto out = st.runner.Literal().Output(ctx, {"ls-files", "-z", "--cached", "--", path});
  return !out || !out->empty();
}

std::string cutText(std::string_view text, size_t maxChars) {
  size_t pos = 0;
  for (size_t n = 0; n < maxChars && pos < text.size(); ++n) {
    pos += base::DecodeRune(text, pos).size;
  }
  if (pos >= text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + "\u2026";
}

}  // namespace

base::Result<std::string> planPatch(std::span<const model::DiffOp> picks, const git::Diff& diff,
                                    git::PatchDirection dir) {
  struct pick {
    bool whole = false;
    std::set<int64_t> lines;
  };
  std::map<int64_t, pick> byHunk;  // ascending hunk order
  const auto count = static_cast<int64_t>(diff.Hunks.size());
  for (const model::DiffOp& op : picks) {
    if (op.Hunk < 0 || op.Hunk >= count) {
      return base::Fail(base::Errorf("hunk {} out of range", op.Hunk));
    }
    pick& p = byHunk[op.Hunk];
    if (op.Lines.empty()) {
      p.whole = true;
      p.lines.clear();
    } else if (!p.whole) {
      p.lines.insert(op.Lines.begin(), op.Lines.end());
    }
  }
  std::vector<git::Hunk> hunks;
  for (const auto& [index, p] : byHunk) {
    if (p.whole) {
      hunks.push_back(diff.Hunks[static_cast<size_t>(index)]);
      continue;
    }
    const std::vector<int64_t> lines(p.lines.begin(), p.lines.end());
    hunks.push_back(TRY(git::PartialHunk(diff, index, lines, dir)));
  }
  return git::WritePatch(diff, hunks, dir);
}

bool lineEndScan::Feed(std::string_view piece) {
  // From line feed to line feed: only the byte before each one counts.
  for (size_t at = 0; at < piece.size();) {
    const void* hit = std::memchr(piece.data() + at, '\n', piece.size() - at);
    if (hit == nullptr) break;
    const auto nl = static_cast<size_t>(static_cast<const char*>(hit) - piece.data());
    ((nl > 0 ? piece[nl - 1] == '\r' : prevCR_) ? crlf_ : lf_) = true;
    if (Mixed()) return true;
    at = nl + 1;
  }
  if (!piece.empty()) prevCR_ = piece.back() == '\r';
  return Mixed();
}

base::Result<bool> worktreeMixed(const repoState& st, std::string_view path) {
  TRY(worktreePath(st, path));
  lineEndScan scan;
  base::Err err = streamWorktreeFile(st.repo.Root, path,
                                     [&](std::string_view piece) { return !scan.Feed(piece); });
  if (!err) return scan.Mixed();
  // Nothing to scan: the file is gone, or git keeps no lines of it (a link
  // is stored as its target text; special files are not stored at all).
  if (base::IsNotExist(err) || err == git::NotARegularFile) return false;
  return base::Fail(apperr::Wrap(apperr::codes::GitMixedEndings, kMixedOp, err));
}

base::Result<bool> indexMixed(const base::Context& ctx, repoState& st, std::string_view path) {
  const std::string rel(path);
  auto blob = st.runner.Output(ctx, {"cat-file", "blob", git::IndexSpec(rel)});
  if (!blob) {
    // A staged deletion has no staged copy to scan.
    if (!ctx.Err() && !inIndex(ctx, st, rel)) return false;
    return base::Fail(classify(ctx, kMixedOp, blob.error()));
  }
  lineEndScan scan;
  return scan.Feed(*blob);
}

std::string failureReason(const base::Err& err) {
  if (!err) return {};
  std::string text;
  if (auto ce = base::As<git::CommandError>(err)) {
    text = base::TrimSpace(ce->Stderr);
    if (text.empty()) text = base::TrimSpace(ce->Stdout);
  }
  if (text.empty()) text = base::TrimSpace(err.what());
  return cutText(text, kFailureReasonChars);
}

bool presentInWorktree(const repoState& st, const std::string& path) {
  auto full = confinePath(st.repo.Root, path);
  struct stat sb;
  return full && ::lstat(full->c_str(), &sb) == 0;
}

base::Err runOverPaths(const base::Context& ctx, const git::Runner& runner,
                       const std::vector<std::string>& command,
                       const std::vector<std::string>& paths) {
  const git::Runner literal = runner.Literal();
  for (size_t i = 0; i < paths.size();) {
    std::vector<std::string> args = command;
    args.emplace_back("--");
    size_t bytes = 0;
    for (; i < paths.size() && (bytes == 0 || bytes + paths[i].size() < kBatchPathBytes); ++i) {
      bytes += paths[i].size() + 1;
      args.push_back(paths[i]);
    }
    TRY(literal.RunOK(ctx, args));
  }
  return nullptr;
}

std::vector<std::string> uniquePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> kept;
  for (const std::string& path : paths) {
    // Literal: " a" and "a " are files of their own, not "a".
    if (path.empty() || kept.contains(path)) continue;
    kept.insert(path);  // views into paths, which outlives the set
    out.push_back(path);
  }
  return out;
}

base::Result<git::Diff> stagingDiff(const base::Context& ctx, repoState& st,
                                    const std::string& path, bool staged, int64_t contextLines) {
  git::DiffOptions opts;
  opts.Staged = staged;
  opts.Context = contextLines;
  opts.Path = path;
  git::Diff diff = TRY(git::DiffFile(st.runner, ctx, opts));
  // Git shows no diff for a file it does not track: take it as all added.
  if (!staged && diff.Empty() && git::IsUntracked(st.runner, ctx, path)) {
    if (auto untracked = git::UntrackedDiff(st.repo.Root, path)) diff = std::move(*untracked);
  }
  return diff;
}

base::Result<git::Diff> planDiff(const base::Context& ctx, repoState& st, const std::string& path,
                                 bool staged, int64_t contextLines) {
  auto diff = stagingDiff(ctx, st, path, staged, contextLines);
  if (!diff) return base::Fail(classify(ctx, "git.diff", diff.error()));
  return diff;
}

base::Result<std::string> diffFingerprint(const repoState& st, const std::string& path, bool staged,
                                          const git::Diff& diff) {
  Sha256 sum;
  // Every field with a separator: no two different diffs feed the same bytes.
  auto field = [&](std::string_view text) {
    sum.Update(text);
    sum.Update(std::string_view("\0", 1));
  };
  auto number = [&](int64_t n) { field(std::to_string(n)); };
  field(path);
  field(staged ? "true" : "false");
  for (const std::string* text : {&diff.Path, &diff.OldPath, &diff.NewPath, &diff.OldMode,
                                  &diff.NewMode, &diff.OldOID, &diff.NewOID}) {
    field(*text);
  }
  number(diff.Similarity);
  for (bool flag :
       {diff.Binary, diff.CRLF, diff.NewFile, diff.DeletedFile, diff.TypeChange, diff.Submodule}) {
    field(flag ? "1" : "0");
  }
  for (const git::Hunk& h : diff.Hunks) {
    field(h.Header);
    number(static_cast<int64_t>(h.Lines.size()));
    for (const git::DiffLine& l : h.Lines) {
      const char marks[] = {l.Kind, l.NoNewline ? 'n' : '-', l.CR ? 'r' : '-'};
      sum.Update(std::string_view(marks, sizeof marks));
      field(l.Text);
    }
  }
  // The work-tree side also changes with a save that leaves the content
  // alone; its size and time catch that.
  // Only a path inside the work tree is looked at, and a link as itself.
  struct stat sb;
  auto abs = confinePath(st.repo.Root, path);
  if (!staged && abs && ::lstat(abs->c_str(), &sb) == 0) {
    const int64_t nanos = static_cast<int64_t>(sb.st_mtim.tv_sec) * 1'000'000'000 +
                          static_cast<int64_t>(sb.st_mtim.tv_nsec);
    number(static_cast<int64_t>(sb.st_size));
    number(nanos);
  }
  auto token = sum.HexDigest();
  if (!token) {
    return base::Fail(apperr::Wrap(apperr::codes::Internal, "git.fingerprint", token.error()));
  }
  return *token;
}

base::Result<std::string> fileFingerprint(const base::Context& ctx, repoState& st,
                                          const std::string& path, bool staged,
                                          int64_t contextLines) {
  const git::Diff diff = TRY(planDiff(ctx, st, path, staged, contextLines));
  return diffFingerprint(st, path, staged, diff);
}

// The screen's view of the diff must still be the diff being cut.
base::Err refuseStale(const repoState& st, const std::string& path, bool unstage,
                      const git::Diff& diff, std::string_view expected) {
  if (expected.empty()) return nullptr;
  if (TRY(diffFingerprint(st, path, unstage, diff)) != expected) {
    return apperr::New(apperr::codes::GitStale, "git.stage.stale",
                       "the diff changed since it was shown");
  }
  return nullptr;
}

}  // namespace larkspire::service
