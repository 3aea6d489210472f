#include <gtest/gtest.h>

#include <filesystem>

#include "base/strings.h"
#include "git/interactive_rebase.h"
#include "service/rewrite/rewrite_fixture.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;

class RebaseStartTest : public RewriteFixture {};

// The files the sequence-editor script leaves in folder (none expected).
int scripts(const std::string& folder) {
  int n = 0;
  // The directory iterator throws on a missing folder; one that was never made counts as holding
  // no scripts.
  if (!std::filesystem::exists(folder)) return 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    n += e.path().filename().string().starts_with("larkspire-sequence-");
  }
  return n;
}

TEST_F(RebaseStartTest, EditedPlanGivesTheHistoryAsked) {
  repo_.CommitFile("base.txt", "base\n", "base");
  const std::string onto = repo_.Head();
  repo_.CommitFile("a.txt", "a\n", "A");
  repo_.CommitFile("b.txt", "b\n", "B");
  repo_.CommitFile("c.txt", "c\n", "C");
  repo_.CommitFile("a.txt", "a2\n", "fixup! A");
  const std::string oldTip = repo_.CommitFile("d.txt", "d\n", "D");
  open();

  ASSERT_THAT(git_->StartInteractiveRebase(ctx_, id_, onto, false), IsOk());
  EXPECT_TRUE(rebasing());
  EXPECT_EQ(subjects(), "base\n");  // paused before the first step
  // Plan: A B C fixup!A D.
  auto moved = git_->AutosquashRebaseTodo(ctx_, id_);  // A fixup!A B C D
  ASSERT_THAT(moved, IsOk());
  EXPECT_EQ(*moved, 1);
  // Each index counts in the plan as the edits before it left it: moving D from 4 to 2 pushes B to
  // 3 and C to 4, which is where the next edit finds C.
  ASSERT_THAT(git_->ReorderRebaseTodo(ctx_, id_, 4, 2), IsOk());     // A fixup!A D B C
  ASSERT_THAT(git_->SetRebaseTodo(ctx_, id_, 4, "squash"), IsOk());  // C into B
  ASSERT_THAT(git_->DropRebaseTodo(ctx_, id_, 2), IsOk());           // no D
  ASSERT_THAT(git_->ContinueOperation(ctx_, id_), IsOk());
  // Journalled like any rebase, its old tip pinned.
  ASSERT_OK_AND_ASSIGN(auto records, git_->Rewrites(ctx_, id_));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, "rebase");
  EXPECT_EQ(records[0].OldBase, onto);
  EXPECT_EQ(records[0].OldTip, oldTip);
  EXPECT_EQ(records[0].NewTip, repo_.Head());
  // The ref keeps the old commits reachable, so Git's garbage collection cannot prune them while
  // it exists.
  EXPECT_EQ(repo_.Git({"rev-parse", "refs/larkspire/rewrites/" + std::to_string(records[0].ID)}),
            oldTip + "\n");

  EXPECT_FALSE(rebasing());
  EXPECT_EQ(subjects(), "B\nA\nbase\n");
  // squash joins both messages, while the fixup's own message is dropped, so A keeps its subject
  // and takes only the a2 content.
  EXPECT_EQ(repo_.Git({"log", "-1", "--format=%B"}), "B\n\nC\n\n");
  EXPECT_EQ(repo_.Git({"show", "HEAD~1:a.txt"}), "a2\n");
  EXPECT_EQ(repo_.Git({"ls-tree", "--name-only", "HEAD"}), "a.txt\nb.txt\nbase.txt\nc.txt\n");
}

TEST_F(RebaseStartTest, ScriptPathWithAQuoteIsOneWordAndIsRemoved) {
  // Git runs the sequence editor through a shell, where an unquoted path like this would split at
  // the spaces and leave a quote open.
  const std::string odd = scratch_.Join("it's a dir");
  std::filesystem::create_directory(odd);
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", odd.c_str());
  repo_.CommitFile("a.txt", "a\n", "A");
  repo_.CommitFile("b.txt", "b\n", "B");
  open();

  ASSERT_THAT(git_->StartInteractiveRebase(ctx_, id_, "", true), IsOk());  // base ignored
  EXPECT_TRUE(rebasing());
  // The rebase is still paused, yet the script is gone: Git needs it only while the start writes
  // the plan.
  EXPECT_EQ(scripts(odd), 0);
  ASSERT_THAT(git_->ContinueOperation(ctx_, id_), IsOk());
  EXPECT_EQ(subjects(), "B\nA\n");
}

TEST_F(RebaseStartTest, ScriptIsPrivateAndExact) {
  auto a = git::WriteSequenceEditorScript(scratch_.Path());
  auto b = git::WriteSequenceEditorScript(scratch_.Path());
  ASSERT_THAT(a, IsOk());
  ASSERT_THAT(b, IsOk());
  EXPECT_NE(*a, *b);
  struct stat st {};
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The size is pinned to the byte, so an edit to the script's text has to change this number too.
  EXPECT_EQ(st.st_size, 79);
  EXPECT_EQ(base::ShellQuote("/t/it's"), "'/t/it'\\''s'");
}

TEST_F(RebaseStartTest, RefusesWhatCannotStartOrReword) {
  repo_.CommitFile("a.txt", "a\n", "A");
  open();
  EXPECT_THAT(git_->StartInteractiveRebase(ctx_, id_, "--exec=touch x", false),
              HasCode("validation", "git.rebase.start", "invalid rebase base"));
  EXPECT_THAT(git_->StartInteractiveRebase(ctx_, id_, " ", false),
              HasCode("validation", "git.rebase.start", "invalid rebase base"));
  // The message is checked before the repository's state is read, so a blank one is reported first
  // although no rebase is paused either.
  EXPECT_THAT(git_->RewordRebaseHead(ctx_, id_, "  "),
              HasCode("validation", "git.rebase.reword", "missing message"));
  EXPECT_THAT(git_->RewordRebaseHead(ctx_, id_, "new"),
              HasCode("validation", "git.rebase.reword", "no paused rebase commit"));
  // The op is built from the command as given, so "Pick" keeps its capital in the error.
  EXPECT_THAT(git_->SetRebaseTodo(ctx_, id_, 0, "Pick"), HasCode("git", "git.rebase.todo.Pick"));
  EXPECT_THAT(git_->MoveRebaseTodo(ctx_, id_, 0, 1), HasCode("git", "git.rebase.todo.move"));
}

TEST_F(RebaseStartTest, RewordAtAnEditStopReturnsTheOldHashAndTheFinishedRebaseIsJournalled) {
  fourCommits();
  ASSERT_THAT(git_->StartInteractiveRebase(ctx_, id_, hashes_[0], false), IsOk());
  ASSERT_THAT(git_->ReorderRebaseTodo(ctx_, id_, 2, 0), IsOk());  // d b c
  ASSERT_THAT(git_->SetRebaseTodo(ctx_, id_, 2, "e"), IsOk());
  ASSERT_THAT(git_->ContinueOperation(ctx_, id_), IsOk());
  ASSERT_OK_AND_ASSIGN(auto midway, git_->Rewrites(ctx_, id_));
  EXPECT_TRUE(midway.empty()) << "nothing is journalled while the rebase is paused";
  auto old = git_->RewordRebaseHead(ctx_, id_, "C, reworded");
  ASSERT_THAT(old, IsOk());
  // c was replayed after d and so got a new hash before the stop; the value returned is the hash
  // it had in the plan.
  EXPECT_EQ(*old, hashes_[2]);
  EXPECT_FALSE(rebasing());
  EXPECT_EQ(subjects(), "C, reworded\nb\nd\na\n");
  // The reword's continue finished the rebase: one record with its backup.
  ASSERT_OK_AND_ASSIGN(auto records, git_->Rewrites(ctx_, id_));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, "rebase");
  EXPECT_EQ(records[0].OldBase, hashes_[0]);
  EXPECT_EQ(records[0].OldTip, hashes_[3]);
  EXPECT_EQ(records[0].NewBase, hashes_[0]);
  EXPECT_EQ(records[0].NewTip, repo_.Head());
  EXPECT_EQ(repo_.Git({"rev-parse", "refs/larkspire/rewrites/" + std::to_string(records[0].ID)}),
            hashes_[3] + "\n");
}

}  // namespace
}  // namespace larkspire::service
