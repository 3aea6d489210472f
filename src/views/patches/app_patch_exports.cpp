// A commit's patch on the clipboard and its exports to files the user picks,
// and the uncommitted changes saved as a patch.

#include <memory>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/patches/patch_tasks.h"
#include "views/patches/patches_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Clears the banner and toasts done on success, reports an error otherwise.
std::function<void(SessionPart&, const base::Err&)> toastOnSuccess(std::string done) {
  // The text moves into the closure because this function runs when the background task has
  // finished, after the caller's argument is gone.
  return [done = std::move(done)](SessionPart& s, const base::Err& err) {
    if (err) {
      s.reportError(err);
      return;
    }
    s.clearError();
    s.ShowToast(done);
  };
}

// Reads a patch text in the background, then copies it and toasts done.
void copyPatch(
    SessionPart& app, std::string name, std::string repoID,
    std::function<base::Result<std::string>(const base::Context&, service::PatchesAPI&)> read,
    std::string done) {
  // patchTask's work can return only an Err, so the patch text travels in this string. The work
  // fills it, the completion reads it afterwards, and both closures share ownership, so it
  // outlives copyPatch itself.
  auto patch = std::make_shared<std::string>();
  patchTask(
      app, std::move(name), std::move(repoID),
      [patch, read = std::move(read)](const base::Context& ctx,
                                      service::PatchesAPI& git) -> base::Err {
        auto got = read(ctx, git);
        // On failure the shared string stays empty; the completion gets the same error and returns
        // before it reads the string.
        if (!got) return got.error();
        *patch = std::move(*got);
        // A null Err is success and lets the completion go on to the copy.
        return nullptr;
      },
      [patch, done = std::move(done)](SessionPart& s, const base::Err& err) {
        // Returning here leaves the clipboard as it was, so a failed read never replaces what the
        // user had copied.
        if (err) {
          s.reportError(err);
          return;
        }
        s.clearError();
        if (s.host()) s.host()->Copy(*patch);
        s.ShowToast(done);
      });
}

}  // namespace

// ext brings its own dot: " 1a2b3c4 " with ".patch" gives "1a2b3c4.patch", and a blank hash with
// ".zip" gives "commit.zip".
std::string commitExportName(std::string_view shortHash, std::string_view ext) {
  const std::string_view trimmed = base::TrimSpace(shortHash);
  return std::string(trimmed.empty() ? "commit" : trimmed) + std::string(ext);
}

std::string commitFileName(std::string_view path) {
  // Trailing slashes go first, or the text after the last slash would be empty: "src/lib/" becomes
  // "src/lib", whose last slash is at 3, which leaves "lib". The loop keeps at least one
  // character, so "///" ends as "/" and gets the fallback name.
  std::string_view last = path;
  while (last.size() > 1 && last.ends_with('/')) last.remove_suffix(1);
  if (last != "/") {
    if (const size_t slash = last.rfind('/'); slash != std::string_view::npos) {
      last = last.substr(slash + 1);
    }
  }
  if (last.empty() || last == "." || last == "/") return "file";
  return std::string(last);
}

RangePatchEnds rangePatchEnds(const std::vector<std::string>& hashes) {
  // front() and back() are undefined on an empty vector, so no hashes give two empty ends. For
  // {c3, c2, c1} the start is c1 and the end c3.
  if (hashes.empty()) return {};
  return {hashes.back(), hashes.front()};
}

void PatchesPart::copyCommitPatch(const std::string& hash) {
  const std::string commit(base::TrimSpace(hash));
  // The id is read once and goes both to the work and to patchTask, so the repository read from is
  // also the one the completion compares with.
  const std::string repoID = patchRepoID(session());
  if (commit.empty() || repoID.empty()) return;
  copyPatch(
      session(), "git.patch.copy", repoID,
      [repoID, commit](const base::Context& ctx, service::PatchesAPI& git) {
        return git.CommitPatch(ctx, repoID, commit);
      },
      L::WorkbenchPatchCopied());
}

void PatchesPart::copyCommitRangePatch(const std::vector<std::string>& hashes) {
  const std::string repoID = patchRepoID(session());
  // A single commit is no range and is ignored without an error; copyCommitPatch handles that
  // case.
  if (hashes.size() < 2 || repoID.empty()) return;
  // Only the two ends are kept for the task, so the closure does not depend on the caller's
  // vector, which may be gone when it runs.
  RangePatchEnds ends = rangePatchEnds(hashes);
  copyPatch(
      session(), "git.patch.range", repoID,
      [repoID, ends = std::move(ends)](const base::Context& ctx, service::PatchesAPI& git) {
        return git.CommitRangePatch(ctx, repoID, ends.start, ends.end);
      },
      L::WorkbenchPatchRangeCopied(std::to_string(hashes.size())));
}

void PatchesPart::exportCommitPatch(const std::string& hash, const std::string& shortHash) {
  const std::string commit(base::TrimSpace(hash));
  const std::string repoID = patchRepoID(session());
  // Checked before the dialog, so the user is not asked for a file when there is nothing to
  // export.
  if (commit.empty() || repoID.empty()) return;
  const std::string dest = patchAskFile(session(), true, L::WorkbenchSavePatchTitle(),
                                        commitExportName(shortHash, ".patch"), {"patch", "diff"});
  // Empty stands for a cancelled dialog, no host or a failed dialog. patchAskFile has already
  // reported the failure, so there is nothing to add here.
  if (base::TrimSpace(dest).empty()) return;
  patchTask(
      session(), "git.patch.export", repoID,
      [repoID, commit, dest](const base::Context& ctx, service::PatchesAPI& git) {
        // The service takes the destination and returns just an Err, so no text has to be carried
        // to the completion as in copyPatch.
        return git.ExportCommitPatch(ctx, repoID, commit, dest);
      },
      toastOnSuccess(L::WorkbenchPatchSaved()));
}

void PatchesPart::exportCommitArchive(const std::string& hash, const std::string& shortHash) {
  const std::string commit(base::TrimSpace(hash));
  const std::string repoID = patchRepoID(session());
  if (commit.empty() || repoID.empty()) return;
  // shortHash serves the proposed name alone; the archive is made from the full hash.
  const std::string dest = patchAskFile(session(), true, L::WorkbenchExportArchiveTitle(),
                                        commitExportName(shortHash, ".zip"), {"zip"});
  if (base::TrimSpace(dest).empty()) return;
  patchTask(
      session(), "git.patch.archive", repoID,
      [repoID, commit, dest](const base::Context& ctx, service::PatchesAPI& git) {
        return git.ExportCommitArchive(ctx, repoID, commit, dest);
      },
      toastOnSuccess(L::WorkbenchArchiveSaved()));
}

void PatchesPart::saveCommitFile(const std::string& hash, const std::string& path) {
  const std::string commit(base::TrimSpace(hash));
  const std::string repoID = patchRepoID(session());
  // The path is trimmed just for this test and reaches the service as given, since spaces can be
  // part of a file name.
  if (commit.empty() || base::TrimSpace(path).empty() || repoID.empty()) return;
  // Used for the dialog's proposal and again in the toast, which therefore names the file as the
  // commit has it, even if the user saved it under another name.
  const std::string name = commitFileName(path);
  // The extension list is empty because a committed file can be of any type.
  const std::string dest =
      patchAskFile(session(), true, L::WorkbenchSaveFileAtCommitTitle(), name, {});
  if (base::TrimSpace(dest).empty()) return;
  patchTask(
      session(), "git.file.commit", repoID,
      [repoID, commit, path, dest](const base::Context& ctx, service::PatchesAPI& git) {
        return git.SaveCommitFile(ctx, repoID, commit, path, dest);
      },
      toastOnSuccess(L::WorkbenchFileVersionSaved(name)));
}

void PatchesPart::saveWorktreeDiff() {
  const std::string repoID = patchRepoID(session());
  if (repoID.empty()) return;
  const std::string dest = patchAskFile(session(), true, L::WorkbenchSaveDiffTitle(),
                                        "changes.patch", {"patch", "diff"});
  if (base::TrimSpace(dest).empty()) return;
  // The selected path is copied into the closure once the dialog has returned, so selecting
  // another file while the task runs does not change what is saved.
  patchTask(
      session(), "git.patch.worktree", repoID,
      [repoID, path = session().gitSelectedPath(), dest](const base::Context& ctx,
                                                         service::PatchesAPI& git) {
        return git.ExportWorktreePatch(ctx, repoID, path, dest);
      },
      toastOnSuccess(L::WorkbenchDiffSaved()));
}

}  // namespace larkspire::views
