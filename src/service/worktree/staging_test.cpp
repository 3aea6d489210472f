#include "service/worktree/staging.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/context.h"
#include "base/file.h"
#include "base/strings.h"
#include "config/settings.h"
#include "git/runner.h"
#include "git/status.h"
#include "service/core/patch_plan.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

const std::string kAbsent = "<not in the index>";

// Lines l1 … l10 with l4 to l6 replaced by the given lines.
std::string tenLines(const std::vector<std::string>& middle = {"l4", "l5", "l6"}) {
  std::string out = "l1\nl2\nl3\n";
  for (const auto& l : middle) out += l + "\n";
  return out + "l7\nl8\nl9\nl10\n";
}

std::string lines(std::initializer_list<std::string_view> ls) {
  std::string out;
  for (auto l : ls) (out += l) += "\n";
  return out;
}

class ServiceStagingTest : public ServiceRepoFixture {
 protected:
  // The staged bytes of path, byte for byte.
  std::string indexed(const std::string& path) const {
    return ServiceRepoFixture::indexed(path, kAbsent);
  }

  // The work-tree diff of path as a screen is given it.
  base::Result<model::Diff> shownDiffOf(const std::string& path) {
    model::DiffRequest shown;
    shown.RepoID = id_;
    shown.Path = path;
    shown.Context = -1;
    return git_->Diff(ctx_, shown);
  }

  // The change of path among changes counts its staged lines as git does.
  void expectGitsStagedCounts(const std::vector<model::Change>& changes, const std::string& path) {
    const git::StatTable truth = git::ParseNumStat(
        repo_.Git({"--no-optional-locks", "diff", "--numstat", "-z", "--cached", "--", path}));
    auto it = std::find_if(changes.begin(), changes.end(),
                           [&](const model::Change& ch) { return ch.Path == path; });
    ASSERT_NE(it, changes.end());
    ASSERT_TRUE(truth.contains(path));
    EXPECT_EQ(it->Additions, truth.at(path).Additions);
    EXPECT_EQ(it->Deletions, truth.at(path).Deletions);
  }

  std::string fingerprint(const std::string& path, bool staged) {
    auto st = svc_.repos().state(id_);
    EXPECT_TRUE(st);
    auto fp = fileFingerprint(ctx_, **st, path, staged, config::Default().Git.DiffContext);
    EXPECT_THAT(fp, IsOk());
    return fp ? *fp : "";
  }
};

TEST_F(ServiceStagingTest, WholeFilesMoveInAndOutOfTheIndex) {
  repo_.CommitFile("f.txt", "one\n", "base");
  repo_.Write("f.txt", "one\ntwo\n");
  repo_.Write("new.txt", "fresh\n");
  open();

  ASSERT_FALSE(stage("f.txt", -1));
  EXPECT_EQ(indexed("f.txt"), "one\ntwo\n");
  ASSERT_FALSE(stage("new.txt", -1));
  EXPECT_EQ(indexed("new.txt"), "fresh\n");

  ASSERT_FALSE(stage("f.txt", -1, {}, true));
  EXPECT_EQ(indexed("f.txt"), "one\n");
  ASSERT_FALSE(stage("new.txt", -1, {}, true));
  EXPECT_EQ(indexed("new.txt"), kAbsent);
  EXPECT_EQ(repo_.Read("f.txt"), "one\ntwo\n");  // the work tree keeps the change
}

TEST_F(ServiceStagingTest, PathsAreTakenLiterally) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  repo_.Write("a[1].txt", "bracket\n");
  repo_.Write("a1.txt", "plain\n");
  open();

  ASSERT_FALSE(stage("a[1].txt", -1));
  EXPECT_EQ(indexed("a[1].txt"), "bracket\n");
  EXPECT_EQ(indexed("a1.txt"), kAbsent);

  auto [outcome, err] = git_->BatchStage(ctx_, id_, {"a[1].txt"}, true);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(outcome.Succeeded, std::vector<std::string>{"a[1].txt"});
  EXPECT_EQ(indexed("a[1].txt"), kAbsent);

  repo_.Git({"add", "--", "a1.txt"});
  model::BatchResult batch = git_->BatchStage(ctx_, id_, {"a[1].txt"}, false);
  outcome = batch.Outcome;
  err = batch.Err;
  ASSERT_FALSE(err) << err.what();
  ASSERT_FALSE(stage("a[1].txt", -1, {}, true));
  EXPECT_EQ(indexed("a1.txt"), "plain\n");
}

TEST_F(ServiceStagingTest, LinesOfAHunkStageAndUnstageExactly) {
  const std::string head = tenLines();
  const std::string work = tenLines({"n4", "n5", "n6"});
  repo_.CommitFile("f.txt", head, "base");
  repo_.Write("f.txt", work);
  open();
  // The one hunk: 0-2 context, 3-5 removed l4 l5 l6, 6-8 added n4 n5 n6,
  // 9-11 context.
  struct Case {
    std::string name;
    std::vector<int64_t> lines;
    std::string staged;    // the index after staging the lines from HEAD
    std::string unstaged;  // after unstaging them from the whole change
  } cases[] = {
      {"first removed line", {3}, tenLines({"l5", "l6"}), tenLines({"l4", "n4", "n5", "n6"})},
      {"last removed line", {5}, tenLines({"l4", "l5"}), tenLines({"l6", "n4", "n5", "n6"})},
      {"first added line", {6}, tenLines({"l4", "l5", "l6", "n4"}), tenLines({"n5", "n6"})},
      {"middle added line", {7}, tenLines({"l4", "l5", "l6", "n5"}), tenLines({"n4", "n6"})},
      {"last added line", {8}, tenLines({"l4", "l5", "l6", "n6"}), tenLines({"n4", "n5"})},
      {"a removal and an addition",
       {4, 7},
       tenLines({"l4", "l6", "n5"}),
       tenLines({"l5", "n4", "n6"})},
      {"the whole hunk", {}, work, head},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Git({"reset", "-q"});
    ASSERT_FALSE(stage("f.txt", 0, c.lines));
    EXPECT_EQ(indexed("f.txt"), c.staged);

    repo_.Git({"add", "f.txt"});
    ASSERT_FALSE(stage("f.txt", 0, c.lines, true));
    EXPECT_EQ(indexed("f.txt"), c.unstaged);
    EXPECT_EQ(repo_.Read("f.txt"), work);
  }
}

TEST_F(ServiceStagingTest, LineEndsAndMissingFinalLineFeedsSurvive) {
  struct Case {
    std::string name, head, work;
    std::vector<int64_t> stageLines;
    std::string staged;  // the index after staging stageLines from HEAD
    std::vector<int64_t> unstageLines;
    std::string unstaged;  // after unstaging unstageLines from the whole change
  } cases[] = {
      // Hunk: " a", "-b" (no LF), "+b", "+c" (no LF).
      {"line added after a last line without LF", "a\nb", "a\nb\nc", {}, "a\nb\nc", {3}, "a\nb\n"},
      {"only the final line feed", "a\nb", "a\nb\nc", {1, 2}, "a\nb\n", {}, "a\nb"},
      // Hunk: " a", "-b", "+b" (no LF).
      {"final line feed removed", "a\nb\n", "a\nb", {1, 2}, "a\nb", {1, 2}, "a\nb\n"},
      // Hunk: " a", "-b", "+B", " c", "+d".
      {"CRLF lines",
       "a\r\nb\r\nc\r\n",
       "a\r\nB\r\nc\r\nd\r\n",
       {4},
       "a\r\nb\r\nc\r\nd\r\n",
       {1, 2},
       "a\r\nb\r\nc\r\nd\r\n"},
      {"CRLF hunk",
       "a\r\nb\r\nc\r\n",
       "a\r\nB\r\nc\r\nd\r\n",
       {},
       "a\r\nB\r\nc\r\nd\r\n",
       {},
       "a\r\nb\r\nc\r\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "f" + std::to_string(n++) + ".txt";
    repo_.CommitFile(path, c.head, "base " + path);
    repo_.Write(path, c.work);
    if (id_.empty()) open();

    ASSERT_FALSE(stage(path, 0, c.stageLines));
    EXPECT_EQ(indexed(path), c.staged);
    repo_.Git({"add", path});
    ASSERT_FALSE(stage(path, 0, c.unstageLines, true));
    EXPECT_EQ(indexed(path), c.unstaged);
    EXPECT_EQ(repo_.Read(path), c.work);
  }
}

TEST_F(ServiceStagingTest, MixedLineEndsRefuseHunksButNotWholeFiles) {
  repo_.CommitFile("m.txt", "a\r\nb\r\n", "base");
  repo_.Write("m.txt", "a\r\nb\r\nc\n");
  open();

  EXPECT_THAT(stage("m.txt", 0), testing::HasCode(apperr::codes::GitMixedEndings, "git.stage",
                                                  "mixed line endings cannot be staged by hunk"));
  EXPECT_THAT(git_->StagePlan(ctx_, {id_, "m.txt", {{0, {}}}, false, ""}),
              testing::HasCode(apperr::codes::GitMixedEndings, "git.stage.plan",
                               "mixed line endings cannot be staged by hunk"));
  EXPECT_EQ(indexed("m.txt"), "a\r\nb\r\n");

  ASSERT_FALSE(stage("m.txt", -1));
  EXPECT_EQ(indexed("m.txt"), "a\r\nb\r\nc\n");
  // Now the staged copy is the mixed one.
  EXPECT_THAT(stage("m.txt", 0, {}, true),
              testing::HasCode(apperr::codes::GitMixedEndings, "git.stage",
                               "mixed line endings cannot be staged by hunk"));
  ASSERT_FALSE(stage("m.txt", -1, {}, true));
  EXPECT_EQ(indexed("m.txt"), "a\r\nb\r\n");
}

TEST_F(ServiceStagingTest, AStaleViewChangesNothing) {
  repo_.CommitFile("f.txt", tenLines(), "base");
  repo_.Write("f.txt", tenLines({"n4", "l5", "l6"}));
  open();
  const std::string shown = fingerprint("f.txt", false);
  repo_.Write("f.txt", tenLines({"n4", "n5", "l6"}));

  EXPECT_THAT(stage("f.txt", 0, {}, false, shown),
              testing::HasCode(apperr::codes::GitStale, "git.stage.stale",
                               "the diff changed since it was shown"));
  EXPECT_THAT(git_->StagePlan(ctx_, {id_, "f.txt", {{0, {}}}, false, shown}),
              testing::HasCode(apperr::codes::GitStale, "git.stage.stale",
                               "the diff changed since it was shown"));
  EXPECT_EQ(indexed("f.txt"), tenLines());

  // The fingerprint of what is there now passes; a whole file ignores it.
  ASSERT_FALSE(stage("f.txt", 0, {}, false, fingerprint("f.txt", false)));
  EXPECT_EQ(indexed("f.txt"), tenLines({"n4", "n5", "l6"}));
  repo_.Write("f.txt", tenLines({"n4", "n5", "n6"}));
  ASSERT_FALSE(stage("f.txt", -1, {}, false, "not a fingerprint"));
  EXPECT_EQ(indexed("f.txt"), tenLines({"n4", "n5", "n6"}));

  // Unstaging compares the staged side.
  const std::string stagedView = fingerprint("f.txt", true);
  repo_.Git({"reset", "-q"});
  EXPECT_THAT(stage("f.txt", 0, {}, true, stagedView),
              testing::HasCode(apperr::codes::GitStale, "git.stage.stale",
                               "the diff changed since it was shown"));
}

// A stage of a hunk or of lines with the shown diff's fingerprint, another
// file's diff shown since, reads the diff it cuts once, compares that diff's
// own fingerprint and applies the patch: no other git runs (unstaging first
// reads the staged copy for its line ends).
TEST_F(ServiceStagingTest, AStageReadsTheDiffOnceAndApplies) {
  repo_.CommitFile("f.txt", tenLines(), "base");
  repo_.CommitFile("g.txt", "g\n", "other");
  repo_.Write("f.txt", tenLines({"n4", "n5", "n6"}));
  repo_.Write("g.txt", "g2\n");
  open();
  auto st = svc_.repos().state(id_);
  ASSERT_TRUE(st);
  // The subcommand of a logged command: the configuration pins come first.
  auto subcommand = [](const std::vector<std::string>& args) {
    for (size_t a = 0; a < args.size(); ++a) {
      if (args[a] == "-c") {
        ++a;
      } else if (!args[a].starts_with('-')) {
        return args[a];
      }
    }
    return std::string();
  };
  struct Case {
    std::string name;
    std::vector<int64_t> lines;
    bool unstage;
    std::vector<std::string> commands;
    std::string editAfterShown;  // the file's bytes written after its diff is shown
  } cases[] = {
      {"one line", {6}, false, {"diff", "apply"}, ""},
      {"the hunk", {}, false, {"diff", "apply"}, ""},
      // The staged diff shown is still git's, and the file holds the
      // index's bytes: neither is read again.
      {"one staged line back", {6}, true, {"apply"}, ""},
      {"one staged line back, the file edited since",
       {6},
       true,
       {"cat-file", "apply"},
       tenLines({"n4", "n5", "n6", "later"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Git(c.unstage ? std::vector<std::string>{"add", "f.txt"}
                        : std::vector<std::string>{"reset", "-q"});
    model::DiffRequest shown;
    shown.RepoID = id_;
    shown.Path = "f.txt";
    shown.Staged = c.unstage;
    shown.Context = -1;
    auto diff = git_->Diff(ctx_, shown);
    ASSERT_TRUE(diff) << diff.error().what();
    shown.Path = "g.txt";
    shown.Staged = false;
    ASSERT_TRUE(git_->Diff(ctx_, shown));
    if (!c.editAfterShown.empty()) repo_.Write("f.txt", c.editAfterShown);
    const uint64_t before = (*st)->commandsRun();
    ASSERT_FALSE(stage("f.txt", 0, c.lines, c.unstage, diff->Fingerprint));
    const uint64_t ran = (*st)->commandsRun() - before;
    std::vector<std::string> commands;
    for (const auto& r : (*st)->recentOutput(static_cast<int64_t>(ran))) {
      commands.push_back(subcommand(r.Args));
    }
    EXPECT_EQ(commands, c.commands);
  }
}

// A file just written, its diff shown: a stage with the shown diff's
// fingerprint cuts the diff the screen was given and only applies, while the
// index is the same and the file too; else it reads the diff again, and a
// file changed under times put back is refused as stale.
TEST_F(ServiceStagingTest, AStageCutsTheShownDiffWhileItsSourcesAreUnchanged) {
  repo_.CommitFile("f.txt", tenLines(), "base");
  repo_.Write("f.txt", tenLines({"n4", "n5", "n6"}));
  repo_.Write("other.txt", "other\n");
  open();
  auto st = svc_.repos().state(id_);
  ASSERT_TRUE(st);
  const std::string file = repo_.Root() + "/f.txt";
  struct Case {
    std::string name;
    std::function<void()> meanwhile;  // after the diff is shown
    std::vector<std::string> commands;
    bool stale;
  } cases[] = {
      {"nothing", [] {}, {"apply"}, false},
      {"the index written",
       [&] {
         repo_.Git({"add", "other.txt"});
       },
       {"diff", "apply"},
       false},
      {"the file rewritten, its times put back",
       [&] {
         struct stat sb {};
         ASSERT_EQ(::stat(file.c_str(), &sb), 0);
         repo_.Write("f.txt", tenLines({"n4", "n5", "m6"}));
         const struct timespec times[2] = {sb.st_atim, sb.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       {"diff"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Git({"reset", "-q"});
    model::DiffRequest shown;
    shown.RepoID = id_;
    shown.Path = "f.txt";
    shown.Context = -1;
    auto diff = git_->Diff(ctx_, shown);
    ASSERT_TRUE(diff) << diff.error().what();
    c.meanwhile();
    const uint64_t before = (*st)->commandsRun();
    base::Err err = stage("f.txt", 0, {6}, false, diff->Fingerprint);
    std::vector<std::string> commands;
    for (const auto& r : (*st)->recentOutput(static_cast<int64_t>((*st)->commandsRun() - before))) {
      if (std::find(r.Args.begin(), r.Args.end(), "apply") != r.Args.end()) {
        commands.push_back("apply");
      } else if (std::find(r.Args.begin(), r.Args.end(), "diff") != r.Args.end()) {
        commands.push_back("diff");
      }
    }
    EXPECT_EQ(commands, c.commands);
    if (c.stale) {
      EXPECT_THAT(err, testing::HasCode(apperr::codes::GitStale));
      EXPECT_EQ(indexed("f.txt"), tenLines());
    } else {
      ASSERT_FALSE(err) << err.what();
      EXPECT_EQ(indexed("f.txt"), tenLines({"l4", "l5", "l6", "n4"}));
    }
  }
}

// The shown diff is cut only while the file holds the bytes it was read from
// and git would read it as it did: a file rewritten through a shared map (its
// times unchanged), a filter or "-diff" in the attributes since, each make
// the stage read the diff again and refuse it as stale.
TEST_F(ServiceStagingTest, AStageCutsTheShownDiffOnlyOverTheSameBytesAndAttributes) {
  repo_.CommitFile("f.txt", tenLines(), "base");
  repo_.Git({"config", "filter.upper.clean", "tr a-z A-Z"});
  repo_.Git({"config", "filter.upper.smudge", "cat"});
  open();
  const std::string file = repo_.Root() + "/f.txt";
  struct Case {
    std::string name;
    std::function<void(char* mapped)> meanwhile;  // after the diff is shown
  } cases[] = {
      {"the file rewritten through a shared map",
       [](char* mapped) { mapped[std::string_view(tenLines()).find("l4")] = 'm'; }},
      {"-diff in info/attributes",
       [&](char*) { repo_.Write(".git/info/attributes", "f.txt -diff\n"); }},
      {"a filter in .gitattributes",
       [&](char*) { repo_.Write(".gitattributes", "f.txt filter=upper\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((repo_.Root() + "/.git/info/attributes").c_str());
    ::unlink((repo_.Root() + "/.gitattributes").c_str());
    repo_.Write("f.txt", tenLines());
    // The changed lines are written through the map; its first write has
    // set the file's times, later ones leave them.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const size_t size = tenLines().size();
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    char* mapped = static_cast<char*>(map);
    const size_t at = std::string_view(tenLines()).find("l4");
    mapped[at] = 'x';
    ASSERT_OK_AND_ASSIGN(const model::Diff diff, shownDiffOf("f.txt"));
    c.meanwhile(mapped);
    // The hunk: l1 to l3, -l4, +x4, l5 to l7; line 4 is x4.
    EXPECT_THAT(stage("f.txt", 0, {4}, false, diff.Fingerprint),
                testing::HasCode(apperr::codes::GitStale));
    EXPECT_EQ(indexed("f.txt"), tenLines());
    ::munmap(map, size);
  }
}

// What git reads a file with counts by its bytes, as the file does: a
// settings file (an attributes file, the one core.attributesFile names, the
// repository's config) rewritten through a shared map (size, inode and times
// as they were) makes the stage read the diff again and refuse it as stale. So
// does a file under a filter driver, whose program may change without any
// settings file moving: its diff is never cut from the one shown.
TEST_F(ServiceStagingTest, AStageCutsTheShownDiffOnlyUnderTheSameSettingsAndNoFilter) {
  repo_.CommitFile("f.txt", tenLines(), "base");
  repo_.Git({"config", "core.autocrlf", "false"});
  const std::string changed = tenLines({"x4", "l5", "l6"});
  std::string crlf;
  for (char ch : changed) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  open();
  // Replaces the first from in the file at rel by to, of the same size,
  // through a shared map, then puts its times back.
  auto rewriteThroughMap = [&](const std::string& rel, std::string_view from, std::string_view to) {
    ASSERT_EQ(from.size(), to.size());
    const std::string path = repo_.Root() + "/" + rel;
    ASSERT_OK_AND_ASSIGN(const std::string text, base::ReadFile(path));
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* map = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    std::copy(to.begin(), to.end(), static_cast<char*>(map) + at);
    ASSERT_EQ(::msync(map, text.size(), MS_SYNC), 0);
    ::munmap(map, text.size());
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  };
  struct Case {
    std::string name;
    std::string content;              // of f.txt in the work tree
    int64_t line;                     // of hunk 0, an added line
    std::function<void()> before;     // before the diff is shown
    std::function<void()> meanwhile;  // after it is shown
  } cases[] = {
      {".gitattributes rewritten through a shared map", changed, 4,
       [&] { repo_.Write(".gitattributes", "#.txt -diff\n"); },
       [&] { rewriteThroughMap(".gitattributes", "#.txt", "f.txt"); }},
      {"info/attributes rewritten through a shared map", changed, 4,
       [&] { repo_.Write(".git/info/attributes", "#.txt -diff\n"); },
       [&] { rewriteThroughMap(".git/info/attributes", "#.txt", "f.txt"); }},
      {".git/config rewritten through a shared map", crlf, 10, [] {},
       [&] { rewriteThroughMap(".git/config", "autocrlf = false", "autocrlf = input"); }},
      {"the program of a clean filter edited in place", changed, 4,
       [&] {
         repo_.Write("tools/clean.sh", "#!/bin/sh\ncat\n");
         ASSERT_EQ(::chmod((repo_.Root() + "/tools/clean.sh").c_str(), 0755), 0);
         repo_.Write(".gitattributes", "f.txt filter=x\n");
         repo_.Git({"config", "filter.x.clean", "./tools/clean.sh"});
       },
       [&] {
         std::ofstream(repo_.Root() + "/tools/clean.sh", std::ios::trunc) << "#!/bin/sh\n"
                                                                          << "tr a-z A-Z\n";
       }},
      {"the attributes file core.attributesFile names rewritten through a shared map", changed, 4,
       [&] {
         repo_.Git({"config", "core.attributesFile", repo_.Root() + "/.git/user-attributes"});
         repo_.Write(".git/user-attributes", "#.txt -diff\n");
       },
       [&] { rewriteThroughMap(".git/user-attributes", "#.txt", "f.txt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Git({"reset", "-q"});
    ::unlink((repo_.Root() + "/.git/info/attributes").c_str());
    ::unlink((repo_.Root() + "/.gitattributes").c_str());
    repo_.Write("f.txt", c.content);
    c.before();
    ASSERT_OK_AND_ASSIGN(const model::Diff diff, shownDiffOf("f.txt"));
    ASSERT_FALSE(diff.Hunks.empty());
    c.meanwhile();
    EXPECT_THAT(stage("f.txt", 0, {c.line}, false, diff.Fingerprint),
                testing::HasCode(apperr::codes::GitStale));
    EXPECT_EQ(indexed("f.txt"), tenLines());
  }
}

// A stage of lines or a hunk of the shown diff leaves the diff of the rest
// and the file's staged counts exactly as git gives them. Where they can be
// worked out from the diff and the file, the reads after the stage run no
// git for them; elsewhere git is asked as before.
TEST_F(ServiceStagingTest, WhatAStageLeavesIsGitsOwnDiffAndCounts) {
  const std::string ten = tenLines();
  struct Case {
    std::string name;
    std::string head;
    std::string staged;  // the index before, when it differs from HEAD
    std::string work;
    std::vector<std::string> pick;  // the lines staged ("+text", "-text"); none: the hunk
    bool diffWorkedOut;
    bool countsWorkedOut;
  } cases[] = {
      {"an added line alone",
       ten,
       "",
       lines({"l1", "l2", "l3", "n4", "l4", "l5", "l6", "n7", "l7", "l8", "l9", "l10"}),
       {"+n4"},
       true,
       true},
      {"a removed line alone",
       ten,
       "",
       lines({"l1", "l2", "l3", "l5", "l6", "l8", "l9", "l10"}),
       {"-l4"},
       true,
       true},
      {"a pair",
       ten,
       "",
       lines({"l1", "l2", "l3", "l4", "m5", "l6", "l7", "m8", "l9", "l10"}),
       {"-l5", "+m5"},
       true,
       true},
      {"the first line",
       ten,
       "",
       lines({"f1", "f2", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "l10"}),
       {"+f1"},
       false,
       true},
      {"the first line's pair",
       ten,
       "",
       lines({"f1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "l10"}),
       {"+f1"},
       true,
       true},
      {"the last line",
       ten,
       "",
       lines({"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "e10"}),
       {"-l10"},
       true,
       true},
      {"no line feed at the end",
       ten,
       "",
       "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nn9\nl10",
       {"-l10", "+l10"},
       true,
       true},
      {"CR LF", "a\r\nb\r\nc\r\nd\r\n", "", "a\r\nB\r\nc\r\nD\r\n", {"-b", "+B"}, true, true},
      {"a function line before the hunk left",
       "fa\n1\n2\n3\nfb\n5\n6\n7\n8\n9\n",
       "",
       "fa\none\n2\n3\nfb\n5\n6\nseven\n8\n9\n",
       {"-1", "+one"},
       true,
       true},
      {"earlier staged changes",
       ten,
       lines({"l1", "s2", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "l10"}),
       lines({"l1", "s2", "l3", "l4", "n5", "l6", "n7", "l8", "l9", "l10"}),
       {"-l5", "+n5"},
       true,
       false},
      {"repeated identical lines", "x\nx\nx\nx\n", "", "x\nx\ny\nx\nx\nx\n", {"+y"}, false, true},
      {"the whole hunk", ten, "", tenLines({"n4", "n5", "n6"}), {}, false, true},
  };
  open();
  auto st = svc_.repos().state(id_);
  ASSERT_TRUE(st);
  // What a read after the stage ran of git for path.
  auto ranFor = [&](uint64_t before, const std::string& path) {
    size_t n = 0;
    const auto ran = static_cast<int64_t>((*st)->commandsRun() - before);
    for (const auto& r : ran > 0 ? (*st)->recentOutput(ran) : std::vector<git::CommandRecord>{}) {
      n += std::find(r.Args.begin(), r.Args.end(), path) != r.Args.end();
    }
    return n;
  };
  auto pathOf = [&](const Case& c) { return fmt::format("case{}.txt", &c - cases); };
  for (const auto& c : cases) repo_.CommitFile(pathOf(c), c.head, c.name);
  for (const auto& c : cases) {
    if (!c.staged.empty()) {
      repo_.Write(pathOf(c), c.staged);
      repo_.Git({"add", pathOf(c)});
    }
    repo_.Write(pathOf(c), c.work);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pathOf(c);
    model::DiffRequest req;
    req.RepoID = id_;
    req.Path = path;
    req.Context = -1;
    auto shown = git_->Diff(ctx_, req);
    ASSERT_TRUE(shown) << shown.error().what();
    ASSERT_EQ(shown->Hunks.size(), 1u);
    std::vector<int64_t> picks;
    const auto& hunkLines = shown->Hunks[0].Lines;
    for (const std::string& p : c.pick) {
      auto it = std::find_if(hunkLines.begin(), hunkLines.end(), [&](model::DiffLineView l) {
        return l.Kind == static_cast<uint8_t>(p[0]) && l.Text == p.substr(1);
      });
      ASSERT_NE(it, hunkLines.end()) << p;
      picks.push_back(it - hunkLines.begin());
    }
    ASSERT_FALSE(stage(path, 0, picks, false, shown->Fingerprint));

    uint64_t before = (*st)->commandsRun();
    auto after = git_->Diff(ctx_, req);
    ASSERT_TRUE(after) << after.error().what();
    EXPECT_EQ(ranFor(before, path) == 0, c.diffWorkedOut);
    // Git's own diff now, every record and line end included.
    auto fp = fileFingerprint(ctx_, **st, path, false, config::Default().Git.DiffContext);
    ASSERT_THAT(fp, IsOk());
    EXPECT_EQ(after->Fingerprint, *fp);
    const std::string want = repo_.Git({"--no-optional-locks", "diff", "--full-index", "--", path});
    const git::Diff parsed = git::ParseDiff(want);
    ASSERT_EQ(after->Hunks.size(), parsed.Hunks.size()) << want;
    for (size_t h = 0; h < parsed.Hunks.size(); ++h) {
      EXPECT_EQ(after->Hunks[h].Header, parsed.Hunks[h].Header) << want;
      EXPECT_EQ(after->Hunks[h].Lines.size(), parsed.Hunks[h].Lines.size()) << want;
    }

    auto wt = git_->Status(ctx_, id_);
    ASSERT_THAT(wt, IsOk());
    before = (*st)->commandsRun();
    auto [changes, err] = git_->EnrichChangeStats(ctx_, id_, wt->Changes);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(ranFor(before, path) == 0, c.countsWorkedOut);
    expectGitsStagedCounts(changes, path);
  }
}

// A whole file moved into the index after its work-tree diff was shown
// leaves the staged counts worked out, and one moved out after its staged
// diff was shown leaves the work-tree diff worked out, wherever that can be
// proven; what is worked out is git's own, and the rest is read.
TEST_F(ServiceStagingTest, WhatAWholeFileMoveLeavesIsGitsOwnDiffAndCounts) {
  const std::string ten = tenLines();
  using Step = std::function<void(testing::TempRepo&, const std::string&)>;
  struct Case {
    std::string name;
    std::string head;
    std::string staged;  // the index before the stage, when it differs from HEAD
    std::string work;
    Step setup;            // after HEAD is committed
    Step beforeUnstage;    // after the staged diff is shown
    bool countsWorkedOut;  // after the stage
    bool diffWorkedOut;    // after the unstage
  } cases[] = {
      {"two hunks",
       ten + ten,
       "",
       tenLines({"n4"}) + tenLines({"m4", "m5", "m6", "m7"}),
       {},
       {},
       true,
       true},
      {"CR LF and no line feed at the end",
       "a\r\nb\r\nc\r\n",
       "",
       "a\r\nB\r\nc",
       {},
       {},
       true,
       true},
      {"an executable",
       ten,
       "",
       tenLines({"x"}),
       [](testing::TempRepo& r, const std::string& p) {
         r.Git({"update-index", "--chmod=+x", "--", p});
         r.Git({"commit", "-qm", "x"});
         ::chmod(r.Path(p).c_str(), 0755);
       },
       {},
       true,
       true},
      {"earlier staged changes",
       ten,
       tenLines({"s4", "l5", "l6"}),
       tenLines({"s4", "w5", "l6"}),
       {},
       {},
       false,
       true},
      {"a diff driver",
       ten,
       "",
       tenLines({"d"}),
       [](testing::TempRepo& r, const std::string& p) {
         const std::string attributes = p.substr(0, p.find('/')) + "/.gitattributes";
         r.Write(attributes, "whole.txt diff\n");
         r.Git({"add", "--", attributes});
         r.Git({"commit", "-qm", "attributes"});
       },
       {},
       false,
       true},
      {"an edit after the stage",
       ten,
       "",
       tenLines({"e"}),
       {},
       [](testing::TempRepo& r, const std::string& p) {
         r.Write(p, tenLines({"e", "later"}));
       },
       true,
       false},
  };
  // Each file in a folder of its own, which may hold its attributes.
  auto pathOf = [&](const Case& c) { return fmt::format("f{}/whole.txt", &c - cases); };
  for (const auto& c : cases) repo_.CommitFile(pathOf(c), c.head, c.name);
  for (const auto& c : cases) {
    if (c.setup) c.setup(repo_, pathOf(c));
  }
  for (const auto& c : cases) {
    if (!c.staged.empty()) {
      repo_.Write(pathOf(c), c.staged);
      repo_.Git({"add", "--", pathOf(c)});
    }
    repo_.Write(pathOf(c), c.work);
    if (c.name == "an executable") ::chmod(repo_.Path(pathOf(c)).c_str(), 0755);
  }
  open();
  auto st = svc_.repos().state(id_);
  ASSERT_TRUE(st);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pathOf(c);
    // The git commands run since before that name path or count staged
    // lines.
    auto ranFor = [&](uint64_t before) {
      size_t n = 0;
      const auto ran = static_cast<int64_t>((*st)->commandsRun() - before);
      for (const auto& r : ran > 0 ? (*st)->recentOutput(ran) : std::vector<git::CommandRecord>{}) {
        auto has = [&](std::string_view arg) {
          return std::find(r.Args.begin(), r.Args.end(), arg) != r.Args.end();
        };
        if (has(path)) {
          ++n;
        }
      }
      return n;
    };
    model::DiffRequest req;
    req.RepoID = id_;
    req.Path = path;
    req.Context = -1;

    ASSERT_THAT(git_->Diff(ctx_, req), IsOk());
    ASSERT_FALSE(stage(path, -1));
    auto wt = git_->Status(ctx_, id_);
    ASSERT_THAT(wt, IsOk());
    uint64_t before = (*st)->commandsRun();
    auto [changes, err] = git_->EnrichChangeStats(ctx_, id_, wt->Changes);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(ranFor(before) == 0, c.countsWorkedOut);
    expectGitsStagedCounts(changes, path);

    model::DiffRequest stagedReq = req;
    stagedReq.Staged = true;
    ASSERT_THAT(git_->Diff(ctx_, stagedReq), IsOk());
    if (c.beforeUnstage) c.beforeUnstage(repo_, path);
    model::StageRequest unstage;
    unstage.RepoID = id_;
    unstage.Path = path;
    unstage.Hunk = -1;
    unstage.Unstage = true;
    unstage.RenamedFrom = "";
    ASSERT_FALSE(git_->Stage(ctx_, unstage));
    before = (*st)->commandsRun();
    auto after = git_->Diff(ctx_, req);
    ASSERT_THAT(after, IsOk());
    EXPECT_EQ(ranFor(before) == 0, c.diffWorkedOut);
    // Git's own diff now, every record and line end included.
    auto fp = fileFingerprint(ctx_, **st, path, false, config::Default().Git.DiffContext);
    ASSERT_THAT(fp, IsOk());
    EXPECT_EQ(after->Fingerprint, *fp);
    const git::Diff parsed =
        git::ParseDiff(repo_.Git({"--no-optional-locks", "diff", "--full-index", "--", path}));
    ASSERT_EQ(after->Hunks.size(), parsed.Hunks.size());
    for (size_t h = 0; h < parsed.Hunks.size(); ++h) {
      EXPECT_EQ(after->Hunks[h].Header, parsed.Hunks[h].Header);
      ASSERT_EQ(after->Hunks[h].Lines.size(), parsed.Hunks[h].Lines.size());
      for (size_t l = 0; l < parsed.Hunks[h].Lines.size(); ++l) {
        EXPECT_EQ(after->Hunks[h].Lines[l].Kind, parsed.Hunks[h].Lines[l].Kind);
        EXPECT_EQ(after->Hunks[h].Lines[l].Text, parsed.Hunks[h].Lines[l].Text);
      }
    }
  }
}

TEST_F(ServiceStagingTest, FilesWithConflictMarkersAreNeverStaged) {
  repo_.CommitFile("c.txt", "ok\n", "base");
  repo_.CommitFile("clean.txt", "x\n", "clean");
  repo_.Write("c.txt", "ok\n<<<<<<< mine\nmore\n");
  repo_.Write("clean.txt", "x\ny\n");
  open();
  const std::string marker = "conflict markers remain";

  EXPECT_THAT(stage("c.txt", -1),
              testing::HasCode(apperr::codes::GitConflict, "git.stage", std::string(marker)));
  EXPECT_THAT(stage("c.txt", 0),
              testing::HasCode(apperr::codes::GitConflict, "git.stage", std::string(marker)));
  // The conflict comes before the argument check of a line pick.
  EXPECT_THAT(stage("c.txt", -1, {2}),
              testing::HasCode(apperr::codes::GitConflict, "git.stage", std::string(marker)));
  EXPECT_THAT(git_->StagePlan(ctx_, {id_, "c.txt", {{0, {}}}, false, ""}),
              testing::HasCode(apperr::codes::GitConflict, "git.stage", std::string(marker)));
  auto [outcome, err] = git_->BatchStage(ctx_, id_, {"c.txt"}, false);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(outcome.SkipReason("c.txt"), model::skip_reason::Markers);
  EXPECT_EQ(indexed("c.txt"), "ok\n");

  EXPECT_THAT(stage("clean.txt", -1, {2}), testing::HasCode(apperr::codes::Validation, "git.stage",
                                                            "line staging requires a hunk"));
  EXPECT_THAT(stage("", -1),
              testing::HasCode(apperr::codes::Validation, "git.stage", "missing path"));
  EXPECT_THAT(stage("../x", -1), testing::HasCode(apperr::codes::Validation, "git.path",
                                                  "path escapes the repository"));

  // Unstaging does not look: a file staged with its markers can leave.
  repo_.Git({"add", "c.txt"});
  ASSERT_FALSE(stage("c.txt", -1, {}, true));
  EXPECT_EQ(indexed("c.txt"), "ok\n");
}

TEST_F(ServiceStagingTest, UntrackedBinaryAndDeletedFiles) {
  repo_.CommitFile("gone.txt", "g1\ng2\n", "base");
  ASSERT_EQ(::unlink(repo_.Path("gone.txt").c_str()), 0);
  repo_.Write("new.txt", "x\ny\nz\n");
  repo_.Write("pick.txt", "x\ny\nz\n");
  repo_.Write("bin.dat", std::string("\0\1\2", 3));
  open();

  // An untracked file is one hunk of added lines.
  ASSERT_FALSE(stage("new.txt", 0));
  EXPECT_EQ(indexed("new.txt"), "x\ny\nz\n");
  ASSERT_FALSE(stage("pick.txt", 0, {0, 2}));
  EXPECT_EQ(indexed("pick.txt"), "x\nz\n");

  auto binary = stage("bin.dat", 0);
  EXPECT_THAT(binary, testing::HasCode(apperr::codes::Validation, "git.stage.hunk", ""));
  EXPECT_EQ(apperr::AsError(binary)->Err.what(), "hunk 0 out of range");
  ASSERT_FALSE(stage("bin.dat", -1));
  EXPECT_EQ(indexed("bin.dat"), std::string("\0\1\2", 3));

  // A file gone from the work tree is not mixed; nor is a staged deletion.
  ASSERT_FALSE(stage("gone.txt", 0));
  EXPECT_EQ(indexed("gone.txt"), kAbsent);
  ASSERT_FALSE(stage("gone.txt", 0, {}, true));
  EXPECT_EQ(indexed("gone.txt"), "g1\ng2\n");
}

TEST_F(ServiceStagingTest, PlansApplyTheirPicksAsOnePatch) {
  std::vector<std::string> head;
  for (int i = 1; i <= 30; ++i) head.push_back("l" + std::to_string(i));
  auto text = [](const std::vector<std::string>& ls) { return base::Join(ls, "\n") + "\n"; };
  auto with = [&](std::initializer_list<int> changed) {
    std::vector<std::string> ls = head;
    for (int at : changed) ls[static_cast<size_t>(at - 1)] = "C" + std::to_string(at);
    return text(ls);
  };
  repo_.CommitFile("f.txt", text(head), "base");
  repo_.Write("f.txt", with({2, 15, 28}));  // three hunks
  open();

  struct Case {
    std::string name;
    std::vector<model::DiffOp> ops;
    std::string staged;
  } cases[] = {
      {"hunks out of order", {{2, {}}, {0, {}}}, with({2, 28})},
      {"a whole pick beats an earlier line pick", {{1, {4}}, {1, {}}}, with({15})},
      {"a whole pick beats a later line pick", {{0, {}}, {0, {1}}}, with({2})},
      // Hunk 1: three context lines, -l15, +C15, three context lines.
      {"line picks merge", {{1, {3}}, {1, {4}}, {1, {3}}}, with({15})},
      {"one removal only",
       {{1, {3}}},
       [&] {
         std::vector<std::string> ls = head;
         ls.erase(ls.begin() + 14);
         return text(ls);
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Git({"reset", "-q"});
    ASSERT_FALSE(git_->StagePlan(ctx_, {id_, "f.txt", c.ops, false, ""}));
    EXPECT_EQ(indexed("f.txt"), c.staged);
  }

  // Unstaging a plan takes exactly those picks back out.
  repo_.Git({"add", "f.txt"});
  ASSERT_FALSE(git_->StagePlan(ctx_, {id_, "f.txt", {{0, {}}, {2, {}}}, true, ""}));
  EXPECT_EQ(indexed("f.txt"), with({15}));

  auto outOfRange = git_->StagePlan(ctx_, {id_, "f.txt", {{0, {}}, {5, {}}}, false, ""});
  EXPECT_THAT(outOfRange, testing::HasCode(apperr::codes::Validation, "git.stage.plan", ""));
  EXPECT_EQ(apperr::AsError(outOfRange)->Err.what(), "hunk 5 out of range");
  EXPECT_THAT(
      git_->StagePlan(ctx_, {id_, "", {{0, {}}}, false, ""}),
      testing::HasCode(apperr::codes::Validation, "git.stage.plan", "missing path or operations"));
  EXPECT_THAT(
      git_->StagePlan(ctx_, {id_, "f.txt", {}, false, ""}),
      testing::HasCode(apperr::codes::Validation, "git.stage.plan", "missing path or operations"));
  EXPECT_EQ(indexed("f.txt"), with({15}));
}

TEST_F(ServiceStagingTest, PlanPatchesMatchTheHunkWriters) {
  repo_.CommitFile("f.txt", lines({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                   "l", "m", "n", "o", "p", "q", "r", "s", "t", "u"}),
                   "base");
  repo_.Write("f.txt", lines({"A", "b", "c", "d", "e", "f", "g", "h", "i", "J", "k",
                              "l", "m", "n", "o", "p", "q", "r", "s", "t", "U"}));
  open();
  auto st = svc_.repos().state(id_);
  ASSERT_TRUE(st);
  ASSERT_OK_AND_ASSIGN(auto diff, planDiff(ctx_, **st, "f.txt", false, 3));
  ASSERT_EQ(diff.Hunks.size(), 3u);
  const auto dir = git::PatchDirection::Forward;

  std::vector<model::DiffOp> picks = {{2, {}}, {0, {}}};
  const int64_t both[] = {0, 2};
  EXPECT_EQ(planPatch(picks, diff, dir), git::HunksPatch(diff, both, dir));
  picks = {{1, {3}}, {1, {}}};
  EXPECT_EQ(planPatch(picks, diff, dir), git::HunkPatch(diff, 1, dir));
  picks = {{1, {}}, {1, {4}}};
  EXPECT_EQ(planPatch(picks, diff, dir), git::HunkPatch(diff, 1, dir));
  picks = {{1, {4}}, {1, {4}}};
  const int64_t added[] = {4};
  EXPECT_EQ(planPatch(picks, diff, dir), git::LinePatch(diff, 1, added, dir));
  picks = {{-1, {}}};
  auto bad = planPatch(picks, diff, dir);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().what(), "hunk -1 out of range");
}

// The batches decide alike whether they read the status themselves or take
// the one the list shows.
class BatchStagingTest : public ServiceStagingTest, public ::testing::WithParamInterface<bool> {
 protected:
  model::BatchResult batch(const std::vector<std::string>& paths, bool unstage) {
    std::optional<model::SeenStatus> seen;
    if (GetParam()) seen = seenNow();
    return git_->BatchStage(ctx_, id_, paths, unstage, {}, seen ? &*seen : nullptr);
  }

  // The status the list would show now.
  model::SeenStatus seenNow() {
    auto wt = git_->Status(ctx_, id_);
    EXPECT_THAT(wt, IsOk());
    model::SeenStatus seen;
    if (!wt) return seen;
    seen.Unborn = wt->Unborn;
    seen.Changes = wt->Changes;
    return seen;
  }
};

INSTANTIATE_TEST_SUITE_P(ServiceStaging, BatchStagingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FromTheList" : "ReadingTheStatus";
                         });

TEST_P(BatchStagingTest, BatchStagingDecidesPerPath) {
  repo_.CommitFile("c.txt", "base\n", "c");
  repo_.Git({"switch", "-q", "-c", "side"});
  repo_.CommitFile("c.txt", "side\n", "side");
  repo_.Git({"switch", "-q", "main"});
  repo_.CommitFile("c.txt", "main\n", "main");
  for (auto f : {"mod.txt", "same.txt", "staged.txt", "del.txt", "marks.txt"}) {
    repo_.Write(f, "v1\n");
  }
  repo_.Commit("files");
  testing::RunGit(repo_.Root(), {"merge", "-q", "side"});  // leaves c.txt conflicted
  repo_.Write("mod.txt", "v2\n");
  repo_.Write("staged.txt", "v2\n");
  repo_.Git({"add", "staged.txt"});
  ASSERT_EQ(::unlink(repo_.Path("del.txt").c_str()), 0);
  repo_.Write("marks.txt", "v1\n<<<<<<< HEAD\n");
  repo_.Write("new.txt", "n\n");
  open();

  auto [out, err] = batch({"mod.txt", " mod.txt ", "", "same.txt", "staged.txt", "del.txt",
                           "marks.txt", "new.txt", "ghost.txt", "c.txt", "mod.txt"},
                          false);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.RepoID, id_);
  EXPECT_EQ(out.Action, "stage");
  EXPECT_EQ(out.Succeeded, (std::vector<std::string>{"mod.txt", "del.txt", "new.txt"}));
  // " mod.txt " is a name of its own, and no such file exists.
  EXPECT_EQ(out.Skipped, (std::vector<std::string>{" mod.txt ", "same.txt", "staged.txt",
                                                   "marks.txt", "ghost.txt", "c.txt"}));
  EXPECT_EQ(out.SkipReasons, (std::map<std::string, std::string>{{" mod.txt ", "missing"},
                                                                 {"same.txt", "nothing"},
                                                                 {"staged.txt", "nothing"},
                                                                 {"marks.txt", "markers"},
                                                                 {"ghost.txt", "missing"},
                                                                 {"c.txt", "conflict"}}));
  EXPECT_TRUE(out.Failed.empty());
  EXPECT_TRUE(out.FailureReasons.empty());
  EXPECT_FALSE(out.Locked);
  EXPECT_EQ(indexed("mod.txt"), "v2\n");
  EXPECT_EQ(indexed("del.txt"), kAbsent);
  EXPECT_EQ(indexed("new.txt"), "n\n");
  EXPECT_EQ(indexed("marks.txt"), "v1\n");
}

TEST_P(BatchStagingTest, BatchUnstagingDecidesPerPathAndRestoresRenames) {
  repo_.Write("old.txt", "o\n");
  repo_.Write("mod.txt", "v1\n");
  repo_.Write("work.txt", "v1\n");
  repo_.Commit("base");
  repo_.Git({"mv", "old.txt", "new.txt"});
  repo_.Write("mod.txt", "v2\n");
  repo_.Git({"add", "mod.txt"});
  repo_.Write("work.txt", "v2\n");
  repo_.Write("u.txt", "u\n");
  open();

  auto [out, err] = batch({"new.txt", "mod.txt", "u.txt", "work.txt", "ghost.txt"}, true);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Action, "unstage");
  EXPECT_EQ(out.Succeeded, (std::vector<std::string>{"new.txt", "mod.txt"}));
  EXPECT_EQ(out.SkipReasons,
            (std::map<std::string, std::string>{
                {"u.txt", "untracked"}, {"work.txt", "unstage-state"}, {"ghost.txt", "missing"}}));
  // Both names of the rename left the index together.
  EXPECT_EQ(indexed("old.txt"), "o\n");
  EXPECT_EQ(indexed("new.txt"), kAbsent);
  EXPECT_EQ(indexed("mod.txt"), "v1\n");
}

TEST_P(BatchStagingTest, BatchUnstagingWorksWithoutCommits) {
  repo_.Write("a.txt", "a\n");
  repo_.Write("b.txt", "b\n");
  repo_.Git({"add", "a.txt", "b.txt"});
  open();

  auto [out, err] = batch({"a.txt", "b.txt"}, true);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Succeeded, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(repo_.Git({"ls-files"}), "");
  EXPECT_EQ(repo_.Read("a.txt"), "a\n");
  auto records = git_->Output(ctx_, id_, 1);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(base::Join(records->front().Args, " "),
            "rm --cached -q --pathspec-from-file=- --pathspec-file-nul");
  if (GetParam()) return;

  // Stage works on the unborn branch too, whole file and hunk.
  ASSERT_FALSE(stage("a.txt", 0));
  EXPECT_EQ(indexed("a.txt"), "a\n");
  ASSERT_FALSE(stage("a.txt", -1, {}, true));
  EXPECT_EQ(indexed("a.txt"), kAbsent);
}

// The list's status may be out of date: the index has the last word on a
// conflict and on a rename's source, and a branch said to have no commit is
// asked.
TEST_F(BatchStagingTest, ABatchFromTheListsStatusTrustsTheIndexOverIt) {
  repo_.Write("old.txt", "o\n");
  repo_.Write("c.txt", "base\n");
  repo_.Commit("base");
  repo_.Git({"mv", "old.txt", "new.txt"});
  repo_.Write("c.txt", "mine\n");
  open();
  model::SeenStatus seen = seenNow();
  // Since the list read it: the rename's source staged again with an edit,
  // and c.txt in conflict.
  repo_.Write("old.txt", "o2\n");
  repo_.Git({"add", "old.txt"});
  const std::string base(base::TrimSpace(repo_.Git({"rev-parse", ":0:c.txt"})));
  repo_.Write("theirs", "theirs\n");
  const std::string theirs(base::TrimSpace(repo_.Git({"hash-object", "-w", "theirs"})));
  ::unlink(repo_.Path("theirs").c_str());
  testing::RunGit(repo_.Root(), {"update-index", "--index-info"},
                  fmt::format("0 {0}\tc.txt\n100644 {1} 1\tc.txt\n100644 {1} 2\tc.txt\n"
                              "100644 {2} 3\tc.txt\n",
                              std::string(40, '0'), base, theirs));

  auto staged = git_->BatchStage(ctx_, id_, {"c.txt"}, false, {}, &seen);
  ASSERT_FALSE(staged.Err) << staged.Err.what();
  EXPECT_EQ(staged.Outcome.SkipReasons,
            (std::map<std::string, std::string>{{"c.txt", "conflict"}}));
  auto unstaged = git_->BatchStage(ctx_, id_, {"new.txt"}, true, {}, &seen);
  ASSERT_FALSE(unstaged.Err) << unstaged.Err.what();
  EXPECT_EQ(unstaged.Outcome.Succeeded, std::vector<std::string>{"new.txt"});
  EXPECT_EQ(indexed("new.txt"), kAbsent);
  EXPECT_EQ(indexed("old.txt"), "o2\n") << "the source staged since keeps its staged bytes";

  // Said to have no commit, the branch has one: the unstage restores HEAD's
  // entry instead of dropping the file from the index.
  repo_.Git({"add", "new.txt"});
  seen.Unborn = true;
  auto again = git_->BatchStage(ctx_, id_, {"new.txt"}, true, {}, &seen);
  ASSERT_FALSE(again.Err) << again.Err.what();
  EXPECT_EQ(indexed("new.txt"), kAbsent);
  EXPECT_EQ(indexed("old.txt"), "o2\n");
}

TEST_F(ServiceStagingTest, ALockedIndexFailsEveryPathOnce) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  for (auto f : {"a.txt", "b.txt", "c.txt"}) repo_.Write(f, "x\n");
  open();
  repo_.Write(".git/index.lock", "");

  auto [out, err] = git_->BatchStage(ctx_, id_, {"a.txt", "b.txt", "c.txt"}, false);
  ASSERT_FALSE(err) << err.what();
  EXPECT_TRUE(out.Locked);
  EXPECT_TRUE(out.Succeeded.empty());
  EXPECT_EQ(out.Failed, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  ASSERT_EQ(out.FailureReasons.size(), 3u);
  for (const auto& [path, reason] : out.FailureReasons) {
    EXPECT_NE(reason.find("index.lock"), std::string::npos) << path << ": " << reason;
  }
  // One command, no retry per path.
  auto records = git_->Output(ctx_, id_, 0);
  ASSERT_TRUE(records);
  int adds = 0;
  for (const auto& r : *records) adds += !r.Args.empty() && r.Args.front() == "add";
  EXPECT_EQ(adds, 1);

  ASSERT_EQ(::unlink(repo_.Path(".git/index.lock").c_str()), 0);
  EXPECT_EQ(indexed("a.txt"), kAbsent);
}

TEST_F(ServiceStagingTest, BatchFallsBackToOneCommandPerPath) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  repo_.Write("good.txt", "g\n");
  // A nested repository without a commit: git add refuses it, and with it
  // the whole command.
  ASSERT_FALSE(base::MkdirAll(repo_.Path("nested"), 0755));
  testing::RunGit(repo_.Path("nested"), {"init", "-q"});
  repo_.Write("nested/f.txt", "f\n");
  repo_.Write("after.txt", "a\n");
  open();

  auto [out, err] = git_->BatchStage(ctx_, id_, {"good.txt", "nested/", "after.txt"}, false);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Succeeded, (std::vector<std::string>{"good.txt", "after.txt"}));
  EXPECT_EQ(out.Failed, std::vector<std::string>{"nested/"});
  EXPECT_NE(out.FailureReason("nested/").find("does not have a commit checked out"),
            std::string::npos)
      << out.FailureReason("nested/");
  EXPECT_FALSE(out.Locked);
  EXPECT_EQ(indexed("good.txt"), "g\n");
  EXPECT_EQ(indexed("after.txt"), "a\n");
}

TEST_F(ServiceStagingTest, ALongPathListRunsOneCommand) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  // 28 paths of about 3,800 bytes: more than 100,000 bytes in all.
  std::string deep;
  for (int i = 0; i < 19; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
  std::vector<std::string> paths;
  for (int i = 0; i < 28; ++i) {
    paths.push_back(deep + "f" + std::to_string(10 + i) + ".txt");
    repo_.Write(paths.back(), std::to_string(i) + "\n");
  }
  open();

  auto [out, err] = git_->BatchStage(ctx_, id_, paths, false);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Succeeded, paths);
  auto records = git_->Output(ctx_, id_, 1);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().Args, (std::vector<std::string>{"add", "-A", "--pathspec-from-file=-",
                                                             "--pathspec-file-nul"}));
  EXPECT_EQ(indexed(paths.front()), "0\n");
  EXPECT_EQ(indexed(paths.back()), "27\n");
}

// A group of thousands of changes goes to git in a few commands, reports its
// progress between them, and a cancel stops it between two commands with the
// index unlocked and nothing more started.
TEST_F(ServiceStagingTest, AGroupStagesInAFewCommandsAndStopsBetweenThemOnCancel) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  std::vector<std::string> paths;
  for (int i = 0; i < 6000; ++i) {
    paths.push_back(fmt::format("changes/a-file-with-a-longer-name-{:04}.txt", i));
    repo_.Write(paths.back(), "x\n");
  }
  open();
  const size_t before = commandsRun();
  std::vector<std::pair<size_t, size_t>> steps;
  auto [out, err] = git_->BatchStage(
      ctx_, id_, paths, false, [&](size_t done, size_t total) { steps.emplace_back(done, total); });
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Succeeded.size(), paths.size());
  EXPECT_EQ(commandsRun() - before, 3u) << "one status read and two commands";
  EXPECT_EQ(steps, (std::vector<std::pair<size_t, size_t>>{{5000, 6000}, {6000, 6000}}));
  EXPECT_EQ(indexed(paths.back()), "x\n");

  // Unstaging them all again, cancelled after the first command.
  auto [cancellable, cancel] = base::WithCancel(ctx_);
  const size_t started = commandsRun();
  auto [half, stopped] =
      git_->BatchStage(cancellable, id_, paths, true, [&, c = cancel](size_t, size_t) { c(); });
  EXPECT_EQ(apperr::CodeOf(stopped), apperr::codes::Cancelled);
  EXPECT_EQ(half.Succeeded.size(), 5000u);
  EXPECT_EQ(commandsRun() - started, 2u) << "no command after the cancel";
  EXPECT_NE(::access(repo_.Path(".git/index.lock").c_str(), F_OK), 0)
      << "the index is left unlocked";
  EXPECT_EQ(ServiceRepoFixture::indexed(paths.front(), "gone"), "gone");
  EXPECT_EQ(indexed(paths.back()), "x\n");
}

TEST_F(ServiceStagingTest, BatchFailuresThatStopTheWholeBatch) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  repo_.Write("keep.txt", "k2\n");
  open();

  auto [none, notOpen] = git_->BatchStage(ctx_, "/no/such/repo", {"keep.txt"}, false);
  EXPECT_THAT(notOpen,
              testing::HasCode(apperr::codes::GitNotRepo, "git.repo", "repository is not open"));
  EXPECT_EQ(none.Action, "");

  auto [cctx, cancel] = base::WithCancel(ctx_);
  cancel();
  auto [started, cancelled] = git_->BatchStage(cctx, id_, {"keep.txt"}, true);
  EXPECT_THAT(cancelled, testing::HasCode(apperr::codes::Cancelled, "git.batch.stage", ""));
  EXPECT_EQ(started.RepoID, id_);
  EXPECT_EQ(started.Action, "unstage");
  EXPECT_TRUE(started.Succeeded.empty());
  EXPECT_EQ(indexed("keep.txt"), "k\n");
}

TEST(ServiceStagingHelpersTest, FailureReasonTakesGitsWordsAndCutsThem) {
  auto command = [](std::string out, std::string err) -> base::Err {
    return std::make_shared<const git::CommandError>(std::vector<std::string>{"add"}, 128,
                                                     std::move(out), std::move(err), nullptr);
  };
  const std::string e400 = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "\u00e9";
    return s;
  }();
  struct Case {
    std::string name;
    base::Err err;
    std::string want;
  } cases[] = {
      {"no error", nullptr, ""},
      {"standard error, trimmed", command("ignored", "  fatal: no\n"), "fatal: no"},
      {"standard output when error is empty", command(" out \n", " \n"), "out"},
      {"wrapped in a coded error",
       apperr::Wrap(apperr::codes::Git, "git.stage", command("", "fatal: deep")), "fatal: deep"},
      {"a plain error's text", base::New("  plain failure "), "plain failure"},
      {"500 characters", base::New(std::string(500, 'x')), std::string(400, 'x') + "\u2026"},
      {"400 characters stay whole", base::New(std::string(400, 'x')), std::string(400, 'x')},
      {"counted in characters, not bytes", base::New(e400 + "\u00e9\u00e9"), e400 + "\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureReason(c.err), c.want);
  }
  // A command with nothing printed falls back to its own text.
  EXPECT_NE(failureReason(command("", "")).find("git add"), std::string::npos);
}

TEST(ServiceStagingHelpersTest, UniquePathsKeepsNamesAndDropsEmptyOnesAndRepeats) {
  EXPECT_EQ(uniquePaths({"a", " a ", "", " ", "b", "a", "\tb", "c d", " "}),
            (std::vector<std::string>{"a", " a ", " ", "b", "\tb", "c d"}));
  EXPECT_EQ(uniquePaths({}), std::vector<std::string>{});
}

TEST(ServiceStagingHelpersTest, LineEndScanFindsBothKinds) {
  struct Case {
    std::string name, bytes;
    bool mixed;
  } cases[] = {
      {"CRLF then LF", "a\r\nb\n", true},
      {"line feed at the very start", "\nx\r\n", true},
      {"CRLF only", "a\r\nb\r\n", false},
      {"LF only", "a\nb\n", false},
      {"lone CR ends no line", "a\rb\nc\n", false},
      {"no line feed", "a\r", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      lineEndScan scan;
      scan.Feed(std::string_view(c.bytes).substr(0, cut));
      EXPECT_EQ(scan.Feed(std::string_view(c.bytes).substr(cut)), c.mixed) << "cut at " << cut;
    }
  }
}

TEST_F(ServiceStagingTest, PlanPathsAreLiteral) {
  // " a", "a " and "a" are three files; a plan for one touches only it.
  for (const char* name : {" a", "a ", "a"}) repo_.Write(name, "1\n");
  repo_.Commit("base");
  for (const char* name : {" a", "a ", "a"}) repo_.Write(name, "2\n");
  open();
  EXPECT_THAT(git_->StagePlan(ctx_, {id_, " a", {{0, {}}}, false, ""}), testing::IsOk());
  EXPECT_THAT(git_->StagePlan(ctx_, {id_, "a ", {{0, {}}}, false, ""}), testing::IsOk());
  EXPECT_EQ(indexed(" a"), "2\n");
  EXPECT_EQ(indexed("a "), "2\n");
  EXPECT_EQ(indexed("a"), "1\n");
}

}  // namespace
}  // namespace larkspire::service
