/*
 * Hands the History tab's state over when the window changes repository. Of the two callbacks
 * given to repoMemory, one packs the state into a HistoryMemory and empties the list, the commit
 * detail and the comparison mark, while the other writes such a record back. The onShown handler
 * then starts the loads a record may not cover: a missing list and the commit's signature. The
 * callbacks hold references to the part and its session, so both must outlive the registration.
 */
#include "views/history/history_memory.h"

#include <string>
#include <utility>

#include "views/history/history_part.h"
#include "views/history/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerHistoryMemory(HistoryPart& part) {
  SessionPart& s = part.session();
  s.repoMemory.add<HistoryMemory>(
      [&part, &s] {
        // The values follow the member order of HistoryMemory. Path, Ref, Branch, BranchLabel and
        // Search are all strings, so two of them swapped would still compile and come back as the
        // wrong filter.
        HistoryMemory m{std::move(part.gitHistory),
                        part.gitHistoryLoaded,
                        part.gitHistoryPath,
                        part.gitHistoryRef,
                        part.gitHistoryBranch,
                        part.gitHistoryBranchLabel,
                        part.gitHistorySearch,
                        part.gitHistoryHasMore,
                        part.gitHistoryReloading,
                        part.gitHistoryStale,
                        part.gitHistoryAll,
                        part.gitCommitSelected,
                        std::move(part.gitCommitDetail),
                        std::move(part.gitCommitRows),
                        part.gitCommitIgnoreWS,
                        std::exchange(part.gitCompareBase, {}),
                        std::exchange(part.gitCompareBaseShort, {})};
        // The moved-from containers start the next repository empty.
        part.gitHistory.clear();
        ++part.gitHistoryRevision;
        part.gitCommitDetail = {};
        part.gitCommitRows.clear();
        ++part.gitCommitRowsRevision;
        return m;
      },
      [&part, &s](HistoryMemory m) {
        part.gitHistory = std::move(m.History);
        // Marks the rows as replaced; going by size alone, the list widget could take them for an
        // appended page.
        ++part.gitHistoryRevision;
        part.gitHistoryLoaded = m.Loaded;
        part.gitHistoryPath = std::move(m.Path);
        part.gitHistoryRef = std::move(m.Ref);
        part.gitHistoryBranch = std::move(m.Branch);
        part.gitHistoryBranchLabel = std::move(m.BranchLabel);
        part.gitHistorySearch = std::move(m.Search);
        part.gitHistoryHasMore = m.HasMore;
        part.gitHistoryReloading = m.Reloading;
        part.gitHistoryStale = m.Stale;
        part.gitHistoryAll = m.All;
        part.gitCommitSelected = m.CommitSelected;
        part.gitCommitDetail = std::move(m.CommitDetail);
        part.gitCommitRows = std::move(m.CommitRows);
        ++part.gitCommitRowsRevision;
        part.gitCommitIgnoreWS = m.CommitIgnoreWS;
        part.gitCompareBase = std::move(m.CompareBase);
        part.gitCompareBaseShort = std::move(m.CompareBaseShort);
      });
  s.repoEvents.onShown([&part, &s](const std::string&) {
    // A repository shown without its list (opened afresh, or remembered
    // without one) loads it when the History tab shows (or as it shows).
    if (part.gitHistory.empty() && s.workbenchTab() == WorkbenchTab::History) {
      // The test is for an empty list, not gitHistoryLoaded, so a remembered search without
      // matches is read again too.
      s.askOnShownRepo(history::Reload{});
    }
    // The switch emptied the signature strip of the remembered commit.
    if (!part.gitCommitDetail.Hash.empty()) part.loadCommitSignature(part.gitCommitDetail.Hash);
  });
}

}  // namespace larkspire::views
