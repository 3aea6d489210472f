/*
 * Checks the history functions of git/log.h mostly by running them against throwaway repositories
 * that each test builds with real git commands, then comparing the result with known subjects and
 * hashes or with git's own output. The fixture shares one repository, one runner and a list of
 * recorded commands, which lets a test prove what git was asked to do, or that it never ran.
 * Cancellation and the failure of one of two parallel commands need exact timing, so those tests
 * put a shell script in git's place. The parsers are also fed edited, cut and garbled records
 * directly. Tests that need several independent histories create their own repository instead of
 * using the fixture's.
 */
#include "git/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

#include "base/file.h"
#include "base/strings.h"
#include "testing/fake_exec.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

// Filters name only the fields a case sets; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

using testing::ErrOf;

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using Args = std::vector<std::string>;

// The error of a result; null on success.
class GitLogTest : public ::testing::Test {
 protected:
  // A runner that notes the arguments of every command it finishes.
  Runner recording() {
    // A copy is changed, so the fixture's own runner stays without a recorder and commands run
    // through it leave ran untouched.
    Runner r = runner;
    // The callback holds a pointer to the fixture and appends to ran. Tests that check one call
    // therefore clear ran just before it, or they would see earlier commands too.
    r.Record = [this](const CommandRecord& rec) { ran.push_back(rec.Args); };
    return r;
  }

  // Reduces a log to its subjects so that expectations read as a plain list. A failed log also
  // gives an empty list, and the check inside is what keeps such a failure from passing where a
  // test expects no commits.
  std::vector<std::string> subjects(const base::Result<std::vector<LogEntry>>& log) {
    std::vector<std::string> out;
    EXPECT_THAT(log, IsOk());
    if (log) {
      for (const LogEntry& e : *log) out.push_back(e.Subject);
    }
    return out;
  }

  // Must stay ahead of runner: members are initialised in the order of declaration, and runner is
  // built from repo.
  testing::TempRepo repo;
  Runner runner = testing::RepoRunner(repo);
  base::Context ctx = base::Context::Background();
  std::vector<Args> ran;
};

// ---- log pages --------------------------------------------------------------

TEST_F(GitLogTest, LogReadsRootMergeDecorationsAndTimes) {
  std::string root = repo.CommitFile("f", "1\n", "root");
  repo.Git({"checkout", "-q", "-b", "side"});
  std::string side = repo.CommitFile("s", "s\n", "side work");
  repo.Git({"checkout", "-q", "main"});
  // A commit on main after the branch point gives the two lines separate work, so the merge below
  // has two distinct parents to report.
  std::string mainTip = repo.CommitFile("f", "2\n", "main work");
  repo.Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  // --date sets the author date only, and the log format reads the author time (%at). The value
  // 1600000000 can therefore be expected exactly although the commit is made now.
  repo.Git({"commit", "-q", "--allow-empty", "--date=1600000000 +0200", "-m", "dated"});
  repo.Git({"tag", "v1"});
  // Creates a remote-tracking ref by hand, so that the decorations include a remote branch without
  // any remote being set up.
  repo.Git({"update-ref", "refs/remotes/origin/main", "HEAD"});
  // HEAD is the "dated" commit by now, so its first parent is the merge. The output ends in a
  // newline, which has to go before the hash is compared.
  std::string merge = repo.Git({"rev-parse", "HEAD^"});
  merge = std::string(base::TrimSpace(merge));

  auto log = Log(runner, ctx, "", {});
  ASSERT_THAT(log, IsOk());
  ASSERT_EQ(log->size(), 5u);
  // Topological order: a merged branch's commits come together, right after
  // the merge.
  EXPECT_EQ(subjects(log),
            (std::vector<std::string>{"dated", "merge side", "side work", "main work", "root"}));

  const LogEntry& dated = (*log)[0];
  EXPECT_EQ(dated.Hash, repo.Head());
  EXPECT_TRUE(dated.Hash.starts_with(dated.Short)) << dated.Short;
  EXPECT_GE(dated.Short.size(), 7u);
  EXPECT_EQ(dated.Author, "Test Author");
  EXPECT_EQ(dated.Email, "author@example.com");
  EXPECT_EQ(dated.Time.Unix(), 1600000000);
  // The commit was written with the offset +0200, but the entry has to carry the offset of the
  // local zone at that moment. It is computed here rather than written down, so the test passes in
  // whatever zone it runs.
  EXPECT_EQ(dated.Time.OffsetSeconds(),
            base::Time::FromUnix(1600000000, 0).Local().OffsetSeconds());
  EXPECT_EQ(dated.Parents, std::vector<std::string>{merge});
  // "HEAD -> main" arrives as two entries, while the tag keeps its prefix. The order is the one
  // git prints.
  EXPECT_EQ(dated.Refs, (std::vector<std::string>{"HEAD", "main", "tag: v1", "origin/main"}));

  // Parent order matters: the first is the branch that was merged into, the second the branch that
  // was merged.
  EXPECT_EQ((*log)[1].Parents, (std::vector<std::string>{mainTip, side}));
  EXPECT_TRUE((*log)[1].Refs.empty());
  EXPECT_TRUE((*log)[4].Parents.empty()) << "a root commit has no parents";
  EXPECT_EQ((*log)[4].Hash, root);

  // The parser on the same output gives the same page.
  auto raw = testing::RunGit(repo.Root(), {"log", std::string(kLogFormat), "--topo-order"});
  ASSERT_EQ(raw.ExitStatus, 0) << raw.Stderr;
  // Whole entries are compared through their defaulted equality, so a difference in any field
  // between the streamed read and the parser shows up here.
  EXPECT_EQ(ParseLog(raw.Stdout), *log);
}

// The commit HEAD names, with the record the first line of a log gives it:
// on a branch whose tip is dated before its parents, detached on a merge;
// none before the first commit.
TEST_F(GitLogTest, HeadCommitIsTheFirstRecordOfTheLog) {
  // HEAD points to a branch with no commit yet, which has to come back as an error and not as an
  // empty entry.
  EXPECT_FALSE(HeadCommit(runner, ctx));
  repo.CommitFile("f", "1\n", "root");
  repo.Git({"checkout", "-q", "-b", "side"});
  repo.CommitFile("s", "s\n", "side work");
  repo.Git({"checkout", "-q", "main"});
  repo.Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  repo.Git({"commit", "-q", "--allow-empty", "--date=1600000000 +0200", "-m", "dated"});
  repo.Git({"tag", "v1"});
  auto check = [&] {
    // A page of one commit is the reference: HeadCommit takes another way to the same record, so
    // the two entries must be equal in every field, decorations included.
    auto log = Log(runner, ctx, "", {.Max = 1});
    ASSERT_THAT(log, IsOk());
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->front().Hash, repo.Head());
    EXPECT_THAT(HeadCommit(runner, ctx), IsOkAndHolds(log->front()));
  };
  check();
  // The tip is "dated", so HEAD^ is the merge. The second check thus covers a detached HEAD and a
  // commit with two parents at once.
  repo.Git({"checkout", "-q", "--detach", "HEAD^"});
  check();
}

TEST_F(GitLogTest, ParseLogKeepsUnreadableTimesAndDropsShortRecords) {
  repo.CommitFile("f", "1\n", "one");
  repo.CommitFile("f", "2\n", "two");
  repo.CommitFile("f", "3\n", "three");
  auto raw = testing::RunGit(repo.Root(), {"log", std::string(kLogFormat)});
  ASSERT_EQ(raw.ExitStatus, 0) << raw.Stderr;
  // Git ends each formatted record with a newline after the 0x1E byte, and no field of this format
  // spans lines, so one line holds one whole record. The loop also copes with a last line that has
  // no newline.
  std::vector<std::string> lines;
  for (std::string_view rest = raw.Stdout; !rest.empty();) {
    size_t lf = rest.find('\n');
    lines.emplace_back(rest.substr(0, lf));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  ASSERT_EQ(lines.size(), 3u);
  // Splits at 0x1F and keeps empty fields, so positions stay fixed even for a root commit without
  // parents. The 0x1E byte is not removed and stays at the end of the last field.
  auto fieldsOf = [](const std::string& line) {
    std::vector<std::string> f;
    for (std::string_view rest = line;;) {
      size_t sep = rest.find('\x1f');
      f.emplace_back(rest.substr(0, sep));
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 1);
    }
    return f;
  };
  auto join = [](const std::vector<std::string>& f) { return base::Join(f, "\x1f"); };

  // "three": a time that is not a number; "two": cut to six fields.
  std::vector<std::string> three = fieldsOf(lines[0]);
  // Field 4, counted from 0, is the author time. Text in its place must leave the zero time and
  // keep the rest of the record.
  three[4] = "soon";
  std::vector<std::string> two = fieldsOf(lines[1]);
  // Six fields reach as far as the parents, so the subject and the decorations are missing and the
  // record is too short to count.
  two.resize(6);
  // The first record still carries its 0x1E inside its last field. The second lost it together
  // with the fields that were cut, so it is added again; without it the short record would run
  // into the third one and spoil that too.
  std::string edited = join(three) + "\n" + join(two) + "\x1e\n" + lines[2] + "\n";

  auto got = ParseLog(edited);
  // Three records go in and two come out: the short one is skipped without disturbing its
  // neighbours.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Subject, "three");
  EXPECT_TRUE(got[0].Time.IsZero());
  EXPECT_EQ(got[1].Subject, "one");
  EXPECT_FALSE(got[1].Time.IsZero());
}

TEST_F(GitLogTest, LogFiltersAndPages) {
  repo.CommitFile("f", "alpha\n", "Fix the parser");
  // Both the committer and the author differ from the other commits, so the author filter has
  // exactly one commit to find.
  repo.Git({"-c", "user.name=Other Person", "-c", "user.email=other@example.com", "commit", "-q",
            "--allow-empty", "--author=Other Person <other@example.com>", "-m", "other work"});
  // The word "needle" stands in the content only, not in the subject, so the content case cannot
  // succeed by matching the message.
  repo.CommitFile("g", "needle\n", "add g");
  repo.CommitFile("h", "h\n", "fix typo");
  repo.Git({"switch", "-q", "-c", "side"});
  repo.CommitFile("s", "s\n", "side work");
  repo.Git({"switch", "-q", "main"});

  // Newest first. Side has one commit on top of main, which is how the cases tell a read of main
  // from a read of side or of every ref.
  const std::vector<std::string> onMain = {"fix typo", "add g", "other work", "Fix the parser"};
  const std::vector<std::string> onSide = {"side work", "fix typo", "add g", "other work",
                                           "Fix the parser"};
  struct Case {
    std::string name;
    std::string revision;
    int64_t skip, max;
    bool all;
    LogFilter filter;
    std::vector<std::string> want;
  };
  // The paging case skips 1 of the four commits and takes 2, which leaves "add g" and "other
  // work". In the last case the filters have to hold together: "fix" alone matches two commits,
  // and "alpha" narrows them to the one that added that text.
  const std::vector<Case> cases = {
      {"everything: no page size is the default one", "", 0, 0, false, {}, onMain},
      {"a negative skip skips nothing", "", -5, 0, false, {}, onMain},
      {"a page", "", 1, 2, false, {}, {"add g", "other work"}},
      {"a revision", "side", 0, 0, false, {}, onSide},
      {"all ignores the revision", "main", 0, 0, true, {}, onSide},
      {"grep ignores case", "", 0, 0, false, {.Grep = "FIX"}, {"fix typo", "Fix the parser"}},
      {"values are trimmed", "", 0, 0, false, {.Grep = " FIX "}, {"fix typo", "Fix the parser"}},
      {"blank values filter nothing",
       "",
       0,
       0,
       false,
       {.Grep = " ", .Author = "\t", .Content = "", .Since = " \n", .Until = "  "},
       onMain},
      {"author", "", 0, 0, false, {.Author = "other@example"}, {"other work"}},
      {"content", "", 0, 0, false, {.Content = " needle "}, {"add g"}},
      {"until the past", "", 0, 0, false, {.Until = "2001-01-01"}, {}},
      {"since the past", "", 0, 0, false, {.Since = "2001-01-01"}, onMain},
      {"every filter at once",
       "",
       0,
       0,
       false,
       {.Grep = "fix", .Author = "author", .Content = "alpha", .Since = "2001-01-01"},
       {"Fix the parser"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = subjects(Log(runner, ctx, c.revision,
                            {.Skip = c.skip, .Max = c.max, .All = c.all, .Filter = c.filter}));
    auto want = c.want;
    if (c.all) {  // the commits share one time, so the tips of two refs come in either order
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
    }
    EXPECT_EQ(got, want);
  }
}

TEST_F(GitLogTest, LogPathFollowsRenamesAndTakesPathsLiterally) {
  repo.CommitFile("a.txt", "one\ntwo\nthree\nfour\n", "create a");
  // The content is unchanged by the move, so git recognises it as a rename and the history of
  // b.txt can go on into a.txt.
  repo.Git({"mv", "a.txt", "b.txt"});
  repo.Commit("rename to b");
  repo.CommitFile("b.txt", "one\ntwo\nthree\nfour\nfive\n", "edit b");
  // Read as a pattern, this name would also match a.txt and b.txt and bring in their commits. A
  // literal reading finds the one commit that added the file.
  repo.CommitFile("*.txt", "star\n", "star file");
  repo.CommitFile("-dash", "dash\n", "dash file");

  struct Case {
    std::string path;
    std::vector<std::string> want;
  };
  // The last case names a path that never existed: the result is an empty page, not an error,
  // because the path stands after "--".
  const std::vector<Case> cases = {
      {"b.txt", {"edit b", "rename to b", "create a"}},
      {"*.txt", {"star file"}},
      {"-dash", {"dash file"}},
      {"missing.txt", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(subjects(LogPath(runner, ctx, "", c.path, {})), c.want);
  }
  // HEAD is "dash file", so HEAD~3 is "rename to b". The walk starts there and leaves out the
  // later edit, yet still follows the rename back to "create a".
  EXPECT_EQ(subjects(LogPath(runner, ctx, "HEAD~3", "b.txt", {})),
            (std::vector<std::string>{"rename to b", "create a"}));
  // The filter is trimmed to "B" and ignores case, so it matches "edit b" and "rename to b". Skip
  // applies to the commits that match, which leaves the second one.
  EXPECT_EQ(subjects(LogPath(runner, ctx, "", "b.txt", {.Skip = 1, .Filter = {.Grep = " B "}})),
            (std::vector<std::string>{"rename to b"}));
}

// A revision that also names a file must not turn into a path: git would list
// the file's history, show HEAD, or reset the file in the index instead.
TEST_F(GitLogTest, RevisionThatNamesAFileIsNotReadAsAPath) {
  repo.CommitFile("README", "1\n", "one");
  repo.CommitFile("README", "2\n", "two");
  // This third version is staged and differs from HEAD. A reset that took README for a path would
  // put the index back to HEAD, which the last check would notice.
  repo.Write("README", "3\n");
  repo.Git({"add", "README"});

  struct Case {
    std::string name;
    std::function<base::Err()> call;
  };
  const std::vector<Case> cases = {
      {"log", [&] { return ErrOf(Log(runner, ctx, "README", {})); }},
      {"commit detail", [&] { return ErrOf(ReadCommitDetail(runner, ctx, "README", false)); }},
      {"soft reset", [&] { return ResetSoft(runner, ctx, "README"); }},
      {"mixed reset", [&] { return ResetMixed(runner, ctx, "README"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = c.call();
    ASSERT_TRUE(err);
    // A CommandError means that git itself ran and rejected the name as a revision. An error of
    // another kind would mean the call was refused before git started.
    EXPECT_TRUE(base::As<CommandError>(err)) << err.what();
  }
  // README is still listed as staged, so neither reset touched the index entry.
  EXPECT_EQ(repo.Git({"diff", "--cached", "--name-only"}), "README\n") << "the index changed";
}

TEST_F(GitLogTest, OptionLikeValuesAreRefused) {
  repo.CommitFile("f", "1\n", "one");
  // The change is stashed so that the stash functions have a real entry; their errors then come
  // from the refused value and not from an empty stash list.
  repo.Write("f", "2\n");
  repo.Git({"stash", "-q"});
  testing::TempDir dir;
  const std::string target = dir.Join("written");
  Runner r = recording();

  // The second value hides the dash behind a space. It would pass a test made before trimming and
  // become an option afterwards, so the refusal has to look at the trimmed value.
  for (const std::string& value : {"--output=" + target, " --output=" + target}) {
    SCOPED_TRACE(value);
    struct Case {
      std::string name;
      base::Err err;
    };
    // Cleared before the table is built, because the calls run while the list is being filled and
    // not in the loop below.
    ran.clear();
    const std::vector<Case> cases = {
        {"log", ErrOf(Log(r, ctx, value, {}))},
        {"log path", ErrOf(LogPath(r, ctx, value, "f", {}))},
        {"commit detail", ErrOf(ReadCommitDetail(r, ctx, value, false))},
        {"soft reset", ResetSoft(r, ctx, value)},
        {"mixed reset", ResetMixed(r, ctx, value)},
        {"hard reset", ResetHard(r, ctx, value)},
        {"stash files", ErrOf(StashFiles(r, ctx, value))},
        {"stash file count", ErrOf(StashFileCount(r, ctx, value))},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(c.err);
      // The opposite of the test above: the error must not come from git, since the value has to
      // be refused before a command is started.
      EXPECT_FALSE(base::As<CommandError>(c.err)) << c.err.what();
    }
    EXPECT_TRUE(ran.empty()) << "git ran";
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "a file was written";
  }

  // Paths follow "--" and filter values stay joined to their options: both
  // run, and neither becomes an option.
  const std::string opt = "--output=" + target;
  // An option-like path is legal and is simply not found, so the answer is an empty page with no
  // error and no file written.
  EXPECT_EQ(subjects(LogPath(r, ctx, "", opt, {})), std::vector<std::string>{});
  EXPECT_EQ(
      subjects(Log(
          r, ctx, "",
          {.Filter = {.Grep = opt, .Author = opt, .Content = opt, .Since = opt, .Until = opt}})),
      std::vector<std::string>{});
  EXPECT_NE(::access(target.c_str(), F_OK), 0) << "a file was written";
}

// ---- commit detail ------------------------------------------------------------

TEST_F(GitLogTest, CommitDetailOfEveryKindOfChange) {
  const std::string longText = "line one\nline two\nline three\nline four\nline five\n";
  repo.Write("d.txt", "gone\n");
  repo.Write("m.txt", "keep\nold\n");
  repo.Write("q.txt", longText);
  // The length is given because the text starts with a NUL byte; without it the string would be
  // empty. The NUL is also what makes git treat the file as binary.
  repo.Write("bin.dat", std::string("\0\1\2", 3));
  repo.Commit("base");
  repo.Write("a.txt", "new\nfile\n");
  repo.Git({"rm", "-q", "d.txt"});
  repo.Write("m.txt", "keep\nnew\nmore\n");
  // A move without an edit, so the rename is expected with no added or deleted lines.
  repo.Git({"mv", "q.txt", "r.txt"});
  repo.Write("bin.dat", std::string("\0\1\3", 3));
  repo.Git({"add", "-A"});
  repo.Git({"commit", "-q", "--date=1600000000 +0000", "-m",
            "Change everything\n\n  The body\nspans lines.  \n"});
  repo.Git({"tag", "v2"});

  ASSERT_OK_AND_ASSIGN(auto d, ReadCommitDetail(runner, ctx, "HEAD", false));
  EXPECT_EQ(d.Hash, repo.Head());
  EXPECT_EQ(d.Subject, "Change everything");
  EXPECT_EQ(d.Body, "  The body\nspans lines.") << "the first line keeps its indentation";
  EXPECT_EQ(d.Time.Unix(), 1600000000);
  EXPECT_EQ(d.Parents.size(), 1u);
  EXPECT_EQ(d.Refs, (std::vector<std::string>{"HEAD", "main", "tag: v2"}));
  EXPECT_EQ(d.Signature, "N");
  EXPECT_EQ(d.Signer, "");

  // The order is the patch order, sorted by path. In m.txt "old" gives way to "new" and "more",
  // hence 2 additions and 1 deletion; the binary file has changed but counts no lines.
  const std::vector<CommitFile> want = {
      {"a.txt", "A", 2, 0, false}, {"bin.dat", "M", 0, 0, true}, {"d.txt", "D", 0, 1, false},
      {"m.txt", "M", 2, 1, false}, {"r.txt", "R", 0, 0, false},
  };
  EXPECT_EQ(d.Files, want);
  ASSERT_EQ(d.Diffs.size(), want.size());
  EXPECT_EQ(d.Diffs[4].OldPath, "q.txt");

  // Each piece parses as git's own diff of that one file.
  for (const Diff& piece : d.Diffs) {
    // The command below names both the old and the new path. With the new path alone git could not
    // pair r.txt with q.txt and would show an added file instead of a rename.
    SCOPED_TRACE(piece.Path);
    auto one = testing::RunGit(repo.Root(), {"show", "--format=", "--find-renames", "HEAD", "--",
                                             piece.OldPath, piece.NewPath});
    ASSERT_EQ(one.ExitStatus, 0) << one.Stderr;
    std::string text = one.Stdout;
    // The newline before the next header counts as the separator, so each piece but the last is
    // parsed without its final newline. The last piece is recognised by its address, and git's
    // text is cut to match.
    if (text.ends_with('\n') && &piece != &d.Diffs.back()) text.pop_back();
    EXPECT_EQ(piece, ParseDiff(text));
  }
}

// The (path, status letter) pairs `git show --name-status -M` prints for
// HEAD; a merge's letters, one per parent, give the first.
std::vector<std::pair<std::string, std::string>> gitNameStatus(const testing::TempRepo& repo) {
  // With -z the output is a flat run of NUL-terminated tokens, a status followed by its path or
  // paths, so no path needs quoting.
  const std::string out = repo.Git(
      {"show", "--first-parent", "--name-status", "-M", "-z", "--format=", "--no-color", "HEAD"});
  std::vector<std::string> tokens;
  // A missing final NUL makes find return npos, which min turns into the end of the text. The next
  // start then lies past the end and the loop stops.
  for (size_t at = 0, nul = 0; at < out.size(); at = nul + 1) {
    nul = std::min(out.find('\0', at), out.size());
    tokens.push_back(out.substr(at, nul - at));
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string status(base::TrimSpace(tokens[i]));
    if (status.empty()) continue;
    const bool twoPaths = status[0] == 'R' || status[0] == 'C';
    // A rename or copy is followed by the old path and then the new one. For "R075", "f", "moved"
    // the index moves by 2 to "moved", the path that CommitFile reports; the loop's own step then
    // reaches the next status.
    i += twoPaths ? 2 : 1;
    if (i >= tokens.size()) break;
    // Only the first letter is kept, which drops the similarity number: "R075" becomes "R".
    files.emplace_back(tokens[i], status.substr(0, 1));
  }
  return files;
}

TEST(GitCommitDetailTest, FilesMatchGitNameStatus) {
  // Each case commits its change as HEAD of a repository holding f (three
  // lines) and g.
  struct Case {
    std::string name;
    std::function<void(testing::TempRepo&)> commit;
  };
  // Makes the commit step for the two merge cases. The flag is captured by value because the
  // returned function is called long after this one has ended.
  auto merge = [](bool evil) {
    return [evil](testing::TempRepo& repo) {
      repo.Git({"checkout", "-q", "-b", "side"});
      repo.CommitFile("f", "a\nB\nc\n", "side");
      repo.CommitFile("s.txt", "s\n", "side file");
      repo.Git({"checkout", "-q", "main"});
      repo.CommitFile("f", "A\nb\nc\n", "main");
      // The two branches change neighbouring lines of f, so the merge stops with a conflict and a
      // non-zero status. That is expected here, and the status is left unchecked.
      testing::RunGit(repo.Root(), {"merge", "-q", "--no-commit", "side"});
      repo.Write("f", evil ? "A\nB\nc\nevil\n" : "A\nB\nc\n");
      // Neither branch touched g, so this change exists in the merge commit alone. It must still
      // be listed, since files are compared with the first parent.
      if (evil) repo.Write("g", "y\n");
      repo.Git({"add", "-A"});
      repo.Git({"commit", "-q", "--no-edit"});
    };
  };
  const std::vector<Case> cases = {
      {"merge with a resolved conflict and an extra change", merge(true)},
      {"merge taking each side's change", merge(false)},
      {"commit without changes", [](testing::TempRepo& repo) { repo.Commit("nothing"); }},
      {"file turned into a symbolic link",
       [](testing::TempRepo& repo) {
         // The regular file has to go first, because symlink fails when the name already exists.
         // The same path then changes its type, which git reports as "T".
         ASSERT_EQ(::unlink(repo.Path("g").c_str()), 0);
         ASSERT_EQ(::symlink("f", repo.Path("g").c_str()), 0);
         repo.Git({"add", "-A"});
         repo.Commit("link");
       }},
      {"rename with an edit, a mode change and a deletion",
       [](testing::TempRepo& repo) {
         repo.Git({"mv", "f", "moved"});
         // Three of the four lines are the old ones, similar enough for git to keep calling it a
         // rename despite the edit.
         repo.Write("moved", "a\nb\nc\nd\n");
         repo.Git({"update-index", "--chmod=+x", "g"});
         repo.Git({"add", "-A"});
         repo.Commit("move");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.Write("f", "a\nb\nc\n");
    repo.Write("g", "x\n");
    repo.Commit("base");
    c.commit(repo);
    ASSERT_OK_AND_ASSIGN(auto d, ReadCommitDetail(testing::RepoRunner(repo),
                                                  base::Context::Background(), "HEAD", false));
    // Built as pairs in the order of Files, so the comparison covers the order as well as the
    // paths and letters.
    std::vector<std::pair<std::string, std::string>> ours;
    for (const CommitFile& f : d.Files) ours.emplace_back(f.Path, f.Status);
    EXPECT_EQ(ours, gitNameStatus(repo));
    ASSERT_EQ(d.Diffs.size(), d.Files.size());
  }
}

TEST(GitCommitDetailTest, AMergeShowsItsChangesFromTheFirstParent) {
  testing::TempRepo repo;
  repo.CommitFile("f", "a\nb\nc\n", "base");
  repo.Git({"checkout", "-q", "-b", "side"});
  repo.CommitFile("f", "a\nB\nc\n", "side");
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile("f", "A\nb\nc\n", "main");
  testing::RunGit(repo.Root(), {"merge", "-q", "--no-commit", "side"});
  repo.Write("f", "A\nB\nc\nevil\n");
  repo.Git({"add", "-A"});
  repo.Git({"commit", "-q", "--no-edit"});

  ASSERT_OK_AND_ASSIGN(auto d, ReadCommitDetail(testing::RepoRunner(repo),
                                                base::Context::Background(), "HEAD", false));
  ASSERT_EQ(d.Diffs.size(), 1u);
  // The lines of the first parent's "A b c" that changed into the result.
  std::string lines;
  // Joins the lines of all hunks, each led by its kind character, into one text that reads like a
  // patch without headers.
  for (const Hunk& h : d.Diffs[0].Hunks) {
    for (const DiffLine& l : h.Lines) lines += std::string(1, l.Kind) + l.Text + "\n";
  }
  // From "A b c" to "A B c evil" one line is replaced and one is added, which gives the 2
  // additions and 1 deletion checked next. The change from "a" to "A" came from the first parent
  // itself and appears only as context.
  EXPECT_EQ(lines, " A\n-b\n+B\n c\n+evil\n");
  EXPECT_EQ(d.Files[0].Additions, 2);
  EXPECT_EQ(d.Files[0].Deletions, 1);
}

TEST_F(GitLogTest, CommitDetailIgnoresWhitespaceWhenAsked) {
  repo.CommitFile("f.txt", "a b\nc\n", "base");
  repo.CommitFile("f.txt", "a  b\nc\n", "spaces");

  ASSERT_OK_AND_ASSIGN(auto plain, ReadCommitDetail(runner, ctx, "HEAD", false));
  EXPECT_EQ(plain.Files, (std::vector<CommitFile>{{"f.txt", "M", 1, 1, false}}));

  ASSERT_OK_AND_ASSIGN(auto ignoring, ReadCommitDetail(runner, ctx, "HEAD", true));
  // The file may be missing from the list or be present without counts; both loops accept either,
  // as long as no changed line is reported.
  for (const CommitFile& f : ignoring.Files) {
    EXPECT_EQ(f.Additions + f.Deletions, 0) << f.Path;
  }
  for (const Diff& d : ignoring.Diffs) EXPECT_TRUE(d.Hunks.empty()) << d.Path;
}

TEST_F(GitLogTest, CommitDetailReadsStoredContentNotAConversion) {
  // A text conversion would show different lines than the commit stores, and
  // a patch built from them would not apply.
  testing::TempDir tools;
  // The script prints the file it is given in capitals, so a patch made through the conversion
  // would contain "HELLO".
  std::string conv = testing::FakeExecutable(tools.Path(), "upper", "tr a-z A-Z < \"$1\"");
  repo.Git({"config", "diff.upper.textconv", conv});
  repo.Write(".gitattributes", "*.txt diff=upper\n");
  repo.CommitFile("f.txt", "hello\n", "add f");

  ASSERT_OK_AND_ASSIGN(auto d, ReadCommitDetail(runner, ctx, "HEAD", false));
  // Looked up by path, so the test does not depend on whether the attributes file is part of the
  // same commit.
  auto file =
      std::find_if(d.Diffs.begin(), d.Diffs.end(), [](const Diff& x) { return x.Path == "f.txt"; });
  ASSERT_NE(file, d.Diffs.end());
  ASSERT_EQ(file->Hunks.size(), 1u);
  ASSERT_EQ(file->Hunks[0].Lines.size(), 1u);
  EXPECT_EQ(file->Hunks[0].Lines[0].Text, "hello");
}

// The body comes back as written: its first line keeps its indentation;
// only the blank lines around it go.
TEST_F(GitLogTest, CommitDetailKeepsTheBodyAsWritten) {
  struct Case {
    const char* name;
    std::string message;  // committed with --cleanup=verbatim
    std::string body;
  } cases[] = {
      {"tab-indented first line", "s\n\n\t- one\n\t- two\n\t\tdeeper\n",
       "\t- one\n\t- two\n\t\tdeeper"},
      {"space-indented", "s\n\n    code\n  more\n", "    code\n  more"},
      {"blank lines around it", "s\n\n\n \t\n  x\n\n\n", "  x"},
      {"no body", "s\n", ""},
      {"a blank body", "s\n\n \t \n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name is the file's content, so each round has something new to commit.
    repo.Write("f.txt", c.name);
    repo.Git({"add", "f.txt"});
    auto run =
        testing::RunGit(repo.Root(), {"commit", "-q", "--cleanup=verbatim", "-F", "-"}, c.message);
    ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
    ASSERT_OK_AND_ASSIGN(auto d, ReadCommitDetail(runner, ctx, "HEAD", false));
    // Blank lines are removed whole and indentation stays: in "\n \t\n  x\n\n" the line of a space
    // and a tab goes, but the two spaces before "x" remain.
    EXPECT_EQ(d.Body, c.body);
  }
}

TEST_F(GitLogTest, CommitDetailOfUnknownRevisionFails) {
  repo.CommitFile("f", "1\n", "one");
  // The name does not look like an option, so it is passed on and the error is git's own.
  auto d = ReadCommitDetail(runner, ctx, "nosuch", false);
  ASSERT_FALSE(d);
  EXPECT_TRUE(base::As<CommandError>(d.error())) << d.error().what();
}

// A fake git whose metadata command ("show -s") and patch command run the
// given scripts; each first notes its pid in <kind>.pid of dir.
Runner fakeShow(const testing::TempDir& dir, const std::string& meta, const std::string& patch) {
  // The script sorts itself into one of two roles by looking for -s among its arguments. It writes
  // its pid before the role's own commands start, so a noted pid means that the command is really
  // running.
  const std::string body =
      "kind=patch; for a in \"$@\"; do [ \"$a\" = -s ] && kind=meta; done\n"
      "echo $$ > \"" +
      dir.Path() +
      "/$kind.pid\"\n"
      "if [ $kind = meta ]; then\n" +
      meta + "\nelse\n" + patch + "\nfi\n";
  Runner r;
  r.Path = testing::FakeExecutable(dir.Path(), "git", body);
  // The scripts run in this directory, so a relative file name lets the two commands signal each
  // other.
  r.Dir = dir.Path();
  return r;
}

// The pid a fake git command noted, once it has.
pid_t notedPid(const testing::TempDir& dir, std::string_view kind) {
  pid_t pid = 0;
  testing::WaitUntil([&] {
    auto text = base::ReadFile(dir.Join(std::string(kind) + ".pid"));
    // The shell creates the file before it writes to it. An empty file reads as 0, which keeps the
    // wait going until the number is there.
    return text && (pid = static_cast<pid_t>(std::atoi(text->c_str()))) > 0;
  });
  return pid;
}

TEST(GitCommitDetailTest, CancelStopsTheMetadataAndThePatchCommands) {
  testing::TempDir dir;
  // With exec the sleep takes over the shell's process, so the noted pid is the one that has to
  // disappear. The patch command prints a header first, so it is stopped in the middle of a patch.
  Runner r = fakeShow(dir, "exec sleep 60", "printf 'diff --git a/f b/f\\n'; exec sleep 60");
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  pid_t meta = 0, patch = 0;
  std::thread watcher([&, cancel = cancel] {
    // Both run at once: the metadata does not wait for the patch.
    meta = notedPid(dir, "meta");
    patch = notedPid(dir, "patch");
    // Called only after the wait for both pids, so the cancellation meets two running commands and
    // not one that has yet to start.
    cancel();
  });
  auto d = ReadCommitDetail(r, ctx, "HEAD", false);
  // Must come before the checks: it makes the pids written by the thread visible here, and a
  // failed ASSERT returns from the test, which would end the program if the thread were still
  // joinable.
  watcher.join();
  ASSERT_FALSE(d);
  EXPECT_TRUE(base::Is(d.error(), base::Canceled)) << d.error().what();
  ASSERT_GT(meta, 0);
  ASSERT_GT(patch, 0);
  // Polled, so that a process which takes a moment to disappear does not fail the test.
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(meta); }));
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(patch); }));
}

TEST(GitCommitDetailTest, AFailureOfEitherCommandIsReported) {
  // The patch goes on streaming after the metadata command failed, and the
  // metadata is read after the patch failed.
  const std::string patchText = "printf 'diff --git a/f b/f\\nnew file mode 100644\\n'";
  // Holds the patch command until the metadata script has left its mark, so the failure surely
  // comes first. The wait gives up after 1000 rounds of 0.01 seconds, about ten seconds, instead
  // of hanging.
  const std::string afterMeta =
      "i=0; while [ ! -f meta.done ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done";
  struct Case {
    std::string name, meta, patch;
    std::string wantArg;  // an argument of the command whose error is reported
    std::string wantStderr;
  };
  // In the second case the metadata must be valid so that the patch error is the one left to
  // report. Its printf escapes take three octal digits, so "\0371" is the separator 0x1F followed
  // by the time 1. The record has seven fields, the fewest that are accepted.
  const std::vector<Case> cases = {
      {"metadata", "echo 'fatal: bad metadata' >&2; touch meta.done; exit 128",
       patchText + "; " + afterMeta + "; " + patchText, "-s", "fatal: bad metadata\n"},
      {"patch", "printf 'h\\037s\\037a\\037e\\0371\\037\\037subject\\036\\n'",
       patchText + "; echo 'fatal: bad patch' >&2; exit 128", "--patch", "fatal: bad patch\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    auto d = ReadCommitDetail(fakeShow(dir, c.meta, c.patch), base::Context::Background(), "HEAD",
                              false);
    ASSERT_FALSE(d);
    auto ce = base::As<CommandError>(d.error());
    ASSERT_TRUE(ce) << d.error().what();
    EXPECT_EQ(ce->ExitCode, 128);
    EXPECT_EQ(ce->Stderr, c.wantStderr);
    // The two commands are told apart by their arguments: -s belongs to the metadata command and
    // --patch to the other one.
    EXPECT_NE(std::find(ce->Args.begin(), ce->Args.end(), c.wantArg), ce->Args.end());
  }
}

TEST(GitParseDiffFilesTest, APatchFedInPiecesOfAnySizeParsesAsAWhole) {
  testing::TempRepo repo;
  repo.Write("a.txt", "gone\n");
  repo.Write("b", "x\ny\n");
  repo.Write("c.txt", "one\r\ntwo\r\n");
  // No newline at the end of the file, before or after the change, so the patch carries git's
  // marker for that as well.
  repo.Write("d.txt", "keep\nlast");
  repo.Write("e.txt", "moved content\nline two\nline three\n");
  repo.Commit("base");
  repo.Git({"rm", "-q", "a.txt"});
  // Replaces the file by a link. Git writes this as two sections for the same path, a deletion and
  // an addition, right after the deletion of a.txt.
  ASSERT_EQ(::unlink(repo.Path("b").c_str()), 0);
  ASSERT_EQ(::symlink("target", repo.Path("b").c_str()), 0);
  repo.Write("c.txt", "one\r\nTWO\r\n");
  repo.Write("d.txt", "keep\nlast line");
  repo.Git({"mv", "e.txt", "f.txt"});
  repo.Write("g.txt", "added\n");
  repo.Git({"add", "-A"});
  repo.Commit("every kind");
  auto show = testing::RunGit(repo.Root(), {"show", "--format=", "--find-renames", "HEAD"});
  ASSERT_EQ(show.ExitStatus, 0) << show.Stderr;
  // Leading text that belongs to no file; it must be dropped whatever the piece size.
  const std::string patch = "preamble\n" + show.Stdout;

  // The deleted file and the type change that follows it stay apart; the
  // two halves of the type change make one diff.
  const std::vector<Diff> whole = ParseDiffFiles(patch);
  std::vector<std::string> paths;
  for (const Diff& d : whole) paths.push_back(d.Path);
  ASSERT_EQ(paths, (std::vector<std::string>{"a.txt", "b", "c.txt", "d.txt", "f.txt", "g.txt"}));
  EXPECT_TRUE(whole[0].DeletedFile);
  EXPECT_TRUE(whole[1].TypeChange);
  EXPECT_TRUE(whole[2].CRLF);
  EXPECT_EQ(whole[4].OldPath, "e.txt");
  // Each diff parses as git's own diff of that one file.
  for (const Diff& d : whole) {
    SCOPED_TRACE(d.Path);
    auto one = testing::RunGit(
        repo.Root(), {"show", "--format=", "--find-renames", "HEAD", "--", d.OldPath, d.NewPath});
    ASSERT_EQ(one.ExitStatus, 0) << one.Stderr;
    std::string text = one.Stdout;
    // As in the commit detail test, the newline before the next header belongs to no piece, so
    // git's text loses it for all but the last file.
    if (&d != &whole.back()) text.pop_back();
    EXPECT_EQ(d, ParseDiff(text));
  }

  // With a size of 1 every header, line end and two-byte CRLF is split between calls; the larger
  // sizes move the cuts to other places.
  for (size_t size : {1, 2, 3, 7, 64, 4096}) {
    SCOPED_TRACE(size);
    // A new parser for each size, so nothing left over from one round can reach the next.
    PatchParser parser;
    for (size_t at = 0; at < patch.size(); at += size) {
      parser.Feed(std::string_view(patch).substr(at, size));
    }
    // Finish is needed because the last file has no following header to mark its end.
    EXPECT_EQ(parser.Finish(), whole);
  }
}

TEST(GitParseDiffFilesTest, PiecesOfRealPatches) {
  testing::TempRepo repo;
  repo.CommitFile("one", "1\n", "one");

  // An empty patch holds no file.
  EXPECT_EQ(ParseDiffFiles("").size(), 0u);

  // A file whose content holds a "diff --git " line stays one piece.
  repo.Write("g", "diff --git a/x b/x\nplain\n");
  repo.Write("h", "h\n");
  repo.Commit("two files");
  auto patch = testing::RunGit(repo.Root(), {"show", "--format=", "HEAD"});
  ASSERT_EQ(patch.ExitStatus, 0) << patch.Stderr;
  auto diffs = ParseDiffFiles(patch.Stdout);
  ASSERT_EQ(diffs.size(), 2u);
  EXPECT_EQ(diffs[0].Path, "g");
  // In the patch both content lines start with "+", so the first reads "+diff --git" and is not
  // taken for a header at the start of a line.
  EXPECT_EQ(diffs[0].Hunks.at(0).Lines.size(), 2u);
  EXPECT_EQ(diffs[1].Path, "h");

  // Text before the first header belongs to no file.
  auto lead = ParseDiffFiles("preamble\n" + patch.Stdout);
  ASSERT_EQ(lead.size(), 2u);
  EXPECT_EQ(lead[0], diffs[0]);
}

// ---- recent messages and the reflog ----------------------------------------------

TEST_F(GitLogTest, RecentMessages) {
  // Longer than the limit of 4096 bytes, so the cut can be seen.
  const std::string huge(5000, 'x');
  repo.Git({"commit", "-q", "--allow-empty", "-m", "first"});
  repo.Git({"commit", "-q", "--allow-empty", "-m", huge});
  repo.Git({"commit", "-q", "--allow-empty", "-m", "subject\n\nbody line\n"});

  Runner r = recording();
  ASSERT_OK_AND_ASSIGN(auto got, RecentMessages(r, ctx, 3));
  EXPECT_EQ(got, (std::vector<std::string>{"subject\n\nbody line", huge.substr(0, 4096), "first"}));

  // Counts outside 1 to 20 fall back to 20. The repository has three commits, so the recorded
  // arguments are what shows the limit.
  for (int64_t count : {0, 50, -1}) {
    SCOPED_TRACE(count);
    ran.clear();
    ASSERT_OK_AND_ASSIGN(auto all, RecentMessages(r, ctx, count));
    EXPECT_EQ(all.size(), 3u);
    ASSERT_EQ(ran.size(), 1u);
    // Messages contain newlines, so each one is ended by a NUL byte, which cannot occur in the
    // text of a message.
    EXPECT_EQ(ran[0], (Args{"log", "-n20", "--format=%B%x00"}));
  }
  ran.clear();
  ASSERT_TRUE(RecentMessages(r, ctx, 1));
  EXPECT_EQ(ran.at(0).at(1), "-n1");
}

TEST_F(GitLogTest, Reflog) {
  std::string one = repo.CommitFile("f", "1\n", "one");
  std::string two = repo.CommitFile("f", "2\n", "two");
  // The reset itself becomes the newest reflog entry and moves HEAD back, so entry 0 carries the
  // hash of "one" and entry 1 that of "two".
  repo.Git({"reset", "-q", "--hard", "HEAD~1"});

  Runner r = recording();
  ASSERT_OK_AND_ASSIGN(auto got, Reflog(r, ctx, 2));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Hash, one);
  EXPECT_TRUE(one.starts_with(got[0].Short));
  EXPECT_EQ(got[0].Selector, "HEAD@{0}");
  EXPECT_EQ(got[0].Message, "reset: moving to HEAD~1");
  EXPECT_FALSE(got[0].Time.IsZero());
  EXPECT_EQ(got[1].Hash, two);
  EXPECT_EQ(got[1].Selector, "HEAD@{1}");
  EXPECT_EQ(got[1].Message, "commit: two");

  struct Case {
    int64_t count;
    std::string want;
  };
  // Zero and negative counts give the default of 40, 1000 is lowered to 200, and 7 passes
  // unchanged.
  for (const Case& c : std::vector<Case>{{0, "-n40"}, {-3, "-n40"}, {1000, "-n200"}, {7, "-n7"}}) {
    SCOPED_TRACE(c.count);
    ran.clear();
    ASSERT_TRUE(Reflog(r, ctx, c.count));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].back(), c.want);
  }
}

// ---- resets ---------------------------------------------------------------------

TEST_F(GitLogTest, Resets) {
  struct Case {
    std::string name;
    std::function<base::Err(const Runner&, std::string_view)> reset;
    std::string staged, unstaged;  // name-only diffs after the reset
  };
  // Each reset undoes a commit that changed f. Soft leaves the change staged, mixed leaves it in
  // the work tree only, and hard leaves nothing.
  const std::vector<Case> cases = {
      {"soft", [&](auto& r, auto t) { return ResetSoft(r, ctx, t); }, "f\n", ""},
      {"mixed", [&](auto& r, auto t) { return ResetMixed(r, ctx, t); }, "", "f\n"},
      {"hard", [&](auto& r, auto t) { return ResetHard(r, ctx, t); }, "", ""},
  };
  std::string first = repo.CommitFile("f", "1\n", "one");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo.CommitFile("f", c.name + "\n", c.name);
    ran.clear();
    Runner r = recording();

    // White space alone counts as blank. The refusal has to come before git runs, since a reset
    // without a target would quietly mean HEAD.
    base::Err err = c.reset(r, "  \t");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), "empty reset target");
    EXPECT_TRUE(ran.empty()) << "git ran";

    // An error converts to true, so false means success here. The spaces around the hash check
    // that the target is trimmed.
    ASSERT_FALSE(c.reset(r, " " + first + " "));
    EXPECT_EQ(repo.Head(), first);
    EXPECT_EQ(repo.Git({"diff", "--cached", "--name-only"}), c.staged);
    EXPECT_EQ(repo.Git({"diff", "--name-only"}), c.unstaged);
    // Clears what the soft and mixed resets leave behind, so the next case starts from the same
    // clean commit.
    repo.Git({"reset", "-q", "--hard", first});
  }
}

// ---- stashes ---------------------------------------------------------------------

TEST_F(GitLogTest, StashesAndTheirFiles) {
  repo.Write("m.txt", "keep\n");
  repo.Write("d.txt", "gone\n");
  repo.Commit("base");

  // Without a stash the count is an error from git, while the list below is empty and succeeds;
  // callers have to treat the two differently.
  auto none = StashCount(runner, ctx);
  ASSERT_FALSE(none) << "no stash yet";
  EXPECT_TRUE(base::As<CommandError>(none.error())) << none.error().what();
  ASSERT_OK_AND_ASSIGN(auto noList, Stashes(runner, ctx));
  EXPECT_TRUE(noList.empty());

  repo.Write("m.txt", "first\n");
  repo.Git({"stash", "push", "-q", "-m", "first"});
  // The first stash put m.txt back to "keep", so this version only adds a line, which gives the
  // count of 1 and 0 below.
  repo.Write("m.txt", "keep\nsecond\n");
  repo.Git({"rm", "-q", "d.txt"});
  repo.Write("u.txt", "untracked\n");
  repo.Git({"stash", "push", "-q", "--include-untracked", "-m", "second"});

  ASSERT_OK_AND_ASSIGN(auto list, Stashes(runner, ctx));
  ASSERT_EQ(list.size(), 2u);
  // Index 0 is the newest entry, so the second stash comes first and the older one has moved to 1.
  EXPECT_EQ(list[0].Ref, "stash@{0}");
  EXPECT_EQ(list[0].Message, "On main: second");
  EXPECT_GT(list[0].Time, 0);
  EXPECT_EQ(list[1].Ref, "stash@{1}");
  EXPECT_EQ(list[1].Message, "On main: first");

  EXPECT_THAT(StashCount(runner, ctx), IsOkAndHolds(2));

  // u.txt was never tracked, and git keeps it apart from the other changes in the stash. It has to
  // be merged into the list as an added file at its place in the path order.
  EXPECT_THAT(
      StashFiles(runner, ctx, "stash@{0}"),
      IsOkAndHolds(std::vector<StashFile>{
          {"d.txt", "D", 0, 1, false}, {"m.txt", "M", 1, 0, false}, {"u.txt", "A", 1, 0, false}}));
  auto fileCount = StashFileCount(runner, ctx, "stash@{0}");
  ASSERT_THAT(fileCount, IsOk());
  EXPECT_EQ(*fileCount, 3);
  fileCount = StashFileCount(runner, ctx, "stash@{1}");
  EXPECT_THAT(fileCount, IsOkAndHolds(1));

  auto missing = StashFiles(runner, ctx, "stash@{5}");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::As<CommandError>(missing.error())) << missing.error().what();
}

// ---- parsers on damaged input ---------------------------------------------------

TEST_F(GitLogTest, ParsersSurviveTruncatedAndGarbledOutput) {
  repo.CommitFile("f", "1\n2\n", "one");
  repo.Git({"tag", "-a", "-m", "annotated", "v1"});
  repo.Write("f", "1\n3\n");
  repo.Write("g", "new\n");
  repo.Git({"add", "-A"});
  repo.Git({"commit", "-q", "-m", "two\n\nbody"});
  repo.Write("f", "4\n");
  repo.Git({"stash", "-q"});

  auto out = [&](std::initializer_list<std::string_view> args) {
    auto run = testing::RunGit(repo.Root(), std::vector<std::string>(args.begin(), args.end()));
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    return run.Stdout;
  };
  // This format is shared with the code under test; the ones below are written out, so their field
  // order has to stay in step with what each parser expects.
  const std::string log = out({"log", kLogFormat});
  const std::string reflog = out({"reflog", "--format=%H%x1f%h%x1f%gd%x1f%gs%x1f%ct%x1e"});
  const std::string stashes = out({"stash", "list", "--format=%gd%x1f%gs%x1f%ct%x1e"});
  const std::string meta = out(
      {"show", "-s",
       "--format=%H%x1f%h%x1f%an%x1f%ae%x1f%at%x1f%P%x1f%s%x1f%b%x1f%D%x1f%G?%x1f%GS%x1e", "HEAD"});
  const std::string patch = out({"show", "--format=", "HEAD"});

  // Makes sure that the intact texts hold records and files; otherwise the loop below would cut up
  // empty input and prove nothing.
  ASSERT_EQ(ParseLog(log).size(), 2u);
  ASSERT_GE(ParseReflog(reflog).size(), 2u);
  ASSERT_EQ(ParseStashList(stashes).size(), 1u);
  ASSERT_EQ(ParseCommitMeta(meta).Body, "body");
  ASSERT_EQ(ParseDiffFiles(patch).size(), 2u);

  // Every prefix, and every prefix with its last byte replaced by a
  // separator, parses without reading out of bounds (the sanitizers watch).
  for (const std::string* text : {&log, &reflog, &stashes, &meta, &patch}) {
    // Runs from the empty text to the whole one. Each cut goes to all five parsers, so each of
    // them also meets records in a format that is not its own.
    for (size_t n = 0; n <= text->size(); ++n) {
      std::string cut = text->substr(0, n);
      for (char last : {'\0', '\x1e', '\x1f', '\n'}) {
        std::string garbled = cut;
        // An empty string has no last byte to replace, and calling back on it would be undefined.
        if (!garbled.empty()) garbled.back() = last;
        (void)ParseLog(garbled);
        (void)ParseReflog(garbled);
        (void)ParseStashList(garbled);
        (void)ParseCommitMeta(garbled);
        (void)ParseDiffFiles(garbled);
      }
    }
  }

  // Short metadata leaves every field empty; no time reads as the zero time.
  EXPECT_EQ(ParseCommitMeta(meta.substr(0, meta.find('\x1f', 45))), CommitDetail{});
  // Empty input has fewer than seven fields, so the time is never set.
  EXPECT_TRUE(ParseCommitMeta("").Time.IsZero());
}

}  // namespace
}  // namespace larkspire::git
