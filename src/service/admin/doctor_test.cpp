/*
 * Exercises the repository doctor at three levels. Whole scans go through git_->RepoDoctor on real
 * temporary repositories, each built with Git commands and raw file writes until it shows one kind
 * of trouble. The loop over the checks is driven directly with hand-made checks, so that failure,
 * ordering and cancellation can be forced. The rules that turn fsck output and object statistics
 * into findings are fed plain text and structs, with no repository at all. Scan tests must prepare
 * the repository first, then open it, then scan; the expected numbers follow the kDoctor caps in
 * the header.
 */
#include "service/admin/doctor.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "service/core/repo_state.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::EntryExists;

using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace code = model::doctor_code;

// Equals kDoctorLargeSize, 1048576 bytes, so MiB - 1 and MiB sit on the two sides of the size at
// which a blob or file counts as large.
constexpr int64_t MiB = 1 << 20;

// The text Git LFS commits in place of a file's content. A work tree file that still holds it
// stands for content not yet downloaded.
const std::string kPointer =
    "version https://git-lfs.github.com/spec/v1\n"
    "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
    "size 12345\n";

// Keeps the report's order, so a comparison with ElementsAre checks the sorting of findings as
// well as their presence.
std::vector<std::string> codesOf(const model::DoctorReport& r) {
  std::vector<std::string> codes;
  for (const auto& f : r.Findings) codes.push_back(f.Code);
  return codes;
}

std::vector<std::string> itemNames(const model::DoctorFinding& f) {
  std::vector<std::string> names;
  for (const auto& item : f.Items) names.push_back(item.Name);
  return names;
}

// A file of size bytes that takes no disk space.
void writeSparse(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A fatal assertion only leaves this helper; the calling test carries on with the file missing
  // and fails later at its own expectations.
  ASSERT_GE(fd, 0);
  // Extends the empty file to size without writing data, so the tests can have many files of 1 MiB
  // at almost no cost.
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

class ServiceDoctorTest : public ServiceRepoFixture {
 protected:
  model::DoctorReport scan() {
    auto r = git_->RepoDoctor(ctx_, id_);
    // Not an ASSERT, which needs a function returning void. After a failed scan the caller gets an
    // empty report, so tests that index into findings or checks first assert how many there are,
    // or rely on the scan having worked.
    EXPECT_THAT(r, IsOk());
    return r ? *r : model::DoctorReport{};
  }
  // Asks Git itself for the number of commits, trees and blobs reachable from any ref, as an
  // independent figure to hold against the report's Scanned.
  int64_t reachableObjects() {
    std::string count = repo_.Git({"rev-list", "--objects", "--all", "--count"});
    return std::stoll(std::string(base::TrimSpace(count)));
  }
};

TEST_F(ServiceDoctorTest, HealthyRepositoryHasEightQuietChecks) {
  repo_.CommitFile("a", "1\n", "one");
  open();
  model::DoctorReport r = scan();
  std::vector<std::string> ids;
  for (const auto& c : r.Checks) {
    ids.push_back(c.ID);
    EXPECT_EQ(c.Severity, "ok") << c.ID;
    EXPECT_EQ(c.Findings, 0) << c.ID;
    EXPECT_FALSE(c.Failed) << c.ID;
  }
  EXPECT_THAT(ids, ElementsAre("fsck", "objects", "largest", "branches", "refs", "clone", "lfs",
                               "untracked"));
  EXPECT_THAT(r.Findings, IsEmpty());
  // One commit of one file makes three objects: the commit, its tree and the blob.
  EXPECT_EQ(r.Scanned, 3);
  EXPECT_FALSE(r.Limited);
  EXPECT_FALSE(r.CheckedAt.IsZero());
}

TEST_F(ServiceDoctorTest, DanglingObjectStaleLockAndMissingLFSObject) {
  repo_.CommitFile("a", "1\n", "one");
  // An LFS file committed as its pointer, whose object was never downloaded.
  repo_.Write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
  repo_.Write("big.bin", kPointer);
  repo_.Commit("lfs file");
  // Makes sure the setup really lacks the LFS object store; if it existed, the pending finding
  // expected below would prove less.
  ASSERT_FALSE(EntryExists(repo_.Path(".git/lfs/objects")));
  // A dangling blob, a lock and a temporary pack left by a crashed Git.
  testing::RunGit(repo_.Root(), {"hash-object", "-w", "--stdin"}, "nobody points at me\n");
  // Has to come after the commits: Git takes this same lock to update the index, so an earlier
  // write would make them fail.
  repo_.Write(".git/index.lock", "");
  repo_.Write(".git/objects/pack/tmp_pack_ab12cd", "half a pack");
  open();

  model::DoctorReport r = scan();
  for (const auto& c : r.Checks) EXPECT_FALSE(c.Failed) << c.ID << ": " << c.Detail;
  // Dangling objects are normal leftovers gc removes, not damage.
  EXPECT_THAT(codesOf(r), ElementsAre(code::ObjectsGarbage, code::LFSPending));
  // Only the temporary pack counts as garbage. The index lock lies outside the objects folder, and
  // the dangling blob is an ordinary loose object, far below the 1000 that would give a finding of
  // its own.
  EXPECT_EQ(r.Findings[0].Count, 1);
  EXPECT_EQ(r.Findings[0].Action, "gc");
  EXPECT_EQ(r.Findings[1].Severity, "warning");
  EXPECT_EQ(r.Findings[1].Count, 1);
  EXPECT_EQ(r.Findings[1].Action, "lfs-pull");
  // The scan read around the lock and left everything as it was.
  EXPECT_TRUE(EntryExists(repo_.Path(".git/index.lock")));
  EXPECT_TRUE(EntryExists(repo_.Path(".git/objects/pack/tmp_pack_ab12cd")));
}

// Tells apart LFS in use from LFS content still missing. Pending needs both a filter attribute and
// a pointer in the work tree; an attribute or a configuration file alone gives only the used
// finding, and a pointer-like file without either gives nothing.
TEST_F(ServiceDoctorTest, LFSUse) {
  struct Case {
    std::string name;
    std::string attributes;  // empty: none
    bool lfsconfig;
    bool pointerInWorktree;
    std::vector<std::string> want;
  } cases[] = {
      {"pointer not pulled", "*.bin filter=lfs\n", false, true, {code::LFSPending}},
      {"content pulled", "*.bin filter=lfs\n", false, false, {code::LFSUsed}},
      {"written in capitals", "*.bin FILTER=LFS\n", false, false, {code::LFSUsed}},
      {"configuration file only", "", true, false, {code::LFSUsed}},
      {"not used", "", false, true, {}},
  };
  for (const auto& c : cases) {
    // A fresh repository for each case, so that attributes and files of one case cannot influence
    // the next.
    testing::TempRepo repo;
    if (!c.attributes.empty()) repo.Write(".gitattributes", c.attributes);
    if (c.lfsconfig) repo.Write(".lfsconfig", "[lfs]\n");
    repo.Write("big.bin", kPointer);
    repo.Commit("lfs");
    // Written after the commit, so history keeps the pointer while the work tree holds other
    // content, as it does after a pull.
    if (!c.pointerInWorktree) repo.Write("big.bin", "the real content\n");
    auto opened = git_->Open(ctx_, repo.Root());
    ASSERT_THAT(opened, IsOk());
    auto r = git_->RepoDoctor(ctx_, opened->ID);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(codesOf(*r), c.want) << c.name;
  }
}

TEST_F(ServiceDoctorTest, LargeBlobsAndUntrackedFiles) {
  repo_.Write("a-small", std::string(MiB - 1, 'a'));
  repo_.Write("b-exact", std::string(MiB, 'b'));
  repo_.Write("z-two", std::string(2 * MiB, 'z'));
  repo_.Write("y-two", std::string(2 * MiB, 'y'));
  repo_.Commit("blobs");
  writeSparse(repo_.Path("u-exact"), MiB);
  writeSparse(repo_.Path("u-small"), MiB - 1);
  writeSparse(repo_.Path("../outside-big"), 8 * MiB);
  ASSERT_EQ(::symlink("../outside-big", repo_.Path("u-link").c_str()), 0);
  ASSERT_EQ(::symlink("z-two", repo_.Path("u-link-inside").c_str()), 0);
  open();

  model::DoctorReport r = scan();
  // Six objects here: one commit, one tree and the four blobs. The untracked files and links were
  // never added, so they are not among them.
  EXPECT_EQ(r.Scanned, reachableObjects());
  EXPECT_FALSE(r.Limited);
  auto large = r.FindingsFor("largest");
  ASSERT_EQ(large.size(), 1u);
  EXPECT_EQ(large[0].Code, code::ObjectsLarge);
  EXPECT_EQ(large[0].Count, 3);
  // Largest first, and by name where sizes are equal: both 2 MiB blobs precede b-exact, y-two
  // before z-two. a-small is one byte short and missing.
  EXPECT_THAT(itemNames(large[0]), ElementsAre("y-two", "z-two", "b-exact"));
  EXPECT_EQ(large[0].Items[2].Size, MiB);
  EXPECT_EQ(large[0].Action, "");

  // A link adds only its target's name to a commit: never large.
  auto untracked = r.FindingsFor("untracked");
  ASSERT_EQ(untracked.size(), 1u);
  EXPECT_EQ(untracked[0].Severity, "warning");
  // u-small is one byte short. The links are left out although their targets hold 8 MiB and 2 MiB,
  // which shows that the size is not taken through the link.
  EXPECT_THAT(itemNames(untracked[0]), ElementsAre("u-exact"));
  EXPECT_EQ(untracked[0].Items[0].Size, MiB);
  ::unlink(repo_.Path("../outside-big").c_str());
}

TEST_F(ServiceDoctorTest, UntrackedListingIsBounded) {
  repo_.CommitFile("a", "1\n", "one");
  // Listed in path order: 2000 small files, then a large one never examined.
  for (int i = 0; i < 2000; ++i) {
    char name[16];
    // The zero padding makes path order equal number order; without it f10 would be listed before
    // f2, and the positions this test relies on would shift.
    std::snprintf(name, sizeof name, "f%04d", i);
    writeSparse(repo_.Path(name), 1);
  }
  writeSparse(repo_.Path("zz-large"), MiB);
  open();
  // f0000 to f1999 use up kDoctorUntrackedLimit, so zz-large, the 2001st path, is not looked at
  // and gives no finding.
  EXPECT_THAT(scan().FindingsFor("untracked"), IsEmpty());

  ::unlink(repo_.Path("zz-large").c_str());
  // Overwrites f1000 to f1024, which exist already, so the listing still has 2000 entries and now
  // holds 25 large ones within the limit.
  for (int i = 0; i < 25; ++i) writeSparse(repo_.Path("f" + std::to_string(1000 + i)), MiB);
  auto found = scan().FindingsFor("untracked");
  ASSERT_EQ(found.size(), 1u);
  // Count stops at kDoctorLargeItems as the items do: 20 and not 25, the first 20 in path order,
  // ending with f1019.
  EXPECT_EQ(found[0].Count, 20);
  EXPECT_EQ(found[0].Items.front().Name, "f1000");
  EXPECT_EQ(found[0].Items.back().Name, "f1019");
}

TEST_F(ServiceDoctorTest, MergedBranchesAndGoneUpstreams) {
  std::string first = repo_.CommitFile("a", "1\n", "one");
  repo_.CommitFile("a", "2\n", "two");
  // The three branches stand in different places: old one commit behind main, feat at main's tip,
  // and ahead one commit beyond it, which is why ahead is never listed as merged.
  repo_.Git({"branch", "old", first});
  repo_.Git({"branch", "feat"});
  repo_.Git({"tag", "feat"});  // a tag of the same name leaves the branch's name as it is
  repo_.Git({"checkout", "-q", "-b", "ahead"});
  repo_.CommitFile("a", "3\n", "three");
  repo_.Git({"checkout", "-q", "main"});
  // Upstreams on two remotes whose branches are gone; remote names may hold "/".
  for (auto [remote, branch] :
       {std::pair{"zeta", "feat"}, {"al/pha", "old"}, {"al/pha", "ahead"}}) {
    repo_.Git({"config", std::string("remote.") + remote + ".url", "/nowhere"});
    repo_.Git({"config", std::string("remote.") + remote + ".fetch",
               std::string("+refs/heads/*:refs/remotes/") + remote + "/*"});
    // Nothing is ever fetched, so no remote-tracking ref exists and each of these upstreams counts
    // as gone. The URL need not lead anywhere.
    repo_.Git({"config", std::string("branch.") + branch + ".remote", remote});
    repo_.Git({"config", std::string("branch.") + branch + ".merge",
               std::string("refs/heads/") + branch});
  }
  open();

  model::DoctorReport r = scan();
  auto merged = r.FindingsFor("branches");
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].Action, "delete-merged");
  EXPECT_THAT(itemNames(merged[0]), ElementsAre("feat", "old"));  // not the current branch

  auto gone = r.FindingsFor("refs");
  ASSERT_EQ(gone.size(), 2u);
  // One finding for each remote, ordered by remote name: al/pha comes first although zeta was
  // configured first. ActionRef must keep the slash, since it names the remote to prune.
  EXPECT_EQ(gone[0].ActionRef, "al/pha");
  EXPECT_THAT(itemNames(gone[0]), ElementsAre("ahead", "old"));
  EXPECT_EQ(gone[0].Count, 2);
  EXPECT_EQ(gone[1].ActionRef, "zeta");
  EXPECT_EQ(gone[1].Action, "prune-remote");
  EXPECT_EQ(gone[1].Severity, "warning");

  // With HEAD detached at main's tip no branch is current any more, so main loses its exemption
  // and is listed between feat and old.
  repo_.Git({"checkout", "-q", "--detach"});
  EXPECT_THAT(itemNames(scan().FindingsFor("branches")[0]), ElementsAre("feat", "main", "old"));
}

TEST_F(ServiceDoctorTest, ShallowAndPartialClone) {
  repo_.CommitFile("a", "1\n", "one");
  // The second commit is what makes the clone shallow: with a depth of 1 it is fetched without its
  // parent.
  repo_.CommitFile("a", "2\n", "two");
  testing::TempDir parent;
  std::string clone = parent.Join("clone");
  auto run =
      testing::RunGit(parent.Path(), {"clone", "-q", "--depth=1", "file://" + repo_.Root(), clone});
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
  // Marks the remote as a promisor by configuration alone; no object is actually left out of the
  // clone, yet the check is expected to report it as partial.
  testing::RunGit(clone, {"config", "remote.origin.promisor", "true"});
  auto opened = git_->Open(ctx_, clone);
  ASSERT_THAT(opened, IsOk());
  auto r = git_->RepoDoctor(ctx_, opened->ID);
  ASSERT_THAT(r, IsOk());
  EXPECT_THAT(codesOf(*r), ElementsAre(code::CloneShallow, code::ClonePartial));
}

TEST_F(ServiceDoctorTest, AFailingCheckIsAFindingAndTheScanGoesOn) {
  repo_.CommitFile("a", "1\n", "one");
  // Gives the largest check something to find, so the report can show that checks between the two
  // troubled ones still delivered their results.
  repo_.CommitFile("b", std::string(MiB, 'x'), "big");
  open();
  // A corrupt index: fsck reports it, and the untracked listing cannot run.
  repo_.Write(".git/index", "this is not an index file at all, not even close");

  model::DoctorReport r = scan();
  ASSERT_EQ(r.Checks.size(), 8u);
  EXPECT_EQ(r.Checks[0].Severity, "danger");
  // Damage that fsck reports is a finding of a check that worked, so Severity is danger while
  // Failed stays false. The untracked check, the last of the eight, could not finish and is marked
  // Failed.
  EXPECT_FALSE(r.Checks[0].Failed);
  EXPECT_TRUE(r.Checks[7].Failed);
  EXPECT_EQ(r.Checks[7].ErrCode, "git");
  EXPECT_THAT(r.Checks[7].Detail, HasSubstr("index file corrupt"));
  EXPECT_THAT(codesOf(r), ElementsAre(code::FsckProblems, code::ObjectsLarge, code::CheckFailed));
  const auto& failed = r.Findings[2];
  EXPECT_EQ(failed.Check, "untracked");
  EXPECT_EQ(failed.Severity, "danger");
  EXPECT_EQ(failed.Count, 1);
  EXPECT_EQ(failed.ErrCode, "git");
  EXPECT_THAT(failed.Detail, HasSubstr("index file corrupt"));
}

TEST_F(ServiceDoctorTest, EmptyAndBareRepositories) {
  open();  // no commit yet
  model::DoctorReport empty = scan();
  // Without a commit there are no reachable objects to list. That has to count as a normal result
  // and not make any check fail.
  EXPECT_EQ(empty.Scanned, 0);
  EXPECT_THAT(empty.Findings, IsEmpty());
  for (const auto& c : empty.Checks) EXPECT_FALSE(c.Failed) << c.ID << ": " << c.Detail;

  testing::TempRepo bare(true);
  testing::RunGit(bare.Root(), {"fetch", "-q", repo_.Root(), "main:main"});
  auto opened = git_->Open(ctx_, bare.Root());
  ASSERT_THAT(opened, IsOk());
  auto r = git_->RepoDoctor(ctx_, opened->ID);
  ASSERT_THAT(r, IsOk());
  EXPECT_THAT(r->Findings, IsEmpty());
}

TEST_F(ServiceDoctorTest, RefusesPlainFoldersAndEndedContexts) {
  testing::TempDir plain;
  // Opening a folder without a repository succeeds; the refusal comes from RepoDoctor.
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  EXPECT_THAT(git_->RepoDoctor(ctx_, opened->ID),
              HasCode("git_not_repo", "git.doctor", "no git repository"));

  open();
  auto [ctx, cancel] = base::WithCancel(ctx_);
  // Ended before the call, so the scan must answer with the cancelled error even though the
  // repository itself is healthy.
  cancel();
  EXPECT_THAT(git_->RepoDoctor(ctx, id_), HasCode("cancelled", "git.doctor", ""));
}

// ---- the loop over the checks, with checks of the test's own -----------------

model::DoctorFinding made(const std::string& check, const std::string& severity,
                          const std::string& findingCode) {
  model::DoctorFinding f;
  f.Check = check;
  f.Severity = severity;
  f.Code = findingCode;
  return f;
}

// The lambda holds its own copy of findings, so the check stays usable after this function's
// parameters are gone and gives the same result on each run.
DoctorCheckDef returning(std::string id, std::vector<model::DoctorFinding> findings) {
  return {id,
          [findings](const base::Context&, repoState&, model::DoctorReport&)
              -> base::Result<std::vector<model::DoctorFinding>> { return findings; }};
}

class ServiceDoctorLoopTest : public ServiceRepoFixture {
 protected:
  void SetUp() override {
    repo_.CommitFile("a", "1\n", "one");
    open();
    auto st = svc_.repos().state(id_);
    // A fatal failure here keeps the test body from running, so st_ is set whenever a test
    // dereferences it.
    ASSERT_TRUE(st);
    st_ = *st;
  }
  std::shared_ptr<repoState> st_;
};

TEST_F(ServiceDoctorLoopTest, FailuresBecomeFindingsAndFindingsAreSorted) {
  const std::string longText(3000, 'e');
  std::vector<DoctorCheckDef> checks = {
      returning("fsck", {}),
      {"objects",
       [&](const base::Context&, repoState&,
           model::DoctorReport&) -> base::Result<std::vector<model::DoctorFinding>> {
         // An error without a code is expected to appear as "internal" in both the finding and the
         // check's entry. Its 3000 bytes exceed kDoctorFailureBytes, which forces the cut checked
         // below.
         return base::Fail(base::New(longText));  // no code of its own
       }},
      returning("largest", {made("largest", "info", "i"), made("largest", "danger", "d"),
                            made("largest", "warning", "w"), made("largest", "info", "i2")}),
      returning("branches", {made("branches", "info", "b")}),
  };
  auto r = runDoctorChecks(ctx_, *st_, checks, {});
  ASSERT_THAT(r, IsOk());
  // Check order comes before severity: b is last because branches is the latest check. Within
  // largest, danger, warning and info follow each other, and i stays before i2 because the sort is
  // stable.
  EXPECT_THAT(codesOf(*r), ElementsAre("check.failed", "d", "w", "i", "i2", "b"));
  const auto& failed = r->Findings[0];
  EXPECT_EQ(failed.Check, "objects");
  EXPECT_EQ(failed.ErrCode, "internal");
  // The cap of 2048 covers the text only; the ellipsis is added on top of it.
  EXPECT_EQ(failed.Detail, std::string(2048, 'e') + "…");
  ASSERT_EQ(r->Checks.size(), 4u);
  EXPECT_EQ(r->Checks[0].Severity, "ok");
  EXPECT_TRUE(r->Checks[1].Failed);
  EXPECT_EQ(r->Checks[1].ErrCode, "internal");
  // A check's entry takes the worst severity among its findings, here danger out of info, danger,
  // warning and info.
  EXPECT_EQ(r->Checks[2].Severity, "danger");
  EXPECT_EQ(r->Checks[2].Findings, 4);
  EXPECT_EQ(r->Checks[3].Severity, "info");
}

TEST_F(ServiceDoctorLoopTest, CancelledDuringACheckGivesNoReport) {
  auto [ctx, cancel] = base::WithCancel(ctx_);
  int ran = 0;
  auto counting = [&](const base::Context&, repoState&,
                      model::DoctorReport&) -> base::Result<std::vector<model::DoctorFinding>> {
    ++ran;
    return std::vector<model::DoctorFinding>{};
  };
  std::vector<DoctorCheckDef> checks = {
      {"fsck", counting},
      {"objects", counting},
      {"largest",
       [&](const base::Context&, repoState&,
           model::DoctorReport&) -> base::Result<std::vector<model::DoctorFinding>> {
         // Ends the context while the check still returns a finding, so only the loop's test after
         // the check can notice it.
         cancel();  // the check itself finishes well
         return std::vector<model::DoctorFinding>{made("largest", "info", "x")};
       }},
      {"branches", counting},
  };
  EXPECT_THAT(runDoctorChecks(ctx, *st_, checks, {}), HasCode("cancelled", "git.doctor", ""));
  // Just fsck and objects were counted. The third check does not count itself, and branches must
  // not start once the context has ended.
  EXPECT_EQ(ran, 2);
}

// ---- fsck output into findings ---------------------------------------------------

TEST(ServiceDoctorFsckTest, FindingsOfFsckOutput) {
  struct Case {
    std::string name, text;
    bool failed;
    bool finding;
    std::string severity;
    // Which lines are counted depends on the worst kind present: with an error only error lines
    // (1), else only warnings in either case of the first letter (2), else the known problem lines
    // (3). A failed command without any known line counts its non-empty lines (2) and is still
    // danger.
    int64_t count;
  } cases[] = {
      {"quiet", "", false, false, "", 0},
      {"notices only", "notice: HEAD points to an unborn branch (main)", false, false, "", 0},
      {"warnings", "warning: a\nWarning: b\n\n  missing blob 1\n", false, true, "warning", 2},
      {"one error", "warning: a\nerror: b\nmissing blob 1\n", false, true, "danger", 1},
      {"problems without errors or warnings", "missing blob 1\nbroken link\nbad object x\n", false,
       true, "warning", 3},
      {"a failure without a known line", "something odd\nand more\n", true, true, "danger", 2},
  };
  for (const auto& c : cases) {
    auto got = doctorFsckFindings(c.text, c.failed);
    // Fatal, because the lines below read got[0], which does not exist when no finding came back.
    ASSERT_EQ(got.size(), c.finding ? 1u : 0u) << c.name;
    if (!c.finding) continue;
    EXPECT_EQ(got[0].Code, code::FsckProblems) << c.name;
    EXPECT_EQ(got[0].Severity, c.severity) << c.name;
    EXPECT_EQ(got[0].Count, c.count) << c.name;
    EXPECT_EQ(got[0].Action, "fsck") << c.name;
  }
}

TEST(ServiceDoctorFsckTest, LongOutputIsKeptBounded) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "error: line " + std::to_string(i) + "\n";
  // Neither counted nor shown in this first call: error lines outrank it, and it comes after the
  // 64 lines that are kept.
  text += "warning: " + std::string(400, 'w') + "\n";
  auto got = doctorFsckFindings(text, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Count, 100);  // every error line counts
  ASSERT_EQ(got[0].Items.size(), 10u);
  EXPECT_EQ(got[0].Items[9].Name, "error: line 9");
  std::string detail = got[0].Detail;
  // Newlines only separate the kept lines, so 64 lines have 63 of them, and the last is number 63
  // counting from 0.
  EXPECT_EQ(std::count(detail.begin(), detail.end(), '\n'), 63);  // 64 lines kept
  EXPECT_TRUE(detail.ends_with("error: line 63"));

  auto longLine = doctorFsckFindings("warning: " + std::string(400, 'w'), false);
  ASSERT_EQ(longLine.size(), 1u);
  // The prefix takes 9 bytes and 291 more fill kDoctorFsckLineBytes, 300; the ellipsis again comes
  // on top.
  EXPECT_EQ(longLine[0].Items[0].Name, "warning: " + std::string(291, 'w') + "…");
}

TEST(ServiceDoctorObjectsTest, FindingsOfTheStatistics) {
  model::RepoStats quiet;
  // One below kDoctorLooseObjects; the 1000 used further down is the first value that gives the
  // loose finding.
  quiet.Count = 999;
  EXPECT_THAT(doctorObjectFindings(quiet), IsEmpty());

  model::RepoStats busy;
  busy.Garbage = 2;
  busy.PrunePackable = 5;
  busy.Count = 1000;
  busy.Size = "4.00 MiB";
  auto got = doctorObjectFindings(busy);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Code, code::ObjectsGarbage);
  EXPECT_EQ(got[0].Severity, "warning");
  EXPECT_EQ(got[0].Count, 2);
  EXPECT_EQ(got[1].Code, code::ObjectsPackable);
  EXPECT_EQ(got[1].Count, 5);
  EXPECT_EQ(got[2].Code, code::ObjectsLoose);
  EXPECT_EQ(got[2].Detail, "4.00 MiB");
  for (const auto& f : got) EXPECT_EQ(f.Action, "gc");
}

}  // namespace
}  // namespace larkspire::service
