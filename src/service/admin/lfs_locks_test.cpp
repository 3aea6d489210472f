/*
 * Exercises the LFS lock code at two levels. The first tests hand literal JSON, owner names and
 * command failures straight to the parsers, markMine and classifyLFSLock, with no repository
 * involved. The fixture tests then drive the service's list, lock and unlock calls against real
 * repositories, covering path refusals, a local remote, a lock server run by the test, a bare
 * repository, a plain folder and an empty PATH. The repository tests prepare links, remotes and
 * configuration before open(), and tell refusals from failures by error code, operation and, where
 * it matters, message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/strings.h"
#include "git/runner.h"
#include "service/admin/lfs.h"
#include "service/service_fixture.h"
#include "testing/lfs_lock_server.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::testing::ElementsAre;
using testing::HasCode;
using ::testing::IsEmpty;
using testing::IsOk;

// Keeps the order of the locks, so that ElementsAre on the result checks the sorting as well as
// the contents.
std::vector<std::string> paths(const std::vector<model::LFSLock>& locks) {
  std::vector<std::string> out;
  for (const auto& l : locks) out.push_back(l.Path);
  return out;
}

// Each text leaves by a different early way out: blank text returns before any JSON is parsed,
// "{}" has no "locks" key, and a null list counts as an empty one.
TEST(LFSLocksJSON, EmptyRepliesGiveNoLocks) {
  for (const char* text : {"", "  \n", "[]", "{}", R"({"locks":null})", R"({"locks":[]})"}) {
    auto locks = ParseLFSLocksJSON(text);
    ASSERT_THAT(locks, IsOk()) << text;
    EXPECT_THAT(*locks, IsEmpty()) << text;
  }
}

TEST(LFSLocksJSON, ReadsOwnersTimesAndSortsByPath) {
  auto locks = ParseLFSLocksJSON(R"({"locks":[
    {"id":" 2 ","path":"z/b.psd","owner":{"name":" Ann "},"locked_at":"2024-05-01T10:20:30.123456789+02:00"},
    {"id":"1","path":"a.psd","owner":"Bob","locked_at":"not a time","extra":[1]},
    {"id":"3","path":"","owner":"Nobody"},
    {"id":"6","path":"  ","owner":"Blank"},
    {"id":"4","path":"m.psd","owner":null},
    {"id":"5","path":"n.psd","owner":7}
  ]})");
  ASSERT_THAT(locks, IsOk());
  // Six entries go in and five come out: id 3 has an empty path and is dropped, while the path of
  // two blanks is kept and sorts first, because a space compares below any letter.
  ASSERT_THAT(paths(*locks), ElementsAre("  ", "a.psd", "m.psd", "n.psd", "z/b.psd"));
  EXPECT_EQ((*locks)[1].Owner, "Bob");
  // An unreadable time leaves LockedAt zero instead of failing the reply; the unknown key "extra"
  // is ignored as well.
  EXPECT_TRUE((*locks)[1].LockedAt.IsZero());
  EXPECT_EQ((*locks)[2].Owner, "");
  // The owner was the number 7: an owner of an unexpected type becomes empty, whereas a wrong type
  // for id, path or locked_at fails the whole list.
  EXPECT_EQ((*locks)[3].Owner, "");
  // The id " 2 " and the owner " Ann " are trimmed; the path is the one text that must not be.
  EXPECT_EQ((*locks)[4].ID, "2");
  EXPECT_EQ((*locks)[4].Owner, "Ann");
  EXPECT_EQ((*locks)[4].LockedAt.RFC3339Nano(), "2024-05-01T10:20:30.123456789+02:00");
  for (const auto& l : *locks) EXPECT_FALSE(l.Mine);

  auto bare = ParseLFSLocksJSON(R"([{"id":"9","path":"x.bin"}])");
  ASSERT_THAT(bare, IsOk());
  EXPECT_THAT(paths(*bare), ElementsAre("x.bin"));

  // A path keeps its blanks: " x.bin " is a file of its own.
  auto spaced = ParseLFSLocksJSON(R"([{"id":"9","path":"x.bin"},{"id":"8","path":" x.bin "}])");
  ASSERT_THAT(spaced, IsOk());
  EXPECT_THAT(paths(*spaced), ElementsAre(" x.bin ", "x.bin"));
  // The fallback differs from the reply by just the leading blank, so a trimmed path or a wrongly
  // used fallback would both show up as "a.psd".
  auto created = parseLFSLockJSON(R"({"lock":{"id":"7","path":" a.psd"}})", "a.psd");
  ASSERT_THAT(created, IsOk());
  EXPECT_EQ(created->Path, " a.psd");
}

// The first two texts are not JSON. The others parse but have the wrong shape: "locks" is an
// object, a path is a number, and the last is a bare string where an object is needed.
TEST(LFSLocksJSON, UnreadableRepliesFail) {
  for (const char* text : {"[", "not json", R"({"locks":{}})", R"([{"path":5}])", R"("text")"}) {
    EXPECT_FALSE(ParseLFSLocksJSON(text)) << text;
  }
}

TEST(LFSLockJSON, WrappedBareAndEmptyReplies) {
  auto wrapped = parseLFSLockJSON(R"({"lock":{"id":"7","path":"a.psd","owner":{"name":"Ann"}}})",
                                  "fallback.psd");
  ASSERT_THAT(wrapped, IsOk());
  EXPECT_EQ(wrapped->ID, "7");
  EXPECT_EQ(wrapped->Path, "a.psd");
  EXPECT_EQ(wrapped->Owner, "Ann");

  // Without a "lock" key the document itself is read as the lock, and its missing path is filled
  // from the fallback.
  auto bare = parseLFSLockJSON(R"({"id":"8","owner":"Bob"})", "fallback.psd");
  ASSERT_THAT(bare, IsOk());
  EXPECT_EQ(bare->ID, "8");
  EXPECT_EQ(bare->Path, "fallback.psd");

  auto empty = parseLFSLockJSON(" ", "fallback.psd");
  ASSERT_THAT(empty, IsOk());
  // Comparing with a default lock that has only its path set shows that an empty reply invents no
  // id, owner or time.
  model::LFSLock want;
  want.Path = "fallback.psd";
  EXPECT_EQ(*empty, want);

  // git-lfs 3 prints the new lock as a list of one
  auto listed = parseLFSLockJSON(R"([{"id":"9","path":"b.psd","owner":{"name":"Cy"}}])", "f.psd");
  ASSERT_THAT(listed, IsOk());
  EXPECT_EQ(listed->ID, "9");
  EXPECT_EQ(listed->Path, "b.psd");
  EXPECT_EQ(listed->Owner, "Cy");
  auto none = parseLFSLockJSON("[]", "f.psd");
  ASSERT_THAT(none, IsOk());
  EXPECT_EQ(none->Path, "f.psd");
  // The list is unwrapped to its first element, the number 1, which is then refused because it is
  // not an object.
  EXPECT_FALSE(parseLFSLockJSON(R"([1])", "f.psd"));

  EXPECT_FALSE(parseLFSLockJSON("{", "fallback.psd"));
  // The id must be a string; a number is an error, not something to convert.
  EXPECT_FALSE(parseLFSLockJSON(R"({"lock":{"id":1}})", "fallback.psd"));
}

// Folding works on code points, not bytes: É and é match although their UTF-8 bytes differ, but é
// and a plain e remain different letters.
TEST(LFSLocks, MineIgnoresCaseAndNeedsAName) {
  std::vector<model::LFSLock> locks(4);
  const char* owners[] = {"ÉMILE", "émile", "emile", ""};
  for (size_t i = 0; i < locks.size(); ++i) locks[i].Owner = owners[i];
  markMine(locks, "Émile");
  EXPECT_TRUE(locks[0].Mine);
  EXPECT_TRUE(locks[1].Mine);
  EXPECT_FALSE(locks[2].Mine);
  EXPECT_FALSE(locks[3].Mine);
  // The first two locks are still marked from the call above, so this also shows that markMine
  // overwrites the flag and does not merely set it.
  markMine(locks, "");
  for (const auto& l : locks) EXPECT_FALSE(l.Mine);
}

// A failed git-lfs command with this output.
base::Err commandFailed(std::string stderrText, std::string stdoutText = "") {
  // The constructor takes stdout before stderr, the reverse of this helper's parameters.
  return std::make_shared<const git::CommandError>(std::vector<std::string>{"lfs", "lock"}, 2,
                                                   std::move(stdoutText), std::move(stderrText),
                                                   base::New("exit status 2"));
}

// The word groups are tried in a fixed order and the first match wins. The second case holds both
// "unknown command" and "unsupported" and must give git_lfs, so reordering the groups would break
// it. The 501 case has its text on stdout alone, and "Permission Denied" is no CommandError, so
// its own message is searched, in lower case.
TEST(LFSLocks, FailuresAreSortedByTheirText) {
  const base::Context ctx = base::Context::Background();
  struct Case {
    base::Err err;
    std::string code;
  } cases[] = {
      {commandFailed("git: 'lfs' is not a git command"), "git_lfs"},
      {commandFailed("Error: unknown command \"lock\": locking unsupported"), "git_lfs"},
      {commandFailed("Locking is not supported by this server"), "git_lfs_unsupported"},
      {commandFailed("", "api error: 501 Not Implemented"), "git_lfs_unsupported"},
      {commandFailed("Lock exists: 409"), "git_lfs_locked"},
      {commandFailed("a.psd already locked"), "git_lfs_locked"},
      {commandFailed("Locking a.psd failed: already created lock"), "git_lfs_locked"},
      {commandFailed("batch response: Authentication required: 401"), "git_auth"},
      {commandFailed("Post \"https://x\": dial tcp: lookup x: no such host"), "git_network"},
      {commandFailed("missing protocol: \"file:///srv/repo.git\""), "git_lfs_failed"},
      {base::New("Permission Denied"), "git_auth"},
      {base::Wrap(base::DeadlineExceeded, "git lfs locks"), "cancelled"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(classifyLFSLock(ctx, "git.lfs.lock", c.err), HasCode(c.code, "git.lfs.lock", ""))
        << c.err->what();
  }
  EXPECT_EQ(classifyLFSLock(ctx, "git.lfs.lock", nullptr), nullptr);
  auto [ended, cancel] = base::WithCancel(ctx);
  cancel();
  // The text "409" alone would give git_lfs_locked; the ended context is looked at first and wins.
  EXPECT_THAT(classifyLFSLock(ended, "git.lfs.unlock", commandFailed("409")),
              HasCode("cancelled", "git.lfs.unlock"));
}

class LFSLocksServiceTest : public ServiceRepoFixture {
 protected:
  // Stops short of open(), so that a test can still add links, remotes or settings before the
  // service sees the repository.
  LFSLocksServiceTest() {
    repo_.Git({"lfs", "track", "*.psd"});
    repo_.CommitFile("a.psd", "art\n", "art");
  }

  // The arguments of the last command the service ran.
  std::vector<std::string> lastCommand() {
    auto log = git_->Output(ctx_, id_, 1);
    EXPECT_THAT(log, IsOk());
    // EXPECT_THAT does not end the function, so the log is tested again before back(); an empty
    // result then fails the caller's comparison instead of crashing.
    return log && !log->empty() ? log->back().Args : std::vector<std::string>{};
  }
};

TEST_F(LFSLocksServiceTest, PathsAreRefusedBeforeAnyCommand) {
  testing::TempDir outside;
  // "out/x.psd" looks harmless as text and is refused because of this link to a folder outside.
  // link.psd points inside the work tree and is refused simply for being a link.
  ASSERT_EQ(::symlink(outside.Path().c_str(), repo_.Path("out").c_str()), 0);
  ASSERT_EQ(::symlink("a.psd", repo_.Path("link.psd").c_str()), 0);
  open();
  struct Case {
    std::string path;
    std::string msg;
  } cases[] = {
      {"", "invalid lock path"},
      {"   ", "invalid lock path"},
      {"-a.psd", "invalid lock path"},
      {" --force", "invalid lock path"},
      {"a\nb.psd", "invalid lock path"},
      {"a.psd\r", "invalid lock path"},
      {"a\tb.psd", "invalid lock path"},
      {std::string("a\0b", 3), "invalid lock path"},
      {std::string(1025, 'a'), "invalid lock path"},
      {"../x.psd", "path escapes the repository"},
      {"sub/../../x.psd", "path escapes the repository"},
      {"/etc/passwd", "path escapes the repository"},
      {".", "path escapes the repository"},
      {"out/x.psd", "path escapes the repository"},
      {".git/config", "path targets git metadata"},
      {"deep/.GIT/hooks/pre-push", "path targets git metadata"},
      {".Git", "path targets git metadata"},
      {"link.psd", "path is a symbolic link"},
  };
  // Taken after open(), so that just the calls in the loop can change the count.
  const size_t before = commandsRun();
  for (const Case& c : cases) {
    EXPECT_THAT(git_->LockLFS(ctx_, id_, c.path), HasCode("validation", "git.lfs.lock", c.msg))
        << c.path;
    // Unlock reports the operation "git.lfs.lock" here because both calls share lfsLockPath, which
    // names that one in its errors. Passing force does not get a path past the checks.
    EXPECT_THAT(git_->UnlockLFS(ctx_, id_, c.path, true),
                HasCode("validation", "git.lfs.lock", c.msg))
        << c.path;
  }
  // The path is checked before the git-lfs probe, so not even "git lfs version" may have run.
  EXPECT_EQ(commandsRun(), before);
}

TEST_F(LFSLocksServiceTest, LocalRemoteListsNoLocksAndCannotLock) {
  testing::TempRepo bare(/*bare=*/true);
  // The remote is needed even though it cannot lock: with neither a remote nor lfs.url, listing
  // and locking are refused before git-lfs is asked for locks.
  repo_.Git({"remote", "add", "origin", bare.Root()});
  open();
  auto locks = git_->LFSLocks(ctx_, id_);
  ASSERT_THAT(locks, IsOk());
  EXPECT_THAT(*locks, IsEmpty());

  // A local bare remote has no lock API: git-lfs fails, and the path went to
  // it cleaned, after "--", its blanks kept: they are part of the name.
  struct Sent {
    std::string path, sent;
  } sent[] = {
      {"./sub/../a.psd", "a.psd"}, {" lead.bin", " lead.bin"}, {"trail.bin ", "trail.bin "}};
  for (const Sent& c : sent) {
    EXPECT_THAT(git_->LockLFS(ctx_, id_, c.path), HasCode("git_lfs_failed", "git.lfs.lock"));
    // The failed lock is the last command logged, since the probe and the remote check run before
    // it. The "--" keeps git-lfs from reading a path as an option.
    EXPECT_THAT(lastCommand(), ElementsAre("lfs", "lock", "--json", "--", c.sent)) << c.path;
  }
  EXPECT_THAT(git_->UnlockLFS(ctx_, id_, "a.psd", true),
              HasCode("git_lfs_failed", "git.lfs.unlock"));
  EXPECT_THAT(lastCommand(), ElementsAre("lfs", "unlock", "--force", "--", "a.psd"));
  EXPECT_THAT(git_->UnlockLFS(ctx_, id_, "a.psd", false),
              HasCode("git_lfs_failed", "git.lfs.unlock"));
  EXPECT_THAT(lastCommand(), ElementsAre("lfs", "unlock", "--", "a.psd"));
}

// Locks taken, listed and released through git-lfs on a locking server of
// the test's own, checked against what git-lfs itself then reports.
TEST_F(LFSLocksServiceTest, LockAndUnlockOnALockingServer) {
  if (!testing::GitLFSInstalled()) GTEST_SKIP() << "git-lfs is not installed";
  testing::LFSLockServer server("Ada Lovelace");
  server.Add("7", "art/hero.psd", "Grace Hopper", "2026-12-01T10:00:00Z");
  server.Serve(repo_.Root());
  // Spelled in another case than the server's user, so that Mine in the listings below depends on
  // the case-insensitive comparison.
  repo_.Git({"config", "user.name", "ada LOVELACE"});
  repo_.CommitFile("art/map.psd", "map\n", "map");
  open();
  // What git-lfs reports, asking the server which locks are ours: "path
  // owner", with "ours" after one's own ("O" in front of its line).
  const auto reported = [&] {
    // Columns are split on white space and joined again with single blanks, and the ID column is
    // dropped because new ids are the server's choice. A line "O a.psd Ann ID:8" becomes "a.psd
    // Ann ours".
    auto r = testing::RunGit(repo_.Root(), {"lfs", "locks", "--verify"});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t end; (end = r.Stdout.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string line = r.Stdout.substr(from, end - from);
      std::vector<std::string> words = base::Fields(line);
      const bool ours = line.starts_with("O ");
      if (ours) words.erase(words.begin());
      if (!words.empty() && words.back().starts_with("ID:")) words.pop_back();
      if (!words.empty()) out.push_back(base::Join(words, " ") + (ours ? " ours" : ""));
    }
    return out;
  };

  auto listed = git_->LFSLocks(ctx_, id_);
  ASSERT_THAT(listed, IsOk());
  ASSERT_THAT(paths(*listed), ElementsAre("art/hero.psd"));
  EXPECT_EQ((*listed)[0].ID, "7");
  EXPECT_EQ((*listed)[0].Owner, "Grace Hopper");
  EXPECT_EQ((*listed)[0].LockedAt.RFC3339Nano(), "2026-12-01T10:00:00Z");
  EXPECT_FALSE((*listed)[0].Mine);

  auto lock = git_->LockLFS(ctx_, id_, "./art/../art/map.psd");
  ASSERT_THAT(lock, IsOk());
  EXPECT_EQ(lock->Path, "art/map.psd");
  // The owner comes from the server's reply and keeps its spelling, not that of the configured
  // user.name.
  EXPECT_EQ(lock->Owner, "Ada Lovelace");
  EXPECT_FALSE(lock->ID.empty());
  EXPECT_FALSE(lock->LockedAt.IsZero());
  // LockLFS sets this itself without comparing names; in the listing that follows, the flag comes
  // from markMine.
  EXPECT_TRUE(lock->Mine);
  EXPECT_THAT(reported(),
              ElementsAre("art/hero.psd Grace Hopper", "art/map.psd Ada Lovelace ours"));
  listed = git_->LFSLocks(ctx_, id_);
  ASSERT_THAT(listed, IsOk());
  ASSERT_THAT(paths(*listed), ElementsAre("art/hero.psd", "art/map.psd"));
  EXPECT_TRUE((*listed)[1].Mine);

  // Someone else's path: the server answers with the lock that holds it.
  EXPECT_THAT(git_->LockLFS(ctx_, id_, "art/hero.psd"), HasCode("git_lfs_locked", "git.lfs.lock"));
  // Their lock is not released without force, and stays theirs.
  EXPECT_THAT(git_->UnlockLFS(ctx_, id_, "art/hero.psd", false),
              HasCode("git_lfs_locked", "git.lfs.unlock"));
  // Neither refused call may have changed what the server holds.
  EXPECT_THAT(reported(),
              ElementsAre("art/hero.psd Grace Hopper", "art/map.psd Ada Lovelace ours"));

  EXPECT_THAT(git_->UnlockLFS(ctx_, id_, "art/map.psd", false), IsOk());
  EXPECT_THAT(reported(), ElementsAre("art/hero.psd Grace Hopper"));
  EXPECT_THAT(git_->UnlockLFS(ctx_, id_, "art/hero.psd", true), IsOk());
  EXPECT_THAT(reported(), IsEmpty());
  EXPECT_THAT(git_->LFSLocks(ctx_, id_), ::testing::Optional(IsEmpty()));
  using Release = testing::LFSLockServer::Release;
  // Each entry pairs a path with whether force was used. The refused unlock of art/hero.psd is
  // absent: only locks really released are recorded.
  EXPECT_THAT(server.Releases(),
              ElementsAre(Release{"art/map.psd", false}, Release{"art/hero.psd", true}));
  // A lock already gone: git-lfs finds none to release.
  EXPECT_THAT(git_->UnlockLFS(ctx_, id_, "art/map.psd", false),
              HasCode("git_lfs_failed", "git.lfs.unlock"));
}

TEST_F(LFSLocksServiceTest, BareRepositoryListsButNeverLocks) {
  testing::TempRepo bare(/*bare=*/true);
  auto opened = git_->Open(ctx_, bare.Root());
  ASSERT_THAT(opened, IsOk());
  // This repository has no remote, yet listing succeeds, because the check for a lock server is
  // skipped when it is bare.
  EXPECT_THAT(git_->LFSLocks(ctx_, opened->ID), ::testing::Optional(IsEmpty()));
  EXPECT_THAT(git_->LockLFS(ctx_, opened->ID, "a.psd"),
              HasCode("git_bare", "git.lfs.lock", "locks need a working tree"));
  // "../x" would be refused as a path, so this code shows that the bare check comes before the
  // path check.
  EXPECT_THAT(git_->UnlockLFS(ctx_, opened->ID, "../x", false),
              HasCode("git_bare", "git.lfs.unlock", "locks need a working tree"));
}

TEST_F(LFSLocksServiceTest, FolderWithoutGitAndMissingGitLFS) {
  testing::TempDir plain;
  auto folder = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(folder, IsOk());
  EXPECT_THAT(git_->LFSLocks(ctx_, folder->ID), ::testing::Optional(IsEmpty()));
  // With no git there is nothing to release, and that counts as success; the path is still
  // validated first.
  EXPECT_THAT(git_->UnlockLFS(ctx_, folder->ID, "a.psd", false), IsOk());

  open();
  testing::TempDir empty;
  // An empty folder as the whole PATH makes the version probe fail to start. It is set after
  // open(), so that opening the repository is not affected.
  testing::ScopedEnv path("PATH", empty.Path().c_str());
  EXPECT_THAT(git_->LFSLocks(ctx_, id_),
              HasCode("git_lfs", "git.lfs.locks", "git-lfs is not installed"));
  // The path is valid, so the call gets as far as the probe, which comes before the check for a
  // lock server: a missing git-lfs is reported ahead of a missing remote.
  EXPECT_THAT(git_->LockLFS(ctx_, id_, "a.psd"),
              HasCode("git_lfs", "git.lfs.lock", "git-lfs is not installed"));
  EXPECT_THAT(git_->UnlockLFS(ctx_, id_, "a.psd", true),
              HasCode("git_lfs", "git.lfs.unlock", "git-lfs is not installed"));
}

}  // namespace
}  // namespace larkspire::service
