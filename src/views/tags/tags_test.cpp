// The Tags dialog's rules without Git: the filter and its clamp, the cut of
// a target, the remote fallback, the verification labels, the create
// button's rules, the delete-many tally, the confirmations and what a
// repository switch leaves.

#include <gtest/gtest.h>

#include <set>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "model/web_links.h"
#include "views/session/part_fixture.h"
#include "views/tags/confirms.h"
#include "views/tags/requests.h"
#include "views/tags/tags_part.h"
#include "views/tags/tags_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

TEST(TagFilter, KeepsListOrderAndMatchesNamesLowerCased) {
  // The wanted numbers are positions in this list, which mixes cases and holds non-ASCII letters
  // to exercise the lower-casing on both sides.
  const auto tags = tagsNamed({"v1.0", "V1.1-RC", "release-2", "v2.0", "Ünïcode"});
  const struct {
    const char* search;
    std::vector<int> want;
  } cases[] = {
      {"", {0, 1, 2, 3, 4}}, {"   ", {0, 1, 2, 3, 4}},
      {"v1", {0, 1}},        {"  RC \t", {1}},
      {"2", {2, 3}},         {"Ünï", {4}},
      {"CODE", {4}},         {"nothing-here", {}},
      {".", {0, 1, 3}},
  };
  // The search is plain text found anywhere in the name: 2 matches release-2 and v2.0, and the dot
  // matches the three names that contain one, not every name as a pattern would.
  for (const auto& c : cases) {
    EXPECT_EQ(filterTagIndexes(tags, c.search), c.want) << "'" << c.search << "'";
  }
}

TEST(TagFilter, ClampKeepsInsideAndPullsBackPastTheEnd) {
  const struct {
    int selected, count, want;
  } cases[] = {
      {0, 5, 0}, {4, 5, 4}, {5, 5, 4}, {99, 5, 4}, {3, 0, -1}, {0, 0, -1}, {-1, 3, -1}, {-1, 0, -1},
  };
  // 5 of 5 is one past the end and becomes 4. -1 of 3 stays -1, so a missing selection is never
  // turned into the first row, while 0 of 0 becomes -1 because no row is left.
  for (const auto& c : cases) {
    EXPECT_EQ(clampTagSelected(c.selected, c.count), c.want) << c.selected << " of " << c.count;
  }
}

TEST(TagTarget, CutsAtTwelveCharactersNotBytes) {
  const struct {
    const char* target;
    const char* want;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef01234567", "0123456789ab"},
      {"  0123456789abcdef \n", "0123456789ab"},
      {"HEAD~2", "HEAD~2"},
      {"", ""},
      {"   ", ""},
      {"标签标签标签标签标签标签标签", "标签标签标签标签标签标签"},
      {"v1-发布-候选版本-第二", "v1-发布-候选版本-第"},
  };
  // The repeated two-character text has 14 characters of three bytes each in UTF-8; 12 of them are
  // kept, which is 36 bytes. A cut at 12 bytes would leave four. The mixed text counts ASCII and
  // Chinese characters alike and loses just its thirteenth.
  for (const auto& c : cases) EXPECT_EQ(tagTargetShort(c.target), c.want) << c.target;
}

TEST(TagRemote, AChosenRemoteThatIsGoneFallsBackToTheFirst) {
  const struct {
    const char* name;
    std::vector<model::Remote> remotes;
    const char* chosen;
    const char* want;
  } cases[] = {
      {"chosen and there", remotesNamed({"origin", "fork"}), "fork", "fork"},
      {"nothing chosen", remotesNamed({"upstream", "origin"}), "", "upstream"},
      {"chosen one deleted", remotesNamed({"origin", "fork"}), "old", "origin"},
      {"case counts", remotesNamed({"origin", "Fork"}), "fork", "origin"},
      {"no remotes", {}, "origin", ""},
  };
  // The fallback goes by list order and not by name: upstream wins over origin when it comes
  // first. Names compare with their case, so fork does not find Fork.
  for (const auto& c : cases) {
    EXPECT_EQ(tagRemoteChoice(c.remotes, c.chosen), c.want) << c.name;
  }
}

TEST(TagVerifyLabel, FromTheStatusLetterAlone) {
  const struct {
    const char* status;
    bool good;
    std::string label;
    TagVerifyTone tone;
  } cases[] = {
      {"G", false, L::WorkbenchTagSignatureGood(), TagVerifyTone::Success},
      {"B", true, L::WorkbenchTagSignatureBad(), TagVerifyTone::Danger},
      {"N", false, L::WorkbenchTagSignatureNone(), TagVerifyTone::Warning},
      {"E", false, L::WorkbenchTagSignatureUnknown(), TagVerifyTone::Warning},
      {"", true, L::WorkbenchTagSignatureUnknown(), TagVerifyTone::Warning},
      {"g", false, L::WorkbenchTagSignatureUnknown(), TagVerifyTone::Warning},
  };
  // Good is set against the status in several cases, to show that it is ignored: G with false is
  // still a success and B with true still a danger. An empty status or a lower-case g counts as
  // unknown.
  for (const auto& c : cases) {
    model::TagVerification v;
    v.Status = c.status;
    v.Good = c.good;
    EXPECT_EQ(tagVerifyLabel(v), c.label) << "'" << c.status << "'";
    EXPECT_EQ(tagVerifyTone(v), c.tone) << "'" << c.status << "'";
  }
}

TEST(TagDeleteMany, TriesEveryNameCountsAndKeepsTheFirstError) {
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::set<std::string> failing;
    int deleted;
    const char* first;  // name in the first error; empty for none
  } cases[] = {
      {"all succeed", {"a", "b", "c"}, {}, 3, ""},
      {"the second fails", {"a", "b", "c"}, {"b"}, 2, "b"},
      {"first and last fail", {"a", "b", "c"}, {"a", "c"}, 1, "a"},
      {"all fail", {"a", "b"}, {"a", "b"}, 0, "a"},
      {"nothing asked", {}, {}, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tried;
    // Records each call, so the check on tried proves both the order and that a failure does not
    // end the loop. When a and c fail, b is still deleted: the count is 1 and the error is a's,
    // with c's dropped.
    const TagDeleteTally got = deleteEachTag(c.names, [&](const std::string& n) -> base::Err {
      tried.push_back(n);
      if (c.failing.contains(n)) return base::New("cannot delete " + n);
      return nullptr;
    });
    EXPECT_EQ(tried, c.names) << c.name;
    EXPECT_EQ(got.deleted, c.deleted) << c.name;
    // *c.first is the terminator for an empty string, which stands for no error; what() of an
    // unset error must then be empty.
    EXPECT_EQ(got.first.what(), *c.first ? "cannot delete " + std::string(c.first) : std::string())
        << c.name;
  }
}

class TagsAppTest : public PartTest<TagsPart, registerTags> {
 protected:
  // Sets the shown repository directly; no load is started and no event published.
  void showRepo() {
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app_->gitRepo = repo;
  }
};

TEST_F(TagsAppTest, CreateNeedsANameAndASignedTagAMessage) {
  const struct {
    const char* name;
    const char* message;
    bool annotate, sign, want;
  } cases[] = {
      {"v1", "", false, false, true},     {"  ", "", false, false, false},
      {"v1", "", true, false, true},      {"v1", "", false, true, false},
      {"v1", " \n", true, true, false},   {"v1", "Release", false, true, true},
      {"", "Release", true, true, false},
  };
  // An annotated tag without a message may be created, a signed one may not. A name or message
  // made of blanks counts as missing, so the message of a blank and a newline fails.
  for (const auto& c : cases) {
    app_->gitTagName = c.name;
    app_->gitTagMessage = c.message;
    app_->gitTagAnnotate = c.annotate;
    app_->gitTagSign = c.sign;
    EXPECT_EQ(app_->tagCanCreate(), c.want)
        << "'" << c.name << "' '" << c.message << "' " << c.annotate << c.sign;
  }
}

TEST_F(TagsAppTest, EachFilterEditClampsTheSelectionAndTheListStateFollowsTheFilter) {
  app_->gitTags = tagsNamed({"v1.0", "v1.1", "v2.0", "v2.1", "beta"});
  // Row 4 is beta in the full list. The filter v2 leaves v2.0 and v2.1, so the selection is pulled
  // back to row 1, which is index 3.
  app_->gitTagSelected = 4;
  app_->setTagSearch("v2");
  EXPECT_EQ(app_->gitTagSelected, 1);
  ASSERT_NE(app_->selectedTag(), nullptr);
  EXPECT_EQ(app_->selectedTag()->Name, "v2.1");
  // The list state was given callbacks and a pointer by registerTags, so it shows the new filter
  // without being told.
  EXPECT_EQ(app_->gitTagList.Count(), 2);
  EXPECT_EQ(app_->gitTagList.Key(0), "v2.0");
  app_->setTagSearch("none");
  EXPECT_EQ(app_->gitTagSelected, -1);
  EXPECT_EQ(app_->selectedTag(), nullptr);
  app_->setTagSearch("");
  // Once clamped to -1 the old row is forgotten; widening the filter again does not bring it back.
  EXPECT_EQ(app_->gitTagSelected, -1) << "clearing the filter selects nothing new";
  app_->selectTagRow(2);
  EXPECT_EQ(app_->selectedTag()->Name, "v2.0");
}

TEST_F(TagsAppTest, MultiSelectedNamesFollowTheListAndDropTagsNoLongerListed) {
  app_->gitTags = tagsNamed({"a", "b", "c", "d"});
  // gone is not in the list and must be left out of the names.
  app_->gitTagSelection = {"d", "gone", "b"};
  EXPECT_EQ(app_->selectedTagNames(), (std::vector<std::string>{"b", "d"}));
  app_->requestDeleteTags({"b"});
  EXPECT_FALSE(app_->confirmOpen()) << "one name is no delete of several";
  // Two names are enough to open the confirmation, and the payload must carry the names as they
  // were passed.
  app_->requestDeleteTags(app_->selectedTagNames());
  EXPECT_TRUE(app_->confirmOpen());
  const auto* many = app_->confirming<tags::ConfirmDeleteTags>();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->names, (std::vector<std::string>{"b", "d"}));
}

TEST_F(TagsAppTest, OpeningKeepsTheTrimmedStartPointAndASwitchEmptiesTheForm) {
  // the commit menu's "Create tag here…" passes the hash as the start point
  ASSERT_TRUE(app_->requests.ask(tags::Open{" 0123456789abcdef0123 "}));
  EXPECT_TRUE(app_->tagsOpen);
  EXPECT_EQ(app_->gitTagTarget, "0123456789abcdef0123");
  // Opening without a revision empties the start point left by the earlier request, so a later tag
  // does not land on that commit by surprise.
  app_->openTags();
  EXPECT_EQ(app_->gitTagTarget, "");

  app_->gitTagTarget = "abc";
  app_->gitTagName = "v9";
  app_->gitTagMessage = "m";
  app_->gitTagAnnotate = true;
  app_->gitTagSign = true;
  app_->gitTagSearch = "v";
  app_->gitTagSelection = {"v1", "v2"};
  app_->tagVerifyName = "v1";
  app_->tagVerify.Status = "G";
  app_->tagRenameOpen = true;
  app_->tagRenameFrom = app_->tagRenameTo = "v1";
  // Runs the handler registerTags put on the closed event, which is resetTags.
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->tagsOpen);
  EXPECT_FALSE(app_->tagRenameOpen);
  EXPECT_EQ(app_->gitTagTarget + app_->gitTagName + app_->gitTagMessage, "");
  EXPECT_FALSE(app_->gitTagSign);
  EXPECT_TRUE(app_->gitTagSelection.empty());
  // The verification goes together with its name; a status left behind would otherwise belong to
  // no tag.
  EXPECT_EQ(app_->tagVerifyName + app_->tagVerify.Status + app_->tagRenameFrom, "");
  EXPECT_EQ(app_->gitTagSearch, "v") << "the filter stays";
}

TEST_F(TagsAppTest, WebLinkOfTheSelectedTagOrTheMissingToast) {
  showRepo();
  app_->gitTags = tagsNamed({"v1.0"});
  app_->gitTagSelected = 0;
  app_->copyTagLink();
  // The repository has no remotes yet, so there is no link: the toast says so and the clipboard
  // stays untouched.
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchOpenCommitMissing());
  EXPECT_TRUE(host_.copied.empty());
  model::Remote r;
  r.Name = "origin";
  r.FetchURL = "git@github.com:acme/app.git";
  app_->gitRemotes = {r};
  const std::string link = app_->tagWebLink();
  // The link is built from the remote's fetch URL, here in SSH form, and the tag's name.
  EXPECT_EQ(link, model::TagBrowserURL(r.FetchURL, "v1.0"));
  ASSERT_FALSE(link.empty());
  app_->copyTagLink();
  EXPECT_EQ(host_.copied, std::vector<std::string>{link});
  app_->openTagOnRemote();
  EXPECT_EQ(host_.openedURLs, std::vector<std::string>{link});
  // The remote is still there, so an empty link now can come only from the missing selection.
  app_->gitTagSelected = -1;
  EXPECT_EQ(app_->tagWebLink(), "");
}

}  // namespace
}  // namespace larkspire::views
