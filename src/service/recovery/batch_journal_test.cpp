/*
 * Checks the journal that records how far a multi-file discard got, and the discard that writes
 * it. The first tests drive the store directly through svc_.journal() and read the result back
 * through git_->PendingBatch, so writer and reader are held to one format. The later ones call
 * BatchDiscard on a git repository and compare its outcome, the snapshot, the journal and the work
 * tree. Two of them hold the repository's write lock while the batch runs in a second thread: it
 * gets through snapshot and journal, then blocks in its first discard, which gives a fixed point
 * at which to look or edit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "service/git.h"
#include "service/recovery/recovery_fixture.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

namespace larkspire::service {
namespace {

using testing::EntryExists;
using testing::EntryModeOf;

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

using Paths = std::vector<std::string>;
using States = std::map<std::string, std::string>;

// Sorted, because directory iteration has no set order. A folder that cannot be opened gives an
// empty list instead of throwing, so a caller that expects no names must check on its own that the
// folder exists.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ServiceBatchJournalTest : public RecoveryFixture {
 protected:
  // Built from the data folder and not asked of the store, so the path tests compare two
  // independent answers.
  std::string journalDir() const { return data_.Join("journal"); }

  // A first commit of a.txt and b.txt, then a.txt changed in the work
  // tree, b.txt changed and staged, and the untracked new.txt.
  void changeThree() {
    repo_.Write("a.txt", "a1\n");
    repo_.Write("b.txt", "b1\n");
    // The commit also takes in what a test wrote before calling this: c.txt in
    // AFileEditedWhileTheBatchRunsIsLeftAsItIs becomes a tracked file that way.
    repo_.Commit("base");
    repo_.Write("a.txt", "a2\n");
    repo_.Write("b.txt", "b2\n");
    repo_.Git({"add", "b.txt"});
    repo_.Write("new.txt", "n\n");
  }
};

// ---- the journal file ---------------------------------------------------------------

TEST_F(ServiceBatchJournalTest, JournalIsOnePrivateCompactFilePerRepository) {
  // The first 16 hex digits of SHA-256 of the id, its bytes as given.
  const struct {
    // The two ids differ only in the trailing slash and must give different names: the id is
    // hashed as it stands, not normalised as a path.
    std::string id;
    std::string name;
  } cases[] = {
      {"/home/ada/src/larkspire", "d8c3993d3aa89e08.json"},
      {"/home/ada/src/larkspire/", "3a6ea2895d08d4d1.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(svc_.journal().journalPath(c.id), journalDir() + "/" + c.name) << c.id;
  }

  const std::string repo = cases[0].id;
  const std::string path = svc_.journal().journalPath(repo);
  // The paths are given out of order on purpose: a sorted input could not show that the list keeps
  // its order while the status keys are sorted.
  ASSERT_OK_AND_ASSIGN(auto journal, svc_.journal().startBatchJournal(repo, {"b.txt", "a.txt"}));
  EXPECT_EQ(namesIn(journalDir()), Paths{cases[0].name});  // no temporary file left beside it
  EXPECT_EQ(EntryModeOf(journalDir()), 0700);
  EXPECT_EQ(EntryModeOf(path), 0600);

  // Paths keep their order, status keys are sorted, times are UTC.
  const std::string text = base::ReadFile(path).value_or("");
  // The expected text stops right after the quote that opens the createdAt value, so what follows
  // it in the file starts with the time itself.
  const std::string head = R"({"id":")" + journal.ID +
                           R"(","repoId":"/home/ada/src/larkspire","paths":["b.txt","a.txt"],)"
                           R"("status":{"a.txt":"pending","b.txt":"pending"},"createdAt":")";
  ASSERT_THAT(text, StartsWith(head));
  EXPECT_THAT(journal.ID, MatchesRegex("[0-9]+"));
  const std::string rest = text.substr(head.size());
  const std::string stamp = rest.substr(0, rest.find('"'));
  // One stamp serves for both times because startBatchJournal copies CreatedAt into UpdatedAt
  // instead of reading the clock twice.
  EXPECT_EQ(rest, stamp + R"(","updatedAt":")" + stamp + R"("})");
  EXPECT_THAT(stamp,
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?Z"));
  // The stored text must parse back to exactly the time held in memory, so no fraction of a second
  // may be lost in writing it.
  EXPECT_THAT(base::Time::ParseRFC3339(stamp), IsOkAndHolds(journal.CreatedAt));

  // An update changes one entry and the update time, in the record and the file.
  const base::Time earlier = base::Time::FromUnix(1'600'000'000, 0).UTC();
  // Set back to 2020 so that the comparison below does not depend on the clock having moved
  // between two calls that follow each other closely.
  journal.UpdatedAt = earlier;
  svc_.journal().updateBatchJournal(journal, "a.txt", model::batch_status::Succeeded);
  EXPECT_GT(journal.UpdatedAt, earlier);
  ASSERT_OK_AND_ASSIGN(auto read, git_->PendingBatch(repo));
  ASSERT_TRUE(read.Found);
  EXPECT_EQ(read.Journal.Status, (States{{"a.txt", "succeeded"}, {"b.txt", "pending"}}));
  EXPECT_EQ(read.Journal.Paths, (Paths{"b.txt", "a.txt"}));
  EXPECT_EQ(read.Journal.CreatedAt, journal.CreatedAt);
  EXPECT_EQ(read.Journal.UpdatedAt, journal.UpdatedAt);

  // An update that cannot be written is only logged.
  fs::remove_all(journalDir());
  // A regular file now stands where the folder belongs, so the folder cannot be created and the
  // write fails at its first step.
  ASSERT_FALSE(base::WriteFileAtomic(journalDir(), "not a folder\n", 0600));
  // Empties the log, so that the check below sees just the lines of the next update.
  log_.handler->TakeLines();
  svc_.journal().updateBatchJournal(journal, "b.txt", model::batch_status::Failed);
  // The record in memory is changed before the write is tried, so it stays ahead of the disk when
  // the write fails.
  EXPECT_EQ(journal.Status.at("b.txt"), "failed");
  EXPECT_THAT(log_.handler->TakeLines(),
              ElementsAre(StartsWith("WARN batch journal update failed err=")));
}

TEST_F(ServiceBatchJournalTest, NamesThatAreNotUTF8KeepTheirBytes) {
  const std::string repo = "/home/ada/src/larkspire";
  // The first and third names differ in a single byte that is not valid UTF-8, so a lossy
  // conversion would give both the same status key. The names with a space at one end would show
  // any trimming.
  const Paths names = {"bad\xFF", "caf\xC3\xA9", "bad\xFE", " lead", "trail "};
  ASSERT_OK_AND_ASSIGN(auto journal, svc_.journal().startBatchJournal(repo, names));
  // startBatchJournal returns the names unconverted, so this second write encodes them afresh.
  // Handing back the stored form would encode them twice.
  svc_.journal().updateBatchJournal(journal, "bad\xFF", model::batch_status::Succeeded);

  ASSERT_OK_AND_ASSIGN(auto read, git_->PendingBatch(repo));
  ASSERT_TRUE(read.Found);
  EXPECT_EQ(read.Journal.Paths, names);
  EXPECT_EQ(read.Journal.Status, (States{{"bad\xFF", "succeeded"},
                                         {"bad\xFE", "pending"},
                                         {"caf\xC3\xA9", "pending"},
                                         {" lead", "pending"},
                                         {"trail ", "pending"}}));
  // No name was replaced on the way: two would have become one.
  EXPECT_THAT(base::ReadFile(svc_.journal().journalPath(repo)).value_or(""),
              ::testing::Not(HasSubstr("\xEF\xBF\xBD")));
}

TEST_F(ServiceBatchJournalTest, PendingBatchFindsOnlyThisRepositorysUnfinishedBatch) {
  const std::string repo = "/home/ada/src/larkspire";
  const std::string path = svc_.journal().journalPath(repo);
  // Three kinds of answer: a journal that says nothing about this repository is not found and no
  // error, text that cannot be decoded is an error, and a matching one with entries is found. The
  // case without a file must stay first, since the later ones write to the same path and leave
  // their file there.
  const struct {
    std::string name;
    std::optional<std::string> content;  // none: no file (and no folder yet)
    bool found;
    std::string errOp;  // empty: no error
  } cases[] = {
      {"no file", std::nullopt, false, ""},
      {"another repository's",
       R"({"id":"1","repoId":"/home/ada/src/other","paths":["a.txt"],"status":{"a.txt":"pending"}})",
       false, ""},
      {"no entries", R"({"id":"1","repoId":"/home/ada/src/larkspire","paths":[],"status":{}})",
       false, ""},
      {"not JSON", R"({"id":"1","repoId":)", false, "git.journal.decode"},
      {"status of the wrong type", R"({"repoId":"/home/ada/src/larkspire","status":["a.txt"]})",
       false, "git.journal.decode"},
      {"interrupted",
       R"({"id":"1714557600000000000","repoId":"/home/ada/src/larkspire",)"
       R"("paths":["c.txt","a.txt","b.txt"],)"
       R"("status":{"a.txt":"succeeded","b.txt":"pending","c.txt":"failed"},)"
       R"("createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:01.5Z"})",
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content) {
      ASSERT_FALSE(base::MkdirAll(journalDir(), 0700));
      ASSERT_FALSE(base::WriteFileAtomic(path, *c.content, 0600));
    }
    auto got = git_->PendingBatch(repo);
    if (!c.errOp.empty()) {
      ASSERT_FALSE(got);
      // A damaged journal is reported and not passed off as "none found", which would hide a batch
      // that was cut off.
      EXPECT_THAT(got.error(), testing::HasCode(apperr::codes::Validation, c.errOp));
      continue;
    }
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(got->Found, c.found);
    if (!c.found) continue;
    EXPECT_EQ(got->Journal.ID, "1714557600000000000");
    EXPECT_EQ(got->Journal.Paths, (Paths{"c.txt", "a.txt", "b.txt"}));
    // A failed path counts as done just like a succeeded one: a.txt and c.txt make 2, and b.txt is
    // still pending.
    EXPECT_EQ(got->Journal.Done(), 2);
    // 10:00:01.5Z is 1.5 seconds after the 1714557600 of the id, so the half second has to survive
    // the parse.
    EXPECT_EQ(got->Journal.UpdatedAt.UnixMilli(), 1'714'557'601'500);
  }

  // Removes the file of the last case, which also frees the path for the FIFO made below.
  ASSERT_FALSE(git_->ClearBatchJournal(repo));
  EXPECT_FALSE(EntryExists(path));
  EXPECT_FALSE(git_->ClearBatchJournal(repo));  // nothing to clear

  // Anything but a regular file is a read failure; a FIFO is never waited on.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The FIFO has no writer, so a plain blocking open for reading would hang the test here instead
  // of failing it.
  auto fifo = git_->PendingBatch(repo);
  ASSERT_FALSE(fifo);
  EXPECT_THAT(fifo.error(), testing::HasCode(apperr::codes::IO, "git.journal.read"));
}

// Both variables point into the scratch folder, so the user's real folders are not touched. With
// XDG_RUNTIME_DIR set the folder has a plain name; without it the name carries the effective user
// id, because a temporary folder can be shared between users.
TEST(ServiceBatchJournalFolderTest, WithoutADatabaseTheFolderIsPrivateToTheUser) {
  testing::TempDir scratch;
  testing::ScopedEnv tmp("TMPDIR", scratch.Path().c_str());
  const struct {
    const char* runtime;  // XDG_RUNTIME_DIR; null: unset
    std::string want;
  } cases[] = {
      {scratch.Path().c_str(), scratch.Join("larkspire-journal")},
      {nullptr, scratch.Join("larkspire-journal-" + std::to_string(::geteuid()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Set before the service is built, since the store's folder is a constant fixed at
    // construction.
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    auto git = NewTestService(nullptr, nullptr, {});
    EXPECT_EQ(git.journal().journalDir(), c.want);

    // A link planted where the folder belongs is refused, never written through.
    testing::TempDir elsewhere;
    // The link needs a free name, so this comes before any journal is started in the folder. As
    // this is the fallback folder, writeBatchJournal goes through EnsurePrivateDir and not the
    // plain MkdirAll.
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), c.want.c_str()), 0);
    auto planted = git.journal().startBatchJournal("/r", {"a.txt"});
    ASSERT_FALSE(planted);
    EXPECT_THAT(planted.error(), testing::HasCode(apperr::codes::IO, "git.journal.mkdir"));
    EXPECT_THAT(namesIn(elsewhere.Path()), IsEmpty());

    // Removes the link itself, not the folder it points to. The same store then succeeds, so an
    // earlier refusal is not remembered.
    ASSERT_EQ(::unlink(c.want.c_str()), 0);
    auto journal = git.journal().startBatchJournal("/r", {"a.txt"});
    ASSERT_THAT(journal, IsOk());
    EXPECT_EQ(EntryModeOf(c.want), 0700u);
    EXPECT_EQ(EntryModeOf(git.journal().journalPath("/r")), 0600u);
  }
}

// ---- the batch discard --------------------------------------------------------------

TEST_F(ServiceBatchJournalTest, NothingToDiscardSkipsEveryPathWithoutSnapshotOrJournal) {
  // Both branches change c.txt from "base", to "side" and to "main", so the merge further down
  // must conflict. The other files are committed before it, because git refuses a commit while a
  // conflict is open.
  repo_.CommitFile("c.txt", "base\n", "c");
  repo_.Git({"switch", "-q", "-c", "side"});
  repo_.CommitFile("c.txt", "side\n", "side");
  repo_.Git({"switch", "-q", "main"});
  repo_.CommitFile("c.txt", "main\n", "main");
  repo_.Write("keep.txt", "k\n");
  repo_.Write(".gitignore", "*.log\n");
  repo_.Commit("files");
  testing::RunGit(repo_.Root(), {"merge", "-q", "side"});  // leaves c.txt conflicted
  repo_.Write("build.log", "ignored output\n");
  open();
  const repoSnapshot before = capture();

  // One path for each way to be skipped. keep.txt is unchanged and build.log ignored, yet both
  // exist in the work tree, so they give "nothing"; ghost.txt does not exist and gives "missing".
  auto [out, snaps, err] =
      git_->BatchDiscard(ctx_, id_, {"keep.txt", "ghost.txt", "c.txt", "build.log"});
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Action, "discard");
  EXPECT_EQ(out.Skipped, (Paths{"keep.txt", "ghost.txt", "c.txt", "build.log"}));
  EXPECT_EQ(out.SkipReasons, (States{{"keep.txt", "nothing"},
                                     {"ghost.txt", "missing"},
                                     {"c.txt", "conflict"},
                                     {"build.log", "nothing"}}));
  EXPECT_THAT(out.Succeeded, IsEmpty());
  EXPECT_THAT(out.Failed, IsEmpty());
  EXPECT_THAT(snaps, IsEmpty());
  // With no path chosen BatchDiscard returns before it takes a snapshot or starts a journal, so
  // not even the folder is created.
  EXPECT_FALSE(EntryExists(journalDir()));
  ASSERT_OK_AND_ASSIGN(auto listed, git_->Snapshots(id_));
  EXPECT_THAT(listed, IsEmpty());
  expectSame(before, capture());
}

TEST_F(ServiceBatchJournalTest, DiscardsEveryChosenFileAfterOneSnapshotOfThemAll) {
  changeThree();
  open();
  const repoSnapshot before = capture();

  // Repeats are handled once, empty paths not at all.
  auto [out, snaps, err] =
      git_->BatchDiscard(ctx_, id_, {"a.txt", "", "b.txt", "a.txt", "new.txt", "b.txt"});
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.RepoID, id_);
  // The order is that of each path's first appearance in the request.
  EXPECT_EQ(out.Succeeded, (Paths{"a.txt", "b.txt", "new.txt"}));
  EXPECT_TRUE(out.Complete());
  EXPECT_FALSE(out.Locked);
  // An empty status also shows that the staged change of b.txt is gone from the index, not just
  // from the work tree.
  EXPECT_EQ(repo_.Git({"status", "--porcelain", "--untracked-files=all"}), "");
  EXPECT_FALSE(EntryExists(repo_.Path("new.txt")));
  EXPECT_FALSE(EntryExists(svc_.journal().journalPath(id_)));

  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Kind, "abort");
  EXPECT_EQ(snaps[0].Action, "discard-batch");
  // For a batch, Path holds the label and not a file name; its 3 counts the chosen paths after
  // repeats and the empty one were dropped.
  EXPECT_EQ(snaps[0].Path, "larkspire: discard 3 files");
  EXPECT_EQ(snaps[0].Files, 3);
  ASSERT_OK_AND_ASSIGN(auto listed, git_->Snapshots(id_));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].ID, snaps[0].ID);

  // The snapshot knows the state the discard left: a file changed since
  // refuses the restore; back as discarded, everything returns, staged
  // change and untracked file included.
  repo_.Write("a.txt", "edited later\n");
  EXPECT_THAT(git_->Restore(ctx_, id_, snaps[0].ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.abort.stale"));
  // "a1" is the committed text, which is what the discard left in a.txt, so the recorded state
  // matches again.
  repo_.Write("a.txt", "a1\n");
  ASSERT_FALSE(git_->Restore(ctx_, id_, snaps[0].ID));
  expectSame(before, capture());
}

TEST_F(ServiceBatchJournalTest, TheJournalExistsOnlyWhileTheBatchRuns) {
  changeThree();
  open();
  // A journal left by an earlier, interrupted batch.
  model::BatchJournal old;
  // New journals take their id from the clock in nanoseconds, so "1" cannot be mistaken for one;
  // the wait below relies on that.
  old.ID = "1";
  old.RepoID = id_;
  old.Paths = {"old.txt"};
  old.Status = {{"old.txt", "succeeded"}};
  // Uses the same repository id and so the same file, which the new batch has to replace without
  // being stopped by it.
  ASSERT_FALSE(svc_.journal().writeBatchJournal(old));

  model::BatchDiscardResult result;
  std::optional<model::PendingJournal> during;
  std::vector<model::Snapshot> snapshotsDuring;
  bool untouchedDuring = false;
  {
    // The batch waits in its first discard for the write lock held here.
    std::unique_lock held(st().write);
    std::thread batch([&] { result = git_->BatchDiscard(ctx_, id_, {"new.txt", "a.txt"}); });
    testing::WaitUntil([&] {
      auto p = git_->PendingBatch(id_);
      // Until the batch has written its own journal this still finds the old one, so Found alone
      // would end the wait too early.
      if (p && p->Found && p->Journal.ID != "1") during = *p;
      return during.has_value();
    });
    // Results are just collected while the thread runs. A failing ASSERT in this block would
    // return with the thread unjoined, and destroying a joinable std::thread ends the whole
    // process.
    snapshotsDuring = git_->Snapshots(id_).value_or(std::vector<model::Snapshot>{});
    untouchedDuring = EntryExists(repo_.Path("new.txt")) && repo_.Read("a.txt") == "a2\n";
    // Must come before the join: the batch needs this lock to go on, so joining first would wait
    // forever.
    held.unlock();
    batch.join();
  }

  ASSERT_TRUE(during) << "no journal of the running batch";
  EXPECT_EQ(during->Journal.RepoID, id_);
  EXPECT_EQ(during->Journal.Paths, (Paths{"new.txt", "a.txt"}));
  EXPECT_EQ(during->Journal.Status, (States{{"a.txt", "pending"}, {"new.txt", "pending"}}));
  // Pending paths do not count as done, so a batch that has not yet discarded anything reports 0.
  EXPECT_EQ(during->Journal.Done(), 0);
  EXPECT_TRUE(untouchedDuring);
  // The snapshot is saved before the journal names the batch.
  ASSERT_EQ(snapshotsDuring.size(), 1u);
  EXPECT_EQ(snapshotsDuring[0].Action, "discard-batch");

  ASSERT_FALSE(result.Err) << result.Err.what();
  EXPECT_TRUE(result.Outcome.Complete());
  EXPECT_EQ(result.Outcome.Succeeded, (Paths{"new.txt", "a.txt"}));
  ASSERT_OK_AND_ASSIGN(auto after, git_->PendingBatch(id_));
  EXPECT_FALSE(after.Found);
  EXPECT_FALSE(EntryExists(svc_.journal().journalPath(id_)));
}

TEST_F(ServiceBatchJournalTest, AFileEditedWhileTheBatchRunsIsLeftAsItIs) {
  // Written before changeThree so that its commit takes c.txt in; the unlink below then makes it a
  // tracked file deleted from the work tree.
  repo_.Write("c.txt", "c1\n");
  changeThree();
  ASSERT_EQ(::unlink(repo_.Path("c.txt").c_str()), 0);
  open();

  model::BatchDiscardResult result;
  {
    // The batch has saved its snapshot and waits in its first discard for
    // the write lock held here, while the user saves edits: one over a saved
    // copy, one over an untracked file, one recreating a deleted file.
    std::unique_lock held(st().write);
    std::thread batch([&] {
      result = git_->BatchDiscard(ctx_, id_, {"a.txt", "b.txt", "new.txt", "c.txt"});
    });
    // A waiter on the lock means that the snapshot is already taken. An edit made earlier would be
    // saved with it, still match its copy, and be discarded instead of skipped.
    testing::WaitUntil([&] { return st().write.waiting() > 0; });
    repo_.Write("a.txt", "edited during the batch\n");
    repo_.Write("new.txt", "also edited\n");
    // The snapshot has no copy of c.txt, as it was absent then. stillAsSaved compares that absent
    // state with the file that exists now and finds a change.
    repo_.Write("c.txt", "recreated\n");
    held.unlock();
    batch.join();
  }

  ASSERT_FALSE(result.Err) << result.Err.what();
  const model::BatchOutcome& out = result.Outcome;
  EXPECT_EQ(out.Succeeded, (Paths{"b.txt"}));
  EXPECT_THAT(out.Failed, IsEmpty());
  // The list follows the order of the request, while the reasons are a map sorted by path.
  EXPECT_EQ(out.Skipped, (Paths{"a.txt", "new.txt", "c.txt"}));
  EXPECT_EQ(out.SkipReasons,
            (States{{"a.txt", "changed"}, {"c.txt", "changed"}, {"new.txt", "changed"}}));
  EXPECT_EQ(repo_.Read("a.txt"), "edited during the batch\n");
  EXPECT_EQ(repo_.Read("new.txt"), "also edited\n");
  EXPECT_EQ(repo_.Read("c.txt"), "recreated\n");
  EXPECT_EQ(repo_.Read("b.txt"), "b1\n");

  // The snapshot keeps only what the batch discarded: its undo brings the
  // staged change back and leaves the newer edits alone.
  ASSERT_EQ(result.Snapshots.size(), 1u);
  // The snapshot began with copies of a.txt, b.txt and new.txt. The copies of a.txt and new.txt
  // were dropped when those paths were skipped, and the recount gives 1.
  EXPECT_EQ(result.Snapshots[0].Files, 1);
  ASSERT_FALSE(git_->Restore(ctx_, id_, result.Snapshots[0].ID));
  // In the two status columns, the index comes first and the work tree second: b.txt is staged
  // again, while a.txt and c.txt differ just in the work tree.
  EXPECT_EQ(repo_.Git({"status", "--porcelain", "--untracked-files=all"}),
            " M a.txt\nM  b.txt\n M c.txt\n?? new.txt\n");
  EXPECT_EQ(repo_.Read("a.txt"), "edited during the batch\n");
  EXPECT_EQ(repo_.Read("new.txt"), "also edited\n");
}

TEST_F(ServiceBatchJournalTest, AFailedPathDoesNotStopTheBatch) {
  changeThree();
  open();
  // Placed after the setup, whose own git commands need the index. Reading the status and taking
  // the snapshot still work with the lock there, so the failure is confined to the discard of
  // a.txt.
  repo_.Write(".git/index.lock", "");  // left behind by a git that crashed

  // The tracked file needs git and fails; the untracked one is deleted
  // without it.
  auto [out, snaps, err] = git_->BatchDiscard(ctx_, id_, {"a.txt", "new.txt"});
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Failed, (Paths{"a.txt"}));
  EXPECT_EQ(out.Succeeded, (Paths{"new.txt"}));
  EXPECT_THAT(out.FailureReason("a.txt"), HasSubstr("index.lock': File exists"));
  // Locked is set for the batch as a whole as soon as one path fails with the lock error, even
  // though another path succeeded.
  EXPECT_TRUE(out.Locked);
  EXPECT_EQ(repo_.Read("a.txt"), "a2\n");
  EXPECT_FALSE(EntryExists(repo_.Path("new.txt")));
  EXPECT_EQ(snaps.size(), 1u);
  // A batch that ran to its end clears its journal even when a path failed: the outcome carries
  // the failure, and a journal left behind would look like an interrupted batch.
  EXPECT_FALSE(EntryExists(svc_.journal().journalPath(id_)));
}

TEST_F(ServiceBatchJournalTest, AJournalThatCannotBeWrittenStopsTheBatchBeforeAnyChange) {
  changeThree();
  open();
  // A file in place of the folder makes startBatchJournal fail, which happens after the snapshot
  // and before the first discard.
  ASSERT_FALSE(base::WriteFileAtomic(journalDir(), "not a folder\n", 0600));
  const repoSnapshot before = capture();

  auto [out, snaps, err] = git_->BatchDiscard(ctx_, id_, {"a.txt", "b.txt", "new.txt"});
  EXPECT_THAT(err, testing::HasCode(apperr::codes::IO, "git.journal.mkdir"));
  EXPECT_THAT(snaps, IsEmpty());
  EXPECT_THAT(out.Succeeded, IsEmpty());
  EXPECT_THAT(out.Failed, IsEmpty());
  expectSame(before, capture());
  // The snapshot taken first is gone again: its copies and its metadata.
  ASSERT_TRUE(EntryExists(trash()));
  // The check that the folder exists, just above, gives this one its meaning, because namesIn
  // returns an empty list for an absent folder too.
  EXPECT_THAT(namesIn(trash()), IsEmpty());
  ASSERT_OK_AND_ASSIGN(auto listed, git_->Snapshots(id_));
  EXPECT_THAT(listed, IsEmpty());
}

}  // namespace
}  // namespace larkspire::service
