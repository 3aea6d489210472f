// The Stashes tab's rules without Git: ref numbers, the filter and its
// clamp, the reuse of file counts, the drop order, the list height, which
// files take a hunk restore, the hunk preview, the multiple selection, the
// stashable count, the ref a reload selects and the picker's request; and a
// reload over a fake stashes role.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/fake_stashes.h"
#include "views/session/part_fixture.h"
#include "views/stashes/confirms.h"
#include "views/stashes/stash_list_fixture.h"
#include "views/stashes/stashes_part.h"
#include "views/worktrees/confirms.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<StashesPart>;

namespace L = locales;

// Blanks around the ref and a plus sign before the number are accepted. Anything else that isn't a
// complete stash@{n} gives -1, which callers can tell from the valid position 0.
TEST(StashRefIndex, ParsesPositionsOnly) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"stash@{0}", 0}, {" stash@{12} ", 12}, {"stash@{+3}", 3},
      {"stash@{}", -1}, {"stash@{1", -1},     {"stash@{x}", -1},
      {"main", -1},     {"stash@{1}x", -1},   {"stash@{-1}", -1},
      {"", -1},
  };
  for (const auto& [ref, want] : cases) EXPECT_EQ(stashRefIndex(ref), want) << ref;
}

// Git renumbers the stashes above a dropped one, so dropping must start at the highest position.
// Were stash@{0} dropped first, the old stash@{2} would become stash@{1} and the next drop would
// hit another stash. Refs without a position can't be ordered and are left out.
TEST(StashRows, DropOrderIsHighestFirstAndSkipsNonPositions) {
  EXPECT_EQ(stashDropOrder({"stash@{0}", "stash@{2}", "main", "stash@{5}", "stash@{x}"}),
            (std::vector<std::string>{"stash@{5}", "stash@{2}", "stash@{0}"}));
  EXPECT_TRUE(stashDropOrder({"main"}).empty());
}

// Counts are keyed by ref, and a ref is only a position, so they hold only while the whole list is
// the same. A changed time, a changed message and a shorter list each discard them all, even for
// the entries that still match.
TEST(StashRows, CountsCarryOverOnlyForAnUnchangedList) {
  const std::vector<model::Stash> list = {st("stash@{0}", "a"), st("stash@{1}", "b")};
  const std::map<std::string, int64_t> counts = {{"stash@{0}", 3}};
  EXPECT_EQ(reusableStashCounts(list, counts, list), counts);
  auto newer = list;
  newer[1].Time = base::Time::FromUnix(101, 0);
  EXPECT_TRUE(reusableStashCounts(list, counts, newer).empty());
  auto renamed = list;
  renamed[0].Message = "c";
  EXPECT_TRUE(reusableStashCounts(list, counts, renamed).empty());
  EXPECT_TRUE(reusableStashCounts(list, counts, {list[0]}).empty());
}

TEST(StashRows, ListHeightAndHunkRules) {
  // The expected heights follow 44 per row plus 12, capped at 240: five rows give 5 * 44 + 12 =
  // 232, and six would give 276, so the cap applies. The 44 has to agree with the row height the
  // list widget paints.
  EXPECT_EQ(stashListHeight(1), 56);
  EXPECT_EQ(stashListHeight(5), 232);
  EXPECT_EQ(stashListHeight(6), 240);
  EXPECT_EQ(stashListHeight(1000), 240);
  // Each file is path, status, additions, deletions and the binary flag. Modified and added text
  // files with counted lines qualify; a deletion, a rename, a binary file and a file without
  // changed lines do not.
  const std::vector<std::pair<model::CommitFile, bool>> files = {
      {{"a", "M", 1, 0, false}, true},  {{"a", "A", 0, 2, false}, true},
      {{"a", "D", 0, 3, false}, false}, {{"a", "R", 1, 1, false}, false},
      {{"a", "M", 1, 1, true}, false},  {{"a", "M", 0, 0, false}, false},
  };
  for (const auto& [f, want] : files) {
    EXPECT_EQ(stashFileTakesHunks(f), want) << f.Status << f.Additions << f.Binary;
  }
  model::Hunk h;
  h.Lines.push_back({' ', "ctx"});
  // Even numbers become additions and odd ones deletions, ten in all after one context line. The
  // preview is cut to six entries, and its first being "+0" shows that the context line was
  // skipped.
  for (int i = 0; i < 10; ++i) h.Lines.push_back({uint8_t(i % 2 ? '-' : '+'), std::to_string(i)});
  const auto preview = stashHunkPreview(h);
  ASSERT_EQ(preview.size(), 6u);
  EXPECT_EQ(preview.front(), "+0");
  EXPECT_EQ(preview[1], "-1");
}

// Runs the part with its real registrations over a list of four stashes, whose messages and order
// the expected indexes below rely on.
class StashAppTest : public StashListOn<PartTest<StashesPart, registerStashes>> {};

TEST_F(StashAppTest, FilterMatchesMessageOrRefAndClampsThePosition) {
  // The query is trimmed and compared without regard to case, so "  WIP " also finds "wip Parser".
  // Results are indexes into the full stash list, not rows of the filtered one.
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"", {0, 1, 2, 3}}, {"  WIP ", {0, 2}}, {"stash@{1}", {1}}, {"nothing", {}}};
  for (const auto& [q, want] : cases) {
    app_->gitStashSearch = q;
    EXPECT_EQ(app_->filteredStashIndexes(), want) << q;
  }
  app_->gitStashSearch.clear();
  // The selected position counts filtered rows. "wip" leaves the list indexes {0, 2}, so position
  // 3 is clamped to 1, and row 1 stands for list index 2, "wip Parser". With no rows left the
  // position becomes -1.
  app_->gitStashSelected = 3;
  app_->setStashSearch("wip");
  EXPECT_EQ(app_->gitStashSelected, 1) << "the position is kept, clamped to the last row";
  EXPECT_EQ(app_->selectedStashEntry()->Message, "wip Parser");
  app_->setStashSearch("nothing");
  EXPECT_EQ(app_->gitStashSelected, -1);
  EXPECT_FALSE(app_->selectedStashEntry());
}

TEST_F(StashAppTest, SelectedRefsFollowListOrderAndSkipGoneRefs) {
  // The selection holds refs, which can outlive the stashes they named: stash@{9} isn't in the
  // list and must not reach a drop.
  app_->gitStashSelection = {"stash@{3}", "stash@{0}", "stash@{9}"};
  EXPECT_EQ(app_->selectedStashRefs(), (std::vector<std::string>{"stash@{0}", "stash@{3}"}));
  app_->requestDropStashes({"stash@{0}"});
  EXPECT_FALSE(app_->confirmOpen()) << "one ref is no multiple drop";
  app_->requestDropStashes(app_->selectedStashRefs());
  const auto* many = app_->confirming<stashes::ConfirmDropStashes>();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->names, app_->selectedStashRefs());
}

TEST_F(StashAppTest, StashableCountFollowsTheOptions) {
  model::Worktree s;
  auto change = [](std::string p, bool staged, bool untracked, bool conflict) {
    model::Change c;
    c.Path = std::move(p);
    c.Staged = staged;
    c.Untracked = untracked;
    c.Conflict = conflict;
    return c;
  };
  // With both options off, a and b count and the conflicted c does not, although it is staged: 2.
  // Untracked files add u: 3. Staged only leaves just a, and it wins over the untracked option: 1.
  s.Changes = {change("a", true, false, false), change("b", false, false, false),
               change("u", false, true, false), change("c", true, false, true)};
  app_->gitStatus = s;
  struct Case {
    bool untracked, stagedOnly;
    int want;
  };
  for (const Case& c : {Case{false, false, 2}, Case{true, false, 3}, Case{true, true, 1}}) {
    app_->gitStashIncludeUntracked = c.untracked;
    app_->gitStashStagedOnly = c.stagedOnly;
    EXPECT_EQ(app_->stashableCount(), c.want) << c.untracked << c.stagedOnly;
  }
  // A work tree with nothing but untracked files gives zero while their option is off; at zero the
  // palette refuses its create entry.
  s.Changes = {change("u", false, true, false)};
  app_->gitStatus = s;
  app_->gitStashIncludeUntracked = false;
  app_->gitStashStagedOnly = false;
  EXPECT_EQ(app_->stashableCount(), 0);
}

TEST_F(StashAppTest, BlankBranchNameIsRefusedBeforeTheConfirmation) {
  // A stash is selected first, so the blank name is the only thing left to refuse.
  app_->gitStashSelected = 0;
  app_->stashBranchName = "  ";
  app_->requestStashBranch();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_FALSE(app_->confirmOpen());
  app_->stashBranchName = "topic";
  app_->requestStashBranch();
  const auto* asked = app_->confirming<stashes::ConfirmStashBranch>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->branch, "topic");
}

TEST_F(StashAppTest, PickerAsksForTheTickedHunksInOrder) {
  model::Repo repo;
  repo.ID = repo.Root = "/home/me/src/larkspire";
  app_->gitRepo = repo;
  app_->stashHunksOpen = true;
  app_->stashHunksRef = "stash@{1}";
  app_->stashHunksPath = "a.txt";
  // The picker is filled by hand: three hunks, a fingerprint and one tick per hunk. With no tick
  // set the request ends in a toast and no confirmation opens.
  app_->stashHunksDiff.Hunks.resize(3);
  app_->stashHunksDiff.Fingerprint = "fp";
  app_->stashHunksChosen = {false, false, false};
  app_->requestRestoreStashHunks();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashSelectionEmpty());
  app_->stashHunksChosen = {true, false, true, true};  // a tick past the hunks is ignored
  app_->requestRestoreStashHunks();
  const auto* restore = app_->confirming<stashes::ConfirmRestoreStashHunks>();
  ASSERT_TRUE(restore);
  // Ticks 0, 2 and 3 are set but only hunks 0 to 2 exist, so two operations remain, in hunk order.
  // The diff's fingerprint travels along as the expected state.
  ASSERT_EQ(restore->ops.size(), 2u);
  EXPECT_EQ(restore->ops[0].Hunk, 0);
  EXPECT_EQ(restore->ops[1].Hunk, 2);
  EXPECT_EQ(restore->hunks, 2);
  EXPECT_EQ(restore->expected, "fp");
  EXPECT_FALSE(app_->stashHunksOpen);
  EXPECT_EQ(app_->stashHunksRef, "stash@{1}") << "the picker keeps its content";
}

// A reload over the stashes role alone: the stash asked for is selected
// past a filter that hid it, its files load, and the tooltips' counts are
// read once per list, again only when the list changed.
TEST(StashReload, SelectsTheAskedStashAndReadsCountsOncePerList) {
  // The part is given the host's address, so the host is declared first and destroyed last. Drain
  // has to run after each reload before its results are checked.
  FakeHost host;
  auto stashes = std::make_shared<FakeStashes>(std::vector<model::Stash>{
      st("stash@{0}", "WIP login form"), st("stash@{1}", "wip Parser"), st("stash@{2}", "docs")});
  // Only stash@{2} has files, which is why its count is 2 and the others' counts are 0.
  stashes->files["stash@{2}"] = {{"README.md", "M", 2, 1, false}, {"guide.md", "A", 4, 0, false}};
  service::Services services;
  services.SetRole<service::StashesAPI>(stashes);
  auto app = newOnePart(&host, registerStashes, config::Default(), services);
  model::Repo repo;
  repo.ID = repo.Root = "/home/me/src/larkspire";
  app->gitRepo = repo;
  // This filter matches the first two stashes but not "docs", the one asked for, so the reload can
  // select it only by clearing the filter.
  app->gitStashSearch = "wip";
  app->gitStashSelectRef = "stash@{2}";
  app->reloadStashes();
  host.Drain();
  ASSERT_EQ(app->gitStashes.size(), 3u);
  EXPECT_EQ(app->gitStashSearch, "") << "the filter hid the stash asked for";
  ASSERT_TRUE(app->selectedStashEntry());
  EXPECT_EQ(app->selectedStashEntry()->Ref, "stash@{2}");
  EXPECT_EQ(app->gitStashFiles.size(), 2u);
  EXPECT_EQ(app->stashCountOf("stash@{2}"), 2);
  EXPECT_EQ(app->stashCountOf("stash@{0}"), 0);
  // One read per stash, including the two whose count turns out to be zero.
  EXPECT_EQ(stashes->countReads, 3);

  app->reloadStashes();
  host.Drain();
  EXPECT_EQ(stashes->listReads, 2);
  EXPECT_EQ(stashes->countReads, 3) << "an unchanged list keeps its counts";
  EXPECT_EQ(app->selectedStashEntry()->Ref, "stash@{2}");

  // A new stash takes position 0 and the older ones move up by one, so their refs are rewritten to
  // match. The list now has four entries, and the three earlier reads plus four new ones make 7.
  stashes->list.insert(stashes->list.begin(), st("stash@{0}", "newest", 200));
  for (int i = 1; i < 4; ++i) stashes->list[i].Ref = "stash@{" + std::to_string(i) + "}";
  app->reloadStashes();
  host.Drain();
  EXPECT_EQ(stashes->countReads, 7) << "a changed list reads every count again";
}

// The menus list their items by label; an item's run is checked where it
// changes something the Record shows.
std::vector<std::string> labels(const std::vector<MenuItem>& menu) {
  std::vector<std::string> out;
  for (const MenuItem& m : menu) out.push_back(m.label);
  return out;
}

TEST_F(StashAppTest, FileMenuOffersTheHunkPickerOnlyForFilesThatTakeHunks) {
  app_->gitStashSelected = 1;
  // One file for each outcome: modified text takes hunks, while the binary image and the deleted
  // file get the plain menu. Index 3 is past the end and gives no menu at all.
  app_->gitStashFiles = {
      {"a.txt", "M", 2, 1, false}, {"img.png", "A", 0, 0, true}, {"old.txt", "D", 0, 4, false}};
  const std::vector<std::string> whole = {L::WorkbenchViewStashFile(),
                                          L::WorkbenchRestoreStashFile()};
  std::vector<std::string> withHunks = whole;
  withHunks.push_back(L::WorkbenchStashHunksAction());
  EXPECT_EQ(labels(app_->stashFileMenu(0)), withHunks);
  EXPECT_EQ(labels(app_->stashFileMenu(1)), whole);
  EXPECT_EQ(labels(app_->stashFileMenu(2)), whole);
  EXPECT_TRUE(app_->stashFileMenu(3).empty());
}

TEST_F(StashAppTest, WorktreeMenuOnlyForLinkedWorktreesThatExist) {
  model::WorktreeInfo current, linked, stale;
  current.Path = "/src/app";
  current.Current = true;
  // The space and line break in the path must come through unchanged, both to the host's reveal
  // and to the removal's confirmation.
  linked.Path = "/src/app hotfix\nnew";
  stale.Path = "/gone";
  stale.Stale = true;
  app_->gitWorktrees = {current, linked, stale};
  // The current worktree, the stale one and a row past the end offer nothing.
  EXPECT_TRUE(app_->worktreeRowMenu(0).empty());
  EXPECT_TRUE(app_->worktreeRowMenu(2).empty());
  EXPECT_TRUE(app_->worktreeRowMenu(3).empty());
  const std::vector<MenuItem> menu = app_->worktreeRowMenu(1);
  EXPECT_EQ(labels(menu),
            (std::vector<std::string>{L::WorkbenchWorktreeOpen(), L::WorkbenchReveal(),
                                      L::WorkbenchWorktreeRemove()}));
  menu[1].run();
  EXPECT_EQ(host_.revealed, std::vector<std::string>{linked.Path});
  // Running the remove item only opens the confirmation, which holds the path to act on.
  menu[2].run();
  EXPECT_TRUE(app_->confirmOpen());
  const auto* remove = app_->confirming<worktrees::ConfirmRemoveWorktree>();
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->path, linked.Path);
}

}  // namespace
}  // namespace larkspire::views
