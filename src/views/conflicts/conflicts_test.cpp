// The resolver's rules without Git: previews, list heights, drafts that follow
// their blocks, line ends, what the cards and the unmerged card show, the
// next conflicted file, and the guards of every completion.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

model::ConflictBlock block(std::string id, std::string ours = "a", std::string theirs = "b") {
  model::ConflictBlock b;
  b.ID = std::move(id);
  b.StartLine = 3;
  b.Ours = std::move(ours);
  b.Theirs = std::move(theirs);
  return b;
}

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
  EXPECT_TRUE(conflictBlockCRLF(block("a", "x\r", "y\r\nz\r")));
  EXPECT_FALSE(conflictBlockCRLF(block("a", "x", "y\nz")));
  const std::vector<std::tuple<std::string, bool, std::string>> drafts = {
      {"\n  one\ntwo  \n\n", false, "one\ntwo"},
      {"\n  one\ntwo  \n\n", true, "one\r\ntwo\r"},
      {"solo", true, "solo\r"},
  };
  for (const auto& [draft, crlf, want] : drafts) {
    EXPECT_EQ(conflictDraftToSend(draft, crlf), want) << draft << crlf;
  }
  EXPECT_TRUE(conflictHandEditable("plain \xe4\xb8\xad"));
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
  b.Ours = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r";
  b.Theirs = "  ";
  b.TheirsLabel = "topic";
  const ConflictCardView v = conflictCardView(b, 1);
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
  b.Theirs = std::string("x\0y", 3);
  EXPECT_FALSE(conflictCardView(b, 0).handEditable);
}

// A window's state with a repository shown and no Git service: only the
// rules that need no task.
class ConflictAppTest : public ::testing::Test {
 protected:
  ConflictAppTest() : app_(newTestApp(&host_)) {
    model::Repo repo;
    repo.ID = "r1";
    repo.Root = "/tmp/r1";
    app_->gitRepo = repo;
  }
  // Status changes and change-list rows: paths with a conflict flag; a
  // header row first.
  void rows(const std::vector<std::pair<std::string, bool>>& changes, std::vector<int> shown) {
    model::Worktree s;
    for (const auto& [path, conflict] : changes) {
      model::Change c;
      c.Path = path;
      c.Conflict = conflict;
      s.Changes.push_back(c);
    }
    app_->gitStatus = s;
    app_->gitRows.clear();
    workbenchRow header;
    header.Header = "Conflicts";
    header.Path = "group:2";
    app_->gitRows.push_back(header);
    for (int i : shown) {
      workbenchRow r;
      r.Path = changes[static_cast<size_t>(i)].first;
      r.Change = i;
      app_->gitRows.push_back(r);
    }
  }
  std::string selected() const {
    if (app_->gitSelected < 0) return "";
    return app_->gitRows[static_cast<size_t>(app_->gitSelected)].Path;
  }

  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(ConflictAppTest, AppendingLinesBuildsTheDraft) {
  app_->appendConflictLine(-1, "x");
  EXPECT_TRUE(app_->conflictDrafts.empty());
  app_->appendConflictLine(2, "first");
  EXPECT_EQ(app_->conflictDrafts, (std::vector<std::string>{"", "", "first"}));
  app_->appendConflictLine(2, "second");
  EXPECT_EQ(app_->conflictDrafts[2], "first\nsecond");
}

TEST_F(ConflictAppTest, AdjacentConflictWrapsAndSkipsHiddenRows) {
  // changes 0 and 2 and 3 are conflicted; 1 is not
  rows({{"a", true}, {"b", false}, {"c", true}, {"d", true}}, {0, 1, 2, 3});
  struct Case {
    std::string from;  // selected path, "" none
    int delta;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", +1, "a"},  {"", -1, "a"},  {"a", +1, "c"}, {"d", +1, "a"},
      {"a", -1, "d"}, {"c", -1, "a"}, {"b", -1, "a"},
  };
  for (const Case& c : cases) {
    app_->gitSelected = -1;
    app_->gitSelectedPath.clear();
    for (size_t i = 0; i < app_->gitRows.size(); ++i) {
      if (!c.from.empty() && app_->gitRows[i].Path == c.from) {
        app_->gitSelected = static_cast<int>(i);
        app_->gitSelectedPath = c.from;
      }
    }
    app_->selectAdjacentConflict(c.delta);
    EXPECT_EQ(selected(), c.want) << c.from << " " << c.delta;
  }
  // the header row selected counts as nothing selected
  app_->gitSelected = 0;
  app_->gitSelectedPath.clear();
  app_->selectAdjacentConflict(-1);
  EXPECT_EQ(selected(), "a");
  // the target hidden (filtered out): the selection stays
  rows({{"a", true}, {"b", false}, {"c", true}}, {0, 1});
  app_->gitSelected = 1;
  app_->gitSelectedPath = "a";
  app_->selectAdjacentConflict(+1);
  EXPECT_EQ(selected(), "a");
  // no conflicted change: nothing
  rows({{"a", false}}, {0});
  app_->gitSelected = 1;
  app_->gitSelectedPath = "a";
  app_->selectAdjacentConflict(+1);
  EXPECT_EQ(selected(), "a");
}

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
