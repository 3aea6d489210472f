// The diff of one file with its stale-view fingerprint, the patch between two
// revisions, the files and commit counts that differ between two revisions,
// and the two sides of an image.

#include "service/worktree/diff.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "config/settings.h"
#include "config/store.h"
#include "git/blob.h"
#include "git/index_commands.h"
#include "git/worktree_file.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/digest.h"
#include "service/core/patch_plan.h"
#include "service/core/validate.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

// A revision a user typed that git would read as an option.
base::Err refuseOptionLikeRevision(std::string_view op, std::string_view rev) {
  return RefuseOptionLike(op, rev, "invalid revision");
}

// One whole decimal integer; false for anything else.
bool parseInt(std::string_view text, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// What the diff shows for an untracked image or binary file git has nothing
// to say about: a new binary file.
model::Diff newBinaryRecord(const std::string& path) {
  model::Diff d;
  d.Path = path;
  d.NewPath = path;
  d.Binary = true;
  d.NewFile = true;
  return d;
}

// Whether the untracked file at rel is binary as git judges it: a regular
// file holding a NUL byte (one over the untracked-diff cap is not read).
bool untrackedBinary(std::string_view root, std::string_view rel) {
  auto file = git::ReadWorktreeFile(root, rel, git::kUntrackedDiffMaxBytes);
  return file && !file->Link && file->Bytes.find('\0') != std::string::npos;
}

// Stores one side of an image diff read by got. False when the side is over
// the preview cap: tooLarge is set and nothing more is read.
base::Result<bool> keepSide(const base::Context& ctx, base::Result<git::PreviewBytes> got,
                            std::string& bytes, bool& missing, bool& tooLarge) {
  if (!got) {
    if (base::Is(got.error(), git::BlobTooLarge)) {
      tooLarge = true;
      return false;
    }
    return base::Fail(classify(ctx, "git.image-diff", got.error()));
  }
  bytes = std::move(got->Bytes);
  missing = got->Missing;
  return true;
}

}  // namespace

namespace {

// One body for both overloads: GitDiff is git::Diff to move the texts, const
// git::Diff to copy them. The lines' texts go into each hunk's buffer either
// way; the moving overload frees each parsed line as it goes.
template <typename GitDiff>
model::Diff toModelDiffImpl(GitDiff& d) {
  constexpr bool kMove = !std::is_const_v<GitDiff>;
  auto take = [](auto& s) -> std::string {
    if constexpr (kMove)
      return std::move(s);
    else
      return s;
  };
  model::Diff out;
  out.Path = take(d.Path);
  out.OldPath = take(d.OldPath);
  out.NewPath = take(d.NewPath);
  out.OldMode = take(d.OldMode);
  out.NewMode = take(d.NewMode);
  out.Binary = d.Binary;
  out.CRLF = d.CRLF;
  out.NewFile = d.NewFile;
  out.Submodule = d.Submodule;
  out.OldOID = take(d.OldOID);
  out.NewOID = take(d.NewOID);
  out.Hunks.reserve(d.Hunks.size());
  for (auto& h : d.Hunks) {
    model::Hunk& mh = out.Hunks.emplace_back();
    mh.Header = take(h.Header);
    mh.OldStart = h.OldStart;
    mh.OldLines = h.OldLines;
    mh.NewStart = h.NewStart;
    mh.NewLines = h.NewLines;
    size_t bytes = 0;
    for (const auto& l : h.Lines) bytes += l.Text.size();
    mh.Lines.reserve(h.Lines.size(), bytes);
    for (auto& l : h.Lines) {
      mh.Lines.Add(static_cast<uint8_t>(l.Kind), l.Text, l.OldNo, l.NewNo);
      if constexpr (kMove) std::string().swap(l.Text);
    }
  }
  return out;
}

}  // namespace

model::Diff toModelDiff(const git::Diff& d) {
  return toModelDiffImpl(d);
}

model::Diff toModelDiff(git::Diff&& d) {
  return toModelDiffImpl(d);
}

namespace {

// The record of a diff as the screen gets it: cut to the line limit unless
// it asks for all, with its token.
model::Diff shownRecord(git::Diff found, std::string token, const model::DiffRequest& req) {
  int64_t added = 0, removed = 0;
  for (const git::Hunk& h : found.Hunks) {
    for (const git::DiffLine& l : h.Lines) {
      added += l.Kind == '+';
      removed += l.Kind == '-';
    }
  }
  bool truncated = false;
  if (!req.NoTruncate) truncated = found.Truncate(git::kDiffLineLimit);
  model::Diff d = toModelDiff(std::move(found));
  d.Truncated = truncated;
  d.TotalAdded = added;
  d.TotalRemoved = removed;
  d.Fingerprint = std::move(token);
  return d;
}

}  // namespace

base::Result<model::Diff> WorkingTree::Diff(const base::Context& ctx,
                                            const model::DiffRequest& req) {
  constexpr const char* op = "git.diff";
  auto st = TRY(state(req.RepoID));
  TRY(refuseOptionLikeRevision(op, req.OldRev));
  TRY(refuseOptionLikeRevision(op, req.NewRev));

  int64_t context = req.Context;
  if (context < 0) context = (cfg_ ? cfg_->Snapshot() : config::Default()).Git.DiffContext;
  const git::DiffOptions opts{.Staged = req.Staged,
                              .Context = context,
                              .Path = req.Path,
                              .OldRev = req.OldRev,
                              .NewRev = req.NewRev,
                              .IgnoreWhitespace = req.IgnoreWhitespace};
  // A work-tree diff of one file is kept for a stage of its lines; what it
  // is read from is taken before git reads it and checked after.
  const bool keepable = req.OldRev.empty() && req.NewRev.empty() && !req.Path.empty() &&
                        !req.Staged && !req.IgnoreWhitespace;
  std::optional<diffSources> sources;
  if (keepable) sources = diffSourcesOf(st->repo, req.Path);
  // A staged diff of one file is kept too: for an unstage of some of it,
  // and for one of the whole file, which leaves it as the work-tree diff
  // when the file holds its new side.
  std::optional<stagedSources> staged;
  if (req.OldRev.empty() && req.NewRev.empty() && !req.Path.empty() && req.Staged &&
      !req.IgnoreWhitespace) {
    staged = stagedSourcesOf(st->repo, req.Path);
  }
  if (staged) {
    if (auto kept = st->shown.currentStaged(req.Path, context, *staged)) {
      std::string token;
      if (auto sum = diffFingerprint(*st, req.Path, true, *kept)) token = std::move(*sum);
      return shownRecord(std::move(*kept), std::move(token), req);
    }
  }
  // The diff kept from the same sources is what git would show: no read.
  std::optional<std::pair<git::Diff, std::string>> kept;
  if (sources) kept = st->shown.lookup(req.Path, context, *sources);
  if (kept && !kept->first.Empty()) return shownRecord(std::move(kept->first), kept->second, req);
  auto layer = git::DiffFile(st->runner, ctx, opts);
  if (!layer) return base::Fail(classify(ctx, op, layer.error()));
  git::Diff found = std::move(*layer);

  // Git shows nothing for a file it does not track: build the diff from the
  // file itself (read through the capped, confined work-tree reader).
  bool newBinary = false;
  if (found.Empty() && !req.Staged && git::IsUntracked(st->runner, ctx, req.Path)) {
    if (auto untracked = git::UntrackedDiff(st->repo.Root, req.Path)) {
      found = std::move(*untracked);
    } else {
      newBinary = git::IsImagePath(req.Path) || untrackedBinary(st->repo.Root, req.Path);
    }
  }

  // The token of the whole diff read, before it is cut for the screen. A
  // diff without a token is still worth showing; the screen then simply
  // cannot guard a later change with it.
  std::string token;
  if (req.OldRev.empty() && req.NewRev.empty() && !req.Path.empty()) {
    if (auto sum = diffFingerprint(*st, req.Path, req.Staged, found)) token = std::move(*sum);
  }
  // Kept only when nothing changed while git read (the same sources after)
  // and no filter's program, which nothing kept tells changes of, ran.
  if (sources && sources == diffSourcesOf(st->repo, req.Path) &&
      !underFilterDriver(ctx, st->runner, req.Path, *sources)) {
    st->shown.keep(req.Path, context, token, *sources, found);
  } else if (keepable) {
    st->shown.forget();
  }
  if (staged && staged == stagedSourcesOf(st->repo, req.Path)) {
    st->shown.keepStaged(req.Path, context, *staged, found);
  }
  if (newBinary) {
    model::Diff d = newBinaryRecord(req.Path);
    d.Fingerprint = std::move(token);
    return d;
  }
  return shownRecord(std::move(found), std::move(token), req);
}

base::Result<std::string> WorkingTree::RefDiff(const base::Context& ctx, std::string_view id,
                                               std::string_view oldRev, std::string_view newRev) {
  constexpr const char* op = "git.diff-refs";
  auto st = TRY(state(id));
  oldRev = base::TrimSpace(oldRev);
  newRev = base::TrimSpace(newRev);
  if (oldRev.empty() || newRev.empty()) {
    return base::Fail(Invalid(op, "two revisions are required"));
  }
  TRY(refuseOptionLikeRevision(op, oldRev));
  TRY(refuseOptionLikeRevision(op, newRev));
  // Two bare arguments that are not both inside the work tree make git diff
  // two arbitrary files: resolve both to commits first, so a path is never
  // read as a revision.
  auto oldOID = git::ResolveCommit(st->runner, ctx, oldRev);
  if (!oldOID) return base::Fail(classify(ctx, op, oldOID.error()));
  auto newOID = git::ResolveCommit(st->runner, ctx, newRev);
  if (!newOID) return base::Fail(classify(ctx, op, newOID.error()));
  auto out = st->runner.Output(ctx, {"diff", "--no-color", "--no-ext-diff", "--no-renames",
                                     "--end-of-options", *oldOID, *newOID, "--"});
  if (!out) return base::Fail(classify(ctx, op, out.error()));
  return std::move(*out);
}

base::Result<std::vector<model::CommitCompareFile>> WorkingTree::CompareCommits(
    const base::Context& ctx, std::string_view id, std::string_view oldRev,
    std::string_view newRev) {
  constexpr const char* op = "git.compare";
  auto st = TRY(state(id));
  TRY(refuseOptionLikeRevision(op, oldRev));
  TRY(refuseOptionLikeRevision(op, newRev));
  auto files = git::CompareNameStatus(st->runner, ctx, oldRev, newRev);
  if (!files) return base::Fail(classify(ctx, op, files.error()));
  std::vector<model::CommitCompareFile> out;
  out.reserve(files->size());
  for (git::CompareFile& f : *files) {
    out.push_back(model::CommitCompareFile{std::move(f.Path), std::move(f.Status)});
  }
  return out;
}

base::Result<model::CompareStats> WorkingTree::CompareStats(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view oldRev,
                                                            std::string_view newRev) {
  constexpr const char* op = "git.compare.stats";
  auto st = TRY(state(id));
  oldRev = base::TrimSpace(oldRev);
  newRev = base::TrimSpace(newRev);
  if (oldRev.empty() || newRev.empty()) {
    return base::Fail(Invalid(op, "missing revisions"));
  }
  TRY(refuseOptionLikeRevision(op, oldRev));
  TRY(refuseOptionLikeRevision(op, newRev));
  auto out = st->runner.Output(ctx, {"rev-list", "--left-right", "--count",
                                     std::string(oldRev) + "..." + std::string(newRev)});
  if (!out) return base::Fail(classify(ctx, op, out.error()));

  const std::string_view text = base::TrimSpace(*out);
  const std::vector<std::string> fields = base::Fields(text);
  model::CompareStats stats;
  if (fields.size() != 2 || !parseInt(fields[0], stats.OldOnly) ||
      !parseInt(fields[1], stats.NewOnly)) {
    return base::Fail(apperr::Wrap(
        apperr::codes::Git, op, base::Errorf("reading commit counts from {}", base::Quote(text))));
  }
  return stats;
}

base::Result<model::ImageDiff> WorkingTree::ImageDiff(const base::Context& ctx,
                                                      const model::DiffRequest& req) {
  auto st = TRY(state(req.RepoID));
  const std::string& path = req.Path;  // literal: blanks belong to the name
  model::ImageDiff out;
  out.Path = path;
  out.OldMissing = true;
  out.NewMissing = true;
  if (path.empty() || !git::IsImagePath(path)) return out;

  // Git keeps no "." or ".." element in a tracked path and reads a pathspec
  // spelled with them as the path they lead to; an object spec takes the
  // path as written, so the sides are read under that path (one that leads
  // out of the work tree is still refused by the readers).
  const std::string tracked = base::CleanPath(path);

  // Each reader measures before it reads, so a side over the cap is never
  // loaded; the sides are read in order and the first one too large ends it.
  const std::string oldSpec = req.Staged ? "HEAD:" + tracked : git::IndexSpec(tracked);
  if (!TRY(keepSide(ctx, git::Blob(st->runner, ctx, oldSpec, git::kPreviewLimit), out.Old,
                    out.OldMissing, out.TooLarge))) {
    return out;
  }
  auto newSide = req.Staged
                     ? git::Blob(st->runner, ctx, git::IndexSpec(tracked), git::kPreviewLimit)
                     : git::WorktreeBytes(st->runner, tracked, git::kPreviewLimit);
  TRY(keepSide(ctx, std::move(newSide), out.New, out.NewMissing, out.TooLarge));
  return out;
}

}  // namespace larkspire::service
