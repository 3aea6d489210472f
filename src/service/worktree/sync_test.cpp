/*
 * Runs fetch, pull, push, prune and snapshot restore of the service against real Git repositories
 * in temporary folders, and checks the refs, files, coded errors and log lines they leave. Tests
 * that need remotes build a fresh Remotes, open its work repository to get an ID, change origin
 * through the peer, and then call the service with that ID. The fixture shares one recording log
 * and one settings folder within a test, so a test empties the log just before the call whose
 * lines it compares. Refusals are checked from both sides: the error code and operation, and that
 * HEAD, files and snapshots are as before.
 */
#include "service/worktree/sync.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "config/store.h"
#include "model/remote.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::Trimmed;

using ::larkspire::testing::IsOk;

// A bare "origin", a work repository whose main tracks origin/main, and a
// peer clone that publishes commits to origin as someone else would.
struct Remotes {
  // The constructor body hands the path of origin to the other two, so all three repositories must
  // exist by then; as members they are built before the body runs and live as long as the struct.
  testing::TempRepo origin{true};
  testing::TempRepo work;
  testing::TempRepo peer;

  Remotes() {
    // Both clones commit, so each gets an identity of its own and does not depend on the
    // configuration of the machine.
    for (const auto* repo : {&work, &peer}) {
      repo->Git({"config", "user.name", "Tester"});
      repo->Git({"config", "user.email", "tester@example.com"});
    }
    work.CommitFile("README.md", "hello\n", "first");
    work.Git({"remote", "add", "origin", origin.Root()});
    // The -u makes origin/main the upstream of main, which is what lets later tests pull and push
    // with neither remote nor branch named.
    work.Git({"push", "-q", "-u", "origin", "main"});
    peer.Git({"remote", "add", "origin", origin.Root()});
    peer.Git({"fetch", "-q", "origin"});
    // Puts the peer on the very commit that work pushed. Sharing that history is what makes its
    // later pushes fast-forwards; a root commit of its own would be rejected by origin.
    peer.Git({"reset", "-q", "--hard", "origin/main"});
  }

  // The peer commits one file to main and pushes it; returns the commit.
  std::string publish(std::string_view rel, std::string_view content) const {
    // The push below is not forced, so the peer must already contain the tip of origin's main. A
    // test that pushes to main from work therefore has the peer pull before it calls this.
    std::string commit = peer.CommitFile(rel, content, "peer change");
    peer.Git({"push", "-q", "origin", "HEAD:refs/heads/main"});
    return commit;
  }

  // The commit a ref names in repo; empty when it does not exist.
  static std::string ref(const testing::TempRepo& repo, const std::string& name) {
    // With --verify -q a missing name prints nothing and only the exit status tells, so the empty
    // output becomes the empty string that callers compare with or test by empty().
    return Trimmed(testing::RunGit(repo.Root(), {"rev-parse", "--verify", "-q", name}).Stdout);
  }
  std::string originTip(const std::string& branch) const {
    return ref(origin, "refs/heads/" + branch);
  }
};

// Holds what one test shares: the context, the log, the settings folder and a default service.
// GoogleTest builds a new fixture for each test, so opened IDs and log lines do not carry over
// between tests.
class ServiceSyncTest : public ::testing::Test {
 protected:
  std::string open(Git& g, const std::string& path) {
    auto opened = g.Open(ctx_, path);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function returning a string. A failed open is recorded and yields an empty ID,
    // with which the test goes on.
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  // A service whose settings pull with mode.
  std::shared_ptr<Git> withPullMode(const std::string& mode) {
    // Each call opens the same settings.json, so in a loop over modes the later call overwrites
    // the mode stored by the earlier one. The service built from it writes to the fixture's log,
    // so logLines() sees its lines too.
    auto store = config::Store::Open(settingsDir_.Join("settings.json")).Store;
    auto updated = store->Update([&](config::Settings& s) {
      s.Git.PullMode = mode;
      return base::Err();
    });
    EXPECT_FALSE(updated.Err) << updated.Err.what();
    return Git::NewGit(store, nullptr, log_.logger);
  }

  // Taking the lines also removes them. Tests call this with the result unused to discard what
  // setup and open logged, so that a later comparison sees just the operation under test.
  std::vector<std::string> logLines() { return log_.handler->TakeLines(); }
  // The last line logged since the previous look.
  std::string lastLogLine() {
    // Drains the whole log and not just the line it returns: earlier lines are gone after this
    // call.
    auto lines = logLines();
    return lines.empty() ? std::string() : lines.back();
  }

  base::Context ctx_ = base::Context::Background();
  testing::RecordingLogger log_;
  testing::TempDir settingsDir_;
  // Must stay below log_, since members are initialised in declaration order and this initialiser
  // uses the logger.
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
};

// Builds a request that neither forces nor carries an approval. Remote and branch left empty leave
// the choice to the service, for instance the upstream of the current branch for a pull.
model::SyncRequest request(std::string id, std::string remote = {}, std::string branch = {},
                           bool setUpstream = false) {
  return {.RepoID = std::move(id),
          .Remote = std::move(remote),
          .Branch = std::move(branch),
          .SetUpstream = setUpstream,
          .ForceWithLease = false,
          .Approval = {}};
}

TEST_F(ServiceSyncTest, FetchesEveryRemoteOrOne) {
  // Each round builds its own Remotes; with a shared one the first fetch would already have
  // brought topic and the second would prove nothing.
  for (std::string remote : {"", "origin"}) {
    SCOPED_TRACE("remote " + base::Quote(remote));
    Remotes r;
    const std::string id = open(*git_, r.work.Root());
    // Topic is created on origin after work was set up, so its tracking ref can only come from the
    // fetch below. It names the peer's HEAD, which is why that commit is expected.
    r.peer.Git({"push", "-q", "origin", "HEAD:refs/heads/topic"});
    logLines();

    ASSERT_FALSE(git_->Fetch(ctx_, request(id, remote)));
    EXPECT_EQ(Remotes::ref(r.work, "refs/remotes/origin/topic"), r.peer.Head());
    // The log carries the remote as it was requested: for the empty name the line ends right after
    // "remote=", not with the names of the remotes fetched.
    EXPECT_EQ(logLines(), std::vector<std::string>{"INFO fetch completed remote=" + remote});
  }
}

TEST_F(ServiceSyncTest, ARemoteURLIsLoggedWithoutItsCredentials) {
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  // The password itself contains an "@", so the user part ends at the last "@" before the host.
  // Masking up to the first one would leave the tail of the password in the log.
  const std::string url = "file://user:s3cret@PW@localhost" + r.origin.Root();
  r.publish("b.txt", "b\n");
  logLines();

  ASSERT_FALSE(git_->Fetch(ctx_, request(id, url)));
  // A URL is not a configured remote with an upstream to fall back on, so the branch is named as
  // well.
  ASSERT_FALSE(git_->Pull(ctx_, request(id, url, "main")));
  const std::string masked = "file://***@localhost" + r.origin.Root();
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"INFO fetch completed remote=" + masked,
                                      "INFO pull completed remote=" + masked + " branch=main"}));
}

TEST_F(ServiceSyncTest, FetchesTagsAndPrunesGoneBranches) {
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  r.peer.Git({"tag", "v1"});
  r.peer.Git({"push", "-q", "origin", "v1", "HEAD:refs/heads/topic"});
  ASSERT_FALSE(git_->FetchTags(ctx_, id, "origin"));
  EXPECT_FALSE(Remotes::ref(r.work, "refs/tags/v1").empty());
  // Brings the tracking ref of topic into work, which the pruning step needs: without it the later
  // check for an empty ref would pass with nothing pruned.
  ASSERT_FALSE(git_->Fetch(ctx_, request(id)));
  ASSERT_FALSE(Remotes::ref(r.work, "refs/remotes/origin/topic").empty());
  logLines();

  // Deleting the branch on origin does not touch work, whose refs/remotes/origin/topic stays
  // behind until the prune removes it.
  r.peer.Git({"push", "-q", "origin", "--delete", "topic"});
  ASSERT_FALSE(git_->PruneRemote(ctx_, id, "origin"));
  EXPECT_EQ(Remotes::ref(r.work, "refs/remotes/origin/topic"), "");
  EXPECT_EQ(logLines(), std::vector<std::string>{"INFO remote pruned remote=origin"});

  // A name of blanks alone counts as no remote. Unlike a fetch, a prune does not take that to mean
  // every remote.
  auto err = git_->PruneRemote(ctx_, id, "  ");
  EXPECT_THAT(err, testing::HasCode("git", "git.remote.prune", ""));
  EXPECT_NE(err.what().find("prune requires a remote"), std::string::npos) << err.what();
}

// A fetch of every remote's branches or tags, of none, fetches nothing: it
// says the repository has no remote and logs nothing; with a remote, a blank
// name fetches from all of them.
TEST_F(ServiceSyncTest, FetchingWithoutAnyRemoteIsRefused) {
  struct Case {
    const char* op;
    std::function<base::Err(Git&, const base::Context&, const std::string&)> fetch;
    const char* fetched;  // the ref a fetch from the peer brings
  };
  const Case cases[] = {
      {"git.fetch",
       [](Git& g, const base::Context& ctx, const std::string& id) {
         return g.Fetch(ctx, request(id));
       },
       "refs/remotes/origin/topic"},
      {"git.fetch-tags",
       [](Git& g, const base::Context& ctx, const std::string& id) {
         return g.FetchTags(ctx, id, " ");
       },
       "refs/tags/v2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    testing::TempRepo lone;
    lone.CommitFile("a.txt", "a\n", "base");
    const std::string id = open(*git_, lone.Root());
    logLines();
    // The expected operation differs per case, so a fetch of tags must report itself as
    // "git.fetch-tags" and not as the plain fetch.
    testing::ExpectCodedError(c.fetch(*git_, ctx_, id), "validation", c.op,
                              std::string(model::kNoRemote));
    EXPECT_TRUE(logLines().empty());

    Remotes r;
    r.peer.Git({"tag", "v2"});
    r.peer.Git({"push", "-q", "origin", "v2", "HEAD:refs/heads/topic"});
    const std::string withRemote = open(*git_, r.work.Root());
    ASSERT_FALSE(c.fetch(*git_, ctx_, withRemote));
    EXPECT_FALSE(Remotes::ref(r.work, c.fetched).empty());
  }
}

// A folder that is no repository can still be opened and gets an ID. Fetching and pulling there
// succeed as no-ops, while pruning, which names a remote, is an error.
TEST_F(ServiceSyncTest, PlainFolderHasNothingToFetchOrPull) {
  testing::TempDir folder;
  const std::string id = open(*git_, folder.Path());
  logLines();
  EXPECT_FALSE(git_->Fetch(ctx_, request(id)));
  EXPECT_FALSE(git_->FetchTags(ctx_, id, ""));
  EXPECT_FALSE(git_->Pull(ctx_, request(id)));
  // The recorded Git output is still empty, so the calls above returned without any recorded
  // command.
  EXPECT_EQ(git_->Output(ctx_, id, 0)->size(), 0u);
  EXPECT_TRUE(logLines().empty());
  EXPECT_TRUE(git_->PruneRemote(ctx_, id, "origin"));
}

TEST_F(ServiceSyncTest, PullsWithTheConfiguredMode) {
  struct Case {
    std::string mode;
    bool localCommit;  // the work repository has a commit of its own
    std::string code;  // expected failure, empty for success
    // Counts the parents of HEAD after the pull: a merge commit has 2, a rebased or fast-forwarded
    // commit has 1. The failing case never reads its 0.
    int parents;       // of the resulting HEAD
    bool onPeer;       // HEAD is the peer's commit itself
  } cases[] = {
      {"merge", true, "", 2, false},
      {"rebase", true, "", 1, false},
      {"ff-only", true, "git", 0, false},
      {"ff-only", false, "", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + (c.localCommit ? " after a local commit" : ""));
    Remotes r;
    auto g = withPullMode(c.mode);
    const std::string id = open(*g, r.work.Root());
    const std::string theirs = r.publish("theirs.txt", "theirs\n");
    // The local commit is made on top of the first commit without fetching the peer's, so the
    // histories diverge. Without it, work is merely behind and a fast-forward is possible.
    const std::string before =
        c.localCommit ? r.work.CommitFile("mine.txt", "mine\n", "mine") : r.work.Head();
    logLines();

    auto err = g->Pull(ctx_, request(id));
    if (!c.code.empty()) {
      EXPECT_THAT(err, testing::HasCode(c.code, "git.pull", ""));
      // A refused fast-forward must leave HEAD at the local commit, neither moved nor merged.
      EXPECT_EQ(r.work.Head(), before);
      continue;
    }
    ASSERT_FALSE(err) << err.what();
    const auto parents = base::Fields(r.work.Git({"rev-list", "--parents", "-n1", "HEAD"}));
    // The command prints the commit followed by its parents on one line, so a merge gives 3 fields
    // and 3 - 1 = 2 parents, and a plain commit gives 2 fields and 1 parent.
    EXPECT_EQ(static_cast<int>(parents.size()) - 1, c.parents);
    if (c.onPeer) {
      EXPECT_EQ(r.work.Head(), theirs);
    }
    if (c.mode == "rebase") {
      // After the rebase the local commit sits directly on the peer's, so the parent of HEAD is
      // that very commit. One parent alone would not show this.
      EXPECT_EQ(Trimmed(r.work.Git({"rev-parse", "HEAD~1"})), theirs);
    }
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"INFO pull completed remote=origin branch=main"});
  }
}

// Both sides replace the only line of README.md from the same base commit, so Git cannot combine
// them. The code must be "git_conflict", apart from the plain "git" of a refused fast-forward.
TEST_F(ServiceSyncTest, PullStoppedByConflictsIsAConflict) {
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  r.publish("README.md", "theirs\n");
  r.work.CommitFile("README.md", "mine\n", "mine");
  EXPECT_THAT(git_->Pull(ctx_, request(id)), testing::HasCode("git_conflict", "git.pull", ""));
}

// A pull refused over local changes names the files in the way, paths with
// blanks and line breaks whole; a refusal that names none carries none.
TEST_F(ServiceSyncTest, PullRefusedOverLocalChangesNamesTheFiles) {
  const std::vector<std::string> files = {"a b.txt", "new\nline.txt"};
  struct Case {
    std::string mode;
    std::vector<std::string> paths;
  } cases[] = {
      {"merge", files},
      {"ff-only", files},
      {"rebase", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Remotes r;
    auto g = withPullMode(c.mode);
    const std::string id = open(*g, r.work.Root());
    // First makes the files tracked in work by pulling them. The later writes are then uncommitted
    // changes to tracked files, a different case from untracked or ignored files in the way.
    for (const auto& f : files) r.publish(f, "base\n");
    ASSERT_FALSE(g->Pull(ctx_, request(id)));
    for (const auto& f : files) {
      r.publish(f, "theirs\n");
      r.work.Write(f, "mine\n");
    }
    const std::string before = r.work.Head();

    auto err = g->Pull(ctx_, request(id));
    EXPECT_THAT(err, testing::HasCode("git_dirty", "git.pull", ""));
    // An error without the refusal detail and one with an empty list both count as no paths. That
    // fits rebase, where Git objects to the dirty tree as a whole and lists no files.
    auto refusal = base::As<apperr::OverwriteRefusal>(err);
    EXPECT_EQ(refusal ? refusal->Paths : std::vector<std::string>{}, c.paths);
    EXPECT_EQ(r.work.Head(), before);
  }
}

// Git writes an incoming file over an ignored one of the same path, over an
// ignored file where the incoming file needs a folder, or over an ignored
// folder (and all below it) where the incoming file goes; the pull saves such
// files first and the snapshot brings them back byte for byte, taking away
// what the pull put in their way.
TEST_F(ServiceSyncTest, PullSavesIgnoredFilesItOverwrites) {
  struct Case {
    std::string mode;
    std::string exclude;              // the ignore pattern
    std::vector<std::string> locals;  // the ignored files in the way
    std::string incoming;             // the file the peer publishes
  } cases[] = {
      {"merge", "local.env", {"local.env"}, "local.env"},
      {"ff-only", "local.env", {"local.env"}, "local.env"},
      {"rebase", "conf", {"conf"}, "conf/app.env"},
      {"merge", "cache/", {"cache/data.bin", "cache/deep/more.bin"}, "cache"},
      {"ff-only", "cache/", {"cache/data.bin"}, "cache"},
  };
  // The length is given because of the NUL inside: 8 characters of text, the NUL, CR and LF make
  // 11. Built from the bare literal, the string would stop after 8 and would not test that binary
  // content survives.
  const std::string mine("KEY=mine\0\r\n", 11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.incoming);
    Remotes r;
    auto g = withPullMode(c.mode);
    const std::string id = open(*g, r.work.Root());
    r.work.Write(".git/info/exclude", c.exclude + "\n");
    // Appending the path gives each file its own content, so files swapped by the restore would be
    // noticed.
    for (const std::string& local : c.locals) r.work.Write(local, mine + local);
    const std::string theirs = r.publish(c.incoming, "KEY=upstream\n");

    ASSERT_THAT(g->Pull(ctx_, request(id)), IsOk());
    EXPECT_EQ(r.work.Head(), theirs);
    EXPECT_EQ(r.work.Read(c.incoming), "KEY=upstream\n");
    auto snaps = g->Snapshots(id);
    ASSERT_THAT(snaps, IsOk());
    ASSERT_EQ(snaps->size(), 1u);
    EXPECT_EQ((*snaps)[0].Action, "pull");
    // Counts the files saved, not the entries in the way: the folder cache with data.bin and
    // deep/more.bin counts 2, although a single incoming file replaces it.
    EXPECT_EQ((*snaps)[0].Files, static_cast<int64_t>(c.locals.size()));
    // A snapshot of one file exports as that file.
    if (c.locals.size() == 1) {
      // The exported copy goes to the settings folder, outside the work repository, so it adds no
      // untracked file there. Every single-file case writes to this same path.
      const std::string out = settingsDir_.Join("exported");
      ASSERT_THAT(g->ExportSnapshot(id, (*snaps)[0].ID, out), IsOk());
      EXPECT_EQ(base::ReadFile(out).value_or(""), mine + c.locals[0]);
    }
    ASSERT_THAT(g->Restore(ctx_, id, (*snaps)[0].ID), IsOk());
    // Reading the old path also proves that the pulled entry is gone: conf can be read as a file
    // only once the folder conf/ has been removed, and cache/data.bin only once the file cache
    // has.
    for (const std::string& local : c.locals) EXPECT_EQ(r.work.Read(local), mine + local);
  }
}

// What the pull put in the way of a saved file is taken away only while it is
// as the pull left it: a file added to the incoming folder since refuses the
// restore and stays.
TEST_F(ServiceSyncTest, RestoreOfAPullKeepsWhatChangedInTheWaySince) {
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  r.work.Write(".git/info/exclude", "conf\n");
  r.work.Write("conf", "KEY=mine\n");
  r.publish("conf/app.env", "KEY=upstream\n");
  ASSERT_THAT(git_->Pull(ctx_, request(id)), IsOk());
  // Added after the pull, so the folder conf is no longer as the pull left it. Putting the saved
  // file conf back would need the whole folder removed, this file included.
  r.work.Write("conf/notes.txt", "new since\n");
  auto snaps = git_->Snapshots(id);
  ASSERT_THAT(snaps, IsOk());
  ASSERT_EQ(snaps->size(), 1u);
  EXPECT_THAT(git_->Restore(ctx_, id, (*snaps)[0].ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.abort.stale",
                               "a file changed since the snapshot was taken"));
  EXPECT_EQ(r.work.Read("conf/notes.txt"), "new since\n");
  // The refusal comes before any removal: the pulled file is still there as well, so the restore
  // did not stop halfway.
  EXPECT_EQ(r.work.Read("conf/app.env"), "KEY=upstream\n");
}

// A repository of its own below an ignored folder in the way cannot be saved
// (its Git folder is never copied, nor written back): the pull is refused
// with its name before anything changes, whether or not other files stand
// beside it, and the nested repository keeps its commit and its uncommitted
// file.
TEST_F(ServiceSyncTest, PullRefusesWhatItCannotSaveNamingIt) {
  struct Case {
    std::string name;
    bool besideFile;  // cache/data.bin stands beside the nested repository
  } cases[] = {{"with a file beside it", true}, {"alone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Remotes r;
    r.work.CommitFile(".gitignore", "cache/\n", "ignore cache");
    r.work.Git({"push", "-q", "origin", "main"});
    // Work has just advanced origin's main, so the peer must catch up or its publish below would
    // be rejected as not a fast-forward.
    r.peer.Git({"pull", "-q", "origin", "main"});
    const std::string id = open(*git_, r.work.Root());
    // The length keeps the NUL in the content: 4 letters, NUL, CR and LF make 7.
    if (c.besideFile) r.work.Write("cache/data.bin", std::string("mine\0\r\n", 7));
    const std::string nested = r.work.Path("cache/nested");
    auto nestedGit = [&](const std::vector<std::string>& args) {
      return Trimmed(testing::RunGit(nested, args).Stdout);
    };
    std::filesystem::create_directories(nested);
    nestedGit({"init", "-q"});
    ASSERT_THAT(base::WriteFileAtomic(nested + "/kept.txt", "committed\n", 0644), IsOk());
    nestedGit({"add", "kept.txt"});
    // The nested repository has no identity configured, so one is passed for this single commit.
    nestedGit({"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "-m", "n"});
    const std::string nestedHead = nestedGit({"rev-parse", "HEAD"});
    // Guards the comparison further down: had the setup failed, both reads of HEAD would be empty
    // and would match each other.
    ASSERT_FALSE(nestedHead.empty());
    ASSERT_THAT(base::WriteFileAtomic(nested + "/draft.txt", "uncommitted\n", 0644), IsOk());
    const std::string before = r.work.Head();
    // The peer also has the ignore rule "cache/" by now, but the trailing slash limits it to
    // folders, so a plain file named cache can still be added and committed.
    r.publish("cache", "now a file\n");

    // Only the nested repository is named, by its folder: neither the files within it nor
    // data.bin, which could have been saved, appear in the message.
    EXPECT_THAT(git_->Pull(ctx_, request(id)),
                testing::HasCode(apperr::codes::GitSnapshot, "git.pull",
                                 "files the pull would overwrite could not be saved: "
                                 "cache/nested; nothing was pulled"));
    EXPECT_EQ(r.work.Head(), before);
    EXPECT_EQ(nestedGit({"rev-parse", "HEAD"}), nestedHead);
    EXPECT_EQ(base::ReadFile(nested + "/kept.txt").value_or(""), "committed\n");
    EXPECT_EQ(base::ReadFile(nested + "/draft.txt").value_or(""), "uncommitted\n");
    if (c.besideFile) {
      EXPECT_EQ(r.work.Read("cache/data.bin"), std::string("mine\0\r\n", 7));
    }
    auto snaps = git_->Snapshots(id);
    ASSERT_THAT(snaps, IsOk());
    // No snapshot remains either, also in the case where data.bin alone could have gone into one.
    EXPECT_TRUE(snaps->empty());
  }
}

// A FIFO or a socket in the way holds nothing a snapshot can keep: the pull
// is refused naming it, as it names a nested repository, whether it stands
// below a folder in the way or where an incoming file goes, and whatever
// else stands beside it.
TEST_F(ServiceSyncTest, PullRefusesASpecialFileInTheWayNamingIt) {
  auto fifo = [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; };
  auto socket = [](const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(addr.sun_path)) return false;
    // Copies the path without a terminator. The structure was zeroed and the path is shorter than
    // the field, so at least one zero byte is left to end it.
    std::copy(path.begin(), path.end(), addr.sun_path);
    // Binding is what creates the socket's entry in the file system. The entry outlives the
    // descriptor, so the descriptor can be closed at once and the socket file still stands in the
    // way.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bound;
  };
  struct Case {
    std::string name;
    std::string exclude;
    std::string file;                              // an ignored file beside it
    std::string special;                           // the entry that cannot be kept
    std::function<bool(const std::string&)> make;  // makes it
    std::vector<std::string> incoming;             // the files the peer publishes
  } cases[] = {
      {"a FIFO below a folder", "cache/", "cache/data.bin", "cache/pipe", fifo, {"cache"}},
      {"a socket deeper below", "cache/", "cache/data.bin", "cache/deep/sock", socket, {"cache"}},
      {"a FIFO where a file goes",
       "local.*",
       "local.env",
       "local.pipe",
       fifo,
       {"local.env", "local.pipe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Remotes r;
    const std::string id = open(*git_, r.work.Root());
    r.work.Write(".git/info/exclude", c.exclude + "\n");
    r.work.Write(c.file, "mine\n");
    std::filesystem::create_directories(r.work.Path(base::DirName(c.special)));
    // An entry that could not be made, such as a socket whose path is too long for its address,
    // ends the test here instead of letting a pull with nothing in the way be judged.
    ASSERT_TRUE(c.make(r.work.Path(c.special)));
    const std::string before = r.work.Head();
    // In the third case two files arrive, and of those in their way local.env could be saved but
    // local.pipe could not. One such entry refuses the whole pull, so local.env must keep its
    // content too.
    for (const std::string& f : c.incoming) r.publish(f, "theirs\n");

    EXPECT_THAT(git_->Pull(ctx_, request(id)),
                testing::HasCode(apperr::codes::GitSnapshot, "git.pull",
                                 "files the pull would overwrite could not be saved: " + c.special +
                                     "; nothing was pulled"));
    EXPECT_EQ(r.work.Head(), before);
    EXPECT_EQ(r.work.Read(c.file), "mine\n");
    struct stat sb {};
    // Looks at the entry itself without opening it; opening a FIFO to read would block until a
    // writer came.
    EXPECT_EQ(::lstat(r.work.Path(c.special).c_str(), &sb), 0);
    EXPECT_TRUE(S_ISFIFO(sb.st_mode) || S_ISSOCK(sb.st_mode));
    auto snaps = git_->Snapshots(id);
    ASSERT_THAT(snaps, IsOk());
    EXPECT_TRUE(snaps->empty());
  }
}

// The folders of an ignored folder in the way that hold nothing come back
// with the files, each with its own permission bits, also when they are all
// that stood there.
TEST_F(ServiceSyncTest, RestoreOfAPullBringsBackEmptyFoldersInTheWay) {
  struct Case {
    std::string name;
    std::vector<std::string> files;  // ignored files in the way
    std::vector<std::pair<std::string, std::filesystem::perms>> folders;  // empty ones
  } cases[] = {
      {"beside files",
       {"cache/data.bin", "cache/deep/more.bin"},
       {{"cache/empty", std::filesystem::perms(0750)},
        {"cache/deep/none", std::filesystem::perms(0700)}}},
      {"alone", {}, {{"cache/empty", std::filesystem::perms(0755)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Remotes r;
    const std::string id = open(*git_, r.work.Root());
    r.work.Write(".git/info/exclude", "cache/\n");
    for (const std::string& f : c.files) r.work.Write(f, "mine " + f);
    for (const auto& [folder, mode] : c.folders) {
      std::filesystem::create_directories(r.work.Path(folder));
      // Set in a separate step because create_directories gives new folders the default mode cut
      // down by the umask, which need not be the mode the case asks for.
      std::filesystem::permissions(r.work.Path(folder), mode);
    }
    r.publish("cache", "now a file\n");

    ASSERT_THAT(git_->Pull(ctx_, request(id)), IsOk());
    EXPECT_EQ(r.work.Read("cache"), "now a file\n");
    auto snaps = git_->Snapshots(id);
    ASSERT_THAT(snaps, IsOk());
    // One snapshot is expected even in the case "alone", where no file is saved and the empty
    // folder is all it has to record.
    ASSERT_EQ(snaps->size(), 1u);
    ASSERT_THAT(git_->Restore(ctx_, id, (*snaps)[0].ID), IsOk());
    for (const std::string& f : c.files) EXPECT_EQ(r.work.Read(f), "mine " + f);
    for (const auto& [folder, mode] : c.folders) {
      // Does not follow links, so a link to a folder would not pass for the folder itself.
      const auto st = std::filesystem::symlink_status(r.work.Path(folder));
      EXPECT_EQ(st.type(), std::filesystem::file_type::directory) << folder;
      // The mask leaves the nine read, write and execute bits, so a setgid bit inherited from a
      // parent folder does not disturb the comparison.
      EXPECT_EQ(st.permissions() & std::filesystem::perms::all, mode) << folder;
      EXPECT_TRUE(std::filesystem::is_empty(r.work.Path(folder))) << folder;
    }
  }
}

// The folders that lead to the saved files come back with their own
// permission bits, whatever the umask: a private folder stays closed to
// others, a shared one keeps its group bits and its setgid bit.
TEST_F(ServiceSyncTest, RestoreOfAPullBringsBackTheFoldersOfSavedFilesAsTheyWere) {
  const mode_t umask = ::umask(022);
  // The umask belongs to the whole process. The destructor puts the old value back on every way
  // out, including the early return of a failed ASSERT, so later tests are not affected.
  struct restoreUmask {
    mode_t old;
    ~restoreUmask() { ::umask(old); }
  } restore{umask};
  // Under umask 022 a folder created plainly gets 0777 less 022, that is 0755, which matches none
  // of these. Even asking for 0770 at creation would give 0750, so the group write bit of "shared"
  // has to be set after creation.
  const std::pair<std::string, mode_t> folders[] = {
      {"secret", 0700},
      {"shared", 02770},
      {"shared/team", 0750},
  };
  const std::string files[] = {"secret/key", "shared/team/notes.txt"};
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  r.work.Write(".git/info/exclude", "secret/\nshared/\n");
  for (const std::string& f : files) r.work.Write(f, "mine " + f);
  ASSERT_EQ(::chmod(r.work.Path("secret/key").c_str(), 0644), 0);
  // Runs after the files are written, since those writes create the folders, and lists a parent
  // before the folder inside it.
  for (const auto& [folder, mode] : folders) {
    ASSERT_EQ(::chmod(r.work.Path(folder).c_str(), mode), 0) << folder;
  }
  r.publish("secret", "now a file\n");
  r.publish("shared", "now a file\n");

  ASSERT_THAT(git_->Pull(ctx_, request(id)), IsOk());
  EXPECT_EQ(r.work.Read("secret"), "now a file\n");
  auto snaps = git_->Snapshots(id);
  ASSERT_THAT(snaps, IsOk());
  ASSERT_EQ(snaps->size(), 1u);
  ASSERT_THAT(git_->Restore(ctx_, id, (*snaps)[0].ID), IsOk());
  for (const std::string& f : files) EXPECT_EQ(r.work.Read(f), "mine " + f);
  for (const auto& [folder, mode] : folders) {
    struct stat sb {};
    ASSERT_EQ(::lstat(r.work.Path(folder).c_str(), &sb), 0) << folder;
    EXPECT_TRUE(S_ISDIR(sb.st_mode)) << folder;
    // The wider mask keeps the setgid bit: 02770 stays 02770, where 0777 would reduce it to 0770
    // and hide a lost bit.
    EXPECT_EQ(sb.st_mode & 07777, mode) << folder << std::oct << " is " << (sb.st_mode & 07777);
  }
}

// Nothing in the way: no snapshot, also where an incoming file replaces a
// folder that holds only tracked files.
TEST_F(ServiceSyncTest, PullOverNothingUntrackedSavesNothing) {
  Remotes r;
  r.work.CommitFile("docs/a.md", "a\n", "docs");
  r.work.Git({"push", "-q", "origin", "main"});
  r.peer.Git({"pull", "-q", "origin", "main"});
  // Removing the tracked file clears the folder docs in the peer, so that a file of that name can
  // be written. The removal is staged and goes out with the commit that publish makes.
  r.peer.Git({"rm", "-q", "docs/a.md"});
  const std::string id = open(*git_, r.work.Root());
  r.work.Write(".git/info/exclude", "*.log\n");
  // Ignored and untracked, but no incoming file needs its path, so it must neither be saved nor
  // touched.
  r.work.Write("build.log", "kept\n");
  r.publish("docs", "now a file\n");
  ASSERT_THAT(git_->Pull(ctx_, request(id)), IsOk());
  EXPECT_EQ(r.work.Read("build.log"), "kept\n");
  EXPECT_EQ(r.work.Read("docs"), "now a file\n");
  auto snaps = git_->Snapshots(id);
  ASSERT_THAT(snaps, IsOk());
  EXPECT_TRUE(snaps->empty());
}

TEST_F(ServiceSyncTest, PullWithoutUpstreamNeedsRemoteAndBranch) {
  Remotes r;
  // The new branch has no upstream, so a remote alone does not tell which branch to pull. Naming
  // both is enough, and solo then fast-forwards to the peer's commit on main.
  r.work.Git({"checkout", "-q", "-b", "solo"});
  const std::string id = open(*git_, r.work.Root());
  const std::string theirs = r.publish("theirs.txt", "theirs\n");

  EXPECT_THAT(git_->Pull(ctx_, request(id, "origin")),
              testing::HasCode("validation", "git.pull", "no upstream branch"));
  ASSERT_FALSE(git_->Pull(ctx_, request(id, "origin", "main")));
  EXPECT_EQ(r.work.Head(), theirs);
}

TEST_F(ServiceSyncTest, PushesTheCurrentBranch) {
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  const std::string head = r.work.CommitFile("notes.txt", "notes\n", "notes");
  logLines();
  ASSERT_FALSE(git_->Push(ctx_, request(id)));
  EXPECT_EQ(r.originTip("main"), head);
  // A false value shows as nothing after "setUpstream=" in the text line, so the attribute is read
  // from the record itself to tell that it is there and false.
  EXPECT_FALSE(testing::AttrOf<bool>(log_.handler->Records().back(), "setUpstream"));
  EXPECT_EQ(lastLogLine(), "INFO push completed remote=origin branch=main setUpstream=");
}

TEST_F(ServiceSyncTest, PushOfABranchWithoutUpstreamNeedsSetUpstream) {
  Remotes r;
  r.work.Git({"checkout", "-q", "-b", "feature"});
  const std::string head = r.work.CommitFile("feature.txt", "feature\n", "feature");
  const std::string id = open(*git_, r.work.Root());

  EXPECT_THAT(git_->Push(ctx_, request(id)),
              testing::HasCode("validation", "git.push", "branch has no upstream"));
  EXPECT_EQ(r.originTip("feature"), "");

  // Remote and branch stay empty even here: the service settles on origin and the current branch,
  // and the checks below confirm both.
  ASSERT_FALSE(git_->Push(ctx_, request(id, "", "", /*setUpstream=*/true)));
  EXPECT_EQ(r.originTip("feature"), head);
  EXPECT_TRUE(testing::AttrOf<bool>(log_.handler->Records().back(), "setUpstream"));
  // This expression resolves only when the branch has a configured upstream, so it tests what the
  // push recorded and not just that the commit arrived.
  EXPECT_EQ(Trimmed(r.work.Git({"rev-parse", "--abbrev-ref", "feature@{upstream}"})),
            "origin/feature");
}

TEST_F(ServiceSyncTest, EmptyBranchPushesTheCurrentBranchNotItsUpstreamName) {
  Remotes r;
  const std::string published = r.originTip("main");
  // The local name and the upstream name differ on purpose. A push that followed the upstream
  // would move main on origin, which the last check rules out.
  r.work.Git({"checkout", "-q", "-b", "local-name", "--track", "origin/main"});
  const std::string head = r.work.CommitFile("local.txt", "local\n", "local");
  const std::string id = open(*git_, r.work.Root());

  ASSERT_FALSE(git_->Push(ctx_, request(id)));
  EXPECT_EQ(r.originTip("local-name"), head);
  EXPECT_EQ(r.originTip("main"), published);
}

TEST_F(ServiceSyncTest, DetachedHeadPushesTheBranchRecordedAtOpen) {
  Remotes r;
  const std::string head = r.work.CommitFile("notes.txt", "notes\n", "notes");
  const std::string id = open(*git_, r.work.Root());
  r.work.Git({"checkout", "-q", "--detach"});
  // Moves the detached HEAD past main, so the tip on origin tells which of the two was pushed: it
  // must be main's commit, not this one.
  r.work.CommitFile("detached.txt", "detached\n", "detached");

  ASSERT_FALSE(git_->Push(ctx_, request(id, "origin")));
  EXPECT_EQ(r.originTip("main"), head);

  // A new service first sees the repository while HEAD is detached, so it has no branch recorded
  // at open to fall back on and must refuse, even with the remote named.
  auto reopened = Git::NewGit(nullptr, nullptr, {});
  const std::string detachedID = open(*reopened, r.work.Root());
  EXPECT_THAT(reopened->Push(ctx_, request(detachedID, "origin")),
              testing::HasCode("validation", "git.push", "no branch to push"));
}

TEST_F(ServiceSyncTest, PushesHeadToANamedBranchAndDeletesIt) {
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  r.work.Git({"checkout", "-q", "--detach"});
  const std::string head = r.work.CommitFile("release.txt", "release\n", "release");
  logLines();

  // Blanks around the names are trimmed here, and the log shows them trimmed. Pull differs: the
  // table in the next test expects " main" to be refused.
  ASSERT_FALSE(git_->PushBranch(ctx_, id, " origin ", " release ", {}));
  EXPECT_EQ(r.originTip("release"), head);
  EXPECT_EQ(lastLogLine(), "INFO pushed HEAD to remote branch remote=origin branch=release");
  EXPECT_THAT(git_->PushBranch(ctx_, id, "origin", " ", {}),
              testing::HasCode("validation", "git.push.branch", "remote and branch are required"));

  EXPECT_THAT(git_->DeleteRemoteBranch(ctx_, id, "origin", ""),
              testing::HasCode("validation", "git.push.delete-branch", "missing remote or branch"));
  ASSERT_FALSE(git_->DeleteRemoteBranch(ctx_, id, " origin ", " release "));
  EXPECT_EQ(r.originTip("release"), "");
  // Holds the deletion alone: the earlier look drained the push line, and the two refused calls in
  // between logged nothing.
  EXPECT_EQ(logLines(),
            std::vector<std::string>{"INFO remote branch deleted remote=origin branch=release"});
}

// Every name that git would read as an option, or that would turn a refspec
// into a deletion or a forced update, is refused before any Git runs.
TEST_F(ServiceSyncTest, RefusesOptionLikeNamesAndRefspecsEverywhere) {
  using Call = std::function<base::Err(SyncAPI&, const std::string&)>;
  // A local name lets the closures below copy the context by [=]; naming the member there would
  // capture the fixture pointer instead.
  const base::Context& ctx = ctx_;
  // Each of these helpers returns a closure that holds its own copies of the names, because the
  // parameters are gone once the helper has returned.
  auto fetch = [&](std::string remote) -> Call {
    return [=](SyncAPI& g, const std::string& id) { return g.Fetch(ctx, request(id, remote)); };
  };
  auto pull = [&](std::string remote, std::string branch) -> Call {
    return
        [=](SyncAPI& g, const std::string& id) { return g.Pull(ctx, request(id, remote, branch)); };
  };
  auto push = [&](std::string remote, std::string branch) -> Call {
    return [=](SyncAPI& g, const std::string& id) {
      // Asks to set the upstream, so a missing upstream cannot be the cause of the refusal and the
      // names alone decide.
      return g.Push(ctx, request(id, remote, branch, true));
    };
  };
  auto pushBranch = [&](std::string remote, std::string branch) -> Call {
    return [=](SyncAPI& g, const std::string& id) {
      return g.PushBranch(ctx, id, remote, branch, {});
    };
  };
  auto deleteBranch = [&](std::string remote, std::string branch) -> Call {
    return [=](SyncAPI& g, const std::string& id) {
      return g.DeleteRemoteBranch(ctx, id, remote, branch);
    };
  };
  // Pairs a call with the operation and message it must fail with. As refspecs, "main:victim" in a
  // pull would write a local branch victim, and ":main" in a push would delete main on origin.
  // Pull is also given names with blanks and a control character.
  struct Case {
    std::string name;
    Call call;
    std::string op, msg;
  } cases[] = {
      {"fetch remote", fetch("--upload-pack=touch pwned"), "git.fetch", "invalid remote"},
      {"fetch tags remote",
       [&](SyncAPI& g, const std::string& id) { return g.FetchTags(ctx, id, " -x"); },
       "git.fetch-tags", "invalid remote"},
      {"prune remote",
       [&](SyncAPI& g, const std::string& id) { return g.PruneRemote(ctx, id, "-x"); },
       "git.remote.prune", "invalid remote"},
      {"pull remote", pull("-x", "main"), "git.pull", "invalid remote or branch"},
      {"pull branch", pull("origin", "--rebase"), "git.pull", "invalid remote or branch"},
      {"pull refspec", pull("origin", "main:main"), "git.pull", "invalid remote or branch"},
      {"pull forced", pull("origin", "+main"), "git.pull", "invalid remote or branch"},
      {"pull moving a local branch", pull("origin", "main:victim"), "git.pull",
       "invalid remote or branch"},
      {"pull rewinding a local branch", pull("origin", "+x:release"), "git.pull",
       "invalid remote or branch"},
      {"pull blank inside", pull("origin", "ma in"), "git.pull", "invalid remote or branch"},
      {"pull padded", pull("origin", " main"), "git.pull", "invalid remote or branch"},
      {"pull control character", pull("origin", "main\x1b[2J"), "git.pull",
       "invalid remote or branch"},
      {"push remote", push("--receive-pack=x", "main"), "git.push", "invalid remote or branch"},
      {"push branch", push("origin", "-f"), "git.push", "invalid remote or branch"},
      {"push refspec", push("origin", "main:refs/heads/other"), "git.push",
       "invalid remote or branch"},
      {"push forced", push("origin", "+main"), "git.push", "invalid remote or branch"},
      {"push HEAD remote", pushBranch("-x", "main"), "git.push.branch", "invalid remote or branch"},
      {"push HEAD branch", pushBranch("origin", "-f"), "git.push.branch",
       "invalid remote or branch"},
      {"push HEAD deleting", pushBranch("origin", ":main"), "git.push.branch",
       "invalid remote or branch"},
      {"push HEAD forced", pushBranch("origin", "+main"), "git.push.branch",
       "invalid remote or branch"},
      {"delete remote", deleteBranch("-x", "main"), "git.push.delete-branch",
       "invalid remote or branch"},
      {"delete branch", deleteBranch("origin", "--all"), "git.push.delete-branch",
       "invalid remote or branch"},
  };
  Remotes r;
  const std::string id = open(*git_, r.work.Root());
  const std::string published = r.originTip("main");
  // Opening may have run Git already, so the present number of recorded outputs is the baseline,
  // not zero.
  const size_t commands = git_->Output(ctx_, id, 0)->size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(c.call(*git_, id), testing::HasCode("validation", c.op, c.msg));
    // Checked after each call against the same baseline, so a command that ran despite the refusal
    // is reported under the case that caused it.
    EXPECT_EQ(git_->Output(ctx_, id, 0)->size(), commands) << "git ran";
  }
  EXPECT_EQ(r.originTip("main"), published);
  EXPECT_EQ(r.originTip("other"), "");
  // These are the destinations named in the refused refspecs; their absence shows that no pull
  // wrote a local branch.
  EXPECT_EQ(Remotes::ref(r.work, "refs/heads/victim"), "");
  EXPECT_EQ(Remotes::ref(r.work, "refs/heads/release"), "");
}

}  // namespace
}  // namespace larkspire::service
