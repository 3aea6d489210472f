/*
 * Runs worktree requests through the service against real repositories in temporary folders, and
 * checks the outcome in the service's own listing, on disk and with git commands. Requests go
 * through change and the results are read back through list and at, so a test follows one worktree
 * from step to step and later steps need the earlier ones to have worked. Tests that use the
 * fixture's repository call open() before their first request. Refusals are matched by error code,
 * operation and message, which pins both the texts and the order of the checks in the service.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "model/snapshot.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/refusals.h"
#include "testing/temp_repo.h"

// Requests name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;

// A repository with two commits and a branch "topic"; new worktrees go into
// a scratch folder beside it.
class ServiceWorktreesTest : public ServiceRepoFixture {
 protected:
  // The order matters: topic is made between the commits, so it stays at first_ while the main
  // work tree moves on to second_. A test can then tell from Head alone whether a worktree was
  // made from topic, from a target or from the current commit.
  ServiceWorktreesTest() {
    first_ = repo_.CommitFile("a.txt", "one\n", "one");
    repo_.Git({"branch", "topic"});
    second_ = repo_.CommitFile("a.txt", "two\n", "two");
  }

  // A failed listing marks the test as failed and gives an empty list, so callers must assert the
  // size before they index into it.
  std::vector<model::WorktreeInfo> list() {
    auto r = git_->Worktrees(ctx_, id_);
    EXPECT_THAT(r, IsOk());
    return r ? *r : std::vector<model::WorktreeInfo>{};
  }
  // The worktree at path, or an empty record.
  model::WorktreeInfo at(const std::string& path) {
    // Paths are compared as exact strings, so a worktree is found only under the spelling git
    // lists, not through a link to it.
    for (auto& w : list()) {
      if (w.Path == path) return w;
    }
    return {};
  }
  // Takes its own copy and fills in the repository ID, so the requests in the tests and tables can
  // leave it out.
  base::Err change(model::WorktreeRequest req) {
    req.RepoID = id_;
    return git_->Worktree(ctx_, req);
  }

  testing::TempDir place_;
  std::string first_, second_;
};

TEST_F(ServiceWorktreesTest, AddMoveLockUnlockAndRemove) {
  open();
  const std::string wt = place_.Join("wt one ");  // the blank belongs to the name
  // The start point is the older commit on purpose: Head equal to first_ below shows that Target
  // was used and not the current commit, second_.
  ASSERT_THAT(change({.Path = wt, .Branch = "feature", .Target = first_, .NewBranch = true}),
              IsOk());
  auto all = list();
  ASSERT_EQ(all.size(), 2u);
  // git lists the main worktree first, so index 0 is the open repository and index 1 the added
  // one.
  EXPECT_TRUE(all[0].Current);
  EXPECT_EQ(all[0].Path, repo_.Root());
  EXPECT_EQ(all[1].Path, wt);
  EXPECT_EQ(all[1].Branch, "feature");
  EXPECT_EQ(all[1].Head, first_);
  EXPECT_FALSE(all[1].Current || all[1].Stale || all[1].Locked || all[1].Detached);

  const std::string moved = place_.Join("wt two");
  // The source is named with its trailing blank. Were the service to trim it, git would be asked
  // to move a folder that does not exist.
  ASSERT_THAT(change({.Path = wt, .Move = true, .NewPath = moved}), IsOk());
  EXPECT_FALSE(fs::exists(wt));
  EXPECT_EQ(at(moved).Branch, "feature");

  ASSERT_THAT(change({.Path = moved, .Lock = true, .Reason = "Larkspire"}), IsOk());
  EXPECT_TRUE(at(moved).Locked);
  EXPECT_EQ(at(moved).LockReason, "Larkspire");
  // Lock and Unlock together unlock.
  ASSERT_THAT(change({.Path = moved, .Lock = true, .Unlock = true}), IsOk());
  // The unlock has to come before the removals below, as git keeps a locked worktree even when its
  // removal is forced once.
  EXPECT_FALSE(at(moved).Locked);

  // A single removal is forced over local changes.
  ASSERT_FALSE(base::WriteFileAtomic(moved + "/a.txt", "changed\n"));
  // Here git itself refuses because a.txt was changed, hence the code "git" and not "validation".
  // The worktree is still there for the forced removal that follows.
  EXPECT_THAT(change({.Path = moved, .Delete = true}), HasCode("git", "git.worktree.remove"));
  ASSERT_THAT(change({.Path = moved, .Delete = true, .Force = true}), IsOk());
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_EQ(list().size(), 1u);
}

// A forced removal takes the worktree's uncommitted work with it: it is
// saved first, as a snapshot of the repository the user removes it from, or
// the removal is refused. The restore writes into the worktree's folder only:
// once the worktree is added there again, the snapshot brings every changed,
// staged and untracked file back byte for byte.
TEST_F(ServiceWorktreesTest, AForcedRemovalSavesTheUncommittedWorkFirst) {
  open();
  const std::string wt = place_.Join("wt");
  ASSERT_THAT(change({.Path = wt, .Branch = "topic"}), IsOk());
  // An ASSERT in a lambda leaves only the lambda, not the test, but the failure is still recorded.
  auto put = [&](const std::string& rel, std::string_view bytes) {
    ASSERT_FALSE(base::MkdirAll(base::DirName(wt + "/" + rel), 0755));
    ASSERT_FALSE(base::WriteFileAtomic(wt + "/" + rel, bytes));
  };
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  // The five bytes also hold one that is not valid UTF-8 and a CR LF pair, so any handling as text
  // would show.
  const std::string binary("\0\x01\xff\r\n", 5);
  put("a.txt", "changed\n");
  put("new/deep.bin", binary);
  // This file gets two states: "staged" goes into the index and the later text only into the work
  // tree. The snapshot must bring back both, which the last two checks read separately.
  put("staged.txt", "staged\n");
  testing::RunGit(wt, {"add", "staged.txt"});
  put("staged.txt", "staged, then changed\n");

  // Nothing is removed while the work cannot be saved.
  const std::string store = svc_.snapshots().snapshotDir();
  // A plain file where the snapshot folder belongs makes saving fail, so the service has to stop
  // before it asks git to remove anything.
  ASSERT_FALSE(base::WriteFileAtomic(store, "in the way"));
  EXPECT_THAT(change({.Path = wt, .Delete = true, .Force = true}),
              HasCode("git_snapshot", "git.worktree.remove",
                      "uncommitted work could not be saved; nothing was removed"));
  EXPECT_EQ(at(wt).Branch, "topic");
  EXPECT_EQ(base::ReadFile(wt + "/new/deep.bin").value_or(""), binary);
  // The obstacle must be gone before the next removal, which is expected to save its snapshot in
  // that place.
  ASSERT_TRUE(fs::remove(store));

  ASSERT_THAT(change({.Path = wt, .Delete = true, .Force = true}), IsOk());
  EXPECT_FALSE(fs::exists(wt));

  ASSERT_OK_AND_ASSIGN(auto saved, git_->Snapshots(id_));
  // Exactly one: the refused attempt above left no snapshot behind.
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].Action, model::snapshot_action::WorktreeRemove);
  // Never into the repository's own work tree.
  EXPECT_THAT(git_->Restore(ctx_, id_, saved[0].ID),
              HasCode("git_restore", "git.restore.abort",
                      "add the worktree at " + wt + " again to restore its files"));
  // The main work tree has an a.txt of its own with other content, so a restore into the wrong
  // folder would show here.
  EXPECT_EQ(repo_.Read("a.txt"), "two\n");
  EXPECT_FALSE(fs::exists(repo_.Path("new")));

  // The removal took the folder but not the branch, so topic can be checked out again at the same
  // path. That is the path the refusal above asked for.
  testing::RunGit(repo_.Root(), {"worktree", "add", "-q", wt, "topic"});
  ASSERT_THAT(git_->Restore(ctx_, id_, saved[0].ID), IsOk());
  EXPECT_EQ(repo_.Read("a.txt"), "two\n");
  EXPECT_EQ(base::ReadFile(wt + "/a.txt").value_or(""), "changed\n");
  EXPECT_EQ(base::ReadFile(wt + "/new/deep.bin").value_or(""), binary);
  EXPECT_EQ(base::ReadFile(wt + "/staged.txt").value_or(""), "staged, then changed\n");
  // The name ":0:staged.txt" means the entry in the index, so this reads what is staged and not
  // the file on disk.
  EXPECT_EQ(testing::RunGit(wt, {"cat-file", "blob", ":0:staged.txt"}).Stdout, "staged\n");
}

// Covers the three ways to add without a new branch: a branch alone checks it out, a target alone
// detaches at that commit, and neither detaches at the current commit. In the last case plain "git
// worktree add" would make a branch named after the folder.
TEST_F(ServiceWorktreesTest, AddsOnAnExistingBranchOrDetached) {
  open();
  const std::string onBranch = place_.Join("topic");
  const std::string atTarget = place_.Join("old");
  const std::string atHead = place_.Join("head");
  ASSERT_THAT(change({.Path = onBranch, .Branch = "topic"}), IsOk());
  ASSERT_THAT(change({.Path = atTarget, .Target = first_}), IsOk());
  ASSERT_THAT(change({.Path = atHead}), IsOk());

  EXPECT_EQ(at(onBranch).Branch, "topic");
  EXPECT_EQ(at(onBranch).Head, first_);
  EXPECT_TRUE(at(atTarget).Detached);
  EXPECT_EQ(at(atTarget).Head, first_);
  EXPECT_TRUE(at(atHead).Detached);
  EXPECT_EQ(at(atHead).Head, second_);
  EXPECT_EQ(list().size(), 4u);
}

TEST_F(ServiceWorktreesTest, AMissingFolderIsStaleUntilRepairedOrPruned) {
  open();
  const std::string gone = place_.Join("gone");
  const std::string kept = place_.Join("kept");
  ASSERT_THAT(change({.Path = gone}), IsOk());
  ASSERT_THAT(change({.Path = kept}), IsOk());

  // Moved by hand: stale until repaired at its new place.
  const std::string movedByHand = place_.Join(" elsewhere ");
  // A rename behind git's back leaves its record pointing at the old path, so the entry is still
  // listed under kept, now as stale.
  fs::rename(kept, movedByHand);
  EXPECT_TRUE(at(kept).Stale);
  // Repair is given the new place, blanks at both ends included, as the path is taken literally.
  ASSERT_THAT(git_->RepairWorktree(ctx_, id_, movedByHand), IsOk());
  EXPECT_FALSE(at(movedByHand).Stale);

  // Removed by hand: pruned, even with other flags set.
  fs::remove_all(gone);
  EXPECT_TRUE(at(gone).Stale);
  // Prune is handled before every other flag, so Delete and Force have no effect: the entry for
  // gone disappears and the worktree named in Path survives.
  ASSERT_THAT(change({.Path = movedByHand, .Delete = true, .Force = true, .Prune = true}), IsOk());
  auto all = list();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Path, movedByHand);
}

TEST_F(ServiceWorktreesTest, RefusesBeforeGitRuns) {
  open();
  const std::string wt = place_.Join("wt");
  ASSERT_THAT(change({.Path = wt}), IsOk());
  // A second spelling of the open repository's folder, which only resolving links can recognise.
  ASSERT_EQ(::symlink(repo_.Root().c_str(), place_.Join("alias").c_str()), 0);
  struct Case {
    std::string name;
    model::WorktreeRequest req;
    std::string op, msg;
  };
  const std::string add = "git.worktree.add";
  // Each request breaks one rule and is otherwise complete, so that the named check is the one
  // that answers. The open worktree is named in three ways: "." is taken from the repository's
  // root, the trailing slash goes when the path is cleaned, and alias matches only once its link
  // is resolved.
  const std::vector<Case> cases = {
      {"add without path", {.Path = "", .Branch = "x"}, add, "missing path"},
      {"new branch without name",
       {.Path = place_.Join("n"), .NewBranch = true},
       add,
       "missing branch"},
      {"option-like start point",
       {.Path = place_.Join("n"), .Target = "--orphan"},
       add,
       "invalid start point"},
      {"start point with an existing branch",
       {.Path = place_.Join("n"), .Branch = "topic", .Target = first_},
       add,
       "start point needs a detached checkout or new branch"},
      {"option-like path", {.Path = "--lock"}, add, "invalid worktree path"},
      {"option-like branch",
       {.Path = place_.Join("n"), .Branch = "-b"},
       add,
       "invalid branch name"},
      {"option-like new branch",
       {.Path = place_.Join("n"), .Branch = "-x", .NewBranch = true},
       add,
       "invalid branch name"},
      {"lock without path", {.Lock = true}, "git.worktree.lock", "missing path"},
      {"unlock without path", {.Unlock = true}, "git.worktree.lock", "missing path"},
      {"option-like lock",
       {.Path = "-f", .Lock = true},
       "git.worktree.lock",
       "invalid worktree path"},
      {"move without destination",
       {.Path = wt, .Move = true},
       "git.worktree.move",
       "missing source or destination"},
      {"option-like destination",
       {.Path = wt, .Move = true, .NewPath = "--force"},
       "git.worktree.move",
       "invalid worktree path"},
      {"move the open worktree",
       {.Path = ".", .Move = true, .NewPath = place_.Join("m")},
       "git.worktree.move",
       "cannot move the current worktree"},
      {"remove without path", {.Delete = true}, "git.worktree.remove", "missing path"},
      {"option-like removal",
       {.Path = "--force", .Delete = true},
       "git.worktree.remove",
       "invalid worktree path"},
      {"remove the open worktree",
       {.Path = repo_.Root() + "/", .Delete = true, .Force = true},
       "git.worktree.remove",
       "cannot remove the current worktree"},
      {"remove it relative",
       {.Path = ".", .Delete = true},
       "git.worktree.remove",
       "cannot remove the current worktree"},
      {"remove it through a link",
       {.Path = place_.Join("alias"), .Delete = true},
       "git.worktree.remove",
       "cannot remove the current worktree"},
  };
  std::vector<testing::Refusal> refusals;
  for (const Case& c : cases) {
    refusals.push_back(
        {c.name, [&, req = c.req] { return change(req); }, HasCode("validation", c.op, c.msg)});
  }
  // The closure keeps its own copy of path, because the loop variable is gone by the time the
  // refusals are run.
  for (const std::string path : {"", "-x"}) {
    refusals.push_back({"repair " + base::Quote(path),
                        [&, path] { return git_->RepairWorktree(ctx_, id_, path); },
                        HasCode("validation", "git.worktree.repair", "invalid worktree path")});
  }
  testing::ExpectRefusedBeforeGitRuns(refusals, [this] { return commandsRun(); });
  // Only the main worktree and wt: none of the refused requests added, moved or removed one.
  EXPECT_EQ(list().size(), 2u);
  EXPECT_FALSE(fs::exists(place_.Join("n")));
}

TEST_F(ServiceWorktreesTest, AFolderWithoutGitHasNoWorktrees) {
  // No repository is made here. Opening such a folder succeeds, and its listing is empty rather
  // than an error from git.
  testing::TempDir plain;
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  auto worktrees = git_->Worktrees(ctx_, opened->ID);
  ASSERT_THAT(worktrees, IsOk());
  EXPECT_TRUE(worktrees->empty());
}

// A worktree goes only to an absolute place outside every Git folder,
// however it is reached (a link, a bare repository, a Git folder kept apart
// from its work tree), and outside every work tree of the repository, where
// it would nest and show as untracked files.
TEST_F(ServiceWorktreesTest, GoesOnlyToAnAbsolutePlaceOutsideGitFoldersAndWorkTrees) {
  open();
  const std::string wt = place_.Join("wt");
  ASSERT_THAT(change({.Path = wt}), IsOk());
  testing::TempRepo other;
  other.Commit("other");
  const std::string bare = place_.Join("bare.git");
  testing::RunGit(place_.Path(), {"init", "-q", "--bare", bare});
  // This Git folder has a name that gives nothing away, so it can be recognised only by what it
  // contains.
  testing::RunGit(place_.Path(), {"init", "-q", "--separate-git-dir", place_.Join("kept-apart"),
                                  place_.Join("separate")});
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value.
  auto link = [&](const std::string& target, const std::string& name) {
    EXPECT_EQ(::symlink(target.c_str(), place_.Join(name).c_str()), 0) << name;
    return place_.Join(name);
  };
  const std::string og = link(other.Path(".git"), "og");
  const std::string gitLink = link(repo_.Path(".git"), "git-link");
  const std::string bareLink = link(bare, "bare-link");
  const std::string alias = link(repo_.Root(), "alias");

  const std::string relative = "worktree path must be absolute";
  const std::string inGit = "worktree path is in a Git folder";
  const std::string inTree = "worktree path is in a work tree of this repository";
  // The expected text also shows which check answers first. A relative ".git/wt" is refused as
  // relative, and an absolute path in .git as in a Git folder although it lies in the work tree
  // too. For og + "/new/wt" the link is resolved, the missing "new/wt" is kept as written, and the
  // walk upwards then meets the other repository's .git.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wt-two", relative},           {"../beside", relative},
      {".git/wt", relative},          {".", relative},
      {"og/hooks", relative},         {repo_.Path(".git"), inGit},
      {repo_.Path(".git/wt"), inGit}, {repo_.Path(".git/objects/wt"), inGit},
      {repo_.Path(".GIT/wt"), inGit}, {repo_.Path("sub/../.git/wt"), inGit},
      {gitLink + "/wt", inGit},       {og + "/hooks", inGit},
      {og + "/new/wt", inGit},        {bare, inGit},
      {bare + "/hooks", inGit},       {bare + "/new/wt", inGit},
      {bareLink + "/wt", inGit},      {place_.Join("kept-apart/wt"), inGit},
      {repo_.Root(), inTree},         {repo_.Root() + "/", inTree},
      {repo_.Path("wt-two"), inTree}, {repo_.Path("deep/er"), inTree},
      {alias + "/wt", inTree},        {wt, inTree},
      {wt + "/inner", inTree},
  };
  for (const auto& [p, msg] : cases) {
    EXPECT_THAT(change({.Path = p}), HasCode("git_worktree_path", "git.worktree.add", msg)) << p;
    // Every place is tried as the target of a move too, as both operations share the same check.
    // With wt itself in the table, this includes moving a worktree into its own folder.
    EXPECT_THAT(change({.Path = wt, .Move = true, .NewPath = p}),
                HasCode("git_worktree_path", "git.worktree.move", msg))
        << p;
  }
  auto all = list();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Path, wt);
  EXPECT_TRUE(fs::exists(wt + "/a.txt"));
  EXPECT_EQ(repo_.Git({"status", "--porcelain"}), "");
  EXPECT_EQ(other.Git({"status", "--porcelain"}), "");
  // A checkout would have written a.txt into the folder it was given, so its absence shows that
  // git never filled the hooks folders.
  EXPECT_FALSE(fs::exists(other.Path(".git/hooks/a.txt")));
  EXPECT_FALSE(fs::exists(bare + "/hooks/a.txt"));
  EXPECT_FALSE(fs::exists(place_.Join("kept-apart/wt")));

  // Beside the repository is fine, and a link on the way is followed: git
  // is given the folder that was checked.
  ASSERT_THAT(change({.Path = wt, .Move = true, .NewPath = place_.Join("moved")}), IsOk());
  // The folder "via" does not exist yet, so only the link before it is resolved. The worktree is
  // therefore listed under place_ and not under the link.
  const std::string viaLink = link(place_.Path(), "place-link") + "/via";
  ASSERT_THAT(change({.Path = viaLink}), IsOk());
  EXPECT_EQ(at(place_.Join("via")).Path, place_.Join("via"));
}

}  // namespace
}  // namespace larkspire::service
