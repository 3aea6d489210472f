// The quick-open list and the searches against the real git in temporary
// repositories, with odd names, odd queries and odd configuration.

#include <gtest/gtest.h>

#include "files/files_fixture.h"
#include "files/root.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::files {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using Paths = std::vector<std::string>;

// Runs Root's listing and searches with the real git on a repository made fresh for each test. The
// helpers open a new Root per call, so files written between two calls are seen by the second.
class SearchTest : public ::testing::Test {
 protected:
  Root open(const std::string& rel = "") const {
    return Root::Open(ctx_, rel.empty() ? repo_.Root() : repo_.Path(rel)).value();
  }
  // A limit of 0 lies outside the accepted range, so Search puts kMaxSearchResults in its place. A
  // failed search is reported with its query and yields an empty result, so the checks that follow
  // still have something to look at.
  model::FileSearchResult names(const std::string& query, int64_t limit = 0,
                                const std::string& at = "") {
    auto got = open(at).Search(ctx_, git_, query, false, false, false, limit);
    EXPECT_THAT(got, IsOk()) << query;
    return got ? *got : model::FileSearchResult{};
  }
  // The defaults ask for literal text, matched without case unless the query holds a capital.
  model::FileSearchResult lines(const std::string& query, bool regex = false,
                                bool caseSensitive = false, int64_t limit = 0,
                                const std::string& at = "") {
    auto got = open(at).Search(ctx_, git_, query, true, regex, caseSensitive, limit);
    EXPECT_THAT(got, IsOk()) << query;
    return got ? *got : model::FileSearchResult{};
  }
  // Keeps order and repeats: a file with two matching lines stands here twice.
  static Paths pathsOf(const model::FileSearchResult& r) {
    Paths out;
    for (const auto& m : r.Matches) out.push_back(m.Path);
    return out;
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempRepo repo_;
  // Built from repo_, so it must stay declared after it.
  git::Runner git_ = testing::RepoRunner(repo_);
};

TEST_F(SearchTest, NamesBestFirst) {
  // "uilt.txt" holds the query's letters but not in order: after u and t no i follows, so it
  // scores -1 and is left out.
  for (const char* path : {"uilt.txt", "u/t/i/l.txt", "util/readme.txt", "netutil.ts",
                           "src/util.ts", "b/util.ts", "util.ts", "x/util"}) {
    repo_.Write(path, "x");
  }
  repo_.Commit("files");
  repo_.Write("docs/Ünïcode Notes.md", "new");  // untracked counts too
  auto got = names("util");
  // The scores run 0 for the exact name "x/util", 1 for the three names beginning with "util"
  // (shorter paths first: 7, 9, 11 bytes), 2 for "netutil.ts", 3 for the folder match and 4 for
  // the scattered letters.
  EXPECT_EQ(pathsOf(got), (Paths{"x/util", "util.ts", "b/util.ts", "src/util.ts", "netutil.ts",
                                 "util/readme.txt", "u/t/i/l.txt"}));
  EXPECT_EQ(got.Files, 7);
  EXPECT_FALSE(got.Truncated);
  EXPECT_EQ(got.Matches[0].Text, "x/util");
  // A name match has no line: Line keeps its default and Text repeats the path.
  EXPECT_EQ(got.Matches[0].Line, 0);
  EXPECT_EQ(pathsOf(names("ÜNÏCODE n")), Paths{"docs/Ünïcode Notes.md"});
  EXPECT_TRUE(names("   ").Matches.empty());
}

TEST_F(SearchTest, ExtensionFilters) {
  for (const char* path : {"README.md", "docs/a.MD", "md.txt", "notes.markdown", "x.md.bak"}) {
    repo_.Write(path, "x");
  }
  // All three queries come down to ".md", compared with lower-cased names. Both files score 0 and
  // are 9 bytes long, so byte order decides and "R" comes before "d".
  for (const char* query : {"ext:md", "*.MD", " ext: .md"}) {
    EXPECT_EQ(pathsOf(names(query)), (Paths{"README.md", "docs/a.MD"})) << query;
  }
  // The second dot keeps this from being an extension filter, so not even "x.md.bak" matches.
  EXPECT_TRUE(names("*.md.bak").Matches.empty());  // ordinary text: no path holds a "*"
}

TEST_F(SearchTest, NamesComeFromTheFirstCandidatesOnly) {
  for (int i = 0; i < 200; ++i) repo_.Write("f" + std::to_string(1000 + i), "x");
  repo_.Write("z/f", "x");  // the best match, listed last
  // A limit of 10 allows 8 × 10 = 80 candidates, f1000 to f1079. The 81st match stops the listing
  // and sets Truncated, long before "z/f" is read, although its score of 0 would beat their 1.
  auto got = names("f", 10);
  EXPECT_TRUE(got.Truncated);
  ASSERT_EQ(got.Matches.size(), 10u);
  EXPECT_EQ(got.Matches.front().Path, "f1000");
  EXPECT_EQ(got.Matches.back().Path, "f1009");
  // The larger limit leaves room for all 201 candidates, so the exact name is reached and sorted
  // to the front.
  EXPECT_EQ(pathsOf(names("f", 500)).front(), "z/f");
}

TEST_F(SearchTest, ContentLinesAndTheirCase) {
  repo_.Write("notes.txt", "Some Notes here\nnotes lower\n");
  repo_.Write("b file ü.txt", "foo bar\r\nfoooo\n");
  // The explicit length keeps the NUL byte, which makes git take the file for binary and -I skip
  // it.
  repo_.Write("blob.bin", std::string("notes\0", 6));
  repo_.Write(".gitignore", "ignored.txt\n");
  repo_.Write("ignored.txt", "notes\n");
  auto any = lines("notes");
  ASSERT_EQ(any.Matches.size(), 2u);
  EXPECT_EQ(any.Matches[0].Path, "notes.txt");
  EXPECT_EQ(any.Matches[0].Line, 1);
  // Columns count from 1: "Some " fills five, so the match begins at 6.
  EXPECT_EQ(any.Matches[0].Column, 6);
  EXPECT_EQ(any.Matches[0].Text, "Some Notes here");
  EXPECT_EQ(any.Matches[1].Line, 2);
  EXPECT_EQ(any.Files, 1);
  EXPECT_EQ(lines("Notes").Matches.size(), 1u);  // a capital asks for its case
  // Case asked for by the flag instead of a capital: now the lower-case second line is the one
  // found.
  EXPECT_EQ(lines("notes", false, true).Matches.size(), 1u);

  auto regex = lines("^fo+", true);
  EXPECT_EQ(pathsOf(regex), (Paths{"b file ü.txt", "b file ü.txt"}));
  // The file ends this line with "\r\n"; neither byte may show up in Text.
  EXPECT_EQ(regex.Matches[0].Text, "foo bar");
  EXPECT_TRUE(lines("fo+", false).Matches.empty());  // literal: nothing, no error

  // An unclosed group is no valid extended expression. Git then exits with a status other than 1,
  // so finish reports an error instead of an empty result.
  auto bad = open().Search(ctx_, git_, "(", true, true, false, 0);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().what().starts_with("git search: ")) << bad.error().what();
}

TEST_F(SearchTest, ContentStopsAtTheLimit) {
  repo_.Write("a.txt", "hit\nhit\nhit\n");
  // The limit is checked after the next path has been read. With exactly three hits the output
  // ends first, so Truncated stays false.
  auto exact = lines("hit", false, false, 3);
  EXPECT_EQ(exact.Matches.size(), 3u);
  EXPECT_FALSE(exact.Truncated);
  repo_.Write("b.txt", "hit\n");
  auto over = lines("hit", false, false, 3);
  EXPECT_EQ(over.Matches.size(), 3u);
  EXPECT_TRUE(over.Truncated);
  // The fourth hit ends the loop before its path is counted, so "b.txt" does not add to Files.
  EXPECT_EQ(over.Files, 1);
}

TEST_F(SearchTest, AQueryIsNeverAnOption) {
  repo_.Write("-weird.txt", "x -Ohello y\n--no-index\n");
  // Without the -e in front of the query, git grep would read this as its option to open matches
  // in a pager.
  EXPECT_EQ(pathsOf(lines("-Ohello")), Paths{"-weird.txt"});
  EXPECT_EQ(pathsOf(lines("--no-index")), Paths{"-weird.txt"});
  EXPECT_EQ(pathsOf(names("-weird")), Paths{"-weird.txt"});
  // Taken as a pattern, "-e" occurs in neither line; taken as an option, it would lack its
  // argument and fail.
  EXPECT_TRUE(lines("-e").Matches.empty());
}

TEST_F(SearchTest, OddConfigurationChangesNothingParsed) {
  repo_.Write("sub/ü file.txt", "needle\n");
  repo_.Write("top.txt", "needle\n");
  repo_.Commit("files");
  // Each of these could change the paths, the numbers or the colours that Search parses, or how
  // the pattern is read. They pile up in one repository, so the checks below run with all of them
  // set.
  for (const char* setting :
       {"grep.fullName=true", "submodule.recurse=true", "grep.fallbackToNoIndex=true",
        "core.quotePath=true", "grep.lineNumber=false", "grep.column=false", "color.ui=always",
        "color.grep=always", "grep.patternType=perl"}) {
    const std::string s = setting;
    const auto eq = s.find('=');
    repo_.Git({"config", s.substr(0, eq), s.substr(eq + 1)});
  }
  auto got = lines("needle", false, false, 0, "sub");
  ASSERT_EQ(got.Matches.size(), 1u);
  // The path is relative to the opened folder in spite of grep.fullName, unquoted in spite of
  // core.quotePath, and "top.txt" lies outside the search.
  EXPECT_EQ(got.Matches[0].Path, "ü file.txt");
  EXPECT_EQ(got.Matches[0].Line, 1);
  EXPECT_EQ(pathsOf(names("file", 0, "sub")), Paths{"ü file.txt"});
  EXPECT_THAT(open().QuickFiles(ctx_, git_, 0), IsOkAndHolds(Paths{"sub/ü file.txt", "top.txt"}));
}

TEST_F(SearchTest, QuickFilesListsEachPathOnce) {
  repo_.CommitFile("conflict.txt", "base\n", "base");
  repo_.Git({"checkout", "-q", "-b", "other"});
  repo_.CommitFile("conflict.txt", "other\n", "other");
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("conflict.txt", "main\n", "main");
  // The merge has to stop on a conflict: that leaves "conflict.txt" in the index in several
  // stages, and git lists it once for each.
  EXPECT_NE(testing::RunGit(repo_.Root(), {"merge", "-q", "other"}).ExitStatus, 0);
  repo_.Write("new file.txt", "untracked");
  repo_.Write(".gitignore", "*.log\n");
  repo_.Write("skip.log", "ignored");
  EXPECT_THAT(open().QuickFiles(ctx_, git_, 0),
              IsOkAndHolds(Paths{".gitignore", "conflict.txt", "new file.txt"}));

  for (int i = 0; i < 80; ++i) repo_.Write("many/" + std::to_string(100 + i), "x");
  // One tracked path and 49 untracked ones fill the cap. Sorting comes after the cut, so the
  // result is ordered even though it joins two listings.
  auto capped = open().QuickFiles(ctx_, git_, 50);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 50u);
  EXPECT_TRUE(std::is_sorted(capped->begin(), capped->end()));

  // Tracked files fill the cap first: the untracked ones, which take a walk
  // of the whole tree, are not asked for then.
  EXPECT_THAT(open().QuickFiles(ctx_, git_, 2), IsOkAndHolds(Paths{".gitignore", "conflict.txt"}));
  // The cap is met by the tracked file before ".gitignore" is listed, though that would sort
  // first.
  EXPECT_THAT(open().QuickFiles(ctx_, git_, 1), IsOkAndHolds(Paths{"conflict.txt"}));
}

TEST_F(SearchTest, FailuresOfGitAndOfTheCaller) {
  git::Runner blank = git_;
  blank.Path = " ";
  EXPECT_TRUE(FailsWith(open().QuickFiles(ctx_, blank, 0), InvalidPath));
  EXPECT_TRUE(FailsWith(open().Search(ctx_, blank, "x", true, false, false, 0), InvalidPath));
  git::Runner missing = git_;
  missing.Path = "/nonexistent/git";
  // A blank query returns before the runner is prepared, so the missing program does not matter;
  // QuickFiles below has no such way out and fails.
  auto none = open().Search(ctx_, missing, " \t", true, false, false, 0);  // git never runs
  ASSERT_THAT(none, IsOk());
  EXPECT_TRUE(none->Matches.empty() && !none->Truncated && none->Files == 0);
  EXPECT_FALSE(open().QuickFiles(ctx_, missing, 0));

  testing::TempDir plain;
  git::Runner bare;
  bare.Path = git_.Path;
  auto root = Root::Open(ctx_, plain.Path());
  ASSERT_TRUE(root);
  // Outside a repository git grep could fall back to searching plain files; the pinned
  // grep.fallbackToNoIndex=false makes it fail instead.
  auto outside = root->Search(ctx_, bare, "x", true, false, false, 0);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().what().starts_with("git search: ")) << outside.error().what();
  auto list = root->QuickFiles(ctx_, bare, 0);
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().what().starts_with("git ls-files: ")) << list.error().what();

  auto [ctx, cancel] = base::WithCancel(ctx_);
  cancel();
  // Search looks at the context before anything else, so the caller gets Canceled itself, without
  // a "git search" label.
  EXPECT_TRUE(FailsWith(open().Search(ctx, git_, "x", true, false, false, 0), base::Canceled));
}

}  // namespace
}  // namespace larkspire::files
