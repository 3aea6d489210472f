/*
 * Drives the remote and upstream calls of the service against real repositories in temporary
 * folders and checks both the answers and what Git stored. Most tests share a fixture that commits
 * one file first; each of them calls open() before it uses the repository id. Changes go through
 * the service, while the checks read back through the service's listing, its command log or Git
 * run directly. Counting the commands run before and after a call shows that a refused or needless
 * call never reached Git. Two tests build their own service instead, one to capture its log and
 * one to open a folder without Git.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "logging/level_var.h"
#include "logging/test_writer.h"
#include "logging/text_handler.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/refusals.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

// Requests name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::model {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of Remote;
// a failed comparison then prints readable fields.
static void PrintTo(const Remote& r, std::ostream* os) {
  *os << "{" << r.Name << " fetch=" << r.FetchURL << " push=" << r.PushURL << "}";
}
// EXPECT_EQ on vectors of remotes needs this. It compares the name and both URLs, so a push URL
// that differs from the fetch URL is noticed.
static bool operator==(const Remote& a, const Remote& b) {
  return a.Name == b.Name && a.FetchURL == b.FetchURL && a.PushURL == b.PushURL;
}
}  // namespace larkspire::model

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;

// Helpers that look at the outcome from different sides: the service's listing, its command log,
// and Git's own configuration and refs.
class ServiceRemotesTest : public ServiceRepoFixture {
 protected:
  // The commit gives branch main something to push and to track in the rename test.
  ServiceRemotesTest() { repo_.CommitFile("README.md", "hello\n", "first"); }

  // A failed listing is recorded as a test failure and yields an empty list, so the caller can go
  // on without reading a missing value.
  std::vector<model::Remote> remotes() {
    auto r = git_->Remotes(ctx_, id_);
    EXPECT_THAT(r, IsOk());
    return r ? *r : std::vector<model::Remote>{};
  }
  // The git command the service ran last, as its command log shows it.
  std::string lastCommand() {
    // An empty or unreadable log gives "", which matches no expected command.
    auto log = git_->Output(ctx_, id_, 1);
    return log && !log->empty() ? base::Join(log->back().Args, " ") : "";
  }
  // With --get-all Git prints each value of the key on its own line, so a second URL stored by
  // mistake would break the comparison.
  std::string config(const std::string& key) {
    return std::string(base::TrimSpace(repo_.Git({"config", "--get-all", key})));
  }
  // Uses the run's output whatever its outcome: for a branch without an upstream Git fails and
  // prints nothing on standard output, which gives "".
  std::string upstreamOf(const std::string& branch) {
    auto run = testing::RunGit(repo_.Root(), {"rev-parse", "--abbrev-ref", branch + "@{upstream}"});
    return std::string(base::TrimSpace(run.Stdout));
  }
};

// Each change of the remotes and of the worktrees leaves its line in the
// program's log, a rename as an add or a removal.
TEST(ServiceAdminLogTest, RemoteAndWorktreeChangesAreLogged) {
  // Shared between the log handler and the test, which reads the text collected so far after each
  // step.
  auto out = std::make_shared<logging::CaptureWriter>();
  TestService svc =
      NewTestService(nullptr, nullptr,
                     logging::SLogger(std::make_shared<logging::TextHandler>(
                         out, std::make_shared<logging::LevelVar>(logging::Level::Info))));
  testing::TempRepo repo;
  repo.CommitFile("README.md", "hello\n", "first");
  testing::TempDir places;
  const std::string place = places.Join("side");
  const base::Context ctx = base::Context::Background();
  auto opened = svc.git->Open(ctx, repo.Root());
  ASSERT_TRUE(opened);
  const std::string id = opened->ID;
  // The steps build on one another and must stay in this order: the rename needs the remote just
  // added, the removal uses the new name, and the last step deletes the worktree made before it.
  const struct {
    const char* logged;
    std::function<base::Err()> change;
  } steps[] = {
      {"remote added",
       [&] { return svc.git->Remote(ctx, {.RepoID = id, .Name = "origin", .URL = "/srv/a.git"}); }},
      {"remote renamed", [&] { return svc.git->RenameRemote(ctx, id, "origin", "upstream"); }},
      {"remote removed",
       [&] { return svc.git->Remote(ctx, {.RepoID = id, .Name = "upstream", .Delete = true}); }},
      {"worktree added",
       [&] {
         return svc.git->Worktree(
             ctx, {.RepoID = id, .Path = place, .Branch = "side", .NewBranch = true});
       }},
      {"worktree removed",
       [&] { return svc.git->Worktree(ctx, {.RepoID = id, .Path = place, .Delete = true}); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.logged);
    // Searching from this offset keeps a line written by an earlier step from satisfying a later
    // one.
    const size_t before = out->Text().size();
    // An error converts to true, so ASSERT_FALSE means the change succeeded; stopping here avoids
    // follow-up failures in the steps that depend on it.
    ASSERT_FALSE(step.change());
    EXPECT_NE(out->Text().find(step.logged, before), std::string::npos) << out->Text();
  }
}

// Covers both directions: URLs saved through the service are stripped before Git stores them, and
// URLs stored by other means are stripped when listed.
TEST_F(ServiceRemotesTest, CredentialsNeverReachTheConfigurationNorTheListing) {
  open();
  // The password itself holds an "@", so the user information has to end at the last "@" before
  // the path: "user:p@ss@host" must leave "host", not "ss@host".
  ASSERT_THAT(git_->Remote(ctx_, {.RepoID = id_,
                                  .Name = " origin ",
                                  .URL = " https://user:p@ss@host/team/app.git "}),
              IsOk());
  // The logged command shows the trimmed name and the stripped URL. After --end-of-options Git
  // takes what follows as plain arguments, even with a leading dash.
  EXPECT_EQ(lastCommand(), "remote add --end-of-options origin https://host/team/app.git");
  EXPECT_EQ(config("remote.origin.url"), "https://host/team/app.git");
  // Searches the whole file, so the password cannot hide under another key either.
  EXPECT_EQ(repo_.Read(".git/config").find("p@ss"), std::string::npos);

  // A token in the query goes the same way; the other parameters stay.
  ASSERT_THAT(git_->Remote(ctx_, {.RepoID = id_,
                                  .Name = "tokened",
                                  .URL = "https://host/app.git?private_token=tq9&ref=x"}),
              IsOk());
  EXPECT_EQ(lastCommand(), "remote add --end-of-options tokened https://host/app.git?ref=x");
  EXPECT_EQ(config("remote.tokened.url"), "https://host/app.git?ref=x");
  // Removed with Git directly, so the listing below has only mirror and origin to compare.
  repo_.Git({"remote", "remove", "tokened"});

  // Remotes written by others are listed without their user information; an
  // "@" after the first "/" belongs to the path and stays.
  repo_.Git({"remote", "add", "mirror", "https://tok@mirror.example/app"});
  // Fetch and push URLs now carry different kinds of credentials, a user name and a query
  // parameter, so the listing has to strip each of the two.
  repo_.Git({"remote", "set-url", "--push", "mirror",
             "https://mirror.example/team@x/app?access_token=tq8"});
  // The fetch URL loses "tok@". The push URL loses its only parameter together with the "?", but
  // keeps "team@x" in the path.
  EXPECT_EQ(remotes(),
            (std::vector<model::Remote>{
                {"mirror", "https://mirror.example/app", "https://mirror.example/team@x/app"},
                {"origin", "https://host/team/app.git", "https://host/team/app.git"},
            }));

  // Saving under an existing name re-points that remote.
  ASSERT_THAT(git_->Remote(ctx_, {.RepoID = id_, .Name = "origin", .URL = "git@host:team/app.git"}),
              IsOk());
  // The service finds origin in its listing and therefore chooses set-url; add would fail on an
  // existing name. The "git@" of this short SSH form is kept.
  EXPECT_EQ(lastCommand(), "remote set-url --end-of-options origin git@host:team/app.git");
  EXPECT_EQ(config("remote.origin.url"), "git@host:team/app.git");
  EXPECT_EQ(remotes().size(), 2u);

  ASSERT_THAT(git_->Remote(ctx_, {.RepoID = id_, .Name = "mirror", .Delete = true}), IsOk());
  EXPECT_EQ(
      remotes(),
      (std::vector<model::Remote>{{"origin", "git@host:team/app.git", "git@host:team/app.git"}}));
  // The name is valid but the remote is gone, so Git itself fails and the error carries the
  // removal's own operation name, not the "git.remote" of the argument checks.
  EXPECT_THAT(git_->Remote(ctx_, {.RepoID = id_, .Name = "mirror", .Delete = true}),
              HasCode("git", "git.remote.remove", ""));
}

// Each case has to be turned down by the argument checks alone, with the exact operation and
// message and without a Git command.
TEST_F(ServiceRemotesTest, RefusesBeforeGitRuns) {
  open();
  auto invalid = [](std::string op, std::string msg) { return HasCode("validation", op, msg); };
  // Builds a deferred call. The inner lambda copies name, url and del because it runs after this
  // one has returned, when references to them would dangle.
  auto remote = [&](std::string name, std::string url, bool del = false) {
    return [=, this] {
      return git_->Remote(ctx_, {.RepoID = id_, .Name = name, .URL = url, .Delete = del});
    };
  };
  // The last argument lets the helper read the command count. Among the cases, " -v" shows that a
  // name is trimmed before the option check and that a removal is checked too; "b c" fails only
  // for its inner blank.
  testing::ExpectRefusedBeforeGitRuns(
      {
          {"blank name", remote(" \t", "/x"), invalid("git.remote", "remote name is required")},
          {"option-like name", remote("--upload-pack=x", "/x"),
           invalid("git.remote", "invalid remote name")},
          {"option-like name to delete", remote(" -v", "", true),
           invalid("git.remote", "invalid remote name")},
          {"blank url", remote("origin", "  "), invalid("git.remote", "remote URL is required")},
          {"option-like url", remote("origin", "--upload-pack=touch x"),
           invalid("git.remote", "invalid remote URL")},
          {"ext transport", remote("origin", "ext::sh -c touch% x"),
           invalid("git.remote", "invalid remote URL")},
          {"helper form", remote("origin", "fd::7"), invalid("git.remote", "invalid remote URL")},
          {"line feed", remote("origin", "https://host/a\nb"),
           invalid("git.remote", "invalid remote URL")},
          {"rename blank", [&] { return git_->RenameRemote(ctx_, id_, "origin", " "); },
           invalid("git.remote.rename", "remote names are required")},
          {"rename option-like old", [&] { return git_->RenameRemote(ctx_, id_, "-x", "b"); },
           invalid("git.remote.rename", "invalid remote name")},
          {"rename option-like new", [&] { return git_->RenameRemote(ctx_, id_, "a", " -b"); },
           invalid("git.remote.rename", "invalid remote name")},
          {"rename to a name with a blank",
           [&] { return git_->RenameRemote(ctx_, id_, "a", "b c"); },
           invalid("git.remote.rename", "invalid remote name")},
          {"upstream option-like", [&] { return git_->SetUpstream(ctx_, id_, "main", "-x"); },
           invalid("git.branch.upstream", "invalid branch or upstream")},
          {"upstream blank branch", [&] { return git_->SetUpstream(ctx_, id_, "", "origin/main"); },
           invalid("git.branch.upstream", "invalid branch or upstream")},
          {"unset option-like", [&] { return git_->UnsetUpstream(ctx_, id_, "--all"); },
           invalid("git.branch.upstream", "invalid branch")},
      },
      [this] { return commandsRun(); });
  // Runs a listing, so it comes after the counted cases; it shows that no refused call left a
  // remote behind.
  EXPECT_TRUE(remotes().empty());

  // The upstream checks come before the repository is looked up.
  EXPECT_THAT(git_->SetUpstream(ctx_, "/not/open", "main", "-x"),
              HasCode("validation", "git.branch.upstream", "invalid branch or upstream"));
  // Remotes has no arguments to check beyond the id, so an unknown one fails at the lookup.
  EXPECT_THAT(git_->Remotes(ctx_, "/not/open"),
              HasCode("git_not_repo", ::testing::_, ::testing::_));
}

// Follows one upstream through a remote's life: set, renamed along with the remote, then unset.
TEST_F(ServiceRemotesTest, RenameCarriesTrackingBranchesAndUpstreams) {
  testing::TempRepo origin(true);
  // Pushed by path, since the repository has no remote configured yet.
  repo_.Git({"push", "-q", origin.Root(), "main"});
  open();
  ASSERT_THAT(git_->Remote(ctx_, {.RepoID = id_, .Name = "origin", .URL = origin.Root()}), IsOk());
  // The fetch creates origin/main locally; without it there would be no tracking branch to set as
  // the upstream.
  repo_.Git({"fetch", "-q", "origin"});
  // Both names carry blanks to show that they are trimmed before they reach Git.
  ASSERT_THAT(git_->SetUpstream(ctx_, id_, " main ", " origin/main "), IsOk());
  EXPECT_EQ(upstreamOf("main"), "origin/main");

  // The same name after trimming runs nothing and succeeds.
  const size_t ran = commandsRun();
  EXPECT_THAT(git_->RenameRemote(ctx_, id_, "origin", " origin "), IsOk());
  EXPECT_EQ(commandsRun(), ran);

  // Git's rename moves the tracking refs and rewrites the branch's remote setting, so main follows
  // without a second SetUpstream.
  ASSERT_THAT(git_->RenameRemote(ctx_, id_, "origin", "upstream"), IsOk());
  EXPECT_EQ(upstreamOf("main"), "upstream/main");
  EXPECT_EQ(remotes(), (std::vector<model::Remote>{{"upstream", origin.Root(), origin.Root()}}));
  // After the rename no remote is called origin, so the same old name now fails in Git, not in the
  // argument checks.
  EXPECT_THAT(git_->RenameRemote(ctx_, id_, "origin", "other"),
              HasCode("git", "git.remote.rename", ""));

  ASSERT_THAT(git_->UnsetUpstream(ctx_, id_, "main"), IsOk());
  EXPECT_EQ(upstreamOf("main"), "");
  // The text passes the checks but names no tracking branch, which is why the code is "git" and
  // not "validation".
  EXPECT_THAT(git_->SetUpstream(ctx_, id_, "main", "upstream/none"),
              HasCode("git", "git.branch.upstream", ""));
}

// A caller that gave up learns that first, before any argument or
// repository is looked at, and nothing runs.
TEST_F(ServiceRemotesTest, AContextEndedBeforeTheCallIsCancelled) {
  open();
  const size_t ran = commandsRun();
  // Only the derived context is ended; ctx_ stays usable for the listing at the end of the test.
  auto [ctx, cancel] = base::WithCancel(ctx_);
  cancel();
  // Some calls return a result with a value and others a bare error; this reduces the first kind
  // to its error so that one table holds both.
  auto errOf = [](const auto& r) { return r ? base::Err() : r.error(); };
  const std::string dest = scratch_.Join("never");
  // Several cases are wrong on purpose, such as the URL "-x", the branch "-" with an empty
  // upstream and the id "/not/open". If cancellation were tested later, they would report another
  // code than "cancelled".
  struct Case {
    std::string op;
    std::function<base::Err()> call;
  } cases[] = {
      {"git.clone", [&] { return errOf(git_->Clone(ctx, {.URL = "-x", .Dir = dest})); }},
      {"git.init", [&] { return errOf(git_->Init(ctx, dest)); }},
      {"git.remotes", [&] { return errOf(git_->Remotes(ctx, id_)); }},
      {"git.remote", [&] { return git_->Remote(ctx, {.RepoID = id_, .Name = "o", .URL = "/x"}); }},
      {"git.remote.rename", [&] { return git_->RenameRemote(ctx, id_, "a", "b"); }},
      {"git.branch.upstream", [&] { return git_->SetUpstream(ctx, id_, "-", ""); }},
      {"git.branch.upstream", [&] { return git_->UnsetUpstream(ctx, "/not/open", "main"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    EXPECT_THAT(c.call(), HasCode("cancelled", c.op, ""));
  }
  EXPECT_EQ(commandsRun(), ran);
  // A non-zero result means the path does not exist, so neither the clone nor the init created its
  // folder.
  EXPECT_NE(::access(dest.c_str(), F_OK), 0);
  // Also shows that the remote "o" from the table was not added.
  EXPECT_TRUE(remotes().empty());
}

TEST(ServiceRemotesPlainTest, AFolderWithoutGitHasNoRemotes) {
  testing::TempDir scratch;
  // Set before the service is created, so that its runtime directory lies in the scratch folder.
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.Path().c_str());
  testing::TempDir plain;
  auto svc = NewTestService(nullptr, nullptr, {});
  auto ctx = base::Context::Background();
  // Opening a folder without Git succeeds and gives an id, which lets the listing be asked for at
  // all.
  auto repo = svc.git->Open(ctx, plain.Path());
  ASSERT_THAT(repo, IsOk());
  auto remotes = svc.git->Remotes(ctx, repo->ID);
  ASSERT_THAT(remotes, IsOk());
  // Success with an empty list is the expected answer here, as opposed to an error about a missing
  // repository.
  EXPECT_TRUE(remotes->empty());
}

}  // namespace
}  // namespace larkspire::service
