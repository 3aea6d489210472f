// The code search over real repositories: what a query may be, how the
// matches of each repository are read, limited and previewed, and the
// codes of repositories that cannot be searched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/path.h"
#include "base/strings.h"
#include "service/workspace/workspace.h"
#include "service/workspace/workspace_fixture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/test_helpers.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using larkspire::testing::Repeated;

using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using larkspire::testing::TempDir;
using larkspire::testing::TempRepo;
using Paths = std::vector<std::string>;
using Opts = model::WorkspaceCodeSearchOptions;

using larkspire::testing::bg;

// Numbers the lines from 0, so each is distinct and holds the text once: lines("hit", 2) is "hit
// 0" and "hit 1", each with its newline.
std::string lines(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(text) + " " + std::to_string(i) + "\n";
  return out;
}

// Runs each query through the whole call, since the checks have no entry of their own. The
// repository is a valid one, so a refusal can only come from the query or the filter.
TEST(WorkspaceCodeSearchTest, RefusesBadQueriesBeforeGitRuns) {
  TempRepo repo;
  repo.CommitFile("a.txt", "a(b\n", "one");
  auto ws = NewTestWorkspace();
  const std::string han = "汉";
  struct Case {
    const char* name;
    std::string query;
    Opts opts;
    std::string code;  // empty: accepted
    std::string msg;
  };
  // The limits are tried on both sides, 256 and 257 for the query, 512 and 513 for the filter. The
  // Chinese character takes three bytes, so 256 of them are 768 bytes and would be refused if
  // bytes were counted. The explicit lengths 3 keep the NUL inside the strings, which a plain
  // literal would end at.
  const Case cases[] = {
      {"blank", "  \t ", {}, "workspace_search_invalid", "empty query"},
      {"one character", "a", {}, "", ""},
      {"256 characters", Repeated("x", 256), {}, "", ""},
      {"257 characters", Repeated("x", 257), {}, "workspace_search_invalid", "query is too long"},
      {"256 Chinese", Repeated(han, 256), {}, "", ""},
      {"257 Chinese", Repeated(han, 257), {}, "workspace_search_invalid", "query is too long"},
      {"blanks around 256", "  " + Repeated("x", 256) + "  ", {}, "", ""},
      {"NUL", std::string("a\0b", 3), {}, "workspace_search_invalid", "query is too long"},
      {"filter of 512", "a", {.PathFilter = Repeated("p", 512)}, "", ""},
      {"filter of 513",
       "a",
       {.PathFilter = Repeated("p", 513)},
       "workspace_search_invalid",
       "path filter is too long"},
      {"filter with NUL",
       "a",
       {.PathFilter = std::string("p\0q", 3)},
       "workspace_search_invalid",
       "path filter is too long"},
      {"invalid expression", "a(b", {.Regex = true}, "workspace_search_regex", ""},
      {"unbalanced bracket", "[a", {.Regex = true}, "workspace_search_regex", ""},
      {"same text literally", "a(b", {}, "", ""},
      {"valid expression", "a\\(b|z+", {.Regex = true}, "", ""},
  };
  for (const auto& c : cases) {
    auto got = ws->WorkspaceCodeSearch(bg, {repo.Root()}, c.query, c.opts);
    if (c.code.empty()) {
      // Accepted says nothing about matches: most of these queries find none, and that is still a
      // success without an error.
      EXPECT_THAT(got, IsOk()) << c.name;
      continue;
    }
    ASSERT_THAT(got, HasCode(c.code)) << c.name;
    auto e = apperr::AsError(got.error());
    EXPECT_EQ(e->Op, "git.workspace.search") << c.name;
    // For a bad expression the message is empty: the text of the regex library goes into the
    // wrapped cause, which is not compared because it differs between systems.
    EXPECT_EQ(e->Msg, c.msg) << c.name;
  }
  // The literal search found the parenthesis.
  auto literal = ws->WorkspaceCodeSearch(bg, {repo.Root()}, "a(b", {});
  ASSERT_THAT(literal, IsOk());
  // The same text fails as an expression above, so this match shows that -F takes it literally.
  EXPECT_EQ(literal->Matches.size(), 1u);
}

// One call over repositories and folders in different states, so that a failure in one is seen not
// to disturb the matches of the others.
TEST(WorkspaceCodeSearchTest, MatchesPerRepositoryWithLimitsPreviewsAndCodes) {
  TempDir dir;
  TempRepo many, few, none, bare(true);
  // 25 matching lines are five more than one repository may return.
  many.CommitFile("src/m.txt", lines("needle", 25), "many");
  few.Write("src/long.txt", "x needle " + Repeated("é", 400) + "\n");
  // Carries two cases at once: the capital letter must match without regard to case, and the
  // carriage return must not reach the preview.
  few.Write("src/crlf.txt", "Needle here\r\n");
  few.Write("docs/a.md", "needle in docs\n");
  few.Write("-n", "needle in a file named like an option\n");
  // The length 13 is six letters, the NUL and six letters; without it the string would end at the
  // NUL and the file would be plain text.
  few.Write("bin.dat", std::string("needle\0binary", 13));
  few.Commit("few");
  // Written after the commit and not added, so git grep, which reads tracked files, passes it by.
  few.Write("untracked.txt", "needle not tracked\n");
  none.CommitFile("a.txt", "nothing here\n", "none");
  std::ofstream(dir.Join("file.txt")) << "needle";
  std::filesystem::create_directories(dir.Join("plain"));
  std::ofstream(dir.Join("plain/a.txt")) << "needle\n";

  larkspire::testing::RecordingLogger log;
  auto ws = NewTestWorkspace(log.logger);
  // Eight paths but seven repositories: the one with the trailing slash and the one without become
  // the same path when cleaned.
  const Paths paths = {many.Root(),      few.Root() + "/",     few.Root(),        none.Root(),
                       dir.Join("gone"), dir.Join("file.txt"), dir.Join("plain"), bare.Root()};
  auto got = ws->WorkspaceCodeSearch(bg, paths, " needle ", {});
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->Repos, 7);
  EXPECT_TRUE(got->Truncated);  // "many" stopped at 20

  // 20 from the first repository, cut at its limit, and one from each of four files in the second.
  ASSERT_EQ(got->Matches.size(), 24u);
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(got->Matches[i].File, "src/m.txt");
    EXPECT_EQ(got->Matches[i].Line, static_cast<int64_t>(i + 1));
    EXPECT_EQ(got->Matches[i].RepoPath, many.Root());
  }
  // Looked up by file name, so the checks below do not depend on the order in which git lists the
  // files.
  std::map<std::string, model::WorkspaceCodeMatch> byFile;
  for (size_t i = 20; i < got->Matches.size(); ++i) byFile[got->Matches[i].File] = got->Matches[i];
  EXPECT_EQ(byFile.size(), 4u);  // no binary, no untracked file
  EXPECT_EQ(byFile["src/crlf.txt"].Preview, "Needle here");
  EXPECT_EQ(byFile["-n"].Preview, "needle in a file named like an option");
  EXPECT_EQ(byFile["docs/a.md"].Line, 1);
  // "x needle " is 9 characters, which leaves 291 of the 300 for the two-byte letters; the mark is
  // added on top of the limit.
  const std::string longPreview = "x needle " + Repeated("é", 291) + "…";
  EXPECT_EQ(byFile["src/long.txt"].Preview, longPreview);
  EXPECT_EQ(byFile["src/long.txt"].RepoName, base::BaseName(few.Root()));
  EXPECT_EQ(byFile["src/long.txt"].AvatarSeed, base::BaseName(few.Root()));

  std::vector<std::pair<std::string, std::string>> errors;
  for (const auto& e : got->Errors) errors.emplace_back(e.Path, e.Code);
  // The errors keep the order of the paths. The repository without a match is absent: finding
  // nothing is no failure.
  EXPECT_EQ(errors, (std::vector<std::pair<std::string, std::string>>{
                        {dir.Join("gone"), "not_found"},
                        {dir.Join("file.txt"), "git_not_repo"},
                        {dir.Join("plain"), "git_not_repo"},
                        {bare.Root(), "git_bare"},
                    }));
  auto records = log.handler->Records();
  // One record for the whole call, not one for each repository; the refused folders count in
  // "repos" as well as in "failed".
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Message, "workspace.search");
  EXPECT_EQ(larkspire::testing::AttrOf<int64_t>(records[0], "repos"), 7);
  EXPECT_EQ(larkspire::testing::AttrOf<int64_t>(records[0], "matches"), 24);
  EXPECT_EQ(larkspire::testing::AttrOf<int64_t>(records[0], "failed"), 4);
  EXPECT_TRUE(larkspire::testing::AttrOf<bool>(records[0], "truncated"));
}

TEST(WorkspaceCodeSearchTest, FiltersCaseAndFolderBelowTheTop) {
  TempRepo repo;
  repo.Write("src/app/main.c", "Alpha\nalpha\n");
  repo.Write("src/lib.c", "alpha\n");
  repo.Write("README", "alpha\n");
  repo.Write("opts.sh", "grep -e x\n");
  repo.Commit("files");
  // Settings that would print paths from the top or search plain folders.
  repo.Git({"config", "grep.fullName", "true"});
  // These variables hand git a setting through the environment, so it holds in a plain folder too,
  // where no repository configuration could supply it. The search must override it with its own
  // -c.
  larkspire::testing::ScopedEnv count("GIT_CONFIG_COUNT", "1");
  larkspire::testing::ScopedEnv key("GIT_CONFIG_KEY_0", "grep.fallbackToNoIndex");
  larkspire::testing::ScopedEnv value("GIT_CONFIG_VALUE_0", "true");
  auto ws = NewTestWorkspace();

  // Flattens a result into one list, matches as "file:line" and failures as "error code", so a
  // single comparison also catches an error that was not expected.
  auto files = [&](const std::string& folder, std::string_view q, const Opts& o) {
    Paths out;
    auto got = ws->WorkspaceCodeSearch(bg, {folder}, q, o);
    EXPECT_THAT(got, IsOk());
    if (!got) return out;
    for (const auto& m : got->Matches) out.push_back(m.File + ":" + std::to_string(m.Line));
    for (const auto& e : got->Errors) out.push_back("error " + e.Code);
    return out;
  };
  struct Case {
    const char* name;
    std::string folder;
    std::string query;
    Opts opts;
    Paths want;
  };
  const Case cases[] = {
      {"case ignored",
       repo.Root(),
       "ALPHA",
       {},
       {"README:1", "src/app/main.c:1", "src/app/main.c:2", "src/lib.c:1"}},
      {"case kept", repo.Root(), "Alpha", {.CaseSensitive = true}, {"src/app/main.c:1"}},
      {"path filter",
       repo.Root(),
       "alpha",
       {.PathFilter = " src/*.c "},
       {"src/app/main.c:1", "src/app/main.c:2", "src/lib.c:1"}},
      {"option-like filter is a path", repo.Root(), "alpha", {.PathFilter = "--cached"}, {}},
      {"option-like query is text", repo.Root(), "-e", {}, {"opts.sh:1"}},
      {"regex",
       repo.Root(),
       "^a.p+ha$",
       {.Regex = true},
       {"README:1", "src/app/main.c:1", "src/app/main.c:2", "src/lib.c:1"}},
      {"relative to the folder searched",
       repo.Path("src"),
       "alpha",
       {},
       {"app/main.c:1", "app/main.c:2", "lib.c:1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(files(c.folder, c.query, c.opts), c.want) << c.name;

  // A plain folder is never searched as files outside a repository.
  TempDir plain;
  std::ofstream(plain.Join("a.txt")) << "alpha\n";
  // The text is in the file, so a search of plain files would return "a.txt:1" here instead of the
  // error.
  EXPECT_EQ(files(plain.Path(), "alpha", {}), Paths{"error git_not_repo"});
}

TEST(WorkspaceCodeSearchTest, ThreeHundredInAllAndEndedCalls) {
  TempRepo first;
  first.CommitFile("a.txt", lines("hit", 20), "twenty");
  // Held by pointer, so a growing vector does not move the repositories themselves.
  std::vector<std::unique_ptr<TempRepo>> copies;
  Paths paths = {first.Root()};
  // Starts at 1 because the first repository is already in the list: 16 in all.
  for (int i = 1; i < 16; ++i) {
    copies.push_back(std::make_unique<TempRepo>(TempRepo::CopyOf{first}));
    paths.push_back(copies.back()->Root());
  }
  auto ws = NewTestWorkspace();
  auto fifteen = ws->WorkspaceCodeSearch(bg, Paths(paths.begin(), paths.begin() + 15), "hit", {});
  ASSERT_THAT(fifteen, IsOk());
  // 15 times 20 is exactly 300: the list is full but nothing was left out, so it is not marked as
  // truncated.
  EXPECT_EQ(fifteen->Matches.size(), 300u);
  EXPECT_FALSE(fifteen->Truncated);
  auto sixteen = ws->WorkspaceCodeSearch(bg, paths, "hit", {});
  ASSERT_THAT(sixteen, IsOk());
  EXPECT_EQ(sixteen->Matches.size(), 300u);
  EXPECT_TRUE(sixteen->Truncated);
  // The 300th match belongs to the 15th repository, index 14; those of the 16th are the ones
  // dropped.
  EXPECT_EQ(sixteen->Matches.back().RepoPath, paths[14]);

  // A blank path is cleaned away, which leaves an empty list and an empty result rather than an
  // error.
  auto empty = ws->WorkspaceCodeSearch(bg, {" "}, "hit", {});
  ASSERT_THAT(empty, IsOk());
  EXPECT_EQ(empty->Repos, 0);

  auto [cancelled, cancel] = base::WithCancel(bg);
  cancel();
  // The caller's own end fails the whole call, unlike the spent time limit below, which becomes a
  // code for each repository.
  auto ended = ws->WorkspaceCodeSearch(cancelled, paths, "hit", {});
  EXPECT_THAT(ended, HasCode("cancelled"));

  // Each repository's own time is spent at once: codes, no matches.
  ws->Limits.Search = std::chrono::milliseconds(0);
  auto timed = ws->WorkspaceCodeSearch(bg, {paths[0], paths[1]}, "hit", {});
  ASSERT_THAT(timed, IsOk());
  EXPECT_TRUE(timed->Matches.empty());
  ASSERT_EQ(timed->Errors.size(), 2u);
  EXPECT_EQ(timed->Errors[0].Code, "git_timeout");
}

}  // namespace
}  // namespace larkspire::service
