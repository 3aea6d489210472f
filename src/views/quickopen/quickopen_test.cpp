// Quick open on its part alone, without Qt: the path score and the ranking
// with their worked values, the fast ranking against the plain one, the
// recent files, the selection, list loads with their sequence and cancel,
// showing a row in the Files tab, and the Files-tab target of a repository
// opened at a subfolder.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/quickopen/quickopen_fixture.h"
#include "views/quickopen/quickopen_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using Paths = std::vector<std::string>;

// The ranking compares these numbers, so changing a weight shifts the order of rows as well as
// this table. A hit in the file name far outweighs one in a folder: "util" scores 7,479 in
// lib/netutil.ts but 4,399 in netutil/x.ts, and letters scattered over folders, as in u/t/i/l.txt,
// still match with 2,441.
TEST(QuickMatchScore, WorkedValues) {
  struct Case {
    const char* query;
    const char* path;
    int score;
    bool matched;
  } cases[] = {
      {"util", "util.ts", 9570, true},
      {"util", "src/util.ts", 9569, true},
      {"util", "docs/util.md", 9569, true},
      {"util", "lib/netutil.ts", 7479, true},
      {"util", "netutil/x.ts", 4399, true},
      {"util", "u/t/i/l.txt", 2441, true},
      {"us", "src/util.ts", 3219, true},
      {"  UTIL ", "Util.TS", 9570, true},  // trimmed, any case
      {"", "anything", 0, true},
      {" \t", "anything", 0, true},
      {"lut", "util.ts", 0, false},  // out of order
      {"utilx", "util.ts", 0, false},
      // Characters, not bytes: "é" is one character, upper-case folds.
      {"É", "café.md", 2000 + 70 + 120 + 900 + (30 + 3000) + 700 - 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.path);
    EXPECT_EQ(quickMatchScore(c.query, c.path), (std::pair{c.score, c.matched}));
  }
}

TEST(RankQuickFiles, EmptyQueryListsRecentsFirstThenTheListUpToTheLimit) {
  Paths files = {"a.txt", "b.txt", "c.txt"};
  for (int i = 0; i < 150; ++i) files.push_back("z/" + std::to_string(1000 + i));
  // The list holds 153 files, the blank query counts as empty, and the limit 0 is out of range and
  // becomes 100. gone.txt is recent but not in the list, so it takes no row and a.txt moves up to
  // second place.
  const auto rows = rankQuickFiles(files, " ", {"b.txt", "gone.txt", "a.txt"}, 0);
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows[0], (quickRow{"b.txt", true}));
  EXPECT_EQ(rows[1], (quickRow{"a.txt", true}));
  EXPECT_EQ(rows[2], (quickRow{"c.txt", false}));
  EXPECT_EQ(rows[3], (quickRow{"z/1000", false}));
  EXPECT_EQ(rankQuickFiles(files, "", {"b.txt"}, 2),
            (std::vector<quickRow>{{"b.txt", true}, {"a.txt", false}}));
}

// util.ts leads docs/util.md by one point, 9,570 to 9,569, so the boost decides which comes first.
// In the last case the names 1 to 19 match no file, yet each takes an index, which leaves
// docs/util.md a boost of 2,600 - 475 = 2,125.
TEST(RankQuickFiles, RecentBoostAndTies) {
  const Paths files = {"docs/util.md", "lib/netutil.ts", "util.ts"};
  struct Case {
    const char* name;
    Paths recent;
    std::vector<quickRow> want;
  } cases[] = {
      {"no recents: by score",
       {},
       {{"util.ts", false}, {"docs/util.md", false}, {"lib/netutil.ts", false}}},
      // 9,569 + 2,600 = 12,169
      {"newest recent ranks first",
       {"docs/util.md"},
       {{"docs/util.md", true}, {"util.ts", false}, {"lib/netutil.ts", false}}},
      // 9,569 + 2,600 - 25 x 19 = 11,694, still first
      {"20th recent still first",
       {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
        "11", "12", "13", "14", "15", "16", "17", "18", "19", "docs/util.md"},
       {{"docs/util.md", true}, {"util.ts", false}, {"lib/netutil.ts", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rankQuickFiles(files, "util", c.recent, 100), c.want);
  }
  // Equal scores: the shorter path, then bytewise; recent rows before
  // others, the newer first.
  EXPECT_EQ(rankQuickFiles({"b/x.c", "a/x.c", "aa/x.c"}, "x.c", {}, 100),
            (std::vector<quickRow>{{"a/x.c", false}, {"b/x.c", false}, {"aa/x.c", false}}));
  const int base = quickMatchScore("q", "q1").first;
  EXPECT_EQ(quickMatchScore("q", "q2").first, base);
  EXPECT_EQ(rankQuickFiles({"q1", "q2", "q3"}, "q", {"q3"}, 100)[0], (quickRow{"q3", true}));
}

// Paths from a few folders and names, with case, blanks, separators and
// non-ASCII characters, so scores tie often.
Paths generatedPaths(std::mt19937& rng, int n) {
  const std::vector<std::string> dirs = {"",     "src/", "src/util/", "lib/net/", "Docs/",
                                         "a b/", "x_y/", "数据/",     "src\\win/"};
  const std::vector<std::string> stems = {"util",  "main",  "Net-Util",   "u", "read.me",
                                          "Ü-ber", "index", "utils_test", "a", "ab"};
  const std::vector<std::string> exts = {"", ".ts", ".md", ".cpp", ".h"};
  // The set drops duplicates, so the loop runs until n different paths exist, which needs n to
  // stay below the number of combinations; it also hands them back in bytewise order.
  std::set<std::string> out;
  while (static_cast<int>(out.size()) < n) {
    std::string p = dirs[rng() % dirs.size()] + dirs[rng() % dirs.size()] +
                    stems[rng() % stems.size()] + exts[rng() % exts.size()];
    if (rng() % 4 == 0) p += std::to_string(rng() % 50);
    out.insert(p);
  }
  return {out.begin(), out.end()};
}

// The plain ranking serves as the reference: for every list, query and limit here the fast one
// must return equal rows, marks and order included. The seed is fixed, so a failure repeats on the
// same build.
TEST(QuickRanker, EqualsThePlainRankingOnGeneratedLists) {
  std::mt19937 rng(58);
  // Each line is one run of typing. A longer query lets the ranker score only its earlier matches;
  // the steps back to "ne" and to an empty query, and "x_y" followed by "z", check that it drops
  // those matches when the query no longer extends them.
  const std::vector<std::vector<std::string>> typing = {
      {"u", "ut", "uti", "util", "util.", "util.t"},
      {"s", "sr", "src", "src/", "src/u"},
      {"n", "ne", "net", "net-", "ne"},  // back to a shorter query
      {"数", "数据"},
      {"Ü", "ü-", "ü-b"},
      {" a", " a ", "ab", "abc"},
      {"x", "x_", "x_y", "z"},
      {"", "m", "ma", ""},
  };
  for (int round = 0; round < 4; ++round) {
    Paths files = generatedPaths(rng, 300 + round * 200);
    // Rounds use 300, 500, 700 and 900 paths. The odd ones shuffle the list, because the ranker
    // keeps a flag for bytewise order and ties must fall the same way without that order.
    if (round % 2 == 1) std::shuffle(files.begin(), files.end(), rng);  // not sorted
    Paths recent;
    // Picks may repeat, and the 26 entries exceed the 20 the part keeps, so the ranker is also
    // held to the plain result for duplicates and for a file missing from the list.
    for (int i = 0; i < 25; ++i) recent.push_back(files[rng() % files.size()]);
    recent.push_back("gone/file.txt");
    // One ranker serves the whole round, so what it remembers of one query is still there for the
    // next; a new one per query would not test that.
    QuickRanker ranker(std::make_shared<const Paths>(files));
    for (const auto& keys : typing) {
      for (const std::string& q : keys) {
        for (int limit : {100, 7}) {
          SCOPED_TRACE("round " + std::to_string(round) + " query '" + q + "' limit " +
                       std::to_string(limit));
          ASSERT_EQ(ranker.rank(q, recent, limit), rankQuickFiles(files, q, recent, limit));
        }
      }
    }
  }
}

using QuickOpenApp = QuickOpenOn<PartWindow<QuickOpenPart, registerQuickOpen>>;

TEST(QuickOpenLoad, TheListIsSharedNotCopied) {
  QuickOpenApp t;
  t.setFiles({"a.txt", "b.txt"});
  t.app->openQuickOpen();
  EXPECT_TRUE(t.app->quickOpen);
  EXPECT_TRUE(t.app->quickLoading);
  t.host.Drain();
  EXPECT_FALSE(t.app->quickLoading);
  // Compares the two shared pointers, not their contents: a copied list with the same paths would
  // fail here.
  EXPECT_EQ(t.app->quickFiles, t.files->list);  // the service's own list
  EXPECT_EQ(t.rowPaths(), (Paths{"a.txt", "b.txt"}));
  EXPECT_EQ(t.app->quickRepoID, "/r");
}

TEST(QuickOpenLoad, OnlyTheLatestLoadOfTheOpenRepositoryLands) {
  QuickOpenApp t;
  t.setFiles({"old.txt"});
  t.app->openQuickOpen();
  t.setFiles({"new.txt"});
  t.app->loadQuickFiles();  // the first result is still queued
  t.host.Drain();
  EXPECT_EQ(t.rowPaths(), Paths{"new.txt"});

  // A result for a repository that is no longer open is dropped.
  t.setFiles({"other.txt"});
  t.app->loadQuickFiles();
  // The ID changes while the load is queued, without a reset, so only a check made when the result
  // lands can drop it.
  t.app->gitRepo->ID = "/elsewhere";
  t.host.Drain();
  EXPECT_EQ(*t.app->quickFiles, Paths{"new.txt"});
  EXPECT_TRUE(t.app->quickLoading);  // the dropped result changed nothing
}

// In all three cases the dialog stays open with no rows. A failed listing shows the catalog's
// message rather than the text of the error, a cancelled one shows nothing, and without a
// repository the file service isn't called at all.
TEST(QuickOpenLoad, FailuresAndNoRepository) {
  struct Case {
    const char* name;
    base::Err err;
    bool repo;
    std::string wantErr;
  } cases[] = {
      {"listing failed", apperr::New(apperr::codes::QuickOpen, "files.quick", "git ls-files: boom"),
       true, L::ErrorsQuickOpen()},
      {"cancelled: nothing shown",
       apperr::New(apperr::codes::Cancelled, "files.quick", "cancelled"), true, ""},
      {"no repository", nullptr, false, L::QuickOpenNoRepo()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuickOpenApp t;
    t.files->err = c.err;
    if (!c.repo) t.app->gitRepo.reset();
    t.app->openQuickOpen();
    t.host.Drain();
    EXPECT_TRUE(t.app->quickOpen);
    EXPECT_FALSE(t.app->quickLoading);
    EXPECT_EQ(t.app->quickErr, c.wantErr);
    EXPECT_TRUE(t.app->quickOpenRows().empty());
    EXPECT_EQ(t.files->calls, c.repo ? 1 : 0);
  }
}

// Closing must drop a load at both stages, while the listing still blocks and when its result is
// only waiting to be delivered; in neither may a list be stored. The cancel itself isn't shown as
// an error.
TEST(QuickOpenLoad, EscapeWhileLoadingCancelsAndDropsTheLateResult) {
  QuickOpenApp t(FakeHost::Run::Threads);
  t.files->block = true;
  t.app->openQuickOpen();
  ASSERT_TRUE(t.app->quickLoading);
  t.app->closeQuickOpen();  // the load's context ends; the work returns
  t.host.Drain();
  EXPECT_FALSE(t.app->quickOpen);
  EXPECT_FALSE(t.app->quickLoading);
  EXPECT_FALSE(t.app->quickFiles);
  EXPECT_TRUE(t.app->quickErr.empty());

  // A result already on its way when the dialog closed is dropped too.
  QuickOpenApp u;
  u.setFiles({"late.txt"});
  u.app->openQuickOpen();
  u.app->closeQuickOpen();
  u.host.Drain();
  EXPECT_FALSE(u.app->quickFiles);
}

TEST(QuickOpenRecents, NewestFirstOnceEachAtMostTwenty) {
  QuickOpenApp t;
  auto& a = *t.app;
  a.rememberQuickRecent("/r", "a.txt");
  a.rememberQuickRecent("/r", "b.txt");
  a.rememberQuickRecent("/r", "a.txt");
  EXPECT_EQ(a.quickRecents["/r"], (Paths{"a.txt", "b.txt"}));
  const uint64_t n = a.quickRecentsRevision;
  a.rememberQuickRecent("/r", "");
  a.rememberQuickRecent("", "c.txt");
  EXPECT_EQ(a.quickRecentsRevision, n);
  // After f17 the list holds its 20 entries; f18 pushes out b.txt, the oldest, and f19 pushes out
  // a.txt.
  for (int i = 0; i < 20; ++i) a.rememberQuickRecent("/r", "f" + std::to_string(i));
  ASSERT_EQ(a.quickRecents["/r"].size(), 20u);
  EXPECT_EQ(a.quickRecents["/r"].front(), "f19");
  EXPECT_EQ(a.quickRecents["/r"].back(), "f0");  // a.txt and b.txt dropped
}

TEST(QuickOpenSelection, StaysWithinTheRowsAndResetsOnTyping) {
  QuickOpenApp t;
  t.setFiles({"a.txt", "ab.txt", "b.txt"});
  auto& a = *t.app;
  a.openQuickOpen();
  t.host.Drain();
  a.moveQuickSelection(-1);
  EXPECT_EQ(a.quickSelected, 0);
  // Three steps down over three rows stop at index 2, the last; there is no wrap to the first row.
  a.moveQuickSelection(1);
  a.moveQuickSelection(1);
  a.moveQuickSelection(1);
  EXPECT_EQ(a.quickSelected, 2);
  EXPECT_TRUE(a.quickMove);
  a.setQuickQuery("a");
  EXPECT_EQ(a.quickSelected, 0);
  a.setQuickQuery("zzz");
  a.moveQuickSelection(1);
  EXPECT_EQ(a.quickSelected, 0);
}

TEST(QuickOpenRows, RankedAgainOnlyWhenTheKeyMoves) {
  QuickOpenApp t;
  t.setFiles({"a.txt", "b.txt"});
  auto& a = *t.app;
  a.openQuickOpen();
  t.host.Drain();
  // Computes the ranking once and stores its key. Zero bytes separate the fields, so the expected
  // string needs its length of 9 given, and the literal is split because \0 followed by a digit
  // would be read as one octal escape.
  a.quickOpenRows();
  // repository, query, file count, load sequence, recents counter
  EXPECT_EQ(a.quickRankKey, std::string("/r\0\0"
                                        "2\0"
                                        "1\0"
                                        "0",
                                        9));
  a.quickRankRows = {{"stale", false}};  // the cache answers while the key holds
  EXPECT_EQ(t.rowPaths(), Paths{"stale"});
  // Remembering a file raises the recents counter in the key from 0 to 1, so the planted row gives
  // way to a new ranking.
  a.rememberQuickRecent("/r", "b.txt");
  EXPECT_EQ(t.rowPaths(), (Paths{"b.txt", "a.txt"}));
}

TEST(QuickOpenRun, EnterShowsTheFileAndRemembersIt) {
  QuickOpenApp t;
  t.setFiles({"a/b/c.txt", "z.txt"});
  auto& a = *t.app;
  a.selectWorkbenchTab(WorkbenchTab::Changes);
  a.openQuickOpen();
  t.host.Drain();
  a.setQuickQuery("c.txt");
  a.quickOpenRun(false);
  EXPECT_FALSE(a.quickOpen);
  EXPECT_EQ(a.filesTarget, (FilesTarget{"a/b/c.txt", "a/b/c.txt", true, 0}));
  EXPECT_EQ(a.workbenchTab(), WorkbenchTab::Files);
  EXPECT_EQ(a.router.Path(), "/workbench");
  EXPECT_EQ(a.quickRecents["/r"], Paths{"a/b/c.txt"});

  // Nothing selected: nothing happens.
  a.openQuickOpen();
  t.host.Drain();
  a.setQuickQuery("nothing matches");
  const uint64_t n = a.filesTargetRevision;
  // With no matching row, Enter leaves the dialog open and the target's revision alone.
  a.quickOpenRun(false);
  EXPECT_TRUE(a.quickOpen);
  EXPECT_EQ(a.filesTargetRevision, n);
}

// A path lies in the tree only when the opened folder is a whole leading part of it: for sub,
// subway.txt merely shares letters, and sub itself isn't below the folder. With /r/ and /r/a/b the
// folder is a/b, so a/b/c gives c.
TEST(FilesTarget, ARepositoryOpenedAtASubfolder) {
  struct Case {
    const char* gitRoot;
    const char* root;
    const char* path;
    std::optional<std::string> tree;
  } cases[] = {
      {"/r", "/r", "a/b.txt", "a/b.txt"},
      {"", "/r", "a/b.txt", "a/b.txt"},
      {"/r", "/r/sub", "sub/in.txt", "in.txt"},
      {"/r", "/r/sub", "sub/deep/in.txt", "deep/in.txt"},
      {"/r", "/r/sub", "top.md", std::nullopt},
      {"/r", "/r/sub", "subway.txt", std::nullopt},
      {"/r", "/r/sub", "sub", std::nullopt},
      {"/r/", "/r/a/b", "a/b/c", "c"},
      {"/", "/sub", "sub/x", "x"},
      {"/r", "/elsewhere", "x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.path);
    EXPECT_EQ(treePathOf(c.gitRoot, c.root, c.path), c.tree);
  }

  QuickOpenApp t;
  t.app->gitRepo->Root = "/r/sub";
  t.app->openFilesPathAt("sub/a/b.txt", 12);
  EXPECT_EQ(t.app->filesTarget, (FilesTarget{"sub/a/b.txt", "a/b.txt", true, 12}));
  // Outside the opened folder the target keeps its path and line but has an empty treePath, so
  // only the preview can show it.
  t.app->openFilesPathAt("top.md", 3);
  EXPECT_EQ(t.app->filesTarget, (FilesTarget{"top.md", "", false, 3}));
  const uint64_t n = t.app->filesTargetRevision;
  t.app->openFilesPathAt("", 1);
  EXPECT_EQ(t.app->filesTargetRevision, n);
}

}  // namespace
}  // namespace larkspire::views
