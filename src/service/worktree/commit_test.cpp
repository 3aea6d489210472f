/*
 * Runs real commits in temporary repositories and compares what the service returns with what git
 * itself reports afterwards. Most tests share a fixture whose helpers write an identity, open the
 * repository and fill in a request. The signing and journal tests build their own service instead,
 * because they need a settings store or a database. Files are usually changed and staged from
 * outside the service, so its command log and counters show only its own work. Order matters
 * throughout: hooks, configuration and environment have to be in place before the commit that
 * should meet them.
 */
#include "service/worktree/commit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "config/store.h"
#include "git/runner.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/coded_error.h"
#include "testing/fake_exec.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

// Writes to the repository's own configuration, which is where ensureCommitIdentity looks. The
// name differs on purpose from the GIT_COMMITTER_* identity seen in the sign-off test, so the two
// sources can be told apart.
void configureIdentity(const testing::TempRepo& repo) {
  repo.Git({"config", "user.name", "Tester"});
  repo.Git({"config", "user.email", "tester@example.com"});
}

// Gives one path per line with a trailing newline, so a single staged file reads "b.txt\n" and an
// index equal to HEAD reads as the empty string.
std::string staged(const testing::TempRepo& repo) {
  return repo.Git({"diff", "--cached", "--name-only"});
}

// Trims both ends because Commit appends a newline to the message and git log prints another;
// inner blank lines stay and are compared exactly.
std::string storedMessage(const testing::TempRepo& repo) {
  return std::string(base::TrimSpace(repo.Git({"log", "-1", "--format=%B"})));
}

// The members depend on each other in declaration order: the service is built with the logger of
// log_, and git_ is taken from the service. Moving log_ or svc_ further down would use a member
// before it is constructed.
class ServiceCommitTest : public ::testing::Test {
 protected:
  // Opens repo for git_, with the identity the commit check asks for unless
  // told otherwise.
  std::string open(const testing::TempRepo& repo, bool identity = true) {
    if (identity) configureIdentity(repo);
    auto opened = git_->Open(ctx_, repo.Root());
    // A failed open is recorded without stopping the helper, which then returns an empty ID rather
    // than reading a value that is not there.
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  // Takes the request by value and overwrites RepoID and Message, so callers set only the flags
  // they care about and can pass the same request again.
  base::Result<model::Commit> commit(const std::string& id, std::string message,
                                     model::CommitRequest req = {}) {
    req.RepoID = id;
    req.Message = std::move(message);
    return git_->Commit(ctx_, req);
  }

  base::Context ctx_ = base::Context::Background();
  testing::RecordingLogger log_;
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
};

// Commit trims only the two ends of the message; git cleans up the inner lines. For "tidy up \t
// \nsecond line" the blanks before the line break are still there when git gets the text, so the
// subject "tidy up" can only come from reading back the stored message.
TEST_F(ServiceCommitTest, ReturnsTheCommitAsGitStoredIt) {
  struct Case {
    std::string name, message, subject, stored;
  } cases[] = {
      {"surrounding blank lines", "\n\n  fix crash\n\nbody text\n\n", "fix crash",
       "fix crash\n\nbody text"},
      {"lines starting with a hash are kept", "#42 fix crash\n\n# not a comment", "#42 fix crash",
       "#42 fix crash\n\n# not a comment"},
      {"trailing blanks of the subject", "tidy up \t \nsecond line", "tidy up",
       "tidy up\nsecond line"},
      {"one line", "single", "single", "single"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository per case makes this the root commit. The staged diff is then taken against
    // an empty tree, and a.txt alone gives Files = 1.
    testing::TempRepo repo;
    const std::string id = open(repo);
    repo.Write("a.txt", "a\n");
    repo.Git({"add", "a.txt"});

    ASSERT_OK_AND_ASSIGN(auto made, commit(id, c.message));
    EXPECT_EQ(made.Hash, repo.Head());
    EXPECT_EQ(made.Short, base::TrimSpace(repo.Git({"rev-parse", "--short", "HEAD"})));
    EXPECT_EQ(made.Subject, c.subject);
    EXPECT_EQ(made.Files, 1);
    EXPECT_EQ(storedMessage(repo), c.stored);
    EXPECT_EQ(made.Message, c.stored);
  }
}

TEST_F(ServiceCommitTest, StageAllCommitsEveryKindOfChange) {
  testing::TempRepo repo;
  repo.Write("keep.txt", "1\n");
  repo.Write("gone.txt", "x\n");
  repo.Commit("base");
  const std::string id = open(repo);
  repo.Write("keep.txt", "2\n");
  ASSERT_EQ(::unlink(repo.Path("gone.txt").c_str()), 0);
  // The space in the folder name shows that records are split at NUL and not at white space. The
  // content differs from that of gone.txt, so git reports a deletion and an addition instead of
  // one rename, and the count is 1 changed + 1 deleted + 1 new = 3.
  repo.Write("new dir/new.txt", "n\n");

  model::CommitRequest req;
  req.StageAll = true;
  ASSERT_OK_AND_ASSIGN(auto made, commit(id, "everything", req));
  EXPECT_EQ(made.Files, 3);
  EXPECT_EQ(repo.Git({"show", "--format=", "--name-status", "HEAD"}),
            "D\tgone.txt\nM\tkeep.txt\nA\tnew dir/new.txt\n");
  // Empty porcelain output means that nothing was left behind, neither staged nor untracked.
  EXPECT_EQ(repo.Git({"status", "--porcelain"}), "");
}

// The message is trimmed to nothing and refused before the write lock is taken or a command is
// started. The file is staged first, so an empty index cannot be the reason for the refusal.
TEST_F(ServiceCommitTest, BlankMessageIsRefusedBeforeGitRuns) {
  testing::TempRepo repo;
  const std::string id = open(repo);
  repo.Write("a.txt", "a\n");
  repo.Git({"add", "a.txt"});

  auto made = commit(id, " \n\t\n ");
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error(),
              testing::HasCode("validation", "git.commit", "commit message is required"));
  // The "git add" above ran outside the service, so it does not appear here; an entry would mean
  // that Commit had run git before looking at the message.
  auto log = git_->Output(ctx_, id, 0);
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->empty());
}

TEST_F(ServiceCommitTest, EmptyIndexIsRefusedUnlessAmending) {
  testing::TempRepo repo;
  const std::string first = repo.CommitFile("a.txt", "a\n", "first");
  const std::string second = repo.CommitFile("a.txt", "b\n", "second");
  const std::string id = open(repo);

  auto refused = commit(id, "nothing here");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), testing::HasCode("validation", "git.commit", "nothing staged"));
  EXPECT_EQ(repo.Head(), second);

  // The same empty index is accepted for an amend, because rewording a commit needs no staged
  // change.
  model::CommitRequest req;
  req.Amend = true;
  ASSERT_OK_AND_ASSIGN(auto amended, commit(id, "second, reworded", req));
  // Files counts what was staged against the old HEAD, not what the amended commit contains, so a
  // pure rewording reports 0.
  EXPECT_EQ(amended.Files, 0);
  EXPECT_EQ(amended.Subject, "second, reworded");
  EXPECT_NE(amended.Hash, second);
  // The amend replaces the second commit rather than adding a third: the parent is still the first
  // commit and the tree is unchanged, while the hash differs because the message does.
  EXPECT_EQ(base::TrimSpace(repo.Git({"rev-parse", "HEAD^"})), first);
  EXPECT_EQ(repo.Git({"rev-parse", "HEAD^{tree}"}), repo.Git({"rev-parse", second + "^{tree}"}));
}

// Git signs off as the committer, and GIT_COMMITTER_NAME and GIT_COMMITTER_EMAIL win over
// user.name and user.email. That is why the trailer does not say "Tester".
TEST_F(ServiceCommitTest, SignoffAddsTheTrailer) {
  testing::TempRepo repo;
  const std::string id = open(repo);
  repo.Write("a.txt", "a\n");
  model::CommitRequest req;
  req.StageAll = true;
  req.Signoff = true;

  auto made = commit(id, "signed off", req);
  ASSERT_THAT(made, IsOk());
  EXPECT_EQ(storedMessage(repo),
            "signed off\n\nSigned-off-by: Test Committer <committer@example.com>");
}

TEST_F(ServiceCommitTest, RejectingHookStopsTheCommitUnlessSkipped) {
  struct Case {
    std::string name;
    bool noVerify;
  } cases[] = {{"hook runs", false}, {"hook skipped", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    const std::string base = repo.CommitFile("a.txt", "a\n", "base");
    // Installed after the base commit, so the hook meets only the commit under test. It exits with
    // 1, which makes git give up before HEAD moves.
    testing::FakeExecutable(repo.Path(".git/hooks"), "pre-commit",
                            "echo 'pre-commit hook failed: lint errors' >&2\nexit 1");
    const std::string id = open(repo);
    repo.Write("b.txt", "b\n");
    model::CommitRequest req;
    req.StageAll = true;
    req.NoVerify = c.noVerify;

    auto made = commit(id, "with hook", req);
    if (c.noVerify) {
      ASSERT_THAT(made, IsOk());
      EXPECT_EQ(made->Hash, repo.Head());
      continue;
    }
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error(), testing::HasCode("git_hook", "git.commit", ""));
    EXPECT_EQ(repo.Head(), base);
    // What StageAll staged stays staged.
    EXPECT_EQ(staged(repo), "b.txt\n");
  }
}

// Git prints no words of its own when a hook refuses: whatever the hook
// says, the refusal is the hook's, and its text stays with the error.
TEST_F(ServiceCommitTest, AHookThatFailsIsTheCauseWhateverItSays) {
  struct Case {
    std::string name;
    std::string hook;  // the hook that runs
    std::string says;  // what the hook prints
    int exit;
    bool locked;  // the index is locked, so the commit fails before any hook
    std::string code;
  } cases[] = {
      {"pre-commit with its own words", "pre-commit", "lint: trailing space", 1, false, "git_hook"},
      {"pre-commit silent", "pre-commit", "", 3, false, "git_hook"},
      {"commit-msg", "commit-msg", "subject too long", 1, false, "git_hook"},
      {"a hook that passes, a commit that fails", "pre-commit", "", 0, true, "git_locked"},
  };
  // The code must follow from whether a hook refused and not from its wording: a silent exit 3 is
  // still git_hook, while a hook that passes must not take the blame for a locked index.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    const std::string base = repo.CommitFile("a.txt", "a\n", "base");
    testing::FakeExecutable(repo.Path(".git/hooks"), c.hook,
                            "printf '%s' '" + c.says + "' >&2\nexit " + std::to_string(c.exit));
    const std::string id = open(repo);
    repo.Write("b.txt", "b\n");
    model::CommitRequest req;
    req.StageAll = true;
    // The file is staged before the lock is created, and StageAll is switched off. Otherwise the
    // service's own "git add" would hit the lock first and fail under "git.commit.stage" instead
    // of "git.commit".
    if (c.locked) {
      repo.Git({"add", "b.txt"});
      repo.Write(".git/index.lock", "");
      req.StageAll = false;
    }

    auto made = commit(id, "with hook", req);
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error(), testing::HasCode(c.code, "git.commit", ""));
    EXPECT_EQ(repo.Head(), base);
    // Finds the command's own error inside the coded one, to show that wrapping keeps the hook's
    // text. For the silent cases the search is for an empty string, which is found at once, so
    // there only the presence of the command error is checked.
    auto ce = base::As<git::CommandError>(made.error());
    ASSERT_TRUE(ce);
    EXPECT_NE(ce->Stderr.find(c.says), std::string::npos) << ce->Stderr;
  }
}

TEST_F(ServiceCommitTest, MissingIdentityFailsBeforeAnythingIsStaged) {
  // Git prefers these variables to its configuration. They stay out of the environment until the
  // test ends, so they cannot stand in for the identity that a case leaves out.
  testing::ScopedEnv authorName("GIT_AUTHOR_NAME", nullptr);
  testing::ScopedEnv authorEmail("GIT_AUTHOR_EMAIL", nullptr);
  testing::ScopedEnv committerName("GIT_COMMITTER_NAME", nullptr);
  testing::ScopedEnv committerEmail("GIT_COMMITTER_EMAIL", nullptr);
  testing::TempDir global;
  const std::string globalIdentity = global.Join("identity");
  ASSERT_FALSE(base::WriteFileAtomic(globalIdentity,
                                     "[user]\n\tname = Global\n\temail = global@example.com\n"));

  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> config;  // local config commands
    bool globalConfig;
    bool ok;
  } cases[] = {
      {"none configured", {}, false, false},
      {"only a name", {{"config", "user.name", "Tester"}}, false, false},
      {"an empty e-mail",
       {{"config", "user.name", "Tester"}, {"config", "user.email", ""}},
       false,
       false},
      {"a blank name",
       {{"config", "user.name", "  "}, {"config", "user.email", "tester@example.com"}},
       false,
       false},
      {"repository identity",
       {{"config", "user.name", "Tester"}, {"config", "user.email", "tester@example.com"}},
       false,
       true},
      {"global identity", {}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    for (const auto& args : c.config) repo.Git(args);
    // Declared inside the loop so that the variable is put back at the end of the iteration. Were
    // it to outlive the case, later rows would find the global identity too.
    std::optional<testing::ScopedEnv> globalEnv;
    if (c.globalConfig) globalEnv.emplace("GIT_CONFIG_GLOBAL", globalIdentity.c_str());
    const std::string id = open(repo, /*identity=*/false);
    repo.Write("a.txt", "a\n");
    model::CommitRequest req;
    req.StageAll = true;

    auto made = commit(id, "who am I", req);
    if (c.ok) {
      ASSERT_THAT(made, IsOk());
      continue;
    }
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error(),
                testing::HasCode("git_identity", "git.commit", "missing user.name or user.email"));
    // StageAll was asked for, yet the index is still empty: the identity check comes before "git
    // add", so a refused commit leaves the user's staging as it was.
    EXPECT_EQ(staged(repo), "");
  }
}

// A commit reads its settings once, and again only when they changed: an
// identity removed in a terminal between two commits stops the second.
TEST_F(ServiceCommitTest, ReadsTheSettingsOnceUntilTheyChange) {
  testing::TempRepo repo;
  const std::string id = open(repo);
  auto st = svc_.repos().state(id);
  ASSERT_TRUE(st);
  // Opening the repository may run commands as well, so the test compares differences from this
  // point instead of totals.
  const uint64_t before = (*st)->commandsRun();
  repo.Write("a.txt", "a\n");
  repo.Git({"add", "a.txt"});
  ASSERT_THAT(commit(id, "first"), IsOk());
  // The settings, the staged paths, the commit and its new HEAD.
  EXPECT_EQ((*st)->commandsRun() - before, 4u);

  const uint64_t second = (*st)->commandsRun();
  repo.Write("a.txt", "b\n");
  repo.Git({"add", "a.txt"});
  ASSERT_THAT(commit(id, "second"), IsOk());
  EXPECT_EQ((*st)->commandsRun() - second, 3u) << "the settings were read already";

  // Changed by a separate git process, so the service is not told. The next commit has to notice
  // that the configuration is different and read it again instead of trusting the values it kept.
  repo.Git({"config", "--unset", "user.email"});
  testing::ScopedEnv authorEmail("GIT_AUTHOR_EMAIL", nullptr);
  repo.Write("a.txt", "c\n");
  repo.Git({"add", "a.txt"});
  auto third = commit(id, "third");
  ASSERT_FALSE(third);
  EXPECT_THAT(third.error(),
              testing::HasCode("git_identity", "git.commit", "missing user.name or user.email"));
}

TEST_F(ServiceCommitTest, SigningFollowsTheRepositoryThenTheSettings) {
  // The rows cover three repository values (yes, false, unset) times setting on or off times key
  // given or blank, 12 in all. When the repository has a value, commitSigning returns a blank key,
  // so "YES" with "settings-key" still gives a bare "-S" and git picks "repo-key". Only an unset
  // value lets the settings through, and " settings-key " then arrives trimmed as
  // "-Ssettings-key".
  struct Case {
    std::string name;
    std::optional<std::string> gpgsign;  // the repository's commit.gpgsign
    bool commitSign;                     // the settings
    std::string signingKey;
    bool signs;
    std::string argument;  // what the commit command gets
    std::string key;       // the key git hands to the signing program
  } cases[] = {
      {"repository yes, settings on with key", "YES", true, "settings-key", true, "-S", "repo-key"},
      {"repository yes, settings on", "YES", true, "", true, "-S", "repo-key"},
      {"repository yes, settings off with key", "YES", false, "settings-key", true, "-S",
       "repo-key"},
      {"repository yes, settings off", "YES", false, "", true, "-S", "repo-key"},
      {"repository false, settings on with key", "false", true, "settings-key", false, "", ""},
      {"repository false, settings on", "false", true, "", false, "", ""},
      {"repository false, settings off with key", "false", false, "settings-key", false, "", ""},
      {"repository false, settings off", "false", false, "", false, "", ""},
      {"unset, settings on with key", std::nullopt, true, " settings-key ", true, "-Ssettings-key",
       "settings-key"},
      {"unset, settings on", std::nullopt, true, "", true, "-S", "repo-key"},
      {"unset, settings off with key", std::nullopt, false, "settings-key", false, "", ""},
      {"unset, settings off", std::nullopt, false, "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    auto store = config::Store::Open(dir.Join("settings.json")).Store;
    ASSERT_TRUE(store);
    // The callback returns an empty error to accept the change, and the outer check makes sure
    // that saving it worked too.
    ASSERT_FALSE(store
                     ->Update([&](config::Settings& s) {
                       s.Git.CommitSign = c.commitSign;
                       s.Git.SigningKey = c.signingKey;
                       return base::Err();
                     })
                     .Err);
    // Signs nothing: records the key it was asked for and hands back a
    // signature git accepts.
    const std::string calls = dir.Join("gpg-calls");
    // The script reads its input to the end so that git can finish writing the commit to it. Git
    // looks for the SIG_CREATED status line on standard error before it accepts a signature, and
    // takes the signature itself from standard output.
    const std::string gpg = testing::FakeExecutable(
        dir.Path(), "fake-gpg",
        "printf '%s\\n' \"$*\" >> '" + calls +
            "'\n"
            "cat >/dev/null\n"
            "echo '[GNUPG:] SIG_CREATED D 1 8 00 1700000000 0123456789ABCDEF' >&2\n"
            "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nZmFrZQ==\\n-----END PGP "
            "SIGNATURE-----\\n'");
    testing::TempRepo repo;
    configureIdentity(repo);
    repo.Git({"config", "gpg.program", gpg});
    // Differs from the key in the settings, so the recorded call tells which of the two was used.
    repo.Git({"config", "user.signingkey", "repo-key"});
    if (c.gpgsign) repo.Git({"config", "commit.gpgsign", *c.gpgsign});
    // The fixture's service was not built with this store, so the case needs one of its own.
    auto git = Git::NewGit(store, nullptr, {});
    ASSERT_OK_AND_ASSIGN(auto opened, git->Open(ctx_, repo.Root()));
    repo.Write("a.txt", "a\n");
    model::CommitRequest req;
    req.RepoID = opened.ID;
    req.Message = "maybe signed";
    req.StageAll = true;

    auto made = git->Commit(ctx_, req);
    ASSERT_THAT(made, IsOk());
    // Looks for the signature header in the raw commit object. The line break in front ties the
    // match to the start of a line.
    const bool signedObject =
        repo.Git({"cat-file", "commit", "HEAD"}).find("\ngpgsig ") != std::string::npos;
    EXPECT_EQ(signedObject, c.signs);

    auto log = git->Output(ctx_, opened.ID, 0);
    ASSERT_TRUE(log);
    // StageAll and the checks leave other commands in the log, so the commit is found by its first
    // argument and not by its position.
    auto commitCmd = std::find_if(log->begin(), log->end(), [](const model::CommandRecord& r) {
      return !r.Args.empty() && r.Args.front() == "commit";
    });
    ASSERT_NE(commitCmd, log->end());
    auto sign = std::find_if(commitCmd->Args.begin(), commitCmd->Args.end(),
                             [](const std::string& a) { return a.starts_with("-S"); });
    // A command without "-S" compares as the empty string, which is what the unsigned rows expect.
    EXPECT_EQ(sign == commitCmd->Args.end() ? "" : *sign, c.argument);

    auto gpgCalls = base::ReadFile(calls);
    if (c.signs) {
      ASSERT_THAT(gpgCalls, IsOk());
      // Git passes the key as the last argument of the signing program, so the end of the recorded
      // line is enough.
      EXPECT_TRUE(gpgCalls->ends_with(" " + c.key + "\n")) << *gpgCalls;
    } else {
      // The file is created by the first call of the script, so failing to read it proves that the
      // signing program was not started.
      EXPECT_FALSE(gpgCalls);
    }
  }
}

TEST(ServiceCommitJournalTest, AmendIsRecordedAsARewrite) {
  const base::Context ctx = base::Context::Background();
  testing::TempDir dir;
  ASSERT_OK_AND_ASSIGN(auto db, store::DB::Open(ctx, dir.Join("app.db")));
  testing::RecordingLogger log;
  auto git = Git::NewGit(nullptr, db, log.logger);

  struct Case {
    std::string name;
    bool rootCommit;
  } cases[] = {{"amend of a later commit", false}, {"amend of the root commit", true}};
  // Both cases share one database and one service; the journal is asked for by repository ID,
  // which keeps their entries apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    configureIdentity(repo);
    const std::string base = repo.CommitFile("a.txt", "a\n", "base");
    // For the root commit there is no parent to resolve, so Commit has no old base to journal the
    // amend against. In the other case "base" is that parent.
    const std::string oldTip = c.rootCommit ? base : repo.CommitFile("b.txt", "b\n", "tip");
    ASSERT_OK_AND_ASSIGN(auto opened, git->Open(ctx, repo.Root()));
    repo.Write("c.txt", "c\n");
    // Drops what opening the repository logged, so the count below covers the amend alone.
    log.handler->TakeLines();

    model::CommitRequest req;
    req.RepoID = opened.ID;
    req.Message = "amended";
    req.Amend = true;
    req.StageAll = true;
    ASSERT_OK_AND_ASSIGN(auto made, git->Commit(ctx, req));
    // Only c.txt was staged on top of the old tip. In the first case the amended commit also holds
    // b.txt, which is not counted.
    EXPECT_EQ(made.Files, 1);
    auto records = log.handler->Records();
    ASSERT_EQ(records.size(), 1u);  // no warning of the journal
    EXPECT_EQ(records[0].Message, "commit created");
    EXPECT_TRUE(testing::AttrOf<bool>(records[0], "amend"));

    ASSERT_OK_AND_ASSIGN(auto journal, db->ListRewrites(ctx, opened.ID, 0));
    if (c.rootCommit) {
      EXPECT_TRUE(journal.empty());
      continue;
    }
    ASSERT_EQ(journal.size(), 1u);
    const model::Rewrite& r = journal.front();
    EXPECT_EQ(r.RepoID, opened.ID);
    EXPECT_EQ(r.Kind, "amend");
    EXPECT_EQ(r.OldBase, base);
    EXPECT_EQ(r.OldTip, oldTip);
    // An amend keeps its parent, so the old and the new base are the same commit and only the tip
    // moves.
    EXPECT_EQ(r.NewBase, base);
    EXPECT_EQ(r.NewTip, made.Hash);
    EXPECT_FALSE(r.CreatedAt.IsZero());
  }
}

TEST_F(ServiceCommitTest, LogsTheCreatedCommit) {
  testing::TempRepo repo;
  const std::string id = open(repo);
  repo.Write("a.txt", "a\n");
  repo.Write("b.txt", "b\n");
  model::CommitRequest req;
  req.StageAll = true;
  log_.handler->TakeLines();

  ASSERT_OK_AND_ASSIGN(auto made, commit(id, "two files", req));
  auto records = log_.handler->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Level, logging::Level::Info);
  EXPECT_EQ(records[0].Message, "commit created");
  EXPECT_EQ(testing::AttrOf<std::string>(records[0], "short"), made.Short);
  // The attribute is read as int64_t because that is the type Commit logs the count with.
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "files"), 2);
  EXPECT_FALSE(testing::AttrOf<bool>(records[0], "amend"));
}

TEST_F(ServiceCommitTest, RecentMessagesNewestFirst) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "1\n", "one");
  repo.CommitFile("a.txt", "2\n", "two\n\nwith a body");
  repo.CommitFile("a.txt", "3\n", "three");
  const std::string id = open(repo);

  EXPECT_THAT(git_->RecentMessages(ctx_, id, 2),
              IsOkAndHolds(std::vector<std::string>{"three", "two\n\nwith a body"}));

  // Both 0 and 50 end up as a limit of 20. With three commits the result would look the same under
  // a larger limit, so the test also reads the argument that git was given.
  for (int64_t count : {0, 50}) {
    SCOPED_TRACE(count);
    ASSERT_OK_AND_ASSIGN(auto all, git_->RecentMessages(ctx_, id, count));
    EXPECT_EQ(all.size(), 3u);
    auto log = git_->Output(ctx_, id, 1);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->front().Args.at(1), "-n20");
  }

  // A folder without a repository gives an empty list and no error, since RecentMessages returns
  // before it runs git.
  testing::TempDir plain;
  ASSERT_OK_AND_ASSIGN(auto opened, git_->Open(ctx_, plain.Path()));
  ASSERT_OK_AND_ASSIGN(auto none, git_->RecentMessages(ctx_, opened.ID, 5));
  EXPECT_TRUE(none.empty());
}

TEST_F(ServiceCommitTest, CommitTemplateReadsTheConfiguredFile) {
  testing::TempRepo repo;
  const std::string id = open(repo);
  testing::TempDir outside;
  // templatePath expands "~/" from the same variable, so the file written below it is the one the
  // service will find.
  const std::string home = ::getenv("HOME");
  // 100 KiB is above the 64 KiB cap, so reading must stop after 65536 bytes and return that much
  // without an error.
  const std::string big(100 * 1024, 'x');
  repo.Write("tpl.txt", "in the root\n");
  repo.Write("big.txt", big);
  repo.Write("sub/keep", "");
  ASSERT_FALSE(base::WriteFileAtomic(home + "/larkspire-template.txt", "from home\n"));
  ASSERT_FALSE(base::WriteFileAtomic(outside.Join("abs.txt"), "absolute\n"));
  // Nothing ever writes to this FIFO, so an ordinary open for reading would hang the test.
  // readTemplateFile looks at the file type first; stat follows links, so the link to the FIFO is
  // refused in the same way.
  ASSERT_EQ(::mkfifo(outside.Join("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(outside.Join("fifo").c_str(), outside.Join("to-fifo").c_str()), 0);

  struct Case {
    std::string name;
    std::optional<std::string> value;  // commit.template; nullopt: unset
    std::string want;
    bool refused = false;
  } cases[] = {
      {"unset", std::nullopt, ""},
      {"blank", "  ", ""},
      {"relative to the root", "tpl.txt", "in the root\n"},
      {"below the home folder", "~/larkspire-template.txt", "from home\n"},
      {"absolute", outside.Join("abs.txt"), "absolute\n"},
      {"larger than the cap", "big.txt", big.substr(0, kMaxTemplateBytes)},
      {"missing", "nope.txt", "", true},
      {"a folder", "sub", "", true},
      {"a FIFO", outside.Join("fifo"), "", true},
      {"a link to a FIFO", outside.Join("to-fifo"), "", true},
      {"a device", "/dev/null", "", true},
  };
  // The cases share one opened repository, so each call also has to see the value that was
  // configured just before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value) {
      repo.Git({"config", "commit.template", *c.value});
    } else {
      // In the first case there is nothing to unset, and git reports that with a non-zero exit.
      // The result is ignored here because the key is absent either way.
      testing::RunGit(repo.Root(), {"config", "--unset", "commit.template"});
    }
    auto text = git_->CommitTemplate(ctx_, id);
    if (c.refused) {
      ASSERT_FALSE(text);
      EXPECT_THAT(text.error(), testing::HasCode("validation", "git.commit-template", ""));
      // The coded error must keep its cause, such as the failed stat or "is not a regular file",
      // so that the reason is not lost behind the validation code.
      EXPECT_TRUE(apperr::AsError(text.error())->Err);
      continue;
    }
    EXPECT_THAT(text, IsOkAndHolds(c.want));
  }
  ::unlink((home + "/larkspire-template.txt").c_str());

  testing::TempDir plain;
  ASSERT_OK_AND_ASSIGN(auto opened, git_->Open(ctx_, plain.Path()));
  // Without a repository there is no configuration to ask, so the answer is an empty template and
  // not a failure.
  EXPECT_THAT(git_->CommitTemplate(ctx_, opened.ID), IsOkAndHolds(""));
}

}  // namespace
}  // namespace larkspire::service
