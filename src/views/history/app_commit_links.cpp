// A commit's pages on the remote's forge, its patch on the clipboard, and
// its exports to files the user picks.

#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/web_links.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

// Opens url through the host, or says that the repository has no web page.
void linksOpen(App& app, const std::string& url) {
  if (url.empty()) {
    app.ShowToast(locales::WorkbenchOpenCommitMissing());
    return;
  }
  if (app.host) app.reportError(app.host->OpenURL(url));
  app.refresh();
}

// The name a save dialog proposes: the short hash, else "commit", with ext.
std::string linksExportName(std::string_view shortHash, std::string_view ext) {
  const std::string_view trimmed = base::TrimSpace(shortHash);
  return std::string(trimmed.empty() ? "commit" : trimmed) + std::string(ext);
}

// Asks where to save; empty when cancelled, a failed dialog reported.
std::string linksAskDestination(App& app, std::string_view title, std::string_view name,
                                const std::vector<std::string>& exts) {
  if (!app.host) return {};
  auto chosen = app.host->SaveFile(title, name, exts);
  if (!chosen) {
    app.reportError(chosen.error());
    app.refresh();
    return {};
  }
  return *chosen;
}

// Runs one export of the shown repository in the background and toasts
// done when it succeeds.
void linksExport(App& app, std::string name,
                 std::function<base::Err(const base::Context&, service::GitAPI&)> work,
                 std::string done) {
  auto git = app.services.Git;
  app.background(
      std::move(name), TaskKind::Normal,
      [git, work = std::move(work)](const base::Context& ctx) { return work(ctx, *git); },
      [&app, done = std::move(done)](const base::Err& err) {
        if (err) {
          app.reportError(err);
        } else {
          app.ShowToast(done);
        }
        app.refresh();
      });
}

// Copies a patch read in the background, then toasts done.
void linksCopyPatch(
    App& app, std::string name,
    std::function<base::Result<std::string>(const base::Context&, service::GitAPI&)> read,
    std::string done) {
  auto git = app.services.Git;
  auto patch = std::make_shared<std::string>();
  app.background(
      std::move(name), TaskKind::Normal,
      [git, patch, read = std::move(read)](const base::Context& ctx) -> base::Err {
        auto got = read(ctx, *git);
        if (!got) return got.error();
        *patch = std::move(*got);
        return {};
      },
      [&app, patch, done = std::move(done)](const base::Err& err) {
        if (err) {
          app.reportError(err);
        } else if (app.host) {
          app.host->Copy(*patch);
          app.ShowToast(done);
        }
        app.refresh();
      });
}

bool linksReady(const App& app) {
  return !app.RepoRoot().empty() && app.services.Git;
}

}  // namespace

std::string HistoryPart::preferredRemoteFetchURL() const {
  const auto& remotes = app().gitRemotes;
  // The remote of the current branch's upstream ("origin/main"): the longest
  // remote name that prefixes it before a "/", since a name may hold "/".
  const std::string_view upstream =
      app().gitStatus ? base::TrimSpace(app().gitStatus->Upstream) : std::string_view();
  const model::Remote* tracked = nullptr;
  for (const model::Remote& r : remotes) {
    if (!r.Name.empty() && upstream.size() > r.Name.size() + 1 && upstream.starts_with(r.Name) &&
        upstream[r.Name.size()] == '/' && (!tracked || r.Name.size() > tracked->Name.size())) {
      tracked = &r;
    }
  }
  if (tracked) return tracked->FetchURL;
  for (const model::Remote& r : remotes) {
    if (r.Name == "origin") return r.FetchURL;
  }
  return remotes.empty() ? std::string() : remotes.front().FetchURL;
}

void HistoryPart::openCommitOnRemote(const std::string& hash) {
  linksOpen(app(), model::CommitBrowserURL(preferredRemoteFetchURL(), hash));
}

void HistoryPart::copyCommitLink(const std::string& hash) {
  const std::string url = model::CommitBrowserURL(preferredRemoteFetchURL(), hash);
  if (url.empty()) {
    app().ShowToast(locales::WorkbenchOpenCommitMissing());
    return;
  }
  app().copyToClipboard(url);
}

void HistoryPart::openCompareInBrowser() {
  std::string oldRev(base::TrimSpace(compareOld));
  // A forge knows branches, not this clone's HEAD.
  if (oldRev == "HEAD" && app().gitRepo) {
    const std::string_view branch = base::TrimSpace(app().gitRepo->Branch);
    if (!branch.empty()) oldRev = std::string(branch);
  }
  linksOpen(app(), model::CompareBrowserURL(preferredRemoteFetchURL(), oldRev, compareNew));
}

void HistoryPart::copyCommitPatch(const std::string& hash) {
  const std::string commit(base::TrimSpace(hash));
  if (commit.empty() || !linksReady(app())) return;
  linksCopyPatch(
      app(), "git.patch.copy",
      [id = app().gitRepo->ID, commit](const base::Context& ctx, service::GitAPI& git) {
        return git.CommitPatch(ctx, id, commit);
      },
      locales::WorkbenchPatchCopied());
}

void HistoryPart::copyCommitRangePatch(const std::vector<std::string>& hashes) {
  if (hashes.size() < 2 || !linksReady(app())) return;
  // The list runs newest first; the patch runs from the oldest.
  linksCopyPatch(
      app(), "git.patch.range",
      [id = app().gitRepo->ID, start = hashes.back(), end = hashes.front()](
          const base::Context& ctx, service::GitAPI& git) {
        return git.CommitRangePatch(ctx, id, start, end);
      },
      locales::WorkbenchPatchRangeCopied(std::to_string(hashes.size())));
}

void HistoryPart::exportCommitPatch(const std::string& hash, const std::string& shortHash) {
  const std::string commit(base::TrimSpace(hash));
  if (commit.empty() || !linksReady(app())) return;
  const std::string dest =
      linksAskDestination(app(), locales::WorkbenchSavePatchTitle(),
                          linksExportName(shortHash, ".patch"), {"patch", "diff"});
  if (dest.empty()) return;
  linksExport(
      app(), "git.patch.export",
      [id = app().gitRepo->ID, commit, dest](const base::Context& ctx, service::GitAPI& git) {
        return git.ExportCommitPatch(ctx, id, commit, dest);
      },
      locales::WorkbenchPatchSaved());
}

void HistoryPart::exportCommitArchive(const std::string& hash, const std::string& shortHash) {
  const std::string commit(base::TrimSpace(hash));
  if (commit.empty() || !linksReady(app())) return;
  const std::string dest = linksAskDestination(app(), locales::WorkbenchExportArchiveTitle(),
                                               linksExportName(shortHash, ".zip"), {"zip"});
  if (dest.empty()) return;
  linksExport(
      app(), "git.patch.archive",
      [id = app().gitRepo->ID, commit, dest](const base::Context& ctx, service::GitAPI& git) {
        return git.ExportCommitArchive(ctx, id, commit, dest);
      },
      locales::WorkbenchArchiveSaved());
}

void HistoryPart::saveCommitFile(const std::string& hash, const std::string& path) {
  const std::string commit(base::TrimSpace(hash));
  if (commit.empty() || path.empty() || !linksReady(app())) return;
  std::string_view last = path;
  while (last.ends_with('/')) last.remove_suffix(1);
  if (const size_t slash = last.rfind('/'); slash != std::string_view::npos) {
    last = last.substr(slash + 1);
  }
  const std::string name = last.empty() ? "file" : std::string(last);
  const std::string dest =
      linksAskDestination(app(), locales::WorkbenchSaveFileAtCommitTitle(), name, {});
  if (dest.empty()) return;
  linksExport(
      app(), "git.file.commit",
      [id = app().gitRepo->ID, commit, path, dest](const base::Context& ctx, service::GitAPI& git) {
        return git.SaveCommitFile(ctx, id, commit, path, dest);
      },
      locales::WorkbenchFileVersionSaved(name));
}

}  // namespace larkspire::views
