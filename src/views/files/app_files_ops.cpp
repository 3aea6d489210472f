// The Files tab's changes: the path dialog (new file, new folder, rename),
// copy, cut and paste with the internal and the system clipboard, import,
// pasted images and text, duplicate and delete. Each runs one operation of
// the Files service in the background; a success lists the tree again and
// selects the changed entry.

#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/files/files_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Turns changes to tree entries into background calls on the Files service. An operation checks
// that a repository is ready, copies what it needs into the task, and gets any resulting paths
// back through a shared pointer. A failure is reported and leaves the selection as it was; a
// success ends in afterFilesMutation, which selects the entry, relists the tree and announces the
// write. An entry whose kind is not known there gets its preview later, when
// settleFilesPendingPreview finds its row.
bool isPng(std::string_view bytes) {
  // The eight-byte PNG signature. Shorter input fails the test, so empty bytes count as not PNG.
  return bytes.starts_with("\x89PNG\r\n\x1a\n");
}

bool filesReady(const SessionPart& s) {
  return s.services().Files && s.gitRepo && !s.gitRepo->Root.empty();
}

std::string firstOf(const std::vector<std::string>& paths, const std::string& fallback = {}) {
  return paths.empty() ? fallback : paths.front();
}

}  // namespace

void FilesPart::openFilesPathDialog(const std::string& kind) {
  openFilesPathDialogAt(kind, filesParentDir());
}

// Picks the draft the dialog starts with: a rename starts from the selected path, a new entry from
// its folder, and anything else from an empty field.
void FilesPart::openFilesPathDialogAt(const std::string& kind, const std::string& folder) {
  filesPathDialogKind = kind;
  if (kind == "rename") {
    filesPathDraft = filesSelectedPath;
  } else if ((kind == "new-file" || kind == "new-folder") && !folder.empty()) {
    // Trailing slashes are cut before one is added, so "src", "src/" and "src//" all give "src/",
    // and a folder of only slashes gives an empty draft rather than an absolute path.
    std::string f = folder;
    while (!f.empty() && f.back() == '/') f.pop_back();
    filesPathDraft = f.empty() ? std::string() : f + "/";
  } else {
    filesPathDraft.clear();
  }
  session().clearError();
  filesPathDialogOpen = true;
  session().refresh();
}

void FilesPart::closeFilesPathDialog() {
  filesPathDialogOpen = false;
  session().refresh();
}

void FilesPart::submitFilesPathDialog() {
  const std::string path = filesDraftPath(filesPathDraft);
  if (path.empty() || !filesReady(session())) return;
  const std::string repoID = session().gitRepo->ID;
  // Kind and selection are copied now: the completion runs later, when another entry may be
  // selected or the dialog opened for another kind.
  const std::string kind = filesPathDialogKind;
  const std::string selected = filesSelectedPath;
  const bool selectedDir = filesSelectedDir;
  // Carries the path Rename returns from the task to the completion, which prefers it over the
  // typed one.
  auto renamed = std::make_shared<std::string>();
  session().background(
      "files." + kind, TaskKind::Normal,
      [files = session().services().Files, repoID, kind, path, selected,
       renamed](const base::Context& ctx) -> base::Err {
        if (kind == "new-folder") return files->Create(ctx, repoID, path, true);
        if (kind == "rename") {
          if (selected.empty()) return nullptr;
          auto got = files->Rename(ctx, repoID, selected, path);
          if (!got) return got.error();
          *renamed = *got;
          return nullptr;
        }
        return files->Create(ctx, repoID, path, false);
      },
      [this, kind, path, selectedDir, renamed](const base::Err& err) {
        if (err) {
          session().reportError(err);  // the dialog stays open and shows it
          return;
        }
        filesPathDialogOpen = false;
        session().clearError();
        if (kind == "rename") {
          const std::string to = renamed->empty() ? path : *renamed;
          session().ShowToast(L::WorkbenchFilesRenamed(to));
          afterFilesMutation(to, !selectedDir);
        } else if (kind == "new-folder") {
          session().ShowToast(L::WorkbenchFilesCreated(path));
          afterFilesMutation(path, false);
        } else {
          session().ShowToast(L::WorkbenchFilesCreated(path));
          afterFilesMutation(path, true);
        }
      });
}

// The Files operations end here on success. selectAsFile means path is known to be a file, so its
// preview may load now; false covers both folders and entries of unknown kind. An empty path
// clears the selection.
void FilesPart::afterFilesMutation(const std::string& path, bool selectAsFile) {
  ensureFilesState();
  // The folders above the entry are opened, else its row would stay hidden in the relisted tree.
  for (const std::string& dir : filesAncestors(path)) filesExpanded[dir] = true;
  filesSelectedPath = path;
  filesSelectedDir = !path.empty() && !selectAsFile;
  clearFilesPreview();
  // A path selected without its kind known gets its preview once its row
  // shows it is a file.
  filesPendingPreview_ = (!selectAsFile && !path.empty()) ? path : std::string();
  relistFilesTree();
  // The flag is up only during the repoWritten call, so code reached from it can tell this write
  // from one made elsewhere; the tree has already been relisted above.
  filesOwnWrite_ = true;
  session().repoWritten({.worktree = true});
  filesOwnWrite_ = false;
  if (selectAsFile && !path.empty()) loadFilesPreviewFrom(path, 0, false);
  session().refresh();
}

// Resolves a selection of unknown kind against the rows as listed now. If the row is not there
// yet, the pending path is kept for a later call; if another path has been selected meanwhile, it
// is not acted on.
void FilesPart::settleFilesPendingPreview() {
  if (filesPendingPreview_.empty() || filesPendingPreview_ != filesSelectedPath) return;
  for (const fileTreeRow& row : filesRows) {
    if (row.Path != filesPendingPreview_) continue;
    // Moved out first, since loadFilesPreviewFrom clears filesPendingPreview_ itself and takes its
    // path by reference. The clear that follows is needed because a moved-from string may still
    // hold text.
    const std::string path = std::move(filesPendingPreview_);
    filesPendingPreview_.clear();
    filesSelectedDir = row.Dir;
    if (!row.Dir) loadFilesPreviewFrom(path, 0, false);
    return;
  }
}

void FilesPart::copySelectedFiles() {
  if (filesSelectedPath.empty()) return;
  // The internal clipboard keeps the path as the tree has it, the form the service's Copy and Move
  // are given; the system one gets the absolute path, which other programs can use.
  filesClipboard = {filesSelectedPath};
  filesClipboardCut = false;
  if (session().host()) session().host()->CopyFiles({filesAbsPath(filesSelectedPath)});
  session().ShowToast(L::WorkbenchFilesClipboard(1));
}

void FilesPart::cutSelectedFiles() {
  if (filesSelectedPath.empty()) return;
  filesClipboard = {filesSelectedPath};
  filesClipboardCut = true;
  if (session().host()) session().host()->CopyFiles({filesAbsPath(filesSelectedPath)});
  session().ShowToast(L::WorkbenchFilesClipboardCut(1));
}

void FilesPart::clearFilesClipboard() {
  filesClipboard.clear();
  filesClipboardCut = false;
  session().refresh();
}

// Gathers both clipboards, lets planFilesPaste pick one source, then follows that road. The target
// is fixed before a task starts, so a later change of selection does not redirect the paste.
void FilesPart::pasteFilesClipboard() {
  if (!filesReady(session()) || !session().host()) return;
  const std::string target = filesParentDir();
  std::vector<std::string> files = session().host()->ClipboardFiles();
  std::string image = session().host()->ClipboardImage();
  std::string text = session().host()->ClipboardText();
  const FilesPastePlan plan = planFilesPaste(files, !image.empty(), !text.empty(), filesClipboard,
                                             filesClipboardCut, filesAbsPaths(filesClipboard));
  // The cut is dropped before the switch, so a plan that sets dropCut has to pick a road that does
  // not read filesClipboard: MoveCut and CopyHeld would return at once on the empty list.
  if (plan.dropCut) {
    filesClipboard.clear();
    filesClipboardCut = false;
  }
  switch (plan.road) {
    case FilesPasteRoad::MoveCut:
      transferFilesClipboard(target, true);
      return;
    case FilesPasteRoad::ImportFiles:
      importClipboardFiles(std::move(files), target);
      return;
    case FilesPasteRoad::WriteImage:
      writeClipboardFile(target, "pasted.png", std::move(image));
      return;
    case FilesPasteRoad::WriteText:
      writeClipboardFile(target, "pasted.txt", std::move(text));
      return;
    case FilesPasteRoad::CopyHeld:
      transferFilesClipboard(target, false);
      return;
    case FilesPasteRoad::Empty:
      session().ShowToast(L::WorkbenchFilesClipboardEmpty());
      return;
  }
}

void FilesPart::transferFilesClipboard(const std::string& target, bool move) {
  if (!filesReady(session()) || filesClipboard.empty()) return;
  const std::string repoID = session().gitRepo->ID;
  auto out = std::make_shared<model::PlacedFiles>();
  session().background(
      move ? "files.move" : "files.copy", TaskKind::Normal,
      [files = session().services().Files, repoID, held = filesClipboard, target, move,
       out](const base::Context& ctx) -> base::Err {
        *out =
            move ? files->Move(ctx, repoID, held, target) : files->Copy(ctx, repoID, held, target);
        return out->Err;
      },
      [this, move, out](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().clearError();
        const auto n = static_cast<int64_t>(out->Paths.size());
        // A moved file is no longer at the held path, so the clipboard is emptied; after a copy it
        // is kept and can be pasted again.
        if (move) {
          filesClipboard.clear();
          filesClipboardCut = false;
          session().ShowToast(L::WorkbenchFilesMoved(n));
        } else {
          session().ShowToast(L::WorkbenchFilesCopied(n));
        }
        // Only the first placed path is selected, and as of unknown kind, because a clipboard
        // entry may be a folder.
        afterFilesMutation(firstOf(out->Paths), false);
      });
}

void FilesPart::importClipboardFiles(std::vector<std::string> paths, const std::string& target) {
  if (!filesReady(session())) return;
  const std::string repoID = session().gitRepo->ID;
  auto out = std::make_shared<model::PlacedFiles>();
  session().background(
      "files.import", TaskKind::Normal,
      [files = session().services().Files, repoID, paths = std::move(paths), target,
       out](const base::Context& ctx) -> base::Err {
        *out = files->Import(ctx, repoID, paths, target);
        return out->Err;
      },
      [this, out](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchFilesCopied(static_cast<int64_t>(out->Paths.size())));
        afterFilesMutation(firstOf(out->Paths), false);
      });
}

void FilesPart::writeClipboardFile(const std::string& folder, const std::string& name,
                                   std::string bytes) {
  if (!filesReady(session())) return;
  const std::string repoID = session().gitRepo->ID;
  auto out = std::make_shared<std::string>();
  // "pasted.png" always holds PNG: another picture is re-encoded first.
  PngEncoder encode = name.ends_with(".png") ? pngEncoder : PngEncoder{};
  const bool wantPng = name.ends_with(".png");
  session().background(
      "files.write", TaskKind::Normal,
      [files = session().services().Files, repoID, folder, name, bytes = std::move(bytes), wantPng,
       encode, out](const base::Context& ctx) -> base::Err {
        std::string data = bytes;
        if (wantPng && !isPng(data)) {
          // No encoder and a failed encoding both leave data empty, and that becomes a Validation
          // error instead of an empty file.
          data = encode ? encode(data) : std::string();
          if (data.empty()) {
            return apperr::New(apperr::codes::Validation, "files.write",
                               "the clipboard image is no picture that can be saved as PNG");
          }
        }
        auto got = files->WriteFile(ctx, repoID, folder, name, data);
        if (!got) return got.error();
        *out = *got;
        return nullptr;
      },
      [this, out](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchFilesCreated(*out));
        afterFilesMutation(*out, true);
      });
}

void FilesPart::duplicateSelectedFile() {
  if (filesSelectedPath.empty() || !filesReady(session())) return;
  const std::string selected = filesSelectedPath;
  const bool dir = filesSelectedDir;
  const size_t slash = selected.rfind('/');
  // Copies into the entry's own folder: "docs/a.md" gives the target "docs", and "a.md", having no
  // slash, gives the empty path.
  const std::string target = slash == std::string::npos ? std::string() : selected.substr(0, slash);
  const std::string repoID = session().gitRepo->ID;
  auto out = std::make_shared<model::PlacedFiles>();
  session().background(
      "files.duplicate", TaskKind::Normal,
      [files = session().services().Files, repoID, selected, target,
       out](const base::Context& ctx) -> base::Err {
        *out = files->Copy(ctx, repoID, {selected}, target);
        return out->Err;
      },
      [this, selected, dir, out](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchFilesCopied(static_cast<int64_t>(out->Paths.size())));
        // A duplicate has the kind of its source, so a file's preview can load at once; if no path
        // came back, the source stays selected.
        afterFilesMutation(firstOf(out->Paths, selected), !dir);
      });
}

void FilesPart::deleteFiles(std::vector<std::string> paths) {
  if (!filesReady(session()) || paths.empty()) return;
  const std::string repoID = session().gitRepo->ID;
  // Counted before paths is moved into the task, after which its size is no longer usable.
  const auto n = static_cast<int64_t>(paths.size());
  session().background(
      "files.delete", TaskKind::Normal,
      [files = session().services().Files, repoID, paths = std::move(paths)](
          const base::Context& ctx) { return files->Delete(ctx, repoID, paths); },
      [this, n](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchFilesDeleted(n));
        filesSelectedPath.clear();
        filesSelectedDir = false;
        afterFilesMutation("", false);
      });
}

}  // namespace larkspire::views
