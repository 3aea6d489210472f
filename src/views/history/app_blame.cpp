// A file's history in the History tab and the blame dialog: who last changed
// each line of a file, in the working tree or at a revision.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/history_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

// ---- file history ------------------------------------------------------------

namespace {

// Points the History tab at path from ref (empty: the usual branch) and
// loads its first page.
void blameShowFileHistory(HistoryPart& part, std::string_view path, std::string_view ref) {
  SessionPart& s = part.session();
  s.selectWorkbenchTab(WorkbenchTab::History);
  part.gitCommitSelected = 0;
  part.retargetHistory(std::string(path), std::string(ref));
  s.refresh();
}

}  // namespace

// An empty path asks for nothing; any other is a literal file name (" a",
// "a " and " " are files), so it is never trimmed.
void HistoryPart::showFileHistory(const std::string& path) {
  if (path.empty()) return;
  blameShowFileHistory(*this, path, "");
}

void HistoryPart::showFileHistoryAt(const std::string& path, const std::string& rev) {
  const std::string_view trimmedRev = base::TrimSpace(rev);
  if (path.empty() || trimmedRev.empty()) return;
  blameShowFileHistory(*this, path, trimmedRev);
}

// ---- blame -------------------------------------------------------------------

void HistoryPart::openBlameAt(const std::string& path, const std::string& rev) {
  openBlameRev(path, std::string(base::TrimSpace(rev)));
}

void HistoryPart::openBlameRev(const std::string& path, const std::string& rev) {
  if (session().RepoRoot().empty() || path.empty()) return;
  blamePath = path;
  blameRev = std::string(base::TrimSpace(rev));
  blameOpen = true;
  reloadBlame();
  session().refresh();
}

void HistoryPart::reloadBlame() {
  if (session().RepoRoot().empty() || blamePath.empty() || !session().services().Blame()) return;
  blameLoading = true;
  blameLines.clear();
  auto blame = session().services().Blame();
  const std::string repoID = session().gitRepo->ID;
  blameLoad.start(
      session(), "git.blame", TaskKind::Normal, repoID,
      [blame, repoID, rev = blameRev, path = blamePath, ignoreWS = blameIgnoreWS,
       ignoreRevs = blameIgnoreRevs](const base::Context& ctx) -> base::Result<blameLoaded> {
        auto has = blame->BlameIgnoreRevs(ctx, repoID);
        if (!has) return std::unexpected(has.error());
        // Asking for a file that is not there would fail the whole load.
        const bool useIgnoreRevs = ignoreRevs && *has;
        auto lines = rev.empty() ? blame->Blame(ctx, repoID, path, ignoreWS, useIgnoreRevs)
                                 : blame->BlameAt(ctx, repoID, rev, path, ignoreWS, useIgnoreRevs);
        if (!lines) return std::unexpected(lines.error());
        return blameLoaded{std::move(*lines), *has};
      },
      [this](base::Result<blameLoaded> got) {
        blameLoading = false;
        if (!got) {
          blameOpen = false;
          session().reportError(got.error());
          session().refresh();
          return;
        }
        blameHasIgnoreRevs = got->hasIgnoreRevs;
        if (!blameHasIgnoreRevs) blameIgnoreRevs = false;
        blameLines = std::move(got->lines);
        session().refresh();
      });
}

void HistoryPart::setBlameIgnoreWS(bool on) {
  blameIgnoreWS = on;
  reloadBlame();
  session().refresh();
}

void HistoryPart::setBlameIgnoreRevs(bool on) {
  blameIgnoreRevs = on;
  reloadBlame();
  session().refresh();
}

void HistoryPart::closeBlame() {
  blameOpen = false;
  blameLoad.cancel();
  blameLoading = false;
  session().refresh();
}

std::vector<MenuItem> HistoryPart::blameLineMenu(int index) {
  if (index < 0 || static_cast<size_t>(index) >= blameLines.size()) return {};
  const model::BlameLine& line = blameLines[index];
  return {
      actionItem(locales::WorkbenchBlameOpenCommit(), true,
                 [this, hash = line.Hash]() { openCommitFromBlame(hash); }),
      actionItem(locales::WorkbenchBlameCopyHash(), true,
                 [this, hash = line.Hash]() { session().copyToClipboard(hash); }),
      actionItem(locales::WorkbenchBlameCopyLine(), true,
                 [this, text = line.Text]() { session().copyToClipboard(text); }),
  };
}

void HistoryPart::openCommitFromBlame(const std::string& hash) {
  const std::string_view trimmed = base::TrimSpace(hash);
  if (trimmed.empty()) return;
  blameOpen = false;
  // The history reload of the tab switch selects this commit's row and
  // loads no other detail over it.
  const std::string commit(trimmed);
  gitHistoryFocus = commit;
  session().showWorkbenchTab(WorkbenchTab::History);
  loadCommitDetail(commit);
  session().refresh();
}

}  // namespace larkspire::views
