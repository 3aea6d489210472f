// The resolver's operations: loading a file's blocks, the one road of block
// changes with the drafts that follow their blocks, the unmerged card's
// whole-file choice, the whole-file editor, and the change list's next
// conflict and whole-file resolution. A completion is matched to the screen
// by repository, path and the resolver's open flag.

#include <algorithm>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::string shownRepoID(const App& app) {
  return app.gitRepo ? app.gitRepo->ID : std::string();
}

}  // namespace

bool ConflictsPart::conflictGuard(const std::string& repoID, const std::string& path,
                                  bool needOpen) const {
  if (shownRepoID(app()) != repoID || repoID.empty()) return false;
  if (conflictPath != path) return false;
  return !needOpen || conflictOpen;
}

void ConflictsPart::openConflictBlocks(const std::string& rawPath) {
  // File names are literal: blanks around one are part of it.
  const std::string path = rawPath;
  if (path.empty() || !app().gitRepo || app().gitRepo->Root.empty() || !app().services.Conflicts())
    return;
  conflictOpen = true;
  conflictPath = path;
  conflictBlocks.clear();
  conflictDrafts.clear();
  conflictInfo = {};
  conflictResolved = false;
  conflictBusy = true;
  app().prepareConflictAI(path);
  const std::string repoID = app().gitRepo->ID;
  struct Loaded {
    std::vector<model::ConflictBlock> blocks;
    model::ConflictInfo info;
  };
  auto out = std::make_shared<Loaded>();
  app().background(
      "git.conflict.blocks", TaskKind::Normal,
      [conflicts = app().services.Conflicts(), repoID, path,
       out](const base::Context& ctx) -> base::Err {
        auto blocks = conflicts->ConflictBlocks(ctx, repoID, path);
        if (!blocks) return blocks.error();
        auto info = conflicts->ConflictInfo(ctx, repoID, path);
        if (!info) return info.error();
        out->blocks = std::move(*blocks);
        out->info = *info;
        return nullptr;
      },
      [this, repoID, path, out](const base::Err& err) {
        conflictBusy = false;
        if (!conflictGuard(repoID, path, true)) return;
        if (err) {
          app().reportError(err);
          app().refresh();
          return;
        }
        app().clearError();
        conflictBlocks = std::move(out->blocks);
        conflictInfo = out->info;
        conflictDrafts.assign(conflictBlocks.size(), std::string());
        conflictResolved = conflictBlocks.empty() && !conflictInfo.Unmerged;
        app().recheckConflictAI(path);
        app().refresh();
      });
}

void ConflictsPart::runConflictUpdate(ConflictWork work) {
  if (conflictBusy) return;
  runConflictChange("git.conflict.update", conflictBusy, true, std::move(work), [this] {
    if (conflictResolved) app().toastMsg = L::WorkbenchConflictResolved();
  });
}

void ConflictsPart::runConflictChange(std::string op, bool& busy, bool needOpen, ConflictWork work,
                                      std::function<void()> landed) {
  if (conflictPath.empty() || !app().gitRepo || !app().services.Conflicts()) return;
  busy = true;
  const std::string repoID = app().gitRepo->ID;
  const std::string path = conflictPath;
  const std::vector<model::ConflictBlock> before = conflictBlocks;
  auto out = std::make_shared<model::ConflictResult>();
  app().background(
      std::move(op), TaskKind::Normal,
      [work = std::move(work), repoID, path, out](const base::Context& ctx) -> base::Err {
        auto r = work(ctx, repoID, path);
        if (!r) return r.error();
        *out = std::move(*r);
        return nullptr;
      },
      [this, &busy, needOpen, repoID, path, before, out,
       landed = std::move(landed)](const base::Err& err) {
        busy = false;
        if (!conflictGuard(repoID, path, needOpen)) return;
        if (err) {
          // The blocks, drafts and edited text stay for a retry.
          app().reportError(err);
          app().refresh();
          return;
        }
        app().clearError();
        // The drafts were taken against the blocks the change started from.
        adoptConflictResult(*out, before, conflictDrafts);
        app().markConflictAIStale(path);
        landed();
        app().refreshGit();
        app().loadGitDiff();
        app().refresh();
      });
}

void ConflictsPart::adoptConflictResult(const model::ConflictResult& result,
                                        const std::vector<model::ConflictBlock>& oldBlocks,
                                        const std::vector<std::string>& oldDrafts) {
  conflictDrafts = carryConflictDrafts(oldBlocks, oldDrafts, result.Blocks);
  conflictBlocks = result.Blocks;
  conflictResolved = result.Resolved;
  if (conflictResolved) conflictInfo = {};
}

void ConflictsPart::chooseConflictBlock(const model::ConflictBlock& block,
                                        const std::string& choice) {
  std::map<std::string, std::string> choices = {{block.ID, choice}};
  runConflictUpdate([conflicts = app().services.Conflicts(), choices](
                        const base::Context& ctx, const std::string& id, const std::string& path) {
    return conflicts->ApplyConflictChoices(ctx, id, path, choices);
  });
}

void ConflictsPart::chooseAllConflictBlocks(const std::string& choice) {
  if (conflictBusy || conflictBlocks.empty() || conflictPath.empty()) return;
  std::map<std::string, std::string> choices;
  for (const model::ConflictBlock& b : conflictBlocks) choices[b.ID] = choice;
  runConflictUpdate([conflicts = app().services.Conflicts(), choices](
                        const base::Context& ctx, const std::string& id, const std::string& path) {
    return conflicts->ApplyConflictChoices(ctx, id, path, choices);
  });
}

bool ConflictsPart::conflictHandEditable() const {
  return std::ranges::all_of(conflictBlocks, [](const model::ConflictBlock& b) {
    return views::conflictHandEditable(b.Ours) && views::conflictHandEditable(b.Theirs) &&
           views::conflictHandEditable(b.Base);
  });
}

void ConflictsPart::applyConflictDraft(int index, const model::ConflictBlock& block) {
  if (index < 0 || static_cast<size_t>(index) >= conflictDrafts.size()) return;
  const std::string& draft = conflictDrafts[static_cast<size_t>(index)];
  if (base::TrimSpace(draft).empty()) return;
  // Bytes that are not text cannot come back through a draft.
  if (!views::conflictHandEditable(block.Ours) || !views::conflictHandEditable(block.Theirs) ||
      !views::conflictHandEditable(block.Base)) {
    return;
  }
  const std::string text = conflictDraftToSend(draft, conflictBlockCRLF(block));
  runConflictUpdate([conflicts = app().services.Conflicts(), blockID = block.ID, text](
                        const base::Context& ctx, const std::string& id, const std::string& path) {
    return conflicts->ApplyConflictResult(ctx, id, path, blockID, text);
  });
}

void ConflictsPart::appendConflictLine(int index, const std::string& line) {
  if (index < 0) return;
  const size_t at = static_cast<size_t>(index);
  if (conflictDrafts.size() <= at) conflictDrafts.resize(at + 1);
  std::string& draft = conflictDrafts[at];
  if (draft.empty()) {
    draft = line;
  } else {
    draft += "\n" + line;
  }
  app().refresh();
}

void ConflictsPart::setConflictDraft(int index, const std::string& text) {
  if (index < 0) return;
  const size_t at = static_cast<size_t>(index);
  if (conflictDrafts.size() <= at) conflictDrafts.resize(at + 1);
  conflictDrafts[at] = text;
}

void ConflictsPart::resolveConflictFromModal(const std::string& choice) {
  if (conflictBusy || conflictPath.empty() || !app().gitRepo || !app().services.Conflicts()) return;
  conflictBusy = true;
  const std::string repoID = app().gitRepo->ID;
  const std::string path = conflictPath;
  const model::ResolveRequest req{repoID, path, choice};
  app().background(
      "git.conflict.resolve", TaskKind::Normal,
      [conflicts = app().services.Conflicts(), req](const base::Context& ctx) {
        return conflicts->ResolveConflict(ctx, req);
      },
      [this, repoID, path](const base::Err& err) {
        conflictBusy = false;
        if (!conflictGuard(repoID, path, true)) return;
        if (err) {
          app().reportError(err);
          app().refresh();
          return;
        }
        app().clearError();
        conflictOpen = false;
        conflictInfo = {};
        conflictResolved = true;
        app().markConflictAIStale(path);
        app().toastMsg = L::WorkbenchConflictResolved();
        app().refreshGit();
        app().loadGitDiff();
        app().refresh();
      });
}

void ConflictsPart::closeConflictBlocks() {
  conflictOpen = false;
}

// ---- the whole-file editor -----------------------------------------------------

void ConflictsPart::setConflictEditorContent(std::string text) {
  conflictEditorCRLF = conflictTextCRLF(text);
  conflictEditorEditable = views::conflictHandEditable(text);
  conflictEditorText = std::move(text);
  ++conflictEditorTextRevision;
}

void ConflictsPart::openConflictEditor() {
  if (conflictPath.empty() || conflictBusy || conflictEditorBusy || !app().gitRepo ||
      !app().services.Conflicts()) {
    return;
  }
  conflictEditorBusy = true;
  conflictSides = {};
  const std::string repoID = app().gitRepo->ID;
  const std::string path = conflictPath;
  // No repository rule: the end frees the busy flag whatever is shown, and
  // conflictGuard decides whether the file still belongs on screen.
  conflictEditorLoad.start(
      app(), "git.conflict.file", TaskKind::Normal, "",
      [conflicts = app().services.Conflicts(), repoID,
       path](const base::Context& ctx) -> base::Result<ConflictEditorFile> {
        auto text = conflicts->ConflictFile(ctx, repoID, path);
        if (!text) return std::unexpected(text.error());
        ConflictEditorFile file{.text = std::move(*text), .sides = {}};
        // Without the stages the editor opens without previews.
        if (auto sides = conflicts->ConflictSides(ctx, repoID, path))
          file.sides = std::move(*sides);
        return file;
      },
      [this, repoID, path](base::Result<ConflictEditorFile> got) {
        conflictEditorBusy = false;
        if (!conflictGuard(repoID, path, false)) return;
        if (!got) {
          app().reportError(got.error());
          app().refresh();
          return;
        }
        app().clearError();
        setConflictEditorContent(std::move(got->text));
        conflictSides = std::move(got->sides);
        conflictEditorOpen = true;
        conflictOpen = false;
        app().refresh();
      });
}

void ConflictsPart::saveConflictEditor() {
  if (conflictEditorBusy) return;
  auto conflicts = app().services.Conflicts();
  runConflictChange(
      "git.conflict.file.save", conflictEditorBusy, false,
      [conflicts, text = conflictEditorText](const base::Context& ctx, const std::string& repoID,
                                             const std::string& path) {
        return conflicts->SaveConflictFile(ctx, repoID, path, text);
      },
      [this] {
        conflictEditorOpen = false;
        conflictOpen = true;
        app().toastMsg =
            conflictResolved
                ? L::WorkbenchConflictResolved()
                : L::WorkbenchConflictEditorPartial(std::to_string(conflictBlocks.size()));
      });
}

void ConflictsPart::cancelConflictEditor() {
  conflictEditorOpen = false;
  conflictOpen = true;
  app().refresh();
}

void ConflictsPart::closeConflictEditor() {
  conflictEditorOpen = false;
}

std::string ConflictsPart::conflictEditorShown() const {
  return conflictEditorCRLF ? conflictWithoutCR(conflictEditorText) : conflictEditorText;
}

void ConflictsPart::setConflictEditorEdited(const std::string& shown) {
  if (!conflictEditorHandEditable()) return;
  conflictEditorText = conflictEditorCRLF ? conflictWithCRLF(shown) : shown;
}

bool ConflictsPart::conflictEditorHandEditable() const {
  return conflictEditorEditable;
}

bool ConflictsPart::conflictEditorSideUsable() const {
  // A side cut at the preview's size would lose the rest of it when saved.
  return !conflictEditorBusy && !conflictSides.Truncated && !conflictSides.Binary;
}

void ConflictsPart::useConflictEditorSide(bool ours) {
  if (!conflictEditorSideUsable()) return;
  const std::string& side = ours ? conflictSides.Ours : conflictSides.Theirs;
  if (side.empty()) return;
  setConflictEditorContent(side);
  app().refresh();
}

// ---- the change list -------------------------------------------------------------

void ConflictsPart::selectAdjacentConflict(int delta) {
  const App& a = app();
  if (!a.gitStatus) return;
  const auto& changes = a.gitStatus->Changes;
  std::vector<int> conflicted;
  for (size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].Conflict) conflicted.push_back(static_cast<int>(i));
  }
  if (conflicted.empty()) return;
  int selectedChange = -1;
  if (a.gitSelected >= 0 && static_cast<size_t>(a.gitSelected) < a.gitRows.size()) {
    const workbenchRow& r = a.gitRows[static_cast<size_t>(a.gitSelected)];
    if (r.Header.empty() && !r.Dir) selectedChange = r.Change;
  }
  int current = -1;
  for (size_t k = 0; k < conflicted.size(); ++k) {
    const int c = conflicted[k];
    if (c == selectedChange || changes[static_cast<size_t>(c)].Path == a.gitSelectedPath) {
      current = static_cast<int>(k);
      break;
    }
  }
  const int n = static_cast<int>(conflicted.size());
  const int target = current < 0 ? conflicted[0] : conflicted[((current + delta) % n + n) % n];
  for (size_t i = 0; i < a.gitRows.size(); ++i) {
    const workbenchRow& r = a.gitRows[i];
    if (r.Header.empty() && !r.Dir && r.Change == target) {
      app().selectGitRow(static_cast<int>(i));
      app().refresh();
      return;
    }
  }
}

void ConflictsPart::resolveConflictPath(const std::string& path, const std::string& choice) {
  if (!app().gitRepo || path.empty() || !app().services.Conflicts()) return;
  const model::ResolveRequest req{app().gitRepo->ID, path, choice};
  app().background(
      "git.conflict.resolve", TaskKind::Normal,
      [conflicts = app().services.Conflicts(), req](const base::Context& ctx) {
        return conflicts->ResolveConflict(ctx, req);
      },
      [this, repoID = req.RepoID](const base::Err& err) {
        // A result for a repository no longer shown does not land.
        if (shownRepoID(app()) != repoID) return;
        if (err) {
          app().reportError(err);
          app().refresh();
          return;
        }
        app().clearError();
        app().restoreSnapshotNotice(base::Time::Now());
        app().refreshGit();
        app().refresh();
      });
}

void ConflictsPart::resetConflicts() {
  conflictEditorLoad.cancel();
  const uint64_t revision = conflictEditorTextRevision;
  static_cast<ConflictsState&>(*this) = ConflictsState{};
  conflictEditorTextRevision = revision + 1;
}

}  // namespace larkspire::views
