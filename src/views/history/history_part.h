#pragma once

// The History tab and its companions: the paged commit list with its lane
// graph and filters, the commit detail pane with its signature strip, the
// containing-branches and file-at-commit dialogs, blame and file history,
// and the comparison of two revisions.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/diff.h"
#include "model/history.h"
#include "model/line_words.h"
#include "views/framework/dialogs.h"
#include "views/framework/diff_rows.h"
#include "views/framework/framework_part.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/framework/menu.h"
#include "views/session/history_row_store.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kCompareDialog{"Compare"};
inline constexpr DialogID kCommitFileDialog{"CommitFile"};
inline constexpr DialogID kContainingBranchesDialog{"ContainingBranches"};
inline constexpr DialogID kBlameDialog{"Blame"};

// This feature's error-banner buttons (views/framework/banner_rows.h).
inline constexpr BannerAction kRefreshHistoryAction{"RefreshHistory"};

// ---- history list ------------------------------------------------------------

// The search text of the History tab, parsed: at most one of Grep, Author and
// Content is set.
struct historyFilter {
  std::string Grep, Author, Content, Since, Until;
  bool operator==(const historyFilter&) const = default;
};

// Parses the tab's search text: date words anywhere, then one of "author:",
// "a:", "content:", "c:" at the start, else a message search.
historyFilter splitHistoryFilter(std::string_view text);

// The revision a history page starts from: the trimmed ref when it is not
// empty, else the trimmed branch.
std::string historyBranchFor(std::string_view ref, std::string_view branch);

// A graph cell in the glyphs the list draws.
std::string graphGlyph(std::string_view cell);

// The colour ("#rrggbb") of lane index in the light or dark palette.
std::string historyLaneColor(int index, bool dark);

struct HistoryListState {
  // The subject of the commit the "undo-commit" confirmation names.
  HistoryRows gitHistory;
  bool gitHistoryLoaded = false;  // read for the shown repository: its count means something
  // Moves on whenever gitHistory is replaced rather than appended to: the
  // list widget resets its rows then, and only inserts the new tail when
  // only gitHistory's size grew.
  uint64_t gitHistoryRevision = 0;
  ListState gitCommitList;
  int gitCommitSelected = 0;
  std::set<std::string> gitCommitSelection;

  bool gitHistoryReloading = false;
  bool gitHistoryStale = false;  // the last first-page load failed
  bool gitHistoryLoadingMore = false;
  bool gitHistoryLoadMoreFailed = false;
  bool gitHistoryHasMore = false;
  std::string gitHistoryPath;
  std::string gitHistoryRef;
  std::string gitHistoryBranch;
  std::string gitHistoryBranchLabel;
  std::string gitHistorySearch;
  // "All branches": the list reads every ref, not one branch; stored with
  // the Git settings.
  bool gitHistoryAll = false;
  // A commit a jump (blame, another screen) shows: the next first page
  // selects its row, when listed, instead of the first row, and loads no
  // other detail over it. Emptied by that page.
  std::string gitHistoryFocus;

  // The first page (each start supersedes the one before, a search
  // keystroke included) and the further pages; a first page stops a
  // further one.
  Load<model::HistoryPage> gitHistoryLoad;
  Load<model::HistoryPage> gitHistoryMoreLoad;
  // The request of the newest first page and when its load began; the zero
  // time when none ran, it failed or the list was left. With nothing told of
  // the refs since, the list (or the load running) is the current answer.
  model::HistoryRequest gitHistoryReadReq;
  model::RepoChangeClock::time_point gitHistoryReadAt{};
  // The refs moved while that load ran: it finishes, and the first page is
  // read once more after it, keeping the place (the service answers from
  // the walk it kept when the refs it walked are still the refs).
  bool gitHistoryRereadQueued = false;
  // The refs moved while the History tab was hidden: its first page is read
  // again, keeping the place, once the tab shows.
  bool gitHistoryOwed = false;

  // The commit the keyboard cursor moved to last, whose detail loads once
  // the cursor has rested there until gitCommitPendingDue (see
  // settleHistoryDetail); empty when none waits.
  std::string gitCommitPending;
  std::chrono::steady_clock::time_point gitCommitPendingDue;
};

// How long the keyboard cursor rests on a row before its detail loads:
// longer than a held key's repeat, short enough not to be noticed.
inline constexpr std::chrono::milliseconds kHistoryDetailSettle{150};

// ---- commit detail
// -----------------------------------------------------------

// The rows of a commit's patch: per file a file row, per hunk a hunk row and
// its line rows.
std::vector<commitDetailRow> buildCommitDetailRows(const model::CommitDetail& detail);

// What a row of detail shows; a row that does not fit detail (a paint
// between a new load and the reset of its rows) reads as empty.
// What the detail pane says of a commit without rows: that it changes no
// files, or, while white space is ignored (which leaves out the files that
// change only white space), that it has no line changes to show.
std::string commitNoChangesText(bool ignoreWhitespace);

const model::Diff& commitRowDiff(const model::CommitDetail& detail, const commitDetailRow& row);
const std::string& commitRowPath(const model::CommitDetail& detail, const commitDetailRow& row);
const model::Hunk& commitRowHunk(const model::CommitDetail& detail, const commitDetailRow& row);
model::DiffLineView commitRowLine(const model::CommitDetail& detail, const commitDetailRow& row);

// The word spans of the shown commit's line rows, worked out a line pair at
// a time as lines are drawn and kept until clear (model::LineWordSpans): a
// commit of 200,000 lines pays only for the lines scrolled past.
class commitWordSpans {
 public:
  // The spans of a line row; empty for a line without a changed partner.
  // Valid until the next call or clear.
  const std::vector<model::WordSpan>& of(const model::CommitDetail& detail,
                                         const commitDetailRow& row);
  void clear() { lines_.Clear(); }
  // Hunks whose lines were asked for since the last clear.
  size_t hunks() const { return lines_.Hunks(); }

 private:
  model::LineWordSpans lines_;
};

// Subject and body as one message: trimmed, joined by a blank line.
std::string commitFullMessage(std::string_view subject, std::string_view body);

// Per group of a commit's rows, the text with the most display cells: the
// only ones the row width is measured from (see commitWidestRowTexts).
struct commitWidestTexts {
  std::string Line;  // patch lines, measured at 12 px
  std::string Path;  // file paths, at 11.5 px
  std::string Hunk;  // hunk headers, at 10.5 px
};

// A loaded commit, its rows and their widest texts, made together off the
// main thread.
struct commitDetailLoaded {
  model::CommitDetail Detail;
  std::vector<commitDetailRow> Rows;
  commitWidestTexts Widest;
};

struct CommitDetailState {
  model::CommitDetail gitCommitDetail;
  std::vector<commitDetailRow> gitCommitRows;
  uint64_t gitCommitRowsRevision = 0;  // moves on with every change of gitCommitRows
  bool gitCommitLoading = false;
  bool gitCommitIgnoreWS = false;
  // The row width measured for the hash in gitCommitWidthKey (the widget
  // measures; whitespace toggles keep the first measure).
  std::string gitCommitWidthKey;
  float gitCommitWidth = 0;
  // The widest texts of the hash in gitCommitWidestKey, found by its load.
  commitWidestTexts gitCommitWidest;
  std::string gitCommitWidestKey;
  // The newest detail load; a repository switch cancels it.
  Load<commitDetailLoaded> gitCommitDetailLoad;

  // signature strip
  model::CommitSignature gitCommitSignature;
  std::string gitCommitSignatureHash;
  std::string gitCommitSignatureErr;
  bool gitCommitSignatureBusy = false;
  Load<model::CommitSignature> gitCommitSignatureLoad;

  // containing-branches dialog
  bool containingOpen = false;
  bool containingBusy = false;
  std::string containingHash;
  std::vector<std::string> containingBranches;
  Load<std::vector<std::string>> containingLoad;

  // file-at-commit dialog
  bool commitFileOpen = false;
  bool commitFileBusy = false;
  std::string commitFileHash;
  model::CommitFilePreview commitFilePreview;
  Load<model::CommitFilePreview> commitFileLoad;
};

// ---- blame and compare
// -------------------------------------------------------

// Whether two revisions name the same commit: equal ignoring case, or one an
// abbreviation of at least 7 characters of the other.
bool sameGitRev(std::string_view a, std::string_view b);

// What one blame load read: the lines, and whether the repository has an
// ignore-revisions file to offer.
struct blameLoaded {
  std::vector<model::BlameLine> lines;
  bool hasIgnoreRevs = false;
};

// What one comparison read: the differing files and the commit counts.
struct compareLoaded {
  std::vector<model::CommitCompareFile> files;
  model::CompareStats stats;
};

struct BlameState {
  bool blameOpen = false;
  std::string blamePath;
  std::string blameRev;
  bool blameIgnoreWS = false;
  bool blameIgnoreRevs = false;
  bool blameHasIgnoreRevs = false;
  std::vector<model::BlameLine> blameLines;
  bool blameLoading = false;
  // Only the newest load lands: an older one read options no longer ticked.
  Load<blameLoaded> blameLoad;
};

struct CompareState {
  std::string gitCompareBase;
  std::string gitCompareBaseShort;
  bool compareOpen = false;
  std::string compareOld, compareOldShort;
  std::string compareNew, compareNewShort;
  std::vector<model::CommitCompareFile> compareFiles;
  model::CompareStats compareStats;
  ListState compareList;
  int compareSelected = -1;
  bool compareLoading = false;
  model::Diff compareDiff;
  std::string compareDiffPath;
  std::vector<diffRow> compareDiffRows;
  uint64_t compareDiffRowsRevision = 0;
  bool compareDiffLoading = false;
  // The newest comparison and the newest file diff are the only ones that land.
  Load<compareLoaded> compareLoad;
  Load<model::Diff> compareDiffLoad;
};

struct HistoryPart : HistoryListState, CommitDetailState, BlameState, CompareState, SessionLink {
  // ---- history list (app_history.cpp) ---------------------------------------
  // Loads the first page ("git.history"), unless the list shown or loading
  // already answers it: the same request, begun after the refs last moved as
  // the window was told, with no commit to jump to. The same request while
  // its load runs, the refs moved since, reads once more after that load.
  void reloadHistory();
  // Loads the first page anew, whatever the list holds: the user's Refresh,
  // a further page that found the refs moved.
  void rereadHistory();
  // The refs moved: the first page is read again with the same filters and
  // the selected commit stays selected where it is still listed (else the
  // first row is). Nothing for a list not read yet.
  void reloadHistoryKeepingPlace();
  // The refs moved: read at once while the tab shows, else once it shows.
  void followRefs();
  // The History tab shows: the read the refs' move owed it.
  void reloadOwedHistory();
  // Loads the next page ("git.history.more").
  void loadMoreHistory();
  // A further page's commits at the end of the list; a page that repeats a
  // listed hash (refs moved) reloads from the top instead.
  void appendHistoryPage(model::HistoryPage page);
  // After the list is drawn: atEnd says whether its last row is in view.
  // Loads the next page when it is due; leaving the end re-arms a failed one.
  void maybeLoadMoreHistory(bool atEnd);
  // The entries of the branch select: the current branch, then the local
  // branches in the order of gitBranches.
  std::vector<std::string> historyBranchLabels() const;
  // Whether the branch select is shown, and the entry it shows.
  bool historyBranchSelectShown() const;
  std::string historyBranchLabelShown() const;
  void chooseHistoryBranch(const std::string& label);
  // Drops a branch filter whose branch no longer exists, and reloads.
  void reconcileHistoryBranchFilter();
  // The "All branches" box: saved with the working Git settings.
  void setHistoryAll(bool all);
  void clearFileHistory();
  // Points the list at the history of path from ref (both empty: the whole
  // history) and reloads. The rows of another file go at once, so they never
  // stand under the new file's name while its first page loads.
  void retargetHistory(std::string path, std::string ref);
  // The list's cursor moved to row: its detail loads; the compact layout
  // closes the queue drawer so that the detail is seen.
  void chooseHistoryRow(int row);
  // The keyboard moved the cursor to row: it is selected at once and its
  // detail waits until the cursor rests (settleHistoryDetail), so PageDown
  // held over a hundred rows loads one detail. A detail load still running
  // for a row passed over is dropped.
  void moveHistoryCursor(int row);
  // Starts the waiting detail load once now reaches its time; otherwise
  // says how long it still waits. Nothing when no load waits.
  std::optional<std::chrono::milliseconds> settleHistoryDetail(
      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // The row of a listed hash; -1 when it is not listed.
  int historyRowOf(const std::string& hash);
  // The multi-selection in list order (hashes not listed left out).
  std::vector<std::string> selectedCommitHashes();
  // The selection when it is at least two consecutive rows, in list order.
  std::optional<std::vector<std::string>> selectedContiguousHashes();
  // The context menu of row (empty outside the list).
  std::vector<MenuItem> historyRowMenu(int row);

  // ---- commit actions (app_commit_actions.cpp)
  // -------------------------------- The selection's rows in list order (rows
  // not listed left out).
  std::vector<model::CommitInfo> selectedCommitInfos();
  // Whether hash is HEAD of a shown, non-bare repository with no operation
  // in progress: the commit an undo may take back.
  bool canUndoHead(std::string_view hash) const;
  // The subject of hash: the last commit made here, else its listed row;
  // empty when neither has it.
  std::string headCommitSubject(std::string_view hash) const;
  // The revert entries of one commit: one entry, or for a merge one per
  // parent, numbered from 1.
  void revertMenu(std::vector<MenuItem>& menu, const std::string& hash,
                  const std::vector<std::string>& parents);
  // Asks to squash hashes (newest first, as listed); accept squashes them.
  void requestSquashCommits(std::vector<std::string> hashes);
  // Squashes hashes, oldest first ("git.commit.squash").
  void squashCommits(std::vector<std::string> hashes);
  void cherryPickSelected();
  void revertSelected();
  void cherryPickCommit(const std::string& hash);
  void revertCommit(const std::string& hash);
  // Reverts a merge against its parent-th parent, counted from 1.
  void revertMergeCommit(const std::string& hash, int64_t parent);
  // Asks to undo HEAD (blank hash: HEAD of the status) when canUndoHead.
  void requestUndoCommit(const std::string& hash, const std::string& shortHash,
                         const std::string& subject);
  void requestUndoCommitHead();
  // Moves the branch back one commit keeping its changes staged
  // ("git.undo-commit"); a blank commit message takes the undone subject.
  void undoLastCommit();
  // Asks to check out rev (cut to 12 characters) as a detached HEAD.
  void requestCheckoutDetach(const std::string& rev);
  void checkoutDetached(const std::string& rev);
  // One or several cherry-picks or reverts as task.
  void runCommitPicks(std::string task, std::vector<std::string> hashes, bool revert, bool many);

  // ---- commit detail (app_commit_detail.cpp) --------------------------------
  // Loads a commit into the detail pane ("git.commit-detail").
  void loadCommitDetail(const std::string& hash);
  // Flips the whitespace toggle and reloads the shown commit.
  void toggleCommitIgnoreWS();
  // Copies the shown commit's full hash.
  void copyCommitHash();
  // Empties the pane, its signature and both dialogs, and drops their loads
  // (a change of repository).
  void resetCommitDetail();

  // ---- signature, containing branches, file at commit (app_signature.cpp) ---
  // Checks the signature of a commit ("git.commit-signature"); started by a
  // successful detail load.
  void loadCommitSignature(const std::string& hash);
  // Opens the dialog of the branches containing hash and loads them
  // ("git.branch.containing").
  void openContainingBranches(const std::string& hash);
  void closeContainingBranches();
  // Opens the preview of path at hash and loads it ("git.file.commit.preview").
  void openCommitFile(const std::string& hash, const std::string& path);
  void closeCommitFile();

  // ---- blame and file history (app_blame.cpp) -------------------------------
  void showFileHistory(const std::string& path);
  void showFileHistoryAt(const std::string& path, const std::string& rev);
  void openBlameRev(const std::string& path, const std::string& rev);
  void openCommitFromBlame(const std::string& hash);
  void openBlameAt(const std::string& path, const std::string& rev);
  // Loads the lines of blamePath at blameRev ("git.blame").
  void reloadBlame();
  void setBlameIgnoreWS(bool on);
  void setBlameIgnoreRevs(bool on);
  void closeBlame();
  // The context menu of the blame line at index: open, copy SHA, copy line.
  std::vector<MenuItem> blameLineMenu(int index);

  // ---- compare (app_compare.cpp) --------------------------------------------
  void markCompareBase(const std::string& rev, const std::string& label);
  void openCompareWith(const std::string& rev, const std::string& label);
  void compareSelectedCommits();
  // HEAD becomes the mark and the base; branch is the other side.
  void compareBranchWithCurrent(const std::string& branch);
  // Opens the dialog on base..other ("git.compare") and selects the file at
  // path, else the first one.
  void openCompareRange(const std::string& base, const std::string& baseLabel,
                        const std::string& other, const std::string& otherLabel,
                        const std::string& path);
  // Loads the diff of path between the compared revisions ("git.compare.diff").
  void loadCompareDiff(const std::string& path);
  // The file list's selection moved to index.
  void selectCompareFile(int index);
  void clearCompareMark();
  void closeCompare();
  // A switch of repository: both dialogs close and the mark goes (it names
  // a revision of the repository left); the blame's whitespace option stays.
  void closeBlameAndCompare();

  // ---- web links of a commit (app_commit_links.cpp) -------------------------
  // The commit's patches and exports are the patches part's.
  void openCommitOnRemote(const std::string& hash);
  void copyCommitLink(const std::string& hash);
  void openCompareInBrowser();

 private:
  // Starts the first page; keepPlace selects the selected commit again and
  // repeats no file-history toast; without force, nothing when the list
  // already answers (historyAnswers).
  void loadHistoryFirstPage(bool keepPlace, bool force);
  // The list shown, or the load running, answers req.
  bool historyAnswers(const model::HistoryRequest& req) const;
  // Takes in the first page a load of req got; keep is the commit to select
  // again.
  void takeHistoryFirstPage(const model::HistoryRequest& req, bool keepPlace,
                            const std::string& keep, base::Result<model::HistoryPage> got);
};

// Registers the History tab's commands and confirmation kinds.
void registerHistory(HistoryPart& part);

}  // namespace larkspire::views
