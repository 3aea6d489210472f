// Blame of a file (in the work tree or at a revision, optionally ignoring
// whitespace and the commits of the repository's ignore-revs file) and the
// branches that contain a commit. Reads only: no lock is taken.

#include "git/blame.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/sys.h"
#include "git/integration.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"

namespace larkspire::service {
namespace {

using apperr::codes::Validation;

constexpr const char* kBlameOp = "git.blame";
// Relative: git runs in the repository root, where it is looked up.
constexpr const char* kIgnoreRevsFile = ".git-blame-ignore-revs";

// Whether root holds the ignore-revs file as a regular file. A link counts
// as missing like any other kind: git would follow it out of the work tree
// (and wait for ever on a FIFO).
base::Result<bool> blameIgnoreRevsAt(const std::string& root) {
  auto st = base::sys::FstatAt(AT_FDCWD, base::JoinPath(root, kIgnoreRevsFile), AT_SYMLINK_NOFOLLOW,
                               "stat");
  if (!st) {
    if (base::IsNotExist(st.error())) return false;
    return base::Fail(apperr::Wrap(apperr::codes::IO, kBlameOp, st.error()));
  }
  return S_ISREG(st->st_mode);
}

model::BlameLine toModel(git::BlameLine&& l) {
  return model::BlameLine{.Line = l.Line,
                          .Hash = std::move(l.Hash),
                          .Author = std::move(l.Author),
                          .Email = std::move(l.Email),
                          .Time = l.Time,
                          .Summary = std::move(l.Summary),
                          .Text = std::move(l.Text)};
}

// The shared body of Blame and BlameAt; an empty revision blames the work
// tree. The path goes to git as given: a blank at either end belongs to the
// file name.
base::Result<std::vector<model::BlameLine>> blame(const base::Context& ctx, const repoState& st,
                                                  std::string_view revision, std::string_view path,
                                                  bool ignoreWhitespace, bool useIgnoreRevs) {
  if (path.empty()) return base::Fail(apperr::New(Validation, kBlameOp, "missing path"));
  if (useIgnoreRevs && !TRY(blameIgnoreRevsAt(st.runner.Dir))) {
    return base::Fail(apperr::New(Validation, kBlameOp, ".git-blame-ignore-revs is missing"));
  }
  const git::BlameOptions opts{.IgnoreWhitespace = ignoreWhitespace, .IgnoreRevs = useIgnoreRevs};
  auto lines = revision.empty() ? git::Blame(st.runner, ctx, path, opts)
                                : git::BlameRev(st.runner, ctx, revision, path, opts);
  if (!lines) return base::Fail(classify(ctx, kBlameOp, lines.error()));
  std::vector<model::BlameLine> out;
  out.reserve(lines->size());
  for (git::BlameLine& l : *lines) out.push_back(toModel(std::move(l)));
  return out;
}

}  // namespace

base::Result<bool> Admin::BlameIgnoreRevs(const base::Context&, std::string_view id) {
  auto st = TRY(state(id));
  return blameIgnoreRevsAt(st->runner.Dir);
}

base::Result<std::vector<model::BlameLine>> Admin::Blame(const base::Context& ctx,
                                                         std::string_view id, std::string_view path,
                                                         bool ignoreWhitespace,
                                                         bool useIgnoreRevs) {
  auto st = TRY(state(id));
  return blame(ctx, *st, "", path, ignoreWhitespace, useIgnoreRevs);
}

base::Result<std::vector<model::BlameLine>> Admin::BlameAt(
    const base::Context& ctx, std::string_view id, std::string_view revisionArg,
    std::string_view path, bool ignoreWhitespace, bool useIgnoreRevs) {
  auto st = TRY(state(id));
  std::string_view revision = base::TrimSpace(revisionArg);
  // blame takes no --end-of-options: a revision like "--output=<file>" would
  // be read as an option.
  if (revision.empty() || revision.starts_with('-')) {
    return base::Fail(apperr::New(Validation, kBlameOp, "invalid revision"));
  }
  return blame(ctx, *st, revision, path, ignoreWhitespace, useIgnoreRevs);
}

base::Result<std::vector<std::string>> Admin::ContainingBranches(const base::Context& ctx,
                                                                 std::string_view id,
                                                                 std::string_view commitArg) {
  constexpr const char* op = "git.branch.containing";
  auto st = TRY(state(id));
  std::string_view commit = base::TrimSpace(commitArg);
  if (commit.empty() || commit.starts_with('-')) {
    return base::Fail(apperr::New(Validation, op, "invalid commit"));
  }
  if (!st->hasGit()) return std::vector<std::string>{};
  auto names = git::BranchesContaining(st->runner, ctx, commit);
  if (!names) return base::Fail(classify(ctx, op, names.error()));
  return std::move(*names);
}

}  // namespace larkspire::service
