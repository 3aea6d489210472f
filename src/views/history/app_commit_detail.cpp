// The commit detail pane's state: one load at a time owns the pane (the
// rows are built with the detail, off the main thread), a failure keeps the
// shown commit, and a success starts the signature check of the same hash.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/format.h"
#include "views/history/commit_detail.h"

namespace larkspire::views {

namespace {

std::string commitFileRowPath(const model::Diff& d) {
  return d.Path.empty() ? d.NewPath : d.Path;
}

MenuItem commitMenuSeparator() {
  return MenuItem{};
}

}  // namespace

std::vector<commitDetailRow> buildCommitDetailRows(const model::CommitDetail& detail) {
  std::vector<commitDetailRow> rows;
  for (const model::Diff& d : detail.Diffs) {
    commitDetailRow file;
    file.Kind = 1;
    file.File.Path = commitFileRowPath(d);
    file.File.Binary = d.Binary;
    for (const model::Hunk& h : d.Hunks) {
      for (const model::DiffLine& l : h.Lines) {
        if (l.Kind == '+') ++file.File.Additions;
        if (l.Kind == '-') ++file.File.Deletions;
      }
    }
    rows.push_back(std::move(file));
    for (const model::Hunk& h : d.Hunks) {
      commitDetailRow header;
      header.Kind = 2;
      header.Hunk = h.Header;
      rows.push_back(std::move(header));
      std::vector<std::vector<model::WordSpan>> words = annotateDiffLines(h.Lines);
      for (size_t i = 0; i < h.Lines.size(); ++i) {
        commitDetailRow line;
        line.Kind = 0;
        line.Line = h.Lines[i];
        if (i < words.size()) line.Words = std::move(words[i]);
        rows.push_back(std::move(line));
      }
    }
  }
  return rows;
}

std::string commitFullMessage(std::string_view subject, std::string_view body) {
  const std::string_view s = base::TrimSpace(subject), b = base::TrimSpace(body);
  if (b.empty()) return std::string(s);
  if (s.empty()) return std::string(b);
  std::string out(s);
  out += "\n\n";
  out += b;
  return out;
}

commitWidestTexts commitWidestRowTexts(const std::vector<commitDetailRow>& rows) {
  commitWidestTexts out;
  int line = 0, path = 0, hunk = 0;
  auto keep = [](std::string& into, int& cells, const std::string& text) {
    const int n = displayCells(text);
    if (n > cells) {
      cells = n;
      into = text;
    }
  };
  for (const commitDetailRow& r : rows) {
    switch (r.Kind) {
      case 0:
        keep(out.Line, line, r.Line.Text);
        break;
      case 1:
        keep(out.Path, path, r.File.Path);
        break;
      default:
        keep(out.Hunk, hunk, r.Hunk);
        break;
    }
  }
  return out;
}

void HistoryPart::loadCommitDetail(const std::string& hash) {
  App& a = app();
  if (a.RepoRoot().empty() || !a.gitRepo || hash.empty() || !a.services.History()) return;
  gitCommitLoading = true;
  gitCommitSignature = {};
  gitCommitSignatureErr.clear();
  auto history = a.services.History();
  const std::string repoID = a.gitRepo->ID;
  const bool ignoreWS = gitCommitIgnoreWS;
  gitCommitDetailLoad.start(
      a, "git.commit-detail", TaskKind::Quiet, repoID,
      [history, repoID, hash,
       ignoreWS](const base::Context& ctx) -> base::Result<commitDetailLoaded> {
        base::Result<model::CommitDetail> got =
            history->CommitDetailWhitespace(ctx, repoID, hash, ignoreWS);
        if (!got) return std::unexpected(got.error());
        commitDetailLoaded out;
        out.Rows = buildCommitDetailRows(*got);
        out.Detail = std::move(*got);
        return out;
      },
      [this](base::Result<commitDetailLoaded> got) {
        App& a = app();
        gitCommitLoading = false;
        if (!got) {
          a.reportError(got.error());
          a.refresh();
          return;
        }
        // A sticky banner (an operation's own, a push rejection) outlives
        // the click on a commit.
        if (!a.keepsErrorBanner()) a.clearError();
        gitCommitDetail = std::move(got->Detail);
        gitCommitRows = std::move(got->Rows);
        ++gitCommitRowsRevision;
        loadCommitSignature(gitCommitDetail.Hash);
        a.refresh();
      });
}

void HistoryPart::toggleCommitIgnoreWS() {
  gitCommitIgnoreWS = !gitCommitIgnoreWS;
  if (!gitCommitDetail.Hash.empty()) loadCommitDetail(gitCommitDetail.Hash);
  app().refresh();
}

void HistoryPart::copyCommitHash() {
  if (!gitCommitDetail.Hash.empty()) app().copyToClipboard(gitCommitDetail.Hash);
}

void HistoryPart::resetCommitDetail() {
  gitCommitDetailLoad.cancel();
  gitCommitDetail = {};
  gitCommitRows.clear();
  ++gitCommitRowsRevision;
  gitCommitLoading = false;
  gitCommitIgnoreWS = false;
  gitCommitSignatureLoad.cancel();
  gitCommitSignature = {};
  gitCommitSignatureHash.clear();
  gitCommitSignatureErr.clear();
  gitCommitSignatureBusy = false;
  containingLoad.cancel();
  containingOpen = containingBusy = false;
  containingHash.clear();
  containingBranches.clear();
  commitFileLoad.cancel();
  commitFileOpen = commitFileBusy = false;
  commitFileHash.clear();
  commitFilePreview = {};
}

std::vector<MenuItem> commitDetailMenu(const App& app, const model::CommitDetail& detail) {
  namespace L = locales;
  const std::string hash = detail.Hash;
  const std::string shortHash = detail.Short.empty() ? hash.substr(0, 7) : detail.Short;
  const std::string& op = app.gitStatus ? app.gitStatus->Operation.Kind : std::string();
  std::vector<MenuItem> m;
  m.push_back(actionItem(L::WorkbenchMarkCompare(), true,
                         [hash, shortHash](App& a) { a.markCompareBase(hash, shortHash); }));
  m.push_back(actionItem(L::WorkbenchCompareWithMarked(), true,
                         [hash, shortHash](App& a) { a.openCompareWith(hash, shortHash); }));
  m.push_back(
      actionItem(L::WorkbenchOpenCommit(), true, [hash](App& a) { a.openCommitOnRemote(hash); }));
  m.push_back(
      actionItem(L::WorkbenchCopyCommitLink(), true, [hash](App& a) { a.copyCommitLink(hash); }));
  m.push_back(commitMenuSeparator());
  m.push_back(actionItem(L::WorkbenchBranchFromCommit(), true,
                         [hash](App& a) { a.openCreateBranchFrom(hash); }));
  m.push_back(actionItem(L::WorkbenchContainingBranches(), true,
                         [hash](App& a) { a.openContainingBranches(hash); }));
  m.push_back(actionItem(L::WorkbenchWorktreeAtCommit(), true, [hash](App& a) {
    a.commands.run(Command::WorktreeAtCommit, CommandArgs{.target = hash});
  }));
  m.push_back(actionItem(L::WorkbenchTagHere(), true,
                         [hash](App& a) { a.commands.run(Command::Tags, {.option = hash}); }));
  m.push_back(actionItem(L::WorkbenchCheckoutDetach(), true,
                         [hash](App& a) { a.requestCheckoutDetach(hash); }));
  m.push_back(commitMenuSeparator());
  if (op.empty()) {
    m.push_back(actionItem(
        L::WorkbenchRewordCommit(), true,
        [hash, subject = detail.Subject](App& a) { a.openCommitReword(hash, subject); }));
    m.push_back(
        actionItem(L::WorkbenchInteractiveRebase(), true,
                   [parents = detail.Parents](App& a) { a.requestInteractiveRebase(parents); }));
  }
  if (op != "bisect") {
    m.push_back(actionItem(L::WorkbenchStartBisect(), true,
                           [hash](App& a) { a.requestStartBisect(hash); }));
  } else if (!app.bisectRunRunning) {
    m.push_back(actionItem(L::WorkbenchBisectMarkGood(), true,
                           [hash](App& a) { a.bisectMarkRev(hash, "good"); }));
    m.push_back(actionItem(L::WorkbenchBisectMarkBad(), true,
                           [hash](App& a) { a.bisectMarkRev(hash, "bad"); }));
  }
  m.push_back(actionItem(L::WorkbenchReflogSoftReset(), true,
                         [hash](App& a) { a.requestSoftReset(hash); }));
  m.push_back(
      actionItem(L::WorkbenchCherryPick(), true, [hash](App& a) { a.cherryPickCommit(hash); }));
  app.revertMenu(m, hash, detail.Parents);
  m.push_back(commitMenuSeparator());
  m.push_back(actionItem(L::WorkbenchCopyMessage(), true,
                         [subject = detail.Subject](App& a) { a.copyToClipboard(subject); }));
  m.push_back(actionItem(L::WorkbenchCopyFullMessage(), true,
                         [full = commitFullMessage(detail.Subject, detail.Body)](App& a) {
                           a.copyToClipboard(full);
                         }));
  m.push_back(actionItem(L::WorkbenchSavePatch(), true,
                         [hash, shortHash](App& a) { a.exportCommitPatch(hash, shortHash); }));
  m.push_back(
      actionItem(L::WorkbenchCopyPatch(), true, [hash](App& a) { a.copyCommitPatch(hash); }));
  m.push_back(actionItem(L::WorkbenchExportArchive(), true,
                         [hash, shortHash](App& a) { a.exportCommitArchive(hash, shortHash); }));
  return m;
}

std::vector<MenuItem> commitFileMenu(const App&, const std::string& hash, const std::string& path) {
  namespace L = locales;
  std::vector<MenuItem> m;
  m.push_back(actionItem(L::WorkbenchViewCommitFile(), true,
                         [hash, path](App& a) { a.openCommitFile(hash, path); }));
  m.push_back(actionItem(L::WorkbenchSaveFileAtCommit(), true,
                         [hash, path](App& a) { a.saveCommitFile(hash, path); }));
  m.push_back(actionItem(L::WorkbenchRestoreCommitFile(), true,
                         [hash, path](App& a) { a.requestRestoreCommitFile(hash, path); }));
  m.push_back(actionItem(L::WorkbenchBlameAtCommit(), true,
                         [hash, path](App& a) { a.openBlameRev(path, hash); }));
  m.push_back(actionItem(L::WorkbenchFileHistoryAtCommit(), true,
                         [hash, path](App& a) { a.showFileHistoryAt(path, hash); }));
  m.push_back(
      actionItem(L::WorkbenchCopyPath(), true, [path](App& a) { a.copyToClipboard(path); }));
  return m;
}

}  // namespace larkspire::views
