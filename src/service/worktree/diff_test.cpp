/*
 * Drives the file diffs, revision patches, compares and image diffs of the Git service on a real
 * temporary repository. The fixture opens that repository first and keeps the id that came back,
 * because requests are looked up by it. A test then arranges HEAD, the index and the work tree
 * with plain git commands and file writes, calls the service, and checks the record or the error.
 * Where the result must be git's own, the expected side comes from parsing the output of a
 * separate git run. The last test needs no repository: it converts a hand-built diff record
 * directly.
 */
#include "service/worktree/diff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "config/settings.h"
#include "git/blob.h"
#include "git/diff.h"
#include "git/worktree_file.h"
#include "service/core/patch_plan.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::ErrOf;

using ::larkspire::testing::IsOk;

std::string numberedLines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

// googletest builds a new fixture object for each test, so no repository, service or kept diff
// carries over from one test to the next.
class ServiceDiffTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can rely on id_ being
  // set.
  void SetUp() override {
    ASSERT_OK_AND_ASSIGN(auto r, git_->Open(ctx_, repo_.Root()));
    id_ = r.ID;
  }

  // The request names no revisions, so it asks for index against work tree, or for HEAD against
  // index when staged. Tests set the revisions or NoTruncate on the result.
  model::DiffRequest request(const std::string& path, bool staged = false) {
    model::DiffRequest req;
    req.RepoID = id_;
    req.Path = path;
    req.Staged = staged;
    // A negative count makes Diff take the number of context lines from the settings; zero would
    // be a real request for no context.
    req.Context = -1;
    return req;
  }

  // Computes the token apart from Diff, so a test can compare the two. A function that returns a
  // value cannot use the ASSERT macros: a failed token is recorded as a test failure and comes
  // back as an empty string.
  std::string fingerprint(const std::string& path, bool staged) {
    auto st = svc_.repos().state(id_);
    EXPECT_TRUE(st);
    // The context count has to be the one Diff resolves from -1, so that both tokens are taken
    // from the same diff.
    auto token = fileFingerprint(ctx_, **st, path, staged, config::Default().Git.DiffContext);
    EXPECT_THAT(token, IsOk());
    return token ? *token : std::string();
  }

  // Sets the file's modification time (and access time) to sec.nsec.
  void setTime(const std::string& rel, timespec when) {
    const timespec times[2] = {when, when};
    // utimensat takes nanoseconds, so a time saved by modTime goes back without being rounded to
    // the second.
    ASSERT_EQ(::utimensat(AT_FDCWD, repo_.Path(rel).c_str(), times, 0), 0);
  }

  // The stat buffer starts zeroed, so a failed stat records a failure and returns time zero, not
  // an indeterminate value.
  timespec modTime(const std::string& rel) {
    struct stat sb {};
    EXPECT_EQ(::stat(repo_.Path(rel).c_str(), &sb), 0);
    return sb.st_mtim;
  }

  base::Context ctx_ = base::Context::Background();
  // Declared before the service, so it is destroyed after it: members go in reverse order.
  testing::TempRepo repo_;
  TestService svc_ = NewTestService(nullptr, nullptr, {});
  // Initialised from svc_, so it must stay declared below it.
  std::shared_ptr<Git> git_ = svc_.git;
  std::string id_;
};

// Leaves three different states: HEAD has "two", the index "TWO", and the work tree "TWO" plus
// "three". The staged diff therefore ends in +TWO and the work-tree diff in +three, which shows
// which pair of sides was read.
TEST_F(ServiceDiffTest, WorkTreeAndIndexDiffsCarryAFingerprint) {
  repo_.CommitFile("a.txt", "one\ntwo\n", "first");
  repo_.Write("a.txt", "one\nTWO\n");
  repo_.Git({"add", "a.txt"});
  repo_.Write("a.txt", "one\nTWO\nthree\n");

  for (bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged" : "work tree");
    ASSERT_OK_AND_ASSIGN(auto d, git_->Diff(ctx_, request("a.txt", staged)));
    EXPECT_EQ(d.Path, "a.txt");
    ASSERT_EQ(d.Hunks.size(), 1u);
    EXPECT_FALSE(d.Truncated);
    // Diff hands out an empty token when it cannot make one, so the size check also proves that
    // one was made.
    EXPECT_EQ(d.Fingerprint.size(), 64u);
    EXPECT_EQ(d.Fingerprint, fingerprint("a.txt", staged));
    const auto& l = d.Hunks[0].Lines;
    // Must stop the test here, because back() on an empty list of lines is undefined.
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().Kind, '+');
    EXPECT_EQ(l.back().Text, staged ? "TWO" : "three");
  }
}

// The index and the work tree both hold "two", so the work-tree diff is empty while the staged one
// is not. The test thus also shows that an empty diff gets a token of its own.
TEST_F(ServiceDiffTest, FingerprintFollowsWhatTheDiffShowsAndTheFileOnDisk) {
  repo_.CommitFile("a.txt", "one\n", "first");
  repo_.Write("a.txt", "two\n");
  repo_.Git({"add", "a.txt"});
  // Saved before the first token is taken, so that putting it back later recreates the state that
  // token describes.
  const timespec saved = modTime("a.txt");
  const std::string worktree = fingerprint("a.txt", false);
  const std::string staged = fingerprint("a.txt", true);
  EXPECT_NE(worktree, staged);

  // Reading again changes nothing.
  EXPECT_EQ(fingerprint("a.txt", false), worktree);
  EXPECT_EQ(fingerprint("a.txt", true), staged);

  // Saving the same content again moves the file's time: the work-tree view
  // is stale, the index view is not.
  repo_.Write("a.txt", "two\n");
  // The five seconds are set explicitly, since a rewrite alone could land on the same timestamp.
  setTime("a.txt", {saved.tv_sec + 5, 0});
  EXPECT_NE(fingerprint("a.txt", false), worktree);
  EXPECT_EQ(fingerprint("a.txt", true), staged);

  // A same-size edit with the time put back is caught by the diff itself.
  setTime("a.txt", saved);
  // With content and modification time restored the old token returns. Setting the time also moves
  // the file's change time, so the token cannot depend on that.
  EXPECT_EQ(fingerprint("a.txt", false), worktree);
  // Both texts are four bytes long, so size and time match the saved state and just the diff, now
  // -two +TWO, can tell them apart.
  repo_.Write("a.txt", "TWO\n");
  setTime("a.txt", saved);
  EXPECT_NE(fingerprint("a.txt", false), worktree);
}

// A staged diff read again while HEAD, the file's index entry and the
// settings are what it was read under is the one kept, with no git; after
// any of them moves it is read again. Each time it is git's own.
TEST_F(ServiceDiffTest, AStagedDiffIsKeptUntilHeadTheEntryOrTheSettingsMove) {
  repo_.CommitFile("f.txt", numberedLines(10), "base");
  // A commit of its own, so that after the later commit of g.txt, HEAD~2 is the "base" commit,
  // which already has f.txt.
  repo_.CommitFile("g.txt", "g\n", "other");
  repo_.Write("f.txt", "first\n" + numberedLines(10));
  repo_.Git({"add", "f.txt"});
  auto st = svc_.repos().state(id_);
  ASSERT_TRUE(st);
  // The steps build on each other and must keep their order. The read flag says whether the Diff
  // after the step has to run git; where it is false, the kept staged diff must answer alone.
  const struct {
    const char* name;
    std::function<void()> act;
    bool read;
  } steps[] = {
      {"the first read", [] {}, true},
      {"nothing moved", [] {}, false},
      {"the work tree edited", [&] { repo_.Write("f.txt", "work\n"); }, false},
      {"another file staged",
       [&] {
         // This rewrites the index file but not the entry of f.txt, so the kept diff must survive
         // it.
         repo_.Write("g.txt", "g2\n");
         repo_.Git({"add", "g.txt"});
       },
       false},
      {"the file staged again",
       [&] {
         repo_.Write("f.txt", "again\n" + numberedLines(10));
         repo_.Git({"add", "f.txt"});
       },
       true},
      {"its mode staged",
       [&] {
         // Only the mode in the entry changes and the blob stays the same, so comparing blob ids
         // alone would miss this step.
         repo_.Git({"update-index", "--chmod=+x", "f.txt"});
       },
       true},
      {"HEAD moved by a commit of another file",
       [&] {
         // Limiting the commit to g.txt leaves f.txt staged. Its diff reads the same as before,
         // but HEAD has moved, which is enough to require a new read.
         repo_.Git({"commit", "-qm", "g", "--", "g.txt"});
       },
       true},
      {"HEAD reset under the index",
       [&] {
         // A soft reset moves HEAD and leaves the index alone, so here the HEAD side is the one
         // that makes the kept diff stale.
         repo_.Git({"reset", "-q", "--soft", "HEAD~2"});
       },
       true},
      {"a setting changed",
       [&] {
         // The setting does not alter the expected text, since the comparison run passes its
         // context count explicitly; the changed configuration alone must cause the new read.
         repo_.Git({"config", "diff.context", "1"});
       },
       true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // Taken after the step and right before Diff, so the difference counts what Diff ran. The
    // check comes before the call to fingerprint, which works on the same state and could raise
    // the count.
    const uint64_t before = (*st)->commandsRun();
    auto shown = git_->Diff(ctx_, request("f.txt", true));
    ASSERT_THAT(shown, IsOk());
    EXPECT_EQ((*st)->commandsRun() > before, step.read);
    EXPECT_EQ(shown->Fingerprint, fingerprint("f.txt", true));
    // --full-index prints whole blob ids, which the comparison with the record's ids needs, and
    // --no-optional-locks keeps this check from writing to the index between steps.
    const git::Diff truth = git::ParseDiff(repo_.Git(
        {"--no-optional-locks", "diff", "--cached", "--full-index",
         "--unified=" + std::to_string(config::Default().Git.DiffContext), "--", "f.txt"}));
    EXPECT_EQ(shown->OldOID, truth.OldOID);
    EXPECT_EQ(shown->NewOID, truth.NewOID);
    ASSERT_EQ(shown->Hunks.size(), truth.Hunks.size());
    for (size_t h = 0; h < truth.Hunks.size(); ++h) {
      EXPECT_EQ(shown->Hunks[h].Header, truth.Hunks[h].Header);
      EXPECT_EQ(shown->Hunks[h].Lines.size(), truth.Hunks[h].Lines.size());
    }
  }
}

TEST_F(ServiceDiffTest, UntrackedFilesAreShownFromDisk) {
  repo_.CommitFile("keep.txt", "k\n", "first");
  // Staged as deleted and still on disk: git lists it twice, as the
  // deletion and as untracked; the work-tree side shows the file.
  repo_.CommitFile("kept.txt", "one\ntwo\nthree\n", "tracked");
  repo_.Git({"rm", "-q", "--cached", "kept.txt"});
  repo_.Write("notes.txt", "alpha\nbeta\n");
  // The explicit length keeps the NUL bytes; built from the literal alone, the string would end at
  // the first one.
  repo_.Write("shot.PNG", std::string("\x89PNG\0\0", 6));
  repo_.Write("blob.dat", std::string("a\0b", 3));
  repo_.Write("break.txt", "\n");

  // Lines are counted over all hunks, and an untracked file has nothing but additions. For
  // break.txt the record stays empty, so it is not marked as a new file and has no NewPath.
  struct Case {
    std::string path;
    size_t addedLines;
    bool binary, newFile;
  } cases[] = {
      {"notes.txt", 2, false, true},
      {"shot.PNG", 0, true, true},     // an image: the binary new-file record
      {"blob.dat", 0, true, true},     // any other binary file: the same record
      {"break.txt", 0, false, false},  // text without a line to show: nothing
      {"kept.txt", 3, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_OK_AND_ASSIGN(auto d, git_->Diff(ctx_, request(c.path)));
    EXPECT_EQ(d.Binary, c.binary);
    EXPECT_EQ(d.NewFile, c.newFile);
    size_t added = 0;
    for (const auto& h : d.Hunks) added += h.Lines.size();
    EXPECT_EQ(added, c.addedLines);
    EXPECT_EQ(d.NewPath, c.newFile ? c.path : "");
  }
}

// Pins the limit from both sides: 5,000 lines pass whole and 5,001 are cut, unless the request
// sets NoTruncate.
TEST_F(ServiceDiffTest, LongDiffsAreCutAtTheLineLimitUnlessAskedForAll) {
  repo_.Write("exact.txt", "");
  repo_.Write("long.txt", "");
  repo_.Write("rewritten.txt", numberedLines(3000));
  // Committing the files empty makes them tracked, so their later content comes from git as one
  // hunk of pure additions.
  repo_.Commit("empty files");
  repo_.Write("exact.txt", numberedLines(5000));
  repo_.Write("long.txt", numberedLines(5001));
  // Every line replaced: the first 5,000 lines of the diff remove only.
  std::string other;
  for (int i = 0; i < 3000; ++i) other += "other " + std::to_string(i) + "\n";
  repo_.Write("rewritten.txt", other);

  // The rewritten file gives 6,000 diff lines, 3,000 removals and then 3,000 additions. The cut
  // keeps 5,000 of them, so just 2,000 additions are shown while both totals still say 3,000.
  struct Case {
    std::string path;
    bool noTruncate;
    size_t lines;
    bool truncated;
    int64_t newLines, totalAdded, totalRemoved;  // of the whole file
  } cases[] = {
      {"exact.txt", false, 5000, false, 5000, 5000, 0},
      {"long.txt", false, 5000, true, 5001, 5001, 0},
      {"long.txt", true, 5001, false, 5001, 5001, 0},
      {"rewritten.txt", false, 5000, true, 3000, 3000, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.noTruncate ? " whole" : ""));
    auto req = request(c.path);
    req.NoTruncate = c.noTruncate;
    ASSERT_OK_AND_ASSIGN(auto d, git_->Diff(ctx_, req));
    ASSERT_EQ(d.Hunks.size(), 1u);
    EXPECT_EQ(d.Hunks[0].Lines.size(), c.lines);
    EXPECT_EQ(d.Truncated, c.truncated);
    // The header still announces the whole hunk.
    EXPECT_EQ(d.Hunks[0].NewLines, c.newLines);
    // Diff counts the totals before it cuts, so they must not shrink with the lines shown.
    EXPECT_EQ(d.TotalAdded, c.totalAdded);
    EXPECT_EQ(d.TotalRemoved, c.totalRemoved);
  }
}

// A token guards a later change to the index or the work tree; a diff between two commits depends
// on neither, so it stays empty.
TEST_F(ServiceDiffTest, RevisionDiffsHaveNoFingerprint) {
  const std::string first = repo_.CommitFile("a.txt", "one\n", "first");
  const std::string second = repo_.CommitFile("a.txt", "two\n", "second");
  auto req = request("a.txt");
  req.OldRev = first;
  req.NewRev = second;
  ASSERT_OK_AND_ASSIGN(auto d, git_->Diff(ctx_, req));
  ASSERT_EQ(d.Hunks.size(), 1u);
  EXPECT_TRUE(d.Fingerprint.empty());

  // The blanks around the second revision check that RefDiff trims its arguments before resolving
  // them.
  ASSERT_OK_AND_ASSIGN(auto patch, git_->RefDiff(ctx_, id_, first, " " + second + " "));
  EXPECT_NE(patch.find("-one\n+two\n"), std::string::npos);
}

// The branches part at base: side gains two commits and main gains one.
TEST_F(ServiceDiffTest, ComparesTwoRevisions) {
  const std::string base = repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Git({"checkout", "-q", "-b", "side"});
  repo_.CommitFile("b.txt", "b\n", "side 1");
  repo_.CommitFile("a.txt", "A\n", "side 2");
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("c.txt", "c\n", "main 1");

  ASSERT_OK_AND_ASSIGN(auto files, git_->CompareCommits(ctx_, id_, "main", "side"));
  std::vector<std::string> got;
  for (const auto& f : files) got.push_back(f.Status + " " + f.Path);
  // The two tips are compared directly, not from where they parted. That is why c.txt, added on
  // main alone, appears as deleted when going from main to side.
  EXPECT_EQ(got, (std::vector<std::string>{"M a.txt", "A b.txt", "D c.txt"}));

  // Counts the commits reachable from just one of the revisions: main has "main 1", side has "side
  // 1" and "side 2", giving 1 and 2. Swapping the names swaps the counts, and a revision against
  // itself gives 0 and 0.
  struct Case {
    std::string oldRev, newRev;
    int64_t oldOnly, newOnly;
  } cases[] = {
      {"main", "side", 1, 2},
      {" side ", "main", 2, 1},
      {base, base, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oldRev + "..." + c.newRev);
    ASSERT_OK_AND_ASSIGN(auto stats, git_->CompareStats(ctx_, id_, c.oldRev, c.newRev));
    EXPECT_EQ(stats.OldOnly, c.oldOnly);
    EXPECT_EQ(stats.NewOnly, c.newOnly);
  }
}

TEST_F(ServiceDiffTest, RevisionArgumentsAreChecked) {
  const std::string head = repo_.CommitFile("a.txt", "a\n", "first");
  // Diff does not trim its revisions, so the case with a leading blank shows that the option check
  // itself looks past blanks.
  auto diffWith = [&](std::string oldRev, std::string newRev) {
    auto req = request("a.txt");
    req.OldRev = std::move(oldRev);
    req.NewRev = std::move(newRev);
    return ErrOf(git_->Diff(ctx_, req));
  };
  // Code "validation" marks arguments refused before git runs, and "git" marks a failure of the
  // command itself. CompareCommits does not test for an empty revision, so that case ends as a git
  // error with no message of its own, while RefDiff and CompareStats name the missing revision.
  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string code, op, msg;
  } cases[] = {
      {"diff old", [&] { return diffWith(" --output=/tmp/x", head); }, "validation", "git.diff",
       "invalid revision"},
      {"diff new", [&] { return diffWith(head, "-R"); }, "validation", "git.diff",
       "invalid revision"},
      {"ref diff blank", [&] { return ErrOf(git_->RefDiff(ctx_, id_, " ", head)); }, "validation",
       "git.diff-refs", "two revisions are required"},
      {"ref diff option", [&] { return ErrOf(git_->RefDiff(ctx_, id_, head, " --output=x")); },
       "validation", "git.diff-refs", "invalid revision"},
      {"compare option", [&] { return ErrOf(git_->CompareCommits(ctx_, id_, "-p", head)); },
       "validation", "git.compare", "invalid revision"},
      {"compare missing", [&] { return ErrOf(git_->CompareCommits(ctx_, id_, head, "")); }, "git",
       "git.compare", ""},
      {"compare unknown", [&] { return ErrOf(git_->CompareCommits(ctx_, id_, head, "nope")); },
       "git", "git.compare", ""},
      {"stats blank", [&] { return ErrOf(git_->CompareStats(ctx_, id_, head, "\t")); },
       "validation", "git.compare.stats", "missing revisions"},
      {"stats option", [&] { return ErrOf(git_->CompareStats(ctx_, id_, "--all", head)); },
       "validation", "git.compare.stats", "invalid revision"},
      {"stats unknown", [&] { return ErrOf(git_->CompareStats(ctx_, id_, head, "nope")); }, "git",
       "git.compare.stats", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = c.call();
    auto e = apperr::AsError(err);
    // Stops before e is dereferenced when the error is not the application's own type.
    ASSERT_TRUE(e) << err.what();
    EXPECT_EQ(e->Code, c.code);
    EXPECT_EQ(e->Op, c.op);
    EXPECT_EQ(e->Msg, c.msg);
  }
}

// Two bare paths, one outside the work tree, would make git compare two
// arbitrary files: no entry point that diffs two revisions reads such a file.
TEST_F(ServiceDiffTest, PathsOutsideTheWorkTreeAreNeverRevisions) {
  const std::string head = repo_.CommitFile("a.txt", "a\n", "first");
  testing::TempDir outside;
  const std::string secret = outside.Join("token");
  // The call returns an error value, so false means the file was written.
  ASSERT_FALSE(base::WriteFileAtomic(secret, "extraHeader = Bearer s3cr3t-value\n", 0600));
  auto diffWith = [&](std::string oldRev, std::string newRev) {
    auto req = request("a.txt");
    req.OldRev = std::move(oldRev);
    req.NewRev = std::move(newRev);
    return ErrOf(git_->Diff(ctx_, req));
  };
  // Against /dev/null, a file comparison would print the whole of the other file as added lines,
  // which makes any read of it visible.
  struct Case {
    std::string name;
    std::function<base::Err()> call;
  } cases[] = {
      {"ref diff", [&] { return ErrOf(git_->RefDiff(ctx_, id_, "/dev/null", secret)); }},
      {"ref diff reversed", [&] { return ErrOf(git_->RefDiff(ctx_, id_, secret, "/dev/null")); }},
      {"ref diff beside a commit", [&] { return ErrOf(git_->RefDiff(ctx_, id_, head, secret)); }},
      {"file diff", [&] { return diffWith("/dev/null", secret); }},
      {"compare", [&] { return ErrOf(git_->CompareCommits(ctx_, id_, "/dev/null", secret)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = c.call();
    ASSERT_TRUE(err);
    // The error text is searched too, since a message that quotes git's output could carry the
    // file's content.
    EXPECT_EQ(err.what().find("s3cr3t"), std::string::npos) << err.what();
    // A plain path does not look like an option and passes the argument check, so the refusal has
    // to come from the step that resolves or compares the revisions.
    EXPECT_NE(apperr::CodeOf(err), "validation") << err.what();
  }
}

// Each operation looks the repository up first, so the made-up revisions "a" and "b" are never
// judged and all five calls report the same code.
TEST_F(ServiceDiffTest, UnknownRepositoryIsRefused) {
  auto req = request("a.png");
  req.RepoID = "/no/such/repo";
  const base::Err errs[] = {
      ErrOf(git_->Diff(ctx_, req)),
      ErrOf(git_->ImageDiff(ctx_, req)),
      ErrOf(git_->RefDiff(ctx_, req.RepoID, "a", "b")),
      ErrOf(git_->CompareCommits(ctx_, req.RepoID, "a", "b")),
      ErrOf(git_->CompareStats(ctx_, req.RepoID, "a", "b")),
  };
  for (const auto& err : errs) EXPECT_EQ(apperr::CodeOf(err), "git_not_repo") << err.what();
}

TEST_F(ServiceDiffTest, ImageDiffReadsBothSidesWithinTheCap) {
  // One byte over the cap, the smallest size that must be refused.
  const std::string big(git::kPreviewLimit + 1, 'x');
  repo_.Write("LOGO.PNG", "old image");
  repo_.Write("huge.png", big);
  repo_.Write("grows.png", "small");
  repo_.Write("notes.txt", "text");
  // The edits after this commit are never staged, so HEAD and the index stay equal and a staged
  // request gets the old image on both sides.
  repo_.Commit("images");
  repo_.Write("LOGO.PNG", "new image");
  repo_.Write("fresh.png", "fresh image");
  repo_.Write("grows.png", big);

  // The missing flags start out true and are cleared as a side is read. With huge.png the old side
  // ends the work, so both stay true; with grows.png the old side is already in and only the new
  // one stays missing.
  struct Case {
    std::string path;
    bool staged;
    std::string oldBytes, newBytes;
    bool oldMissing, newMissing, tooLarge;
  } cases[] = {
      {"LOGO.PNG", false, "old image", "new image", false, false, false},
      {" LOGO.PNG ", false, "", "", true, true, false},  // another name: no such file
      {"LOGO.PNG", true, "old image", "old image", false, false, false},
      // Spelled with "." and ".." elements: the file they lead to, both sides.
      {"sub/../LOGO.PNG", false, "old image", "new image", false, false, false},
      {"./LOGO.PNG", true, "old image", "old image", false, false, false},
      {"notes.txt", false, "", "", true, true, false},
      {"fresh.png", false, "", "fresh image", true, false, false},
      {"huge.png", false, "", "", true, true, true},         // old side too large: nothing read
      {"grows.png", false, "small", "", false, true, true},  // new side too large
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto req = request(c.path, c.staged);
    ASSERT_OK_AND_ASSIGN(auto img, git_->ImageDiff(ctx_, req));
    // The path comes back as it was asked for, even where the sides were read under its cleaned
    // form.
    EXPECT_EQ(img.Path, c.path);
    EXPECT_EQ(img.Old, c.oldBytes);
    EXPECT_EQ(img.New, c.newBytes);
    EXPECT_EQ(img.OldMissing, c.oldMissing);
    EXPECT_EQ(img.NewMissing, c.newMissing);
    EXPECT_EQ(img.TooLarge, c.tooLarge);
  }
}

TEST_F(ServiceDiffTest, ImageDiffNeverReadsOutsideTheWorkTree) {
  repo_.CommitFile("keep.txt", "k\n", "first");
  testing::TempDir outside;
  ASSERT_FALSE(base::WriteFileAtomic(outside.Join("secret.png"), "secret"));
  // The path has no ".." in it and looks local; only following the link leads out of the work
  // tree, so cleaning the path cannot catch this.
  ASSERT_EQ(::symlink(outside.Path().c_str(), repo_.Path("linked").c_str()), 0);

  auto img = git_->ImageDiff(ctx_, request("linked/secret.png"));
  ASSERT_FALSE(img);
  // The cause must still be found inside the error after the service has classified it.
  EXPECT_TRUE(base::Is(img.error(), git::PathEscapesWorktree)) << img.error().what();
}

// The shown record keeps each hunk's lines in one buffer: every line git
// wrote reads back as the parse has it, awkward bytes and line ends
// included, and a copy or a moved record outlives the one it came from.
TEST_F(ServiceDiffTest, ShownLinesReadBackAsGitWroteThem) {
  std::string before, after;
  for (int i = 0; i < 90; ++i) {
    const std::string n = std::to_string(i);
    before += "line " + n + (i % 7 == 0 ? "\r\n" : "\n");
    if (i % 5 == 0) continue;  // removed
    if (i % 3 == 0) after += "\xff\xfe changed " + n + "\r\n";
    after += i % 11 == 0 ? std::string("\n") : "line " + n + (i % 7 == 0 ? "\r\n" : "\n");
    if (i % 13 == 0) after += "\\ No newline at end of file\n";
  }
  // Without a final line end git writes its real marker here, which must not be counted as a line.
  after += "\tlast, without a line end";
  repo_.Write("odd.txt", before);
  repo_.Commit("odd lines");
  repo_.Write("odd.txt", after);

  // No context count is passed, so the hunks match only while the configured default equals the
  // one git uses here.
  const git::Diff parsed =
      git::ParseDiff(repo_.Git({"--no-optional-locks", "diff", "--no-color", "--", "odd.txt"}));
  ASSERT_FALSE(parsed.Hunks.empty());
  // Held by pointer so that reset() below destroys the source record; a line still pointing into
  // its buffer would then be left dangling.
  auto shown = std::make_unique<model::Diff>();
  ASSERT_OK_AND_ASSIGN(*shown, git_->Diff(ctx_, request("odd.txt")));
  // The copy has to come before the move, which empties the source.
  const model::Diff copied = *shown;
  const model::Diff moved = std::move(*shown);
  shown.reset();
  for (const model::Diff* d : {&copied, &moved}) {
    SCOPED_TRACE(d == &copied ? "copied" : "moved");
    ASSERT_EQ(d->Hunks.size(), parsed.Hunks.size());
    for (size_t h = 0; h < parsed.Hunks.size(); ++h) {
      const git::Hunk& want = parsed.Hunks[h];
      const model::HunkLines& got = d->Hunks[h].Lines;
      ASSERT_EQ(got.size(), want.Lines.size());
      for (size_t i = 0; i < want.Lines.size(); ++i) {
        SCOPED_TRACE(i);
        const model::DiffLineView l = got[i];
        EXPECT_EQ(l.Kind, static_cast<uint8_t>(want.Lines[i].Kind));
        EXPECT_EQ(l.Text, want.Lines[i].Text);
        EXPECT_EQ(l.OldNo, want.Lines[i].OldNo);
        EXPECT_EQ(l.NewNo, want.Lines[i].NewNo);
      }
    }
  }
}

// Each text field gets its own value, so two fields swapped in the conversion would show.
TEST(ServiceToModelDiffTest, CopiesFileFactsAndEveryLine) {
  git::Diff d;
  d.Path = "p";
  d.OldPath = "o";
  d.NewPath = "n";
  d.OldMode = "100644";
  d.NewMode = "100755";
  d.Similarity = 90;
  d.Binary = true;
  d.CRLF = true;
  d.NewFile = true;
  d.Submodule = true;
  d.OldOID = "abc";
  d.NewOID = "def";
  // A removed line has no number on the new side and an added one none on the old side, written as
  // 0. The final flag of each line has no counterpart among the fields checked below.
  d.Hunks.push_back(
      git::Hunk{"@@ -1 +1 @@ f", 1, 1, 1, 1, {{'-', "a", 1, 0, false}, {'+', "b", 0, 1, true}}});
  // Passing a named object picks the overload that copies; the one that takes the texts over is
  // used by the Diff calls in the tests above.
  model::Diff m = toModelDiff(d);
  EXPECT_EQ(m.Path, "p");
  EXPECT_EQ(m.OldPath, "o");
  EXPECT_EQ(m.NewPath, "n");
  EXPECT_EQ(m.OldMode, "100644");
  EXPECT_EQ(m.NewMode, "100755");
  EXPECT_TRUE(m.Binary && m.CRLF && m.NewFile && m.Submodule);
  EXPECT_EQ(m.OldOID, "abc");
  EXPECT_EQ(m.NewOID, "def");
  EXPECT_FALSE(m.Truncated);
  EXPECT_TRUE(m.Fingerprint.empty());
  ASSERT_EQ(m.Hunks.size(), 1u);
  EXPECT_EQ(m.Hunks[0].Header, "@@ -1 +1 @@ f");
  ASSERT_EQ(m.Hunks[0].Lines.size(), 2u);
  EXPECT_EQ(m.Hunks[0].Lines[0].Kind, '-');
  EXPECT_EQ(m.Hunks[0].Lines[0].OldNo, 1);
  EXPECT_EQ(m.Hunks[0].Lines[1].Kind, '+');
  EXPECT_EQ(m.Hunks[0].Lines[1].Text, "b");
  EXPECT_EQ(m.Hunks[0].Lines[1].NewNo, 1);
}

}  // namespace
}  // namespace larkspire::service
