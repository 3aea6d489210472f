/*
 * Tests the parsing of object statistics, garbage collection, the integrity check and the text
 * truncation it relies on. The repository tests commit through repo_, call open() to get id_, and
 * then drive git_ on real Git objects. Damage is made by deleting an object or by committing blobs
 * that never existed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/strings.h"
#include "service/admin/doctor.h"
#include "service/core/repo_state.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;
using ::testing::HasSubstr;

// Unknown keys such as size-garbage are ignored, a count that is no number becomes 0, and extra
// blanks around a value are trimmed. Keys must match exactly, so "Count" and "count " set nothing.
TEST(ServiceMaintenanceTest, ParseRepoStats) {
  struct Case {
    std::string name, text;
    model::RepoStats want;
  } cases[] = {
      {"every key",
       "count: 12\nsize: 48.00 KiB\nin-pack: 300\npacks: 2\nsize-pack: 1.20 MiB\n"
       "prune-packable: 3\ngarbage: 1\nsize-garbage: 4 bytes\n",
       {12, "48.00 KiB", 300, 2, "1.20 MiB", 3, 1}},
      {"a count that is no number",
       "count: many\nsize:  8 bytes \n",
       {0, "8 bytes", 0, 0, "", 0, 0}},
      {"lines without the separator and keys compared exactly",
       "count:5\nCount: 6\ncount : 7\ngarbage: 2\n",
       {0, "", 0, 0, "", 0, 2}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    model::RepoStats got = ParseRepoStats(c.text);
    EXPECT_EQ(got.Count, c.want.Count) << c.name;
    EXPECT_EQ(got.Size, c.want.Size) << c.name;
    EXPECT_EQ(got.InPack, c.want.InPack) << c.name;
    EXPECT_EQ(got.Packs, c.want.Packs) << c.name;
    EXPECT_EQ(got.SizePack, c.want.SizePack) << c.name;
    EXPECT_EQ(got.PrunePackable, c.want.PrunePackable) << c.name;
    EXPECT_EQ(got.Garbage, c.want.Garbage) << c.name;
  }
}

class ServiceMaintenanceRepoTest : public ServiceRepoFixture {};

// Each commit adds one file and so makes three loose objects. After GC all six must have moved
// into a single pack, leaving no loose ones.
TEST_F(ServiceMaintenanceRepoTest, GCPacksTheLooseObjectsTheStatisticsCounted) {
  repo_.CommitFile("a", "1\n", "one");
  repo_.CommitFile("b", "2\n", "two");
  open();

  auto before = git_->RepoStats(ctx_, id_);
  ASSERT_THAT(before, IsOk());
  EXPECT_EQ(before->Count, 6);  // two commits, two trees, two blobs
  EXPECT_EQ(before->Packs, 0);

  ASSERT_THAT(git_->RunGC(ctx_, id_), IsOk());
  auto after = git_->RepoStats(ctx_, id_);
  ASSERT_THAT(after, IsOk());
  EXPECT_EQ(after->Count, 0);
  EXPECT_EQ(after->InPack, before->Count);
  EXPECT_EQ(after->Packs, 1);
  EXPECT_FALSE(after->SizePack.empty());
}

TEST_F(ServiceMaintenanceRepoTest, GCWaitsForTheWriteLock) {
  repo_.CommitFile("a", "1\n", "one");
  open();
  // The same state RunGC looks up by id, so locking it here blocks the thread below.
  auto st = svc_.repos().state(id_);
  ASSERT_TRUE(st);
  (*st)->write.lock();
  base::Err gcErr;
  std::thread gc([&] { gcErr = git_->RunGC(ctx_, id_); });
  // One waiter proves that RunGC has reached the lock. This is not an ASSERT, because returning
  // early would skip the unlock and destroy a joinable thread, which ends the program.
  EXPECT_TRUE(testing::WaitUntil([&] { return (*st)->write.waiting() == 1; }));
  (*st)->write.unlock();
  // gcErr is written by the thread, so it may be read only after the join.
  gc.join();
  EXPECT_THAT(gcErr, IsOk());
}

TEST_F(ServiceMaintenanceRepoTest, PlainFolderHasNoStatisticsAndUnknownIdsFail) {
  testing::TempDir plain;
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  auto stats = git_->RepoStats(ctx_, opened->ID);
  ASSERT_THAT(stats, IsOk());
  EXPECT_EQ(stats->Count, 0);
  EXPECT_EQ(stats->Size, "");

  // An unknown id fails the whole result here, while FSCK reports it in its Err field.
  EXPECT_FALSE(git_->RepoStats(ctx_, "/no/such/repository"));
  EXPECT_TRUE(git_->FSCK(ctx_, "/no/such/repository").Err);
}

TEST_F(ServiceMaintenanceRepoTest, FSCKKeepsItsOutputWhenItFails) {
  repo_.CommitFile("a", "1\n", "one");
  open();
  auto clean = git_->FSCK(ctx_, id_);
  EXPECT_THAT(clean.Err, IsOk());
  EXPECT_EQ(clean.Output, "");

  // Remove the blob's object: the tree now points at nothing.
  std::string blob(base::TrimSpace(repo_.Git({"rev-parse", "HEAD:a"})));
  // A loose object lies in a folder named by the first two hex digits of its id, in a file named
  // by the rest. No GC has run, so the blob is still loose.
  ASSERT_EQ(
      ::unlink(repo_.Path(".git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2)).c_str()), 0);
  auto broken = git_->FSCK(ctx_, id_);
  EXPECT_THAT(broken.Err, HasCode("git", "git.maintenance.fsck", ""));
  EXPECT_THAT(broken.Output, HasSubstr("missing blob " + blob));
}

TEST_F(ServiceMaintenanceRepoTest, FSCKOutputIsCutAt64KiB) {
  // A commit of 1500 blobs that do not exist makes fsck print far more than
  // 64 KiB.
  std::string entries;
  // A line "missing blob", a 40-digit id and a line end take 54 bytes, so 1500 of them make 81000,
  // above the limit of 65536.
  for (int i = 1; i <= 1500; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "100644 %040x\tf%04d\n", i, i);
    entries += line;
  }
  auto added = testing::RunGit(repo_.Root(), {"update-index", "--add", "--index-info"}, entries);
  ASSERT_EQ(added.ExitStatus, 0) << added.Stderr;
  // Without --missing-ok, write-tree would refuse entries whose objects do not exist.
  std::string tree(base::TrimSpace(repo_.Git({"write-tree", "--missing-ok"})));
  std::string commit(base::TrimSpace(repo_.Git({"commit-tree", tree, "-m", "missing"})));
  // Makes the commit reachable from HEAD, so fsck follows it to the missing blobs.
  repo_.Git({"update-ref", "HEAD", commit});
  open();
  auto out = git_->FSCK(ctx_, id_);
  EXPECT_TRUE(out.Err);
  // The marker comes on top of the limit: a line end and a three-byte "…" give 65540 bytes in all.
  ASSERT_EQ(out.Output.size(), 65536u + std::string("\n…").size());
  EXPECT_TRUE(out.Output.ends_with("\n…"));
}

// The limit counts bytes of the text without the marker. With a limit of 2, "aéz" would be cut
// inside the é, so the cut moves back to 1 byte and leaves "a". Text that fits exactly gets no
// marker.
TEST(ServiceMaintenanceTest, TruncateNeverSplitsACharacter) {
  EXPECT_EQ(doctorTruncate("abc", 3), "abc");
  EXPECT_EQ(doctorTruncate("abcd", 3), "abc…");
  EXPECT_EQ(doctorTruncate("a\xC3\xA9z", 2), "a…");  // é is two bytes
  EXPECT_EQ(doctorTruncate("abcd", 2, "\n…"), "ab\n…");
}

}  // namespace
}  // namespace larkspire::service
