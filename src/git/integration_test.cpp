/*
 * Runs the commit, undo, branch listing and history-combining functions against real temporary git
 * repositories and compares the outcome with what git itself reports. Fixtures build small known
 * histories, and table-driven tests call a function on them through a runner that points at the
 * repository. Where the exact command line matters, a recording runner logs the arguments, which
 * shows both what git was asked and that refused input starts no command. The parsers are also fed
 * hand-written text. Failures are told apart by type: a CommandError comes from git, a plain error
 * from an argument check.
 */
#include "git/integration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <limits>
#include <memory>

#include "base/strings.h"
#include "git/operation.h"
#include "testing/fake_exec.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

// Expected records name only the fields that matter; GCC 12 would warn about
// every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

using testing::PathExists;

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using Args = std::vector<std::string>;

using testing::ctx;

// A runner for repo that notes the arguments of every command it runs.
struct RecordingIntegrationRunner {
  explicit RecordingIntegrationRunner(const testing::TempRepo& repo)
      : runner(testing::RepoRunner(repo)) {
    // The lambda holds its own copy of the shared pointer, so the log stays valid and shared even
    // if the runner is copied. Default member initializers run before this body, so commands is
    // already set although it is declared after runner.
    runner.Record = [log = commands](const CommandRecord& rec) { log->push_back(rec.Args); };
  }
  Runner runner;
  std::shared_ptr<std::vector<Args>> commands = std::make_shared<std::vector<Args>>();
};

// The CommandError of a failed command (null, and a test failure, otherwise).
std::shared_ptr<const CommandError> commandError(const base::Err& err) {
  // EXPECT is used because the fatal ASSERT macros need a function that returns void. The test
  // therefore runs on after a mismatch, and callers that look into the result check it for null
  // first.
  EXPECT_TRUE(err) << "no error";
  auto ce = base::As<CommandError>(err);
  EXPECT_NE(ce, nullptr) << err.what();
  return ce;
}

// Trims the output, because git ends it with a line feed that would break comparisons with bare
// hashes and subjects.
std::string git1(const testing::TempRepo& repo, std::initializer_list<std::string_view> args) {
  return std::string(base::TrimSpace(repo.Git(args)));
}

// The error of a result; null for a value.
template <class T>
base::Err errorOf(const base::Result<T>& r) {
  // The two types convert to bool in opposite senses: a Result is true when it holds a value, an
  // Err is true when it holds an error.
  return r ? base::Err() : r.error();
}

// ---- Commit -------------------------------------------------------------------

TEST(GitIntegrationTest, CommitKeepsTheMessage) {
  struct Case {
    std::string name;
    std::string message;
    std::string stored;  // the message git keeps
  };
  // The second case shows the whitespace clean-up: leading blank lines go, trailing blanks on a
  // line go, and the run of three blank lines inside shrinks to one. The "#" lines must survive
  // it, which a strip clean-up would not allow.
  const std::vector<Case> cases = {
      {"lines beginning with #", "#42 fix crash\n\n# not a comment\nbody\n",
       "#42 fix crash\n\n# not a comment\nbody\n"},
      {"surrounding blank lines and trailing blanks", "\n\n#1 subject  \n\n\n\nbody\t\n\n\n",
       "#1 subject\n\nbody\n"},
      {"no final line feed", "subject", "subject\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case, so the commit made below is the first one and has no parent.
    testing::TempRepo repo;
    repo.Write("f", "one\n");
    repo.Git({"add", "f"});

    auto result = Commit(testing::RepoRunner(repo), ctx, c.message, {});

    ASSERT_THAT(result, IsOk());
    EXPECT_EQ(result->Hash, repo.Head());
    EXPECT_EQ(result->Short, git1(repo, {"rev-parse", "--short", "HEAD"}));
    // The abbreviation has to be a prefix of the full name; this would catch the two fields being
    // cut at the wrong NUL.
    EXPECT_THAT(result->Hash, StartsWith(result->Short));
    // The log ends its record with a line feed of its own, so a stored "subject\n" is printed as
    // "subject\n\n". Commit drops exactly one of them, which is why Message equals the stored text
    // in the next check.
    EXPECT_EQ(repo.Git({"log", "-1", "--format=%B"}), c.stored + "\n");
    EXPECT_EQ(result->Message, c.stored);
    // Each stored message has a one-line first paragraph, so git's subject equals the text up to
    // the first line feed.
    EXPECT_EQ(git1(repo, {"log", "-1", "--format=%s"}), c.stored.substr(0, c.stored.find('\n')));
  }
}

TEST(GitIntegrationTest, CommitArguments) {
  struct Case {
    std::string name;
    CommitOptions opts;
    Args args;
    std::string failure;  // text of the expected failure; empty for success
  };
  // The key is trimmed before it is glued to "-S": " ABC123 " becomes "-SABC123", and a key of
  // blanks leaves a bare "-S", which makes git choose its default key.
  const std::vector<Case> cases = {
      {"plain", {}, {"commit", "-F", "-", "--cleanup=whitespace"}, ""},
      {"every flag",
       {.Amend = true, .Signoff = true, .AllowEmpty = true, .NoVerify = true},
       {"commit", "-F", "-", "--cleanup=whitespace", "--amend", "--signoff", "--allow-empty",
        "--no-verify"},
       ""},
      {"sign with a blank key",
       {.Sign = true, .SigningKey = " \t "},
       {"commit", "-F", "-", "--cleanup=whitespace", "-S"},
       "gpg failed to sign"},
      {"sign with a key",
       {.Sign = true, .SigningKey = " ABC123 "},
       {"commit", "-F", "-", "--cleanup=whitespace", "-SABC123"},
       "gpg failed to sign"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    std::string first = repo.CommitFile("f", "one\n", "first");
    repo.Write("f", "two\n");
    repo.Git({"add", "f"});
    // The signing program exits with 1, so the signing cases fail in the same way on any machine
    // and need no key. Their arguments are recorded all the same, which is what these cases are
    // about.
    repo.Git({"config", "gpg.program", testing::FakeExecutable(repo.Root(), "fake-gpg", "exit 1")});
    RecordingIntegrationRunner rec(repo);

    auto result = Commit(rec.runner, ctx, "second\n", c.opts);

    // front() on an empty vector is undefined, so the test has to stop here when nothing was
    // recorded.
    ASSERT_FALSE(rec.commands->empty());
    EXPECT_EQ(rec.commands->front(), c.args);
    if (c.failure.empty()) {
      ASSERT_THAT(result, IsOk());
      EXPECT_EQ(result->Hash, repo.Head());
      // The two commands are the commit and the one log that reads hash, abbreviation and message
      // together.
      EXPECT_EQ(rec.commands->size(), 2u) << "the new HEAD is read once";
    } else {
      ASSERT_FALSE(result);
      if (auto ce = commandError(result.error())) {
        EXPECT_THAT(ce->Stderr, HasSubstr(c.failure));
      }
      // A commit that cannot be signed must not be created, so HEAD stays where it was.
      EXPECT_EQ(repo.Head(), first);
    }
  }
}

TEST(GitIntegrationTest, CommitAmendReplacesTheLastCommit) {
  testing::TempRepo repo;
  std::string first = repo.CommitFile("f", "one\n", "first");
  repo.CommitFile("f", "two\n", "second");

  // Nothing is staged here; git accepts an amend that changes the message alone.
  auto result = Commit(testing::RepoRunner(repo), ctx, "second, amended\n", {.Amend = true});

  ASSERT_THAT(result, IsOk());
  // The parent is the first commit, not "second": the amended commit took the place of "second"
  // instead of being added on top of it.
  EXPECT_EQ(git1(repo, {"rev-parse", "HEAD^"}), first);
  EXPECT_EQ(git1(repo, {"log", "-1", "--format=%s"}), "second, amended");
}

TEST(GitIntegrationTest, CommitFailures) {
  testing::TempRepo repo;
  std::string first = repo.CommitFile("f", "one\n", "first");
  Runner run = testing::RepoRunner(repo);

  // Nothing staged: git says so on standard output.
  auto nothing = Commit(run, ctx, "empty\n", {});
  ASSERT_FALSE(nothing);
  EXPECT_THAT(nothing.error().what(), HasSubstr("nothing to commit"));
  // Called for its checks only: the failure must be the runner's CommandError, not a plain error.
  commandError(nothing.error());

  // A refusing hook stops the commit unless the hooks are skipped.
  testing::FakeExecutable(repo.Path(".git/hooks"), "pre-commit", "echo 'hook says no' >&2; exit 1");
  // A staged change is needed so that the hook is what stops the commit and not an empty index.
  repo.Write("f", "two\n");
  repo.Git({"add", "f"});
  auto refused = Commit(run, ctx, "second\n", {});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().what(), HasSubstr("hook says no"));
  commandError(refused.error());
  EXPECT_EQ(repo.Head(), first);

  // The refused attempt left the index as it was, so the same staged change can be committed now
  // without another add.
  ASSERT_OK_AND_ASSIGN(auto skipped, Commit(run, ctx, "second\n", {.NoVerify = true}));
  EXPECT_NE(skipped.Hash, first);
}

// ---- Undoing the last commit ----------------------------------------------------

TEST(GitIntegrationTest, UndoLastCommitKeepsItsChangesStaged) {
  testing::TempRepo repo;
  std::string first = repo.CommitFile("f", "one\n", "first");
  repo.Write("g", "g\n");
  repo.CommitFile("f", "two\n", "second");

  // An Err is true when it holds an error, so ASSERT_FALSE means success.
  ASSERT_FALSE(UndoLastCommit(testing::RepoRunner(repo), ctx));

  EXPECT_EQ(repo.Head(), first);
  // The letters stand in the first column, which is the index, and the second column is blank: the
  // soft reset moved HEAD alone and left index and work tree in agreement.
  EXPECT_EQ(repo.Git({"status", "--porcelain"}), "M  f\nA  g\n");
}

TEST(GitIntegrationTest, UndoFirstCommitLeavesTheBranchUnborn) {
  testing::TempRepo repo;
  repo.Write("g", "g\n");
  repo.CommitFile("f", "one\n", "first");

  // The soft reset to HEAD^1 fails because a first commit has no parent. The probes then find that
  // HEAD resolves, HEAD^1 does not and HEAD is a branch, so the branch reference is deleted
  // instead.
  ASSERT_FALSE(UndoLastCommit(testing::RepoRunner(repo), ctx));

  // Here git is expected to fail, so the exit status is read: HEAD no longer resolves to a commit.
  EXPECT_NE(testing::RunGit(repo.Root(), {"rev-parse", "--verify", "-q", "HEAD"}).ExitStatus, 0);
  // HEAD still names main although that reference is gone, so the next commit would create the
  // branch again.
  EXPECT_EQ(git1(repo, {"symbolic-ref", "HEAD"}), "refs/heads/main");
  EXPECT_EQ(repo.Git({"status", "--porcelain"}), "A  f\nA  g\n");
  EXPECT_EQ(repo.Read("f"), "one\n");
}

TEST(GitIntegrationTest, UndoRootCommitOnDetachedHeadFails) {
  testing::TempRepo repo;
  std::string root = repo.CommitFile("f", "one\n", "first");
  // Detaching makes the symbolic-ref probe fail, the one difference from the test before. Deleting
  // HEAD would not undo a branch's first commit here, so the function has to give up.
  repo.Git({"checkout", "-q", "--detach"});

  base::Err err = UndoLastCommit(testing::RepoRunner(repo), ctx);

  if (auto ce = commandError(err)) {
    // The error handed back is that of the first reset, not that of a probe which ran after it.
    EXPECT_THAT(ce->Args, ElementsAre("reset", "--soft", "HEAD^1"));
  }
  EXPECT_EQ(repo.Head(), root);
  EXPECT_EQ(git1(repo, {"rev-parse", "main"}), root);
}

// ---- Branches -------------------------------------------------------------------

// A repository with a remote "origin" (another temporary repository, fetched)
// and local branches with and without upstreams:
//   origin: main (base, o1, o2), side (base, s1)
//   local:  main = origin/main; alpha = base + a1, upstream origin/main
//           (ahead 1, behind 2); gone, whose upstream does not exist; zeta,
//           current, no upstream.
struct BranchRepo {
  BranchRepo() {
    base = origin.CommitFile("f", "base\n", "base");
    origin.Git({"checkout", "-q", "-b", "side"});
    side = origin.CommitFile("s", "s\n", "side one");
    origin.Git({"checkout", "-q", "main"});
    origin.CommitFile("o", "1\n", "origin one");
    main = origin.CommitFile("o", "2\n", "origin two");

    repo.Git({"remote", "add", "origin", origin.Root()});
    repo.Git({"fetch", "-q", "origin"});
    // Creates the symbolic reference refs/remotes/origin/HEAD, which the listings have to leave
    // out.
    repo.Git({"remote", "set-head", "origin", "main"});
    repo.Git({"checkout", "-q", "-b", "main", "--track", "origin/main"});
    repo.Git({"checkout", "-q", "-b", "alpha", base});
    repo.Git({"branch", "-q", "--set-upstream-to=origin/main"});
    alpha = repo.CommitFile("a", "a\n", "alpha one");
    repo.Git({"branch", "gone", base});
    // The upstream is written straight into the configuration because git refuses to set an
    // upstream branch that does not exist.
    repo.Git({"config", "branch.gone.remote", "origin"});
    repo.Git({"config", "branch.gone.merge", "refs/heads/gone"});
    // zeta would sort last among the local branches by name, so finding it first in a listing
    // proves that the current branch is moved to the front.
    repo.Git({"checkout", "-q", "-b", "zeta", base});
  }

  // Asks git for the committer date separately, so the expected time does not come from the
  // listing under test.
  base::Time commitTime(const std::string& hash) const {
    std::string sec = git1(repo, {"log", "-1", "--format=%ct", hash});
    return base::Time::FromUnix(*parseLeadingInt64(sec), 0);
  }

  testing::TempRepo origin;
  testing::TempRepo repo;
  std::string base, side, main, alpha;
};

TEST(GitIntegrationTest, BranchesWithUpstreamDistance) {
  BranchRepo br;

  auto branches = Branches(testing::RepoRunner(br.repo), ctx);

  ASSERT_THAT(branches, IsOk());
  // Fills all nine fields by position, so the order of the arguments must follow the order of the
  // members of BranchInfo.
  auto info = [&](std::string name, std::string hash, std::string upstream, bool current,
                  bool remote, std::string subject, int64_t ahead, int64_t behind) {
    base::Time time = br.commitTime(hash);
    return BranchInfo{name, hash, upstream, current, remote, time, subject, ahead, behind};
  };
  // For alpha, rev-list counts two commits on the upstream side and one on the branch side, which
  // gives ahead 1 and behind 2. The range for gone cannot be resolved, so its distance stays 0
  // while the configured upstream name is still reported.
  std::vector<BranchInfo> want = {
      info("zeta", br.base, "", true, false, "base", 0, 0),
      info("alpha", br.alpha, "origin/main", false, false, "alpha one", 1, 2),
      info("gone", br.base, "origin/gone", false, false, "base", 0, 0),
      info("main", br.main, "origin/main", false, false, "origin two", 0, 0),
      info("origin/main", br.main, "", false, true, "origin two", 0, 0),
      info("origin/side", br.side, "", false, true, "side one", 0, 0),
  };
  EXPECT_EQ(*branches, want);
  for (const auto& b : *branches) {
    SCOPED_TRACE(b.Name);
    EXPECT_FALSE(b.Time.IsZero());
    // Converting to local time again must not change the offset, which shows that the listing
    // already returned local time.
    EXPECT_EQ(b.Time.OffsetSeconds(), b.Time.Local().OffsetSeconds());
  }

  // The lean listing: the same branches in the same order, names, commits
  // and the current flag only.
  ASSERT_OK_AND_ASSIGN(auto refs, BranchRefs(testing::RepoRunner(br.repo), ctx));
  // The sizes have to match before the loop indexes both lists with the same i.
  ASSERT_EQ(refs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(refs[i],
              (BranchInfo{
                  want[i].Name, want[i].Hash, "", want[i].Current, want[i].Remote, {}, "", 0, 0}));
  }
}

TEST(GitIntegrationTest, ParseBranchesSkipsWhatItCannotRead) {
  struct Case {
    std::string name;
    std::string out;
    std::vector<std::string> names;
  };
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes inside the literals, where a plain literal would end at the
  // first one. "\0001" is a NUL followed by the digit 1, because an octal escape takes at most
  // three digits. Five fields are too few for a record, while six are enough and leave the subject
  // empty.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"blank lines", "\n\r\n\n", {}},
      {"too few fields", "refs/heads/a\0a\0h\0u\0*\n"s, {}},
      {"remote HEAD", "refs/remotes/o/HEAD\0o/HEAD\0h\0\0 \0001\0s\0\n"s, {}},
      {"six fields", "refs/heads/a\0a\0h\0u\0*\0001\n"s, {"a"}},
      {"CR line ends",
       "refs/heads/a\0a\0h\0\0 \0001\0s\0\r\nrefs/heads/b\0b\0h\0\0 \0001\0s\0\r\n"s,
       {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const auto& b : parseBranches(c.out)) names.push_back(b.Name);
    EXPECT_EQ(names, c.names);
  }

  using namespace std::string_literals;
  // The name and the remote flag come from separate fields: the flag follows from the
  // "refs/remotes/" prefix of the full name. The date -5 is a valid number but not positive, so
  // Time stays zero and is absent from the expected record.
  auto one = parseBranches("refs/remotes/o/x\0o/x\0h\0up\0*\0-5\0sub ject\0\n"s);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (BranchInfo{.Name = "o/x",
                                .Hash = "h",
                                .Upstream = "up",
                                .Current = true,
                                .Remote = true,
                                .LastSubject = "sub ject"}));
  // A date that is no number does not drop the line, it only leaves the time zero. at(0) throws on
  // an empty list, where operator[] would be undefined.
  EXPECT_TRUE(parseBranches("refs/heads/a\0a\0h\0\0 \0soon\0s\0\n"s).at(0).Time.IsZero());
}

TEST(GitIntegrationTest, ParseBranchesSurvivesTruncatedOutput) {
  BranchRepo br;
  // The short names here differ from the format Branches uses, but the seven NUL-ended fields are
  // in the same order, so the parser reads them alike.
  std::string out = br.repo.Git({"for-each-ref",
                                 "--format=%(refname)%00%(refname:short)%00%(objectname)%00"
                                 "%(upstream:short)%00%(HEAD)%00%(committerdate:unix)%00"
                                 "%(subject)%00",
                                 "refs/heads", "refs/remotes"});
  // Four local branches (alpha, gone, main, zeta) and two of origin; origin's symbolic HEAD is not
  // counted.
  EXPECT_EQ(parseBranches(out).size(), 6u);
  // The bound is inclusive, so both the empty string and the whole output are tried.
  for (size_t cut = 0; cut <= out.size(); ++cut) {
    // Every prefix parses without reading past it, into at most the full list.
    EXPECT_LE(parseBranches(std::string(out, 0, cut)).size(), 6u);
  }
}

// The current branch's distance as a status shows it, one rev-list, and a
// failure wherever a status shows none.
TEST(GitIntegrationTest, UpstreamDistanceOfTheCurrentBranch) {
  BranchRepo br;
  struct Case {
    std::string checkout;
    bool ok;
    int64_t ahead, behind;
  };
  const Case cases[] = {
      {"alpha", true, 1, 2},      // a commit of its own, two of the upstream's missing
      {"main", true, 0, 0},       // level with its upstream
      {"zeta", false, 0, 0},      // no upstream
      {"gone", false, 0, 0},      // its upstream does not exist
      {"--detach", false, 0, 0},  // no branch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checkout);
    // "--detach" stands where the other cases give a branch name; checkout then stays on the same
    // commit but leaves the branch.
    br.repo.Git({"checkout", "-q", c.checkout});
    auto d = UpstreamDistance(testing::RepoRunner(br.repo), ctx);
    // Fatal on a mismatch, because the value is dereferenced below whenever success was expected.
    ASSERT_EQ(d.has_value(), c.ok);
    if (c.ok) {
      // The pair is (ahead, behind), the reverse of what parseLeftRight returns: for alpha the
      // counts are 2 and 1, and the result is (1, 2).
      EXPECT_EQ(*d, std::pair(c.ahead, c.behind));
    }
  }
}

TEST(GitIntegrationTest, BranchesContaining) {
  BranchRepo br;
  Runner run = testing::RepoRunner(br.repo);

  ASSERT_OK_AND_ASSIGN(auto ofBase, BranchesContaining(run, ctx, br.base));
  // base is an ancestor of every branch, so this is the full list in git's order, local branches
  // before remote-tracking ones. Unlike in Branches, the current zeta is not moved to the front.
  EXPECT_THAT(ofBase, ElementsAre("alpha", "gone", "main", "zeta", "origin/main", "origin/side"));

  ASSERT_OK_AND_ASSIGN(auto ofSide, BranchesContaining(run, ctx, br.side));
  EXPECT_THAT(ofSide, ElementsAre("origin/side"));

  auto unknown = BranchesContaining(run, ctx, "nosuch");
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error().what(), HasSubstr("malformed object name nosuch"));
  commandError(unknown.error());
}

TEST(GitIntegrationTest, CommitCount) {
  BranchRepo br;
  Runner run = testing::RepoRunner(br.repo);

  // Three commits are base and the two on origin's main; alpha has base and one of its own.
  EXPECT_EQ(CommitCount(run, ctx, "origin/main"), 3);
  EXPECT_EQ(CommitCount(run, ctx, "alpha"), 2);

  // A file of that name is never taken for the revision.
  br.repo.Write("nosuch", "x\n");
  // The "--" after the revision makes git look for a revision only, so the file just written does
  // not turn the name into a path and the count still fails.
  auto unknown = CommitCount(run, ctx, "nosuch");
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error().what(), HasSubstr("bad revision 'nosuch'"));
  commandError(unknown.error());
}

TEST(GitIntegrationTest, ParseNumbers) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::string text;
    std::optional<int64_t> want;  // nothing: an error
  };
  // The two limits of the type parse and the numbers one beyond them fail. In "+-1" the plus sign
  // is skipped and a digit must follow at once, so the minus sign makes it an error and not -1.
  const std::vector<Case> cases = {
      {"42", 42},
      {" \t-7\n", -7},
      {"+5", 5},
      {"12abc", 12},
      {"3 4", 3},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::Quote(c.text));
    auto got = parseLeadingInt64(c.text);
    if (c.want) {
      EXPECT_THAT(got, IsOkAndHolds(*c.want));
    } else {
      EXPECT_FALSE(got);
    }
  }

  using Pair = std::pair<int64_t, int64_t>;
  // With two words each is parsed by itself, so "x 5" gives 0 for the unreadable word and keeps
  // the 5. Any other number of words gives zero for both.
  EXPECT_EQ(parseLeftRight("3\t5\n"), Pair(3, 5));
  EXPECT_EQ(parseLeftRight("x 5"), Pair(0, 5));
  EXPECT_EQ(parseLeftRight("3"), Pair(0, 0));
  EXPECT_EQ(parseLeftRight("1 2 3"), Pair(0, 0));
  EXPECT_EQ(parseLeftRight(""), Pair(0, 0));
}

// ---- Merge, rebase, cherry-pick, revert -------------------------------------------

// main:  base -- m1 (k)
// side:  base -- s1 (g) -- s2 (h)
// ahead: base -- m1 -- a1 (a)
struct History {
  // Each commit adds a file of its own, so merges, picks and reverts in this history apply without
  // conflicts, even out of order.
  explicit History(const testing::TempRepo& repo) {
    base = repo.CommitFile("f", "base\n", "base");
    repo.Git({"checkout", "-q", "-b", "side"});
    s1 = repo.CommitFile("g", "g\n", "side one");
    s2 = repo.CommitFile("h", "h\n", "side two");
    repo.Git({"checkout", "-q", "main"});
    m1 = repo.CommitFile("k", "k\n", "main one");
    repo.Git({"checkout", "-q", "-b", "ahead"});
    a1 = repo.CommitFile("a", "a\n", "ahead one");
    // Ends on main, so a test starts with HEAD at m1. From there side has diverged, while ahead is
    // a direct descendant that can be fast-forwarded to.
    repo.Git({"checkout", "-q", "main"});
  }
  std::string base, s1, s2, m1, a1;
};

struct RunCase {
  std::string name;
  std::function<base::Err(const Runner&, const History&)> act;
  // A function and not a plain list, because some expected arguments are hashes that exist only
  // once the history has been built.
  std::function<Args(const History&)> args;  // what git is asked to run
  // Checks the outcome on the repository.
  std::function<void(const testing::TempRepo&, const History&)> check;
};

std::string subjectOf(const testing::TempRepo& repo, std::string_view rev) {
  return git1(repo, {"log", "-1", "--format=%s", rev});
}

// Gives the parents' hashes separated by a space, the merged-into side first, so one comparison
// shows both that a commit is a merge and which way it went.
std::string parentsOf(const testing::TempRepo& repo, std::string_view rev) {
  return git1(repo, {"log", "-1", "--format=%P", rev});
}

TEST(GitIntegrationTest, IntegrationCommands) {
  const std::vector<RunCase> cases = {
      {"merge", [](auto& run, auto&) { return Merge(run, ctx, "side"); },
       [](auto&) {
         return Args{"merge", "--no-edit", "--end-of-options", "side"};
       },
       [](auto& repo, auto& h) { EXPECT_EQ(parentsOf(repo, "HEAD"), h.m1 + " " + h.s2); }},
      {"merge into, trimmed", [](auto& run, auto&) { return MergeInto(run, ctx, " side\t", {}); },
       [](auto&) {
         return Args{"merge", "--no-edit", "--end-of-options", "side"};
       },
       [](auto& repo, auto& h) { EXPECT_EQ(parentsOf(repo, "HEAD"), h.m1 + " " + h.s2); }},
      {"merge into, fast-forward",
       [](auto& run, auto&) { return MergeInto(run, ctx, "ahead", {}); },
       [](auto&) {
         return Args{"merge", "--no-edit", "--end-of-options", "ahead"};
       },
       [](auto& repo, auto& h) { EXPECT_EQ(repo.Head(), h.a1); }},
      {"merge into, no fast-forward",
       [](auto& run, auto&) { return MergeInto(run, ctx, "ahead", {.NoFF = true}); },
       [](auto&) {
         // ahead descends from main, so without "--no-ff" HEAD would simply move to a1 as in the
         // case before; the two parents checked below prove that a merge commit was made.
         return Args{"merge", "--no-ff", "--no-edit", "--end-of-options", "ahead"};
       },
       [](auto& repo, auto& h) { EXPECT_EQ(parentsOf(repo, "HEAD"), h.m1 + " " + h.a1); }},
      {"merge into, squash wins over no fast-forward",
       [](auto& run, auto&) { return MergeInto(run, ctx, "side", {.NoFF = true, .Squash = true}); },
       [](auto&) {
         // Neither "--no-ff" nor "--no-edit" is passed: git rejects "--squash" together with
         // "--no-ff", and a squash makes no commit that would need a message.
         return Args{"merge", "--squash", "--end-of-options", "side"};
       },
       [](auto& repo, auto& h) {
         EXPECT_EQ(repo.Head(), h.m1);
         EXPECT_EQ(repo.Git({"status", "--porcelain"}), "A  g\nA  h\n");
       }},
      {"rebase, trimmed", [](auto& run, auto&) { return Rebase(run, ctx, " side "); },
       [](auto&) {
         return Args{"rebase", "--end-of-options", "side"};
       },
       [](auto& repo, auto& h) {
         // m1 was replayed on top of side, so the new tip keeps its subject but has s2 as parent.
         EXPECT_EQ(parentsOf(repo, "HEAD"), h.s2);
         EXPECT_EQ(subjectOf(repo, "HEAD"), "main one");
       }},
      {"cherry-pick, trimmed",
       [](auto& run, auto& h) { return CherryPick(run, ctx, "\n" + h.s1 + " "); },
       [](auto& h) {
         return Args{"cherry-pick", "--end-of-options", h.s1};
       },
       [](auto& repo, auto& h) {
         EXPECT_EQ(parentsOf(repo, "HEAD"), h.m1);
         EXPECT_EQ(subjectOf(repo, "HEAD"), "side one");
       }},
      {"cherry-pick many, in order",
       [](auto& run, auto& h) {
         // s2 comes before its own parent s1, so the result can tell the order of the caller from
         // the order of history.
         return CherryPickMany(run, ctx, {h.s2, h.s1});
       },
       [](auto& h) {
         return Args{"cherry-pick", "--end-of-options", h.s2, h.s1};
       },
       [](auto& repo, auto&) {
         EXPECT_EQ(subjectOf(repo, "HEAD"), "side one");
         EXPECT_EQ(subjectOf(repo, "HEAD^"), "side two");
       }},
      {"revert, trimmed", [](auto& run, auto& h) { return Revert(run, ctx, " " + h.m1); },
       [](auto& h) {
         return Args{"revert", "--no-edit", "--end-of-options", h.m1};
       },
       [](auto& repo, auto&) {
         EXPECT_EQ(subjectOf(repo, "HEAD"), "Revert \"main one\"");
         EXPECT_FALSE(PathExists(repo.Path("k")));
       }},
      {"revert many, in order",
       [](auto& run, auto& h) {
         return RevertMany(run, ctx, {h.m1, h.base});
       },
       [](auto& h) {
         return Args{"revert", "--no-edit", "--end-of-options", h.m1, h.base};
       },
       [](auto& repo, auto&) {
         EXPECT_EQ(subjectOf(repo, "HEAD"), "Revert \"base\"");
         // The newest commit belongs to the last revision in the list, so the first one is found
         // one step below HEAD.
         EXPECT_EQ(subjectOf(repo, "HEAD^"), "Revert \"main one\"");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    History h(repo);
    // The history was built through the repository helper and not through this runner, so the
    // first recorded command is the one under test.
    RecordingIntegrationRunner rec(repo);

    base::Err err = c.act(rec.runner, h);

    EXPECT_FALSE(err) << err.what();
    ASSERT_FALSE(rec.commands->empty());
    EXPECT_EQ(rec.commands->front(), c.args(h));
    c.check(repo, h);
  }
}

TEST(GitIntegrationTest, RevertMergeAgainstAParent) {
  for (int64_t parent : {1, 2}) {
    SCOPED_TRACE(parent);
    testing::TempRepo repo;
    History h(repo);
    // Gives a commit with the parents m1 and s2, so both parent numbers tried by the loop exist.
    repo.Git({"merge", "-q", "--no-ff", "--no-edit", "side"});
    std::string merge = repo.Head();
    RecordingIntegrationRunner rec(repo);

    ASSERT_FALSE(RevertMerge(rec.runner, ctx, " " + merge + " ", parent));

    ASSERT_FALSE(rec.commands->empty());
    EXPECT_EQ(rec.commands->front(), (Args{"revert", "--no-edit", "-m", std::to_string(parent),
                                           "--end-of-options", merge}));
    // Against the first parent the side's files go; against the second, main's.
    EXPECT_EQ(PathExists(repo.Path("g")), parent == 2);
    // Parent 1 undoes what the merge brought to main, so g goes and k stays. Parent 2 undoes the
    // difference from side, which is k.
    EXPECT_EQ(PathExists(repo.Path("k")), parent == 1);
  }
}

// main:  base -- main change (f) -- main again (f)
// side:  base -- side change (f) -- side two (g)
struct ConflictHistory {
  explicit ConflictHistory(const testing::TempRepo& repo) {
    base = repo.CommitFile("f", "base\n", "base");
    repo.Git({"checkout", "-q", "-b", "side"});
    sideChange = repo.CommitFile("f", "side\n", "side change");
    sideTwo = repo.CommitFile("g", "g\n", "side two");
    repo.Git({"checkout", "-q", "main"});
    mainChange = repo.CommitFile("f", "main\n", "main change");
    // A second change to f on top of mainChange is what makes reverting mainChange conflict; with
    // mainChange as the tip, the revert would apply cleanly.
    mainAgain = repo.CommitFile("f", "main again\n", "main again");
  }
  std::string base, sideChange, sideTwo, mainChange, mainAgain;
};

TEST(GitIntegrationTest, ConflictsStopAndStayInProgress) {
  struct Case {
    std::string name;
    std::function<base::Err(const Runner&, const ConflictHistory&)> act;
    std::string kind;  // the operation left in progress
  };
  const std::vector<Case> cases = {
      {"merge", [](auto& run, auto&) { return Merge(run, ctx, "side"); }, "merge"},
      {"merge into", [](auto& run, auto&) { return MergeInto(run, ctx, "side", {.NoFF = true}); },
       "merge"},
      {"rebase", [](auto& run, auto&) { return Rebase(run, ctx, "side"); }, "rebase"},
      {"cherry-pick", [](auto& run, auto& h) { return CherryPick(run, ctx, h.sideChange); },
       "cherry-pick"},
      {"cherry-pick many",
       [](auto& run, auto& h) {
         // The conflict comes with the first commit, so the run stops with sideTwo still to be
         // picked.
         return CherryPickMany(run, ctx, {h.sideChange, h.sideTwo});
       },
       "cherry-pick"},
      {"revert", [](auto& run, auto& h) { return Revert(run, ctx, h.mainChange); }, "revert"},
      {"revert many",
       [](auto& run, auto& h) {
         return RevertMany(run, ctx, {h.mainChange, h.base});
       },
       "revert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    ConflictHistory h(repo);
    Runner run = testing::RepoRunner(repo);

    base::Err err = c.act(run, h);

    if (auto ce = commandError(err)) {
      // Exit status 1 is how git reports a stop at conflicts. The conflict text is looked for on
      // standard output, where git prints it, and not in the error stream.
      EXPECT_EQ(ce->ExitCode, 1);
      EXPECT_THAT(ce->Stdout, HasSubstr("CONFLICT (content): Merge conflict in f"));
    }
    // Shows that the wrappers do not abort after a conflict: git's own state still names the
    // operation, and f holds the conflict markers for someone to resolve.
    EXPECT_EQ(ReadOperation(run, ctx).Kind, c.kind);
    EXPECT_THAT(repo.Read("f"), HasSubstr("<<<<<<<"));
  }
}

TEST(GitIntegrationTest, UnknownRevisionsFailInGit) {
  struct Case {
    std::string name;
    std::function<base::Err(const Runner&)> act;
    std::string text;
  };
  // These values pass the argument checks, so the refusal comes from git. Parent 2 is a valid
  // number, but the tip of main has a single parent.
  const std::vector<Case> cases = {
      {"merge", [](auto& run) { return Merge(run, ctx, "nosuch"); }, "not something we can merge"},
      {"merge into", [](auto& run) { return MergeInto(run, ctx, "nosuch", {.Squash = true}); },
       "not something we can merge"},
      {"rebase", [](auto& run) { return Rebase(run, ctx, "nosuch"); }, "invalid upstream"},
      {"cherry-pick", [](auto& run) { return CherryPick(run, ctx, "nosuch"); }, "bad revision"},
      {"cherry-pick many",
       [](auto& run) {
         // git resolves the whole list before it applies anything, so the valid first revision is
         // not picked either and HEAD stays in place.
         return CherryPickMany(run, ctx, {"main", "nosuch"});
       },
       "bad revision"},
      {"revert", [](auto& run) { return Revert(run, ctx, "nosuch"); }, "bad revision"},
      {"revert many", [](auto& run) { return RevertMany(run, ctx, {"nosuch"}); }, "bad revision"},
      {"revert merge, no such parent", [](auto& run) { return RevertMerge(run, ctx, "main", 2); },
       "does not have parent 2"},
  };
  // One repository serves all cases because each of them has to fail without moving HEAD, which is
  // checked after every call.
  testing::TempRepo repo;
  repo.CommitFile("f", "base\n", "base");
  std::string head = repo.CommitFile("f", "second\n", "second");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = c.act(testing::RepoRunner(repo));
    commandError(err);
    EXPECT_THAT(err.what(), HasSubstr(c.text));
    EXPECT_EQ(repo.Head(), head);
  }
}

// ---- Argument checks and option injection -------------------------------------------

// Every wrapper that takes a revision or a name, called with value (for the
// lists, after a valid revision).
struct NamedCall {
  std::string name;
  std::function<base::Err(const Runner&, const std::string&)> call;
};

const std::vector<NamedCall>& namedCalls() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<NamedCall> calls = {
      {"Merge", [](auto& run, auto& v) { return Merge(run, ctx, v); }},
      {"MergeInto", [](auto& run, auto& v) { return MergeInto(run, ctx, v, {}); }},
      {"MergeInto squash",
       [](auto& run, auto& v) { return MergeInto(run, ctx, v, {.NoFF = true, .Squash = true}); }},
      {"Rebase", [](auto& run, auto& v) { return Rebase(run, ctx, v); }},
      {"CherryPick", [](auto& run, auto& v) { return CherryPick(run, ctx, v); }},
      {"CherryPickMany",
       [](auto& run, auto& v) {
         // The tested value follows a valid revision, so a check that looked only at the first
         // element, or that ran git once per element, would be noticed.
         return CherryPickMany(run, ctx, {"side", v});
       }},
      {"Revert", [](auto& run, auto& v) { return Revert(run, ctx, v); }},
      {"RevertMany",
       [](auto& run, auto& v) {
         return RevertMany(run, ctx, {"side", v});
       }},
      {"RevertMerge", [](auto& run, auto& v) { return RevertMerge(run, ctx, v, 1); }},
      {"CommitCount", [](auto& run, auto& v) { return errorOf(CommitCount(run, ctx, v)); }},
      {"BranchesContaining",
       [](auto& run, auto& v) { return errorOf(BranchesContaining(run, ctx, v)); }},
  };
  return calls;
}

TEST(GitIntegrationTest, OptionLikeValuesAreRefused) {
  testing::TempRepo repo;
  History h(repo);
  testing::TempDir out;
  // The first two kinds would leave a file behind if git acted on them. The last begins with
  // blanks: some wrappers trim their argument and others, such as Merge and CommitCount, hand it
  // on as it is, yet the same refusal is expected from both.
  const std::vector<std::string> values = {
      "--output=" + out.Join("written"),
      "--exec=touch " + out.Join("ran"),
      "-x",
      " \t--exec=touch " + out.Join("ran"),
  };
  for (const auto& call : namedCalls()) {
    for (const auto& value : values) {
      SCOPED_TRACE(call.name + " " + base::Quote(value));
      RecordingIntegrationRunner rec(repo);

      base::Err err = call.call(rec.runner, value);

      ASSERT_TRUE(err);
      // A null result means the error did not come from a git command, in line with the empty log
      // checked below.
      EXPECT_EQ(base::As<CommandError>(err), nullptr) << err.what();
      EXPECT_THAT(err.what(), HasSubstr("must not begin with \"-\""));
      EXPECT_THAT(*rec.commands, IsEmpty());
    }
  }
  // Looks for the effect itself in a directory outside the repository, in addition to the recorded
  // commands.
  EXPECT_FALSE(PathExists(out.Join("written")));
  EXPECT_FALSE(PathExists(out.Join("ran")));
  EXPECT_EQ(repo.Head(), h.m1);
}

TEST(GitIntegrationTest, ArgumentErrors) {
  struct Case {
    std::string name;
    std::function<base::Err(const Runner&)> act;
    std::string text;
  };
  // Each case breaks one rule and is valid otherwise: the blank commit comes with the valid parent
  // 1, and the bad parents 0 and -1 come with the existing branch main.
  const std::vector<Case> cases = {
      {"MergeInto blank", [](auto& run) { return MergeInto(run, ctx, " \t", {}); },
       "merge requires a branch"},
      {"Rebase blank", [](auto& run) { return Rebase(run, ctx, ""); },
       "rebase requires an upstream"},
      {"CherryPick blank", [](auto& run) { return CherryPick(run, ctx, "\n"); },
       "cherry-pick requires a commit"},
      {"CherryPickMany empty", [](auto& run) { return CherryPickMany(run, ctx, {}); },
       "cherry-pick requires at least one commit"},
      {"Revert blank", [](auto& run) { return Revert(run, ctx, " "); }, "revert requires a commit"},
      {"RevertMerge blank", [](auto& run) { return RevertMerge(run, ctx, "", 1); },
       "revert requires a commit"},
      {"RevertMerge parent 0", [](auto& run) { return RevertMerge(run, ctx, "main", 0); },
       "revert parent must be 1 or greater"},
      {"RevertMerge parent -1", [](auto& run) { return RevertMerge(run, ctx, "main", -1); },
       "revert parent must be 1 or greater"},
      {"RevertMany empty", [](auto& run) { return RevertMany(run, ctx, {}); },
       "revert requires at least one commit"},
  };
  testing::TempRepo repo;
  repo.CommitFile("f", "base\n", "base");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so the log starts empty and a command seen below belongs to
    // this call.
    RecordingIntegrationRunner rec(repo);
    base::Err err = c.act(rec.runner);
    ASSERT_TRUE(err);
    // Compares the whole text and not a part of it, because these messages are fixed and hold
    // nothing that comes from git.
    EXPECT_EQ(err.what(), c.text);
    EXPECT_EQ(base::As<CommandError>(err), nullptr);
    EXPECT_THAT(*rec.commands, IsEmpty());
  }
}

}  // namespace
}  // namespace larkspire::git
