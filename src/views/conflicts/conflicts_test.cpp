// The resolver's rules without Git: previews, list heights, drafts that follow
// their blocks, line ends, what the cards and the unmerged card show, the
// next conflicted file, and the guards of every completion.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/conflicts/conflicts_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Runs the resolver's text and view helpers on small literal inputs, then drives the part itself
// through a fixture that holds a repository. The first five tests need no window state: they call
// free functions and compare the returned value or view. The last three work on app_, the part
// under test, and read its public fields after a call or a repository event. Blocks come from the
// helper below, which fixes StartLine at 3 and gives both sides a short text, so a test sets only
// the fields it is about.
model::ConflictBlock block(std::string id, std::string ours = "a", std::string theirs = "b") {
  model::ConflictBlock b;
  b.ID = std::move(id);
  b.StartLine = 3;
  b.Ours = std::move(ours);
  b.Theirs = std::move(theirs);
  return b;
}

// Blank text, even if it holds spaces or line breaks, previews as a dash. Five lines with a limit
// of four give four lines and an ellipsis on a line of its own, while a final line break alone
// adds none. The list height grows with the block count and stops at 500 from three blocks on.
TEST(ConflictRows, PreviewAndListHeight) {
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"", 4, "\u2014"},           {" \n\t", 4, "\u2014"},
      {"a\nb", 4, "a\nb"},         {"1\n2\n3\n4\n5", 4, "1\n2\n3\n4\n\u2026"},
      {"1\r\n2\r\n", 4, "1\n2\n"},
  };
  for (const auto& [text, n, want] : cases) EXPECT_EQ(conflictPreview(text, n), want) << text;
  EXPECT_EQ(conflictListHeight(1), 360);
  EXPECT_EQ(conflictListHeight(2), 460);
  EXPECT_EQ(conflictListHeight(3), 500);
  EXPECT_EQ(conflictListHeight(1000), 500);
}

TEST(ConflictRows, DraftsFollowTheirBlocksById) {
  const std::vector<model::ConflictBlock> before = {block("a"), block("b"), block("c")};
  // b went; c moved up and keeps its draft; a new block d starts empty; a
  // shorter draft list than blocks is fine.
  EXPECT_EQ(carryConflictDrafts(before, {"da", "db", "dc"}, {block("a"), block("c"), block("d")}),
            (std::vector<std::string>{"da", "dc", ""}));
  // Block c was third, beyond the single draft given, so it starts empty; a takes "da" along to
  // its new second place.
  EXPECT_EQ(carryConflictDrafts(before, {"da"}, {block("c"), block("a")}),
            (std::vector<std::string>{"", "da"}));
  // two blocks of one id: the first old one with a draft position gives it
  EXPECT_EQ(carryConflictDrafts({block("x"), block("x")}, {"first", "second"}, {block("x")}),
            (std::vector<std::string>{"first"}));
}

TEST(ConflictRows, LineEnds) {
  EXPECT_TRUE(conflictTextCRLF("a\r\nb\r\n"));
  EXPECT_FALSE(conflictTextCRLF("a\r\nb\n"));  // mixed stays as it is
  EXPECT_FALSE(conflictTextCRLF("ab"));
  EXPECT_EQ(conflictWithoutCR("a\r\nb\r\n"), "a\nb\n");
  EXPECT_EQ(conflictWithCRLF("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(conflictWithCRLF("a\r\nb\n"), "a\r\nb\r\n");  // never mixed
  // The last line of a side carries its CR with no LF after it, and that still counts as a CRLF
  // end.
  EXPECT_TRUE(conflictBlockCRLF(block("a", "x\r", "y\r\nz\r")));
  EXPECT_FALSE(conflictBlockCRLF(block("a", "x", "y\nz")));
  // A draft loses the white space around it before it is sent, including the first line's indent.
  // For a CRLF block the last line then gets a bare CR, matching how the sides of such a block
  // end.
  const std::vector<std::tuple<std::string, bool, std::string>> drafts = {
      {"\n  one\ntwo  \n\n", false, "one\ntwo"},
      {"\n  one\ntwo  \n\n", true, "one\r\ntwo\r"},
      {"solo", true, "solo\r"},
  };
  for (const auto& [draft, crlf, want] : drafts) {
    EXPECT_EQ(conflictDraftToSend(draft, crlf), want) << draft << crlf;
  }
  // The three bytes are one character in valid UTF-8, so text beyond ASCII stays editable by hand.
  EXPECT_TRUE(conflictHandEditable("plain \xe4\xb8\xad"));
  // The length is given because a string made from the bare literal would stop at the NUL and test
  // only "a".
  EXPECT_FALSE(conflictHandEditable(std::string("a\0b", 3)));
  EXPECT_FALSE(conflictHandEditable("bad \xff byte"));
}

TEST(ConflictRows, UnmergedCardForEachStageCase) {
  struct Case {
    model::ConflictInfo info;
    std::string text;
    std::vector<ConflictChoiceButton> buttons;
  };
  const std::string keep = L::WorkbenchConflictKeepDeletion();
  // In each row the third flag of info stands for ours and the fourth for theirs. Keeping a
  // deletion sends the name of the side that deleted the file, so with theirs gone that button
  // sends "theirs". With both gone one button is enough.
  const std::vector<Case> cases = {
      {{true, true, true, true},
       L::WorkbenchConflictNoMarkers(),
       {{L::WorkbenchUseOurs(), "ours"}, {L::WorkbenchUseTheirs(), "theirs"}}},
      {{true, true, true, false},
       L::WorkbenchConflictDeletedTheirs(),
       {{L::WorkbenchUseOurs(), "ours"}, {keep, "theirs"}}},
      {{true, true, false, true},
       L::WorkbenchConflictDeletedOurs(),
       {{keep, "ours"}, {L::WorkbenchUseTheirs(), "theirs"}}},
      {{true, true, false, false}, L::WorkbenchConflictBothDeleted(), {{keep, "ours"}}},
  };
  for (const Case& c : cases) {
    const ConflictUnmergedView v = conflictUnmergedView(c.info);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.buttons, c.buttons) << c.text;
  }
}

TEST(ConflictRows, CardShowsEightLinesWithoutCRAndTheBaseByItsSection) {
  model::ConflictBlock b = block("id");
  b.OursLabel = "HEAD";
  // Twelve lines, four more than a card shows, and the last ends in a CR without LF.
  b.Ours = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r";
  b.Theirs = "  ";
  b.TheirsLabel = "topic";
  const ConflictCardView v = conflictCardView(b, 1);
  // Index 1 is shown as block 2, and the 3 is the StartLine set by the helper.
  EXPECT_EQ(v.header, L::WorkbenchConflictBlock("2", "3"));
  EXPECT_EQ(v.ours.lines, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_TRUE(v.ours.more);
  EXPECT_EQ(v.ours.label, "HEAD");
  EXPECT_TRUE(v.theirs.blank);
  EXPECT_TRUE(v.theirs.lines.empty());
  EXPECT_FALSE(v.baseShown);
  // an unlabelled, empty base section still shows, titled "base"
  b.HasBase = true;
  const ConflictCardView withBase = conflictCardView(b, 0);
  EXPECT_TRUE(withBase.baseShown);
  EXPECT_EQ(withBase.baseTitle, L::WorkbenchConflictBase(std::string("base")));
  EXPECT_EQ(withBase.basePreview, "\u2014");
  EXPECT_TRUE(withBase.handEditable);
  // A NUL in one side is enough to rule out editing the block by hand, though the other side is
  // plain text.
  b.Theirs = std::string("x\0y", 3);
  EXPECT_FALSE(conflictCardView(b, 0).handEditable);
}

// A window's state with a repository shown and no Git service: only the
// rules that need no task.
class ConflictAppTest : public PartTest<ConflictsPart, registerConflicts> {
 protected:
  // The repository is set directly on the part, since opening a file is refused without one.
  ConflictAppTest() {
    model::Repo repo;
    repo.ID = "r1";
    repo.Root = "/tmp/r1";
    app_->gitRepo = repo;
  }
};

// A negative index is ignored. Index 2 on an empty list fills the places before it with empty
// drafts, and a line break goes between lines but not before the first.
TEST_F(ConflictAppTest, AppendingLinesBuildsTheDraft) {
  app_->appendConflictLine(-1, "x");
  EXPECT_TRUE(app_->conflictDrafts.empty());
  app_->appendConflictLine(2, "first");
  EXPECT_EQ(app_->conflictDrafts, (std::vector<std::string>{"", "", "first"}));
  app_->appendConflictLine(2, "second");
  EXPECT_EQ(app_->conflictDrafts[2], "first\nsecond");
}

// A path of spaces counts as no path. The second call has a usable path, so there it is the
// missing repository that stops it.
TEST_F(ConflictAppTest, OpeningNeedsAPathAndARepository) {
  app_->openConflictBlocks("   ");
  EXPECT_FALSE(app_->conflictOpen);
  app_->gitRepo.reset();
  app_->openConflictBlocks("a.txt");
  EXPECT_FALSE(app_->conflictOpen);
}

TEST_F(ConflictAppTest, ARepositoryResetClosesBothModals) {
  app_->conflictOpen = true;
  app_->conflictEditorOpen = true;
  app_->conflictPath = "a.txt";
  app_->conflictBlocks = {block("a")};
  app_->conflictDrafts = {"d"};
  app_->conflictEditorText = "text";
  // Taken before the event, because the editor modal sets its text again only when this number
  // differs from the one it last showed.
  const uint64_t revision = app_->conflictEditorTextRevision;
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->conflictOpen);
  EXPECT_FALSE(app_->conflictEditorOpen);
  EXPECT_TRUE(app_->conflictPath.empty());
  EXPECT_TRUE(app_->conflictBlocks.empty());
  EXPECT_TRUE(app_->conflictDrafts.empty());
  EXPECT_TRUE(app_->conflictEditorText.empty());
  EXPECT_NE(app_->conflictEditorTextRevision, revision);  // the editor widget shows the text afresh
}

}  // namespace
}  // namespace larkspire::views
