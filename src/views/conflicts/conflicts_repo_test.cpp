// The resolver over real merges: a block by a side and one by hand with the
// drafts following their blocks, a marker left in a draft, base sections of
// diff3 and zdiff3, a file deleted on one side, a binary file, CRLF and
// bytes that are not UTF-8, the whole-file editor's partial save and its cut
// sides, and the completions dropped after the screen moved on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "locales/catalog_gen.h"
#include "views/conflicts/conflict_merge_fixture.h"
#include "views/conflicts/conflicts_part.h"
#include "views/conflicts/requests.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<ConflictsPart>;

namespace L = locales;

// Runs the part's conflict actions against merges made by real Git and checks the screen state,
// the file's bytes and the index together. conflictMerge writes a base, a topic side and an ours
// side, then stops in the merge; openBlocks opens the repository and lets the block load finish. A
// call that reads or writes the file starts work that lands in host_.Drain(), so a check before
// Drain sees the pending state and one after it the outcome. Tests that need another history build
// it themselves before opening.
class ConflictRepoTest : public GitPartTest<ConflictsPart, registerConflicts> {
 protected:
  // f.txt changed on both sides in two places, merged: two blocks.
  void conflictMerge(const std::string& nl = "\n", const std::string& oursA = "ours1",
                     const std::string& theirsA = "theirs1") {
    // The changed lines are the second and the eighth. The five equal lines between them keep Git
    // from joining the two conflicts into one block.
    repo_.CommitFile("f.txt", twoBlocks("A", "B", nl), "base");
    repo_.Git({"checkout", "-q", "-b", "topic"});
    repo_.CommitFile("f.txt", twoBlocks(theirsA, "theirs2", nl), "theirs");
    // "-" goes back to the branch before topic, whatever its name, so the commit that follows is
    // the "ours" side of the merge.
    repo_.Git({"checkout", "-q", "-"});
    repo_.CommitFile("f.txt", twoBlocks(oursA, "ours2", nl), "ours");
    merge();
  }
  // A nonzero exit is the wanted outcome here: a merge that succeeded would leave nothing to
  // resolve.
  void merge() { ASSERT_NE(testing::RunGit(repo_.Root(), {"merge", "-q", "topic"}).ExitStatus, 0); }
  void openBlocks(const std::string& path = "f.txt") {
    open(repo_.Root());
    app_->openConflictBlocks(path);
    host_.Drain();
    // A failed ASSERT leaves only this helper and the calling test runs on, so a test that indexes
    // conflictBlocks needs its own size check first.
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }
  bool unmerged(const std::string& path) {
    // "ls-files -u" lists just the entries at the conflict stages, so no output means the path is
    // staged, or is not in the index at all.
    return !repo_.Git({"ls-files", "-u", "--", path}).empty();
  }

  testing::TempRepo repo_;
};

TEST_F(ConflictRepoTest, OneBlockByOursOneByHandThenTheFileIsStaged) {
  conflictMerge();
  openBlocks();
  ASSERT_EQ(app_->conflictBlocks.size(), 2u);
  EXPECT_EQ(app_->conflictDrafts.size(), 2u);
  EXPECT_FALSE(app_->conflictResolved);
  // The draft goes to the second block while the first is the one resolved, so it has to move from
  // position 1 to position 0.
  app_->appendConflictLine(1, "ours2");
  app_->appendConflictLine(1, "theirs2");
  const model::ConflictBlock first = app_->conflictBlocks[0];
  app_->chooseConflictBlock(first, "ours");
  // Checked before Drain: the flag is set by the call itself, not when the work lands.
  EXPECT_TRUE(app_->conflictBusy);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->conflictBusy);
  ASSERT_EQ(app_->conflictBlocks.size(), 1u);
  // The remaining block kept its ID, so its draft came along; appended lines are joined by a line
  // feed, with none after the last.
  EXPECT_EQ(app_->conflictDrafts, (std::vector<std::string>{"ours2\ntheirs2"}));
  EXPECT_TRUE(app_->toastMsg().empty());  // only the last block's change is toasted
  EXPECT_TRUE(unmerged("f.txt"));

  // The blank lines and outer spaces test the trimming in conflictDraftToSend: what is sent is
  // "ours2\ntheirs2", and the file below must hold exactly that.
  app_->conflictDrafts[0] = "\n\n  ours2\ntheirs2  \n\n";
  app_->applyConflictDraft(0, app_->conflictBlocks[0]);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->conflictResolved);
  EXPECT_TRUE(app_->conflictBlocks.empty());
  EXPECT_TRUE(app_->conflictOpen);  // the resolver stays with its resolved line
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictResolved());
  EXPECT_EQ(repo_.Read("f.txt"), twoBlocks("ours1", "ours2\ntheirs2"));
  EXPECT_FALSE(unmerged("f.txt"));
  // "--cached" compares the index with HEAD, which is the ours commit; f.txt is listed because its
  // second block now has theirs2 as well.
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "f.txt\n");
}

TEST_F(ConflictRepoTest, AllBlocksByOneSideAndAMarkerLeftInADraft) {
  conflictMerge();
  openBlocks();
  // This draft is never applied. The refusal below concerns the first draft alone, whose last line
  // is a closing marker.
  app_->conflictDrafts[1] = "kept\n=======\nmore";
  app_->conflictDrafts[0] = "x\n>>>>>>> topic";
  app_->applyConflictDraft(0, app_->conflictBlocks[0]);
  host_.Drain();
  // refused by the service; blocks and drafts stay for a retry
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_EQ(app_->conflictBlocks.size(), 2u);
  EXPECT_EQ(app_->conflictDrafts[0], "x\n>>>>>>> topic");
  // A side for all blocks does not use the drafts, so the leftover marker text neither blocks this
  // change nor reaches the file.
  app_->chooseAllConflictBlocks("theirs");
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->conflictResolved);
  EXPECT_EQ(repo_.Read("f.txt"), twoBlocks("theirs1", "theirs2"));
  EXPECT_FALSE(unmerged("f.txt"));
}

TEST_F(ConflictRepoTest, BaseSectionsOfDiff3AndZdiff3) {
  for (const std::string style : {"diff3", "zdiff3"}) {
    SCOPED_TRACE(style);
    testing::TempRepo repo;
    // Git writes the markers during the merge, so the style has to be configured before it.
    repo.Git({"config", "merge.conflictStyle", style});
    repo.CommitFile("f.txt", twoBlocks("A", "B"), "base");
    repo.Git({"checkout", "-q", "-b", "topic"});
    repo.CommitFile("f.txt", twoBlocks("theirs1", "theirs2"), "theirs");
    repo.Git({"checkout", "-q", "-"});
    repo.CommitFile("f.txt", twoBlocks("ours1", "ours2"), "ours");
    ASSERT_NE(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
    open(repo.Root());
    app_->openConflictBlocks("f.txt");
    host_.Drain();
    ASSERT_EQ(app_->conflictBlocks.size(), 2u);
    const model::ConflictBlock b = app_->conflictBlocks[0];
    EXPECT_TRUE(b.HasBase);
    // The base text comes without its line end. Both styles give the same base here, and the sides
    // share no lines that zdiff3 could move out of the block.
    EXPECT_EQ(b.Base, "A");
    const ConflictCardView v = conflictCardView(b, 0);
    EXPECT_TRUE(v.baseShown);
    EXPECT_EQ(v.basePreview, "A");
    app_->chooseConflictBlock(b, "base");
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    ASSERT_EQ(app_->conflictBlocks.size(), 1u);
    // Six bytes, "l1\n", "A\n" and the "l" of l3, show that the markers around the first block are
    // gone; the second block still has its own.
    EXPECT_EQ(repo.Read("f.txt").substr(0, 6), "l1\nA\nl");
  }
}

TEST_F(ConflictRepoTest, DeletedOnTheirSideShowsTheUnmergedCardAndAcceptsTheDeletion) {
  repo_.CommitFile("f.txt", "one\n", "base");
  repo_.Git({"checkout", "-q", "-b", "topic"});
  // One side deletes and the other edits, so Git leaves the edited file without markers: no blocks
  // to show, though the index still has the path unmerged.
  repo_.Git({"rm", "-q", "f.txt"});
  repo_.Commit("delete");
  repo_.Git({"checkout", "-q", "-"});
  repo_.CommitFile("f.txt", "changed\n", "ours");
  merge();
  openBlocks();
  EXPECT_TRUE(app_->conflictBlocks.empty());
  EXPECT_TRUE(app_->conflictInfo.Unmerged);
  EXPECT_FALSE(app_->conflictResolved);
  const ConflictUnmergedView v = conflictUnmergedView(app_->conflictInfo);
  EXPECT_EQ(v.text, L::WorkbenchConflictDeletedTheirs());
  ASSERT_EQ(v.buttons.size(), 2u);
  // The choice is taken from the button rather than spelled out, which also proves that the view
  // offers a word the service accepts.
  app_->resolveConflictFromModal(v.buttons[1].choice);  // "Accept deletion"
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  // Resolving the whole file from the modal closes the resolver, unlike the last block's change,
  // which leaves it open on its resolved line.
  EXPECT_FALSE(app_->conflictOpen);
  EXPECT_TRUE(app_->conflictResolved);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictResolved());
  EXPECT_FALSE(std::filesystem::exists(repo_.Path("f.txt")));
  EXPECT_FALSE(unmerged("f.txt"));
}

TEST_F(ConflictRepoTest, BinaryConflictOpensTheEditorWithoutPreviewsOrHandEditing) {
  // The explicit length keeps the NUL, at which a plain literal would end. With it Git treats the
  // file as binary and writes no markers.
  repo_.CommitFile("b.bin", std::string("base\0", 5), "base");
  repo_.Git({"checkout", "-q", "-b", "topic"});
  repo_.CommitFile("b.bin", std::string("theirs\0", 7), "theirs");
  repo_.Git({"checkout", "-q", "-"});
  repo_.CommitFile("b.bin", std::string("ours\0", 5), "ours");
  merge();
  openBlocks("b.bin");
  EXPECT_TRUE(app_->conflictBlocks.empty());
  EXPECT_EQ(conflictUnmergedView(app_->conflictInfo).text, L::WorkbenchConflictNoMarkers());
  app_->openConflictEditor();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->conflictEditorOpen);
  EXPECT_FALSE(app_->conflictOpen);
  EXPECT_TRUE(app_->conflictSides.Binary);
  EXPECT_FALSE(app_->conflictEditorHandEditable());
  // an edit coming back from the widget cannot rewrite the bytes
  app_->setConflictEditorEdited("ours?");
  // On a binary conflict Git leaves our version in the worktree, so the editor holds these five
  // bytes, NUL included.
  EXPECT_EQ(app_->conflictEditorText, std::string("ours\0", 5));
  // Cancelling leads back to the resolver, which opening the editor had closed.
  app_->cancelConflictEditor();
  EXPECT_TRUE(app_->conflictOpen);
  EXPECT_FALSE(app_->conflictEditorOpen);
}

TEST_F(ConflictRepoTest, CRLFFileTakesDraftsAndEditedTextBackWithCRLF) {
  conflictMerge("\r\n");
  openBlocks();
  ASSERT_EQ(app_->conflictBlocks.size(), 2u);
  // The card's lines carry no CR, though the block's bytes do.
  EXPECT_EQ(conflictCardView(app_->conflictBlocks[0], 0).ours.lines,
            (std::vector<std::string>{"ours1"}));
  app_->appendConflictLine(0, "ours1");
  app_->appendConflictLine(0, "theirs1");
  app_->applyConflictDraft(0, app_->conflictBlocks[0]);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_EQ(app_->conflictBlocks.size(), 1u);
  const std::string after = repo_.Read("f.txt");
  // The draft "ours1\ntheirs1" is sent as "ours1\r\ntheirs1\r", and the last CR meets the line
  // feed that ends the block in the file. Without that CR, theirs1 would end in a bare line feed.
  EXPECT_NE(after.find("l1\r\nours1\r\ntheirs1\r\nl3\r\n"), std::string::npos) << after;

  // the whole-file editor shows it without CR and saves it with CRLF
  app_->openConflictEditor();
  host_.Drain();
  ASSERT_TRUE(app_->conflictEditorOpen);
  const std::string shown = app_->conflictEditorShown();
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  // The edited text has LF ends, as the widget gives it, and also replaces the second block, so
  // the save leaves no markers and resolves the file.
  app_->setConflictEditorEdited(twoBlocks("ours1\ntheirs1", "both2"));
  app_->saveConflictEditor();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->conflictResolved);
  EXPECT_EQ(repo_.Read("f.txt"), twoBlocks("ours1\r\ntheirs1", "both2", "\r\n"));
  EXPECT_FALSE(unmerged("f.txt"));
}

TEST_F(ConflictRepoTest, BytesNotUTF8KeepSideChoicesAndNoHandEditing) {
  // The bytes 0xff and 0xfe never occur in UTF-8. There is no NUL among them, so Git still merges
  // the file as text and writes two blocks.
  conflictMerge("\n", "ours\xff", "theirs\xfe");
  openBlocks();
  ASSERT_EQ(app_->conflictBlocks.size(), 2u);
  EXPECT_FALSE(app_->conflictHandEditable());
  app_->conflictDrafts[0] = "typed";
  app_->applyConflictDraft(0, app_->conflictBlocks[0]);
  EXPECT_FALSE(app_->conflictBusy);  // refused before any task
  app_->chooseConflictBlock(app_->conflictBlocks[0], "theirs");
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_EQ(app_->conflictBlocks.size(), 1u);
  // Eleven bytes: three for "l1\n", six for "theirs", then 0xfe and the line feed. The side was
  // written byte for byte.
  EXPECT_EQ(repo_.Read("f.txt").substr(0, 11), "l1\ntheirs\xfe\n");
}

TEST_F(ConflictRepoTest, EditorSavesPartiallyAndRefusesACutSide) {
  // ours carries a side longer than the preview's cap
  const std::string big(300 * 1024, 'x');
  conflictMerge("\n", big);
  openBlocks();
  app_->openConflictEditor();
  host_.Drain();
  ASSERT_TRUE(app_->conflictEditorOpen);
  EXPECT_TRUE(app_->conflictSides.Truncated);
  EXPECT_FALSE(app_->conflictEditorSideUsable());
  const std::string before = app_->conflictEditorText;
  // A cut preview lacks the rest of the side, so putting it in would lose bytes; the call must
  // leave the text alone.
  app_->useConflictEditorSide(true);
  EXPECT_EQ(app_->conflictEditorText, before);

  // the first block written by hand: one block left
  std::string text = before;
  const size_t start = text.find("<<<<<<<");
  // The end is the line feed after the closing marker's line, and it is not replaced, so "hand"
  // becomes a line of its own.
  const size_t end = text.find('\n', text.find(">>>>>>>", start));
  text.replace(start, end - start, "hand");
  app_->setConflictEditorEdited(text);
  app_->saveConflictEditor();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->conflictEditorOpen);
  EXPECT_TRUE(app_->conflictOpen);
  EXPECT_EQ(app_->conflictBlocks.size(), 1u);
  // The "1" is the number of blocks left, the same one the reopened resolver lists above.
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictEditorPartial("1"));
  EXPECT_TRUE(unmerged("f.txt"));
}

TEST_F(ConflictRepoTest, LateCompletionsChangeNothingButTheBusyFlag) {
  conflictMerge();
  open(repo_.Root());
  struct Case {
    std::string name;
    std::function<void(Record&)> moveOn;
  };
  // Each moveOn runs between the start of a task and the Drain that lands it, and breaks one
  // condition a completion checks: resolver open, same path, same repository.
  const std::vector<Case> cases = {
      {"closed", [](Record& a) { a.closeConflictBlocks(); }},
      {"other path", [](Record& a) { a.conflictPath = "other.txt"; }},
      {"other repository", [](Record& a) { a.gitRepo->ID = "elsewhere"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One case overwrites the repository's ID, so it is put back after each of the three steps;
    // otherwise the next step would start under the wrong ID.
    const std::string id = app_->gitRepo->ID;
    // the load
    app_->openConflictBlocks("f.txt");
    c.moveOn(*app_);
    host_.Drain();
    EXPECT_FALSE(app_->conflictBusy);
    EXPECT_TRUE(app_->conflictBlocks.empty());
    app_->gitRepo->ID = id;
    // a block change
    app_->openConflictBlocks("f.txt");
    host_.Drain();
    ASSERT_EQ(app_->conflictBlocks.size(), 2u);
    app_->chooseConflictBlock(app_->conflictBlocks[0], "ours");
    c.moveOn(*app_);
    host_.Drain();
    EXPECT_FALSE(app_->conflictBusy);
    // Two blocks remain because the result was not adopted, while the busy flag is still cleared,
    // or the screen would stay locked.
    EXPECT_EQ(app_->conflictBlocks.size(), 2u);
    app_->gitRepo->ID = id;
    // the editor's load looks at repository and path only
    app_->openConflictBlocks("f.txt");
    host_.Drain();
    app_->openConflictEditor();
    c.moveOn(*app_);
    host_.Drain();
    EXPECT_FALSE(app_->conflictEditorBusy);
    // Closing the resolver does not stop the editor from opening, since path and repository still
    // match; the other two cases drop the load.
    EXPECT_EQ(app_->conflictEditorOpen, c.name == "closed");
    app_->conflictEditorOpen = false;
    app_->gitRepo->ID = id;
    // The block change can reach the disk even though its completion was dropped. "checkout -m"
    // rebuilds the conflicted file from the index stages, which are still there because one of the
    // two blocks was left unresolved.
    repo_.Git({"checkout", "-q", "-m", "--", "f.txt"});  // markers back for the next case
  }
}

TEST_F(ConflictRepoTest, ResolvingAWholeFileFromTheChangeList) {
  conflictMerge();
  open(repo_.Root());
  // Asked as a request with no resolver open, so this also covers the handler and its mapping of
  // Both to the service's word.
  app_->requests.ask(conflicts::Resolve{"f.txt", conflicts::ResolveSide::Both});
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  // Both keeps ours first, then theirs, in each block.
  EXPECT_EQ(repo_.Read("f.txt"), twoBlocks("ours1\ntheirs1", "ours2\ntheirs2"));
  EXPECT_FALSE(unmerged("f.txt"));
  // a failure reaches the banner
  app_->resolveConflictPath("f.txt", "both");
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
}

// Each side a whole-file resolve offers is the one the file keeps.
TEST_F(ConflictRepoTest, AWholeFileResolveKeepsTheSideAsked) {
  using conflicts::ResolveSide;
  const struct {
    const char* name;
    ResolveSide side;
    std::string want;
  } cases[] = {
      {"ours", ResolveSide::Ours, twoBlocks("ours1", "ours2")},
      {"theirs", ResolveSide::Theirs, twoBlocks("theirs1", "theirs2")},
      {"both", ResolveSide::Both, twoBlocks("ours1\ntheirs1", "ours2\ntheirs2")},
  };
  conflictMerge();
  open(repo_.Root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_->requests.ask(conflicts::Resolve{"f.txt", c.side});
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(repo_.Read("f.txt"), c.want);
    EXPECT_FALSE(unmerged("f.txt"));
    // A hard reset drops the resolved file and ends the merge, so the next round can run the same
    // merge again from the ours commit.
    repo_.Git({"reset", "-q", "--hard"});
    merge();
  }
}

// "Use both" on a file Git wrote no markers into says so and leaves the file
// and the index as they were.
TEST_F(ConflictRepoTest, UseBothWithoutMarkersSaysWhyAndChangesNothing) {
  const struct {
    const char* name;
    std::string ours, theirs;  // empty: that side deletes f.bin
  } cases[] = {
      {"binary", std::string("ours\0", 5), std::string("theirs\0", 7)},
      {"deleted on ours", "", "theirs\n"},
      {"deleted on theirs", "ours\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.CommitFile("f.bin", "base\n", "base");
    repo.Git({"checkout", "-q", "-b", "topic"});
    // The order matters: main comes last, so the merge below runs on main and its content is the
    // "ours" side.
    for (const auto& [branch, content] : {std::pair{"topic", c.theirs}, {"main", c.ours}}) {
      repo.Git({"checkout", "-q", branch});
      if (content.empty()) {
        repo.Git({"rm", "-q", "f.bin"});
        repo.Commit("delete");
      } else {
        repo.CommitFile("f.bin", content, "change");
      }
    }
    ASSERT_NE(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
    // Both snapshots are taken after the merge stopped and before the request, so they hold the
    // conflicted state that must survive.
    const std::string file = repo.Read("f.bin");
    // "-s" prints mode, object and stage of each entry, so an equal listing means that the
    // conflict stages were not touched either.
    const std::string index = repo.Git({"ls-files", "-s"});
    open(repo.Root());
    app_->requests.ask(conflicts::Resolve{"f.bin", conflicts::ResolveSide::Both});
    host_.Drain();
    EXPECT_EQ(app_->errorMsg(), L::ErrorsGitConflictBoth());
    EXPECT_EQ(repo.Read("f.bin"), file);
    EXPECT_EQ(repo.Git({"ls-files", "-s"}), index);
  }
}

}  // namespace
}  // namespace larkspire::views
