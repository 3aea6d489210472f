// Patches, mailboxes, archives and file exports: a commit or a run of
// commits as patch text, a commit's tree as a ZIP archive, one file as stored
// in a commit, the uncommitted changes as a patch, and patches and mailboxes
// applied to the repository.
//
// Every commit, path and destination that begins with "-" is refused before
// Git runs. Paths and destinations are file names, taken literally: a blank
// at either end belongs to the name, and only an empty one is missing.
// Exports go to the user's chosen destination through a temporary file beside
// it, created exclusively (never through a link planted under its name) and
// renamed over the destination: a link standing at the destination is
// replaced, never written through, and a failure leaves what was there. Git's
// output is read only up to the limit of each export, so a huge commit cannot
// take the memory.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/blob.h"
#include "git/exchange.h"
#include "git/operation.h"
#include "git/parse_util.h"
#include "model/operation.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/validate.h"
#include "service/recovery/export_destination.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitPatch;
using apperr::codes::IO;
using apperr::codes::Validation;

constexpr size_t kFileLimit = 64u << 20;      // patch, mailbox, file, export
constexpr size_t kClipboardLimit = 4u << 20;  // patch text for the clipboard
constexpr size_t kPreviewLimit = 512u << 10;  // preview text
constexpr int64_t kMaxRangeCommits = 200;
constexpr mode_t kExportMode = 0644;

// Standard output of git args, read up to limit bytes. Over is set, and the
// command stopped, when there was more.
struct boundedOutput {
  std::string Text;
  bool Over = false;
};

base::Result<boundedOutput> outputUpTo(const git::Runner& runner, const base::Context& ctx,
                                       const std::vector<std::string>& args, size_t limit) {
  boundedOutput out;
  base::Err err = runner.StreamChunks(
      ctx,
      [&](std::string_view chunk) {
        if (out.Text.size() + chunk.size() > limit) {
          out.Over = true;
          return false;
        }
        out.Text.append(chunk);
        return true;
      },
      [] {}, args);
  if (err) return base::Fail(err);
  return out;
}

base::Err writeExport(std::string_view op, const std::string& dest, std::string_view data) {
  return apperr::Wrap(IO, std::string(op), base::WriteFileAtomic(dest, data, kExportMode));
}

// A commit as a caller gave it: trimmed, not empty, not option-like.
base::Result<std::string> commitArg(std::string_view op, std::string_view commit) {
  std::string c(base::TrimSpace(commit));
  if (c.empty() || OptionLike(c)) return base::Fail(Invalid(op, "invalid commit"));
  return c;
}

// A file path inside a commit for a preview: not empty, no NUL. It only
// follows "<commit>:" in one argument, so a file named "-rf" is no option.
base::Result<std::string> commitPathArg(std::string_view op, std::string_view path) {
  std::string p(path);
  if (p.empty() || p.find('\0') != std::string::npos) {
    return base::Fail(Invalid(op, "invalid path"));
  }
  return p;
}

// The bytes of commit:path, after asking Git for its size: at most 64 MiB.
// Only a blob is read; a folder of the commit is refused by Git, not listed.
base::Result<std::pair<int64_t, std::string>> commitFileBytes(const git::Runner& runner,
                                                              const base::Context& ctx,
                                                              std::string_view op,
                                                              const std::string& object) {
  auto sizeOut = runner.Output(ctx, {"cat-file", "-s", "--end-of-options", object});
  if (!sizeOut) return base::Fail(classify(ctx, op, sizeOut.error()));
  const std::string_view sizeText = base::TrimSpace(*sizeOut);
  const auto size = git::parseInt64(sizeText);
  if (!size) {
    return base::Fail(
        apperr::Wrap(apperr::codes::Git, std::string(op),
                     base::Errorf("parsing {}: invalid syntax", base::Quote(sizeText))));
  }
  if (*size > static_cast<int64_t>(kFileLimit)) {
    return base::Fail(
        apperr::New(apperr::codes::FilesTooLarge, std::string(op), "file is too large"));
  }
  auto bytes =
      outputUpTo(runner, ctx, {"cat-file", "blob", "--end-of-options", object}, kFileLimit);
  if (!bytes) return base::Fail(classify(ctx, op, bytes.error()));
  if (bytes->Over) {
    return base::Fail(
        apperr::New(apperr::codes::FilesTooLarge, std::string(op), "file is too large"));
  }
  return std::pair{*size, std::move(bytes->Text)};
}

// The regular file at path (links followed) read whole for applying, with
// the refusals of op.
struct inputFileRules {
  const char* missing;  // an empty path
  apperr::Code notRegularCode;
  const char* notRegular;  // a folder, FIFO, device...
  apperr::Code tooLargeCode;
  const char* tooLarge;  // above 64 MiB
};

const inputFileRules kPatchFile{.missing = "missing patch file",
                                .notRegularCode = Validation,
                                .notRegular = "patch is not a regular file",
                                .tooLargeCode = GitPatch,
                                .tooLarge = "patch is too large"};
const inputFileRules kMailboxFile{.missing = "missing mailbox file",
                                  .notRegularCode = GitPatch,
                                  .notRegular = "invalid mailbox file",
                                  .tooLargeCode = GitPatch,
                                  .tooLarge = "invalid mailbox file"};

base::Result<std::string> readInputFile(std::string_view op, std::string_view file,
                                        const inputFileRules& rules) {
  const std::string o(op);
  const std::string path(file);
  if (path.empty()) return base::Fail(Invalid(op, rules.missing));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return base::Fail(apperr::Wrap(Validation, o, base::SystemError(errno, "stat", path)));
  }
  if (!S_ISREG(st.st_mode))
    return base::Fail(apperr::New(rules.notRegularCode, o, rules.notRegular));
  if (st.st_size > static_cast<off_t>(kFileLimit)) {
    return base::Fail(apperr::New(rules.tooLargeCode, o, rules.tooLarge));
  }
  auto fd = base::OpenRegular(path);
  if (!fd) return base::Fail(apperr::Wrap(IO, o, fd.error()));
  auto data = base::ReadUpTo(fd->get(), kFileLimit + 1, path);
  if (!data) return base::Fail(apperr::Wrap(IO, o, data.error()));
  // The file may have grown since it was measured.
  if (data->size() > kFileLimit)
    return base::Fail(apperr::New(rules.tooLargeCode, o, rules.tooLarge));
  return std::move(*data);
}

}  // namespace

base::Err Admin::ExportCommitPatch(const base::Context& ctx, std::string_view id,
                                   std::string_view commitIn, std::string_view destination) {
  constexpr const char* op = "git.patch.export";
  auto st = TRY(state(id));
  const std::string commit(base::TrimSpace(commitIn));
  if (commit.empty()) return Invalid(op, "missing commit");
  if (OptionLike(commit)) return Invalid(op, "invalid commit");
  const std::string dest = TRY(exportDestination(op, destination));
  auto out = outputUpTo(st->runner, ctx,
                        {"format-patch", "-1", "--stdout", "--no-color", "--no-signature",
                         "--end-of-options", commit},
                        kFileLimit);
  if (!out) return classify(ctx, op, out.error());
  if (out->Over) return apperr::New(GitPatch, op, "patch is too large");
  TRY(saveExportTarget(ctx, *snapshots_, *st, id, op, dest));
  return writeExport(op, dest, out->Text);
}

base::Result<std::string> Admin::CommitPatch(const base::Context& ctx, std::string_view id,
                                             std::string_view commitIn) {
  constexpr const char* op = "git.patch.copy";
  auto st = TRY(state(id));
  const std::string commit = TRY(commitArg(op, commitIn));
  auto out = outputUpTo(st->runner, ctx,
                        {"format-patch", "-1", "--stdout", "--no-color", "--no-signature",
                         "--end-of-options", commit},
                        kClipboardLimit);
  if (!out) return base::Fail(classify(ctx, op, out.error()));
  if (out->Over)
    return base::Fail(apperr::New(GitPatch, op, "patch is too large for the clipboard"));
  return std::move(out->Text);
}

base::Result<std::string> Admin::CommitRangePatch(const base::Context& ctx, std::string_view id,
                                                  std::string_view startArg,
                                                  std::string_view endArg) {
  constexpr const char* op = "git.patch.range";
  auto st = TRY(state(id));
  const git::Runner& runner = st->runner;
  const std::string start(base::TrimSpace(startArg));
  const std::string end(base::TrimSpace(endArg));
  if (start.empty() || end.empty() || OptionLike(start) || OptionLike(end)) {
    return base::Fail(Invalid(op, "invalid commit range"));
  }
  // A revision Git cannot resolve is the caller's mistake; a cancelled
  // lookup is not.
  auto resolve = [&](const std::string& rev, const char* unknown) -> base::Result<std::string> {
    auto name = git::ResolveCommit(runner, ctx, rev);
    if (name) return std::move(*name);
    if (ctx.Err()) return base::Fail(classify(ctx, op, name.error()));
    return base::Fail(Invalid(op, unknown));
  };
  const std::string startId = TRY(resolve(start, "unknown start commit"));
  const std::string endId = TRY(resolve(end, "unknown end commit"));
  if (startId == endId) return base::Fail(Invalid(op, "range needs at least two commits"));

  auto chained = git::IsAncestor(runner, ctx, startId, endId);
  if (!chained) return base::Fail(classify(ctx, op, chained.error()));
  if (!*chained) return base::Fail(Invalid(op, "commits are not in one chain"));

  std::vector<std::string> patchArgs{"format-patch", "--stdout", "--no-color", "--no-signature"};
  std::string range;
  auto parent =
      runner.Output(ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options", startId + "^"});
  if (ctx.Err()) return base::Fail(classify(ctx, op, ctx.Err()));
  if (parent && !base::TrimSpace(*parent).empty()) {
    range = std::string(base::TrimSpace(*parent)) + ".." + endId;
  } else {
    range = endId;  // the start is a root commit
    patchArgs.push_back("--root");
  }
  patchArgs.push_back("--end-of-options");
  patchArgs.push_back(range);

  auto count = runner.Output(ctx, {"rev-list", "--count", "--end-of-options", range});
  if (!count) return base::Fail(classify(ctx, op, count.error()));
  if (git::parseInt64(base::TrimSpace(*count)).value_or(0) > kMaxRangeCommits) {
    return base::Fail(Invalid(op, "range has too many commits"));
  }
  auto out = outputUpTo(runner, ctx, patchArgs, kClipboardLimit);
  if (!out) return base::Fail(classify(ctx, op, out.error()));
  if (out->Over)
    return base::Fail(apperr::New(GitPatch, op, "patch is too large for the clipboard"));
  return std::move(out->Text);
}

namespace {

// The archive format the destination's name asks for: a tarball for the
// names of one (gzipped or not), else ZIP.
std::string_view archiveFormatFor(std::string_view destination) {
  const std::string name = base::ToLower(destination);
  for (std::string_view gz : {".tar.gz", ".tgz"}) {
    if (name.ends_with(gz)) return "tar.gz";
  }
  return name.ends_with(".tar") ? "tar" : "zip";
}

}  // namespace

base::Err Admin::ExportCommitArchive(const base::Context& ctx, std::string_view id,
                                     std::string_view commitIn, std::string_view destination) {
  constexpr const char* op = "git.patch.archive";
  auto st = TRY(state(id));
  const std::string commit = TRY(commitArg(op, commitIn));
  const std::string dest = TRY(exportDestination(op, destination));
  TRY(saveExportTarget(ctx, *snapshots_, *st, id, op, dest));
  // Git writes the archive to its standard output and we to the file: Git
  // opening the destination itself would follow a link standing there.
  base::Err err = git::WriteOutputTo(
      st->runner, ctx,
      {"archive", "--format=" + std::string(archiveFormatFor(dest)), "--end-of-options", commit},
      dest, kExportMode);
  if (!err) return nullptr;
  if (ctx.Err() || base::As<git::CommandError>(err)) return classify(ctx, op, err);
  return apperr::Wrap(IO, op, err);
}

base::Err Admin::SaveCommitFile(const base::Context& ctx, std::string_view id,
                                std::string_view commitIn, std::string_view pathArg,
                                std::string_view destination) {
  constexpr const char* op = "git.file.commit";
  auto st = TRY(state(id));
  const std::string commit = TRY(commitArg(op, commitIn));
  std::string path = TRY(commitPathArg(op, pathArg));
  std::ranges::replace(path, '\\', '/');
  if (path.starts_with('/')) return Invalid(op, "absolute paths are not allowed");
  for (std::string_view rest = path; !rest.empty();) {
    const size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return Invalid(op, "parent paths are not allowed");
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  const std::string dest = TRY(exportDestination(op, destination));
  auto file = commitFileBytes(st->runner, ctx, op, commit + ":" + path);
  if (!file) return file.error();
  TRY(saveExportTarget(ctx, *snapshots_, *st, id, op, dest));
  return writeExport(op, dest, file->second);
}

base::Result<model::CommitFilePreview> Admin::CommitFilePreview(const base::Context& ctx,
                                                                std::string_view id,
                                                                std::string_view commitIn,
                                                                std::string_view pathArg) {
  constexpr const char* op = "git.file.commit";
  auto st = TRY(state(id));
  const std::string commit = TRY(commitArg(op, commitIn));
  const std::string path = TRY(commitPathArg(op, pathArg));
  auto [size, bytes] = TRY(commitFileBytes(st->runner, ctx, op, commit + ":" + path));
  model::CommitFilePreview preview{.Path = path, .Content = {}, .Size = size};
  if (bytes.find('\0') != std::string::npos) {
    preview.Binary = true;
    return preview;
  }
  if (bytes.size() > kPreviewLimit) {
    bytes.resize(kPreviewLimit);
    preview.Truncated = true;
  }
  preview.Content = std::move(bytes);
  return preview;
}

base::Err Admin::ExportWorktreePatch(const base::Context& ctx, std::string_view id,
                                     std::string_view pathArg, std::string_view destination) {
  constexpr const char* op = "git.patch.worktree";
  auto st = TRY(state(id));
  const std::string dest = TRY(exportDestination(op, destination));
  // The path goes after "--", so a file named "-rf" or "--" is taken as a
  // file.
  const std::string path(pathArg);
  if (path.find('\0') != std::string::npos) return Invalid(op, "invalid path");

  const git::Runner runner = st->runner.Literal();
  // No external diff program and no text conversion: the patch must apply.
  std::vector<std::string> args{"diff", "--no-color", "--binary", "--no-ext-diff", "--no-textconv"};
  if (runner.RunOK(ctx, {"rev-parse", "--verify", "--quiet", "HEAD"})) {
    if (ctx.Err()) return classify(ctx, op, ctx.Err());
    args.push_back("--cached");  // an unborn branch: what is staged
  } else {
    args.push_back("HEAD");
  }
  if (!path.empty()) {
    args.push_back("--");
    args.push_back(path);
  }
  auto out = outputUpTo(runner, ctx, args, kFileLimit);
  if (!out) return classify(ctx, op, out.error());
  if (out->Over) return apperr::New(GitPatch, op, "patch is too large");
  if (base::TrimSpace(out->Text).empty()) return Invalid(op, "no changes to export");
  TRY(saveExportTarget(ctx, *snapshots_, *st, id, op, dest));
  return writeExport(op, dest, out->Text);
}

namespace {

// Checks the whole patch first and applies it only when every hunk fits, so
// a patch that does not apply leaves the work tree and index as they were.
base::Err applyPatchData(const base::Context& ctx, repoState& st, std::string_view data) {
  constexpr const char* op = "git.patch.apply";
  if (base::TrimSpace(data).empty()) return apperr::New(GitPatch, op, "patch is empty");
  std::lock_guard lock(st.write);
  if (auto r = st.runner.RunStdin(ctx, data, {"apply", "--check", "-"}); r.Err) {
    return classify(ctx, op, r.Err);
  }
  return classify(ctx, op, st.runner.RunStdin(ctx, data, {"apply", "-"}).Err);
}

}  // namespace

base::Err Admin::ApplyPatch(const base::Context& ctx, std::string_view id, std::string_view file) {
  constexpr const char* op = "git.patch.apply";
  auto st = TRY(state(id));
  const std::string data = TRY(readInputFile(op, file, kPatchFile));
  return applyPatchData(ctx, *st, data);
}

base::Err Admin::ApplyPatchText(const base::Context& ctx, std::string_view id,
                                std::string_view text) {
  if (base::TrimSpace(text).empty())
    return apperr::New(GitPatch, "git.patch.apply", "patch is empty");
  auto st = TRY(state(id));
  return applyPatchData(ctx, *st, text);
}

base::Err Admin::ApplyMailbox(const base::Context& ctx, std::string_view id,
                              std::string_view file) {
  constexpr const char* op = "git.patch.am";
  auto st = TRY(state(id));
  const std::string data = TRY(readInputFile(op, file, kMailboxFile));
  if (base::TrimSpace(data).empty()) return apperr::New(GitPatch, op, "mailbox is empty");
  std::lock_guard lock(st->write);
  const base::Err err = st->runner.RunStdin(ctx, data, {"am"}).Err;
  if (!err) return nullptr;
  // A patch that does not fit stops the series half-way and leaves it in
  // progress. git am does not merge, so no file is left conflicted: the am
  // still in progress is what says it stopped.
  if (!base::Is(err, base::Canceled) && !base::Is(err, base::DeadlineExceeded) &&
      git::ReadOperation(st->runner, ctx).Kind == model::operation_kind::Am) {
    return apperr::Wrap(apperr::codes::GitConflict, op, err);
  }
  return classifyWithStatus(ctx, *st, op, err);
}

}  // namespace larkspire::service
