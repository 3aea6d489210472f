// Creating, switching, tracking, renaming, merging (with its read-only
// preview) and rebasing branches, and the detail pane's recent commits.

#include <memory>
#include <string>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

namespace L = locales;

namespace {

bool shownRepoIs(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// A branch's upstream is configuration that the status and the branch list
// show beside the refs.
constexpr model::RepoChange kUpstreamChanged{.refs = true, .config = true};

}  // namespace

void BranchesPart::openCreateBranchFrom(std::string_view start) {
  gitNewBranchStart = std::string(base::TrimSpace(start));
  app().gitNewBranch.clear();
  app().branchCreateOpen = true;
  app().refresh();
}

void BranchesPart::cancelCreateBranch() {
  if (branchCreateBusy) return;
  app().branchCreateOpen = false;
  gitNewBranchStart.clear();
  app().refresh();
}

void BranchesPart::createNewBranch() {
  auto branches = app().services.Branches();
  if (!app().gitRepo || branchCreateBusy) return;
  const std::string name(base::TrimSpace(app().gitNewBranch));
  if (name.empty()) {
    app().reportError(apperr::New(apperr::codes::Validation, "git.branch", "missing name"));
    app().refresh();
    return;
  }
  if (!branches) return;
  model::BranchRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Name = name;
  const std::string start(base::TrimSpace(gitNewBranchStart));
  req.Start = start.empty() ? "HEAD" : start;
  branchCreateBusy = true;
  app().refresh();
  app().background(
      "git.branch.create", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, name](const base::Err& err) {
        branchCreateBusy = false;
        if (err) {
          app().reportError(err);
          app().refresh();
          return;
        }
        app().gitNewBranch.clear();
        gitNewBranchStart.clear();
        app().branchCreateOpen = false;
        app().toastMsg = L::WorkbenchBranchCreated(branchLineText(name));
        app().repoWritten({.refs = true});
        app().refresh();
      });
}

void BranchesPart::switchBranch(std::string_view raw) {
  auto branches = app().services.Branches();
  const std::string name(base::TrimSpace(raw));
  if (!branches || !app().gitRepo || name.empty()) return;
  model::BranchRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Name = name;
  app().background(
      "git.branch.switch", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, repoID = req.RepoID](const base::Err& err) {
        if (err) {
          app().reportError(err);
          // The dirty block offers the shown repository's changes and
          // stashes: a refusal from a repository no longer shown is not
          // about them.
          app().branchDirtyBlock =
              apperr::Is(err, apperr::codes::GitDirty) && shownRepoIs(app(), repoID);
          app().refresh();
          return;
        }
        app().clearError();
        app().repoWritten({.refs = true, .index = true, .worktree = true});
        app().refresh();
      });
}

void BranchesPart::setUpstreamTo(std::string_view raw) {
  auto remotes = app().services.Remotes();
  if (!remotes || !app().gitRepo || !app().gitStatus) return;
  const std::string branch(base::TrimSpace(app().gitStatus->Branch));
  const std::string upstream(base::TrimSpace(raw));
  if (branch.empty() || upstream.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.branch.upstream", TaskKind::Normal,
      [remotes, repoID, branch, upstream](const base::Context& ctx) {
        return remotes->SetUpstream(ctx, repoID, branch, upstream);
      },
      [this, repoID, branch, upstream](const base::Err& err) {
        if (!shownRepoIs(app(), repoID)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg =
              L::WorkbenchUpstreamSet(branchLineText(branch), branchLineText(upstream));
          app().repoWritten(kUpstreamChanged);
        }
        app().refresh();
      });
}

void BranchesPart::unsetUpstream() {
  auto remotes = app().services.Remotes();
  if (!remotes || !app().gitRepo || !app().gitStatus) return;
  const std::string branch(base::TrimSpace(app().gitStatus->Branch));
  if (branch.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.branch.upstream", TaskKind::Normal,
      [remotes, repoID, branch](const base::Context& ctx) {
        return remotes->UnsetUpstream(ctx, repoID, branch);
      },
      [this, repoID, branch](const base::Err& err) {
        if (!shownRepoIs(app(), repoID)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchUpstreamUnset(branchLineText(branch));
          app().repoWritten(kUpstreamChanged);
        }
        app().refresh();
      });
}

void BranchesPart::openRenameBranch(std::string_view raw) {
  const std::string name(base::TrimSpace(raw));
  if (name.empty()) return;
  branchRenameFrom = name;
  branchRenameTo = name;
  branchRenameOpen = true;
  app().refresh();
}

void BranchesPart::cancelRenameBranch() {
  if (branchRenameBusy) return;
  branchRenameOpen = false;
  branchRenameFrom.clear();
  branchRenameTo.clear();
  app().refresh();
}

bool BranchesPart::canRenameBranch() const {
  const std::string_view to = base::TrimSpace(branchRenameTo);
  return !to.empty() && to != base::TrimSpace(branchRenameFrom);
}

void BranchesPart::renameBranch() {
  auto branches = app().services.Branches();
  if (!branches || !app().gitRepo || branchRenameBusy) return;
  const std::string from(base::TrimSpace(branchRenameFrom));
  const std::string to(base::TrimSpace(branchRenameTo));
  if (from.empty() || to.empty() || from == to) return;
  model::BranchRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Name = from;
  req.NewName = to;
  branchRenameBusy = true;
  app().refresh();
  app().background(
      "git.branch.rename", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, to](const base::Err& err) {
        branchRenameBusy = false;
        if (err) {
          app().reportError(err);
          app().refresh();
          return;
        }
        app().clearError();
        branchRenameOpen = false;
        branchRenameFrom.clear();
        branchRenameTo.clear();
        app().toastMsg = L::WorkbenchBranchRenamed(branchLineText(to));
        app().repoWritten({.refs = true});
        app().refresh();
      });
}

std::string BranchesPart::mergePreviewTarget() const {
  if (app().gitStatus) {
    const std::string_view b = base::TrimSpace(app().gitStatus->Branch);
    if (!b.empty()) return std::string(b);
  }
  if (app().gitRepo) return std::string(base::TrimSpace(app().gitRepo->Branch));
  return "";
}

void BranchesPart::previewMerge(std::string_view raw) {
  auto merges = app().services.Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !app().gitRepo || name.empty()) return;
  mergePreviewOpen = true;
  mergePreviewBusy = true;
  mergePreview = {};
  mergePreview.Target = mergePreviewTarget();
  mergePreview.Source = name;
  app().clearError();
  app().refresh();
  const std::string repoID = app().gitRepo->ID;
  mergePreviewLoad.start(
      app(), "git.merge.preview", TaskKind::Normal, repoID,
      [merges, repoID, name](const base::Context& ctx) {
        return merges->PreviewMerge(ctx, repoID, name);
      },
      [this](base::Result<model::MergePreview> got) {
        mergePreviewBusy = false;
        if (!mergePreviewOpen) return;
        if (!got) {
          mergePreviewOpen = false;
          app().reportError(got.error());
        } else {
          mergePreview = std::move(*got);
        }
        app().refresh();
      });
}

void BranchesPart::cancelMergePreview() {
  mergePreviewLoad.cancel();
  mergePreviewOpen = false;
  mergePreviewBusy = false;
  app().refresh();
}

void BranchesPart::closeMergePreview() {
  if (mergePreviewBusy) {
    cancelMergePreview();
    return;
  }
  mergePreviewOpen = false;
  app().refresh();
}

void BranchesPart::mergeFromPreview() {
  const std::string source = mergePreview.Source;
  mergePreviewOpen = false;
  mergePreview = {};
  mergeBranch(source);
  app().refresh();
}

namespace {

// The done step of the merges and the rebase: a stop on a conflict leaves
// the operation, the staging area and the files changed.
void finishMerge(App& app, const base::Err& err, std::string toast) {
  if (err) {
    app.reportError(err);
  } else {
    app.clearError();
    app.toastMsg = std::move(toast);
  }
  app.repoWrittenAfter(err, {.refs = true, .index = true, .worktree = true, .operation = true});
  app.refresh();
}

}  // namespace

void BranchesPart::mergeBranch(std::string_view raw) {
  auto merges = app().services.Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !app().gitRepo || name.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.merge", TaskKind::Normal,
      [merges, repoID, name](const base::Context& ctx) { return merges->Merge(ctx, repoID, name); },
      [this, name](const base::Err& err) {
        finishMerge(app(), err, L::WorkbenchMerged(branchLineText(name)));
      });
}

void BranchesPart::mergeBranchOptions(std::string_view raw, bool noFF, bool squash) {
  auto merges = app().services.Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !app().gitRepo || name.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  model::MergeOptions opts;
  opts.NoFF = noFF;
  opts.Squash = squash;
  app().background(
      "git.merge", TaskKind::Normal,
      [merges, repoID, name, opts](const base::Context& ctx) {
        return merges->MergeInto(ctx, repoID, name, opts);
      },
      [this, name, squash](const base::Err& err) {
        const std::string b = branchLineText(name);
        finishMerge(app(), err, squash ? L::WorkbenchSquashMerged(b) : L::WorkbenchMerged(b));
      });
}

void BranchesPart::rebaseOnto(std::string_view raw) {
  auto merges = app().services.Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !app().gitRepo || name.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.rebase", TaskKind::Normal,
      [merges, repoID, name](const base::Context& ctx) {
        return merges->Rebase(ctx, repoID, name);
      },
      [this, name](const base::Err& err) {
        finishMerge(app(), err, L::WorkbenchRebased(branchLineText(name)));
      });
}

void BranchesPart::loadBranchCommits() {
  auto history = app().services.History();
  auto branches = app().services.Branches();
  const model::Branch* b = selectedBranch();
  if (!history || !branches || !app().gitRepo || !b) {
    gitBranchCommitsLoad.cancel();
    gitBranchCommits.clear();
    gitBranchLoading = false;
    return;
  }
  gitBranchLoading = true;
  const std::string repoID = app().gitRepo->ID;
  const std::string name = b->Name;
  gitBranchCommitsLoad.start(
      app(), "git.branch-log", TaskKind::Quiet, repoID,
      [history, branches, repoID,
       name](const base::Context& ctx) -> base::Result<branchCommitsPage> {
        model::HistoryRequest req;
        req.RepoID = repoID;
        req.Branch = name;
        req.Limit = 3;
        auto page = history->History(ctx, req);
        if (!page) return std::unexpected(page.error());
        branchCommitsPage out;
        out.Commits = std::move(page->Commits);
        if (out.Commits.size() > 3) out.Commits.resize(3);
        auto total = branches->BranchCount(ctx, repoID, name);
        if (!total) return std::unexpected(total.error());
        out.Total = *total;
        return out;
      },
      [this](base::Result<branchCommitsPage> got) {
        gitBranchLoading = false;
        if (!got) {
          app().reportError(got.error());
        } else {
          gitBranchCommits = std::move(got->Commits);
          app().gitBranchTotal = got->Total;
        }
        app().refresh();
      });
}

}  // namespace larkspire::views
