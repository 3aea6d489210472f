#include "views/files/files_memory.h"

#include <utility>

#include "views/files/files_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerFilesMemory(FilesPart& part) {
  SessionPart& s = part.session();
  s.repoMemory.add<FilesMemory>(
      [&part, &s] {
        FilesMemory m{std::move(part.filesRepoID),
                      part.filesSelectedPath,
                      part.filesSelectedDir,
                      part.filesPreviewLine,
                      std::move(part.filesExpanded),
                      std::move(part.filesChildren),
                      std::move(part.filesDirLoading),
                      std::move(part.filesBadges),
                      part.filesBadgesBuilt,
                      part.filesBadgesAt,
                      part.filesBadgesRepo,
                      s.filesLoading,
                      part.filesTreeTruncated};
        part.resetFilesState();  // the next repository lists its own tree
        part.filesRepoID.clear();
        return m;
      },
      [&part, &s](FilesMemory m) {
        // The tree comes back as it was; the search and clipboard belong to
        // the window and start empty for this repository. The previewed file
        // may have changed meanwhile: it shows as loading until it is read
        // again once the repository is shown.
        part.resetFilesState();
        part.filesRepoID = std::move(m.RepoID);
        part.filesSelectedPath = std::move(m.SelectedPath);
        part.filesSelectedDir = m.SelectedDir;
        part.filesPreviewLine = m.PreviewLine;
        part.filesPreviewLoading = !part.filesSelectedPath.empty() && !part.filesSelectedDir;
        part.filesExpanded = std::move(m.Expanded);
        part.filesChildren = std::move(m.Children);
        part.filesDirLoading = std::move(m.DirLoading);
        // The badges of the status that came back with the record; a status
        // filed in later is newer than them, and they are built again.
        part.filesBadges = std::move(m.Badges);
        part.filesBadgesBuilt = m.BadgesBuilt;
        part.filesBadgesAt = m.BadgesAt;
        part.filesBadgesRepo = std::move(m.BadgesRepo);
        s.filesLoading = m.Loading;
        part.filesTreeTruncated = m.TreeTruncated;
        part.rebuildFilesRows();
      });
  s.repoEvents.onShown([&part](const std::string&) {
    if (!part.filesPreviewLoading || part.filesPreviewLoad.running()) return;
    part.refreshFilesPreview();
    // No read started (no file service): no spinner is left behind.
    part.filesPreviewLoading = part.filesPreviewLoad.running();
  });
}

}  // namespace larkspire::views
