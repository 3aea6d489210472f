#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "git/runner.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/fake_exec.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

// Requests name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using testing::PathExists;

using testing::HasCode;
using testing::IsOk;

std::string gitIn(const std::string& dir, const std::vector<std::string>& args) {
  auto run = testing::RunGit(dir, args);
  EXPECT_EQ(run.ExitStatus, 0) << base::Join(args, " ") << ": " << run.Stderr;
  return std::string(base::TrimSpace(run.Stdout));
}

// A bare repository with two commits on main, as a local remote.
class ServiceCloneTest : public ServiceRepoFixture {
 protected:
  ServiceCloneTest() {
    repo_.CommitFile("README.md", "hello\n", "first");
    head_ = repo_.CommitFile("README.md", "hello again\n", "second");
    repo_.Git({"push", "-q", origin_.Root(), "main"});
  }

  bool registered(const std::string& path) {
    auto recent = git_->Recent(ctx_);
    bool remembered = recent && std::any_of(recent->begin(), recent->end(),
                                            [&](const auto& r) { return r.Path == path; });
    return remembered || static_cast<bool>(svc_.repos().state(path));
  }

  testing::TempRepo origin_{true};
  std::string head_;
};

TEST_F(ServiceCloneTest, ClonesALocalBareRepositoryAndOpensIt) {
  std::string dest = scratch_.Join("new/parents/app");
  auto repo = git_->Clone(ctx_, {.URL = " " + origin_.Root() + " ", .Dir = dest + "\t"});
  ASSERT_THAT(repo, IsOk());
  EXPECT_EQ(repo->Name, "app");
  EXPECT_EQ(repo->Branch, "main");
  EXPECT_EQ(repo->Head, head_);
  EXPECT_TRUE(registered(repo->ID));

  auto remotes = git_->Remotes(ctx_, repo->ID);
  ASSERT_THAT(remotes, IsOk());
  ASSERT_EQ(remotes->size(), 1u);
  EXPECT_EQ((*remotes)[0].Name, "origin");
  EXPECT_EQ((*remotes)[0].FetchURL, origin_.Root());

  // A shallow clone of one branch goes through file:// (git ignores depth
  // for a plain local path).
  auto shallow = git_->Clone(ctx_, {.URL = "file://" + origin_.Root(),
                                    .Dir = scratch_.Join("shallow"),
                                    .Depth = 1,
                                    .SingleBranch = true,
                                    .Branch = " main "});
  ASSERT_THAT(shallow, IsOk());
  EXPECT_TRUE(shallow->Shallow);
  EXPECT_EQ(gitIn(shallow->ID, {"rev-list", "--count", "HEAD"}), "1");
}

TEST_F(ServiceCloneTest, RefusesAndFails) {
  std::string victim = scratch_.Join("victim");
  std::string hidden = scratch_.Join("hidden");
  ASSERT_FALSE(base::MkdirAll(hidden, 0755));
  ASSERT_FALSE(base::WriteFileAtomic(hidden + "/.keep", "", 0644));
  std::string emptyDir = scratch_.Join("empty");
  ASSERT_FALSE(base::MkdirAll(emptyDir, 0755));
  std::string file = scratch_.Join("file");
  ASSERT_FALSE(base::WriteFileAtomic(file, "mine", 0644));
  std::string missing = scratch_.Join("no-such-source");

  struct Case {
    std::string name;
    model::CloneRequest req;
    std::string code, msg;
  };
  const std::string fresh = scratch_.Join("fresh");
  const std::vector<Case> cases = {
      {"blank url", {.URL = " \t", .Dir = fresh}, "validation", "url and destination are required"},
      {"blank destination",
       {.URL = origin_.Root(), .Dir = " "},
       "validation",
       "url and destination are required"},
      {"option-like url",
       {.URL = "--upload-pack=touch " + victim, .Dir = fresh},
       "validation",
       "invalid url"},
      {"ext transport",
       {.URL = "ext::sh -c touch% " + victim, .Dir = fresh},
       "validation",
       "invalid url"},
      {"helper form", {.URL = "fd::3", .Dir = fresh}, "validation", "invalid url"},
      {"option-like branch",
       {.URL = origin_.Root(), .Dir = fresh, .Branch = "--upload-pack=touch " + victim},
       "validation",
       "invalid branch"},
      {"hidden file only",
       {.URL = origin_.Root(), .Dir = hidden},
       "validation",
       "destination is not empty"},
      {"no such source", {.URL = missing, .Dir = fresh}, "git", ""},
      {"into an empty folder from no source", {.URL = missing, .Dir = emptyDir}, "git", ""},
      {"onto a file", {.URL = origin_.Root(), .Dir = file}, "git", ""},
      {"unknown branch", {.URL = origin_.Root(), .Dir = fresh, .Branch = "nope"}, "git", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(git_->Clone(ctx_, c.req), HasCode(c.code, "git.clone", c.msg));
  }
  EXPECT_FALSE(PathExists(victim));
  EXPECT_FALSE(PathExists(fresh));
  EXPECT_TRUE(PathExists(hidden + "/.keep"));
  EXPECT_TRUE(PathExists(emptyDir));
  EXPECT_EQ(base::ReadFile(file).value_or(""), "mine");
}

// A remote that never answers: the fake ssh waits until the clone is
// cancelled.
TEST_F(ServiceCloneTest, CancelledMidwayLeavesNothingBehind) {
  testing::TempDir bin;
  std::string ssh = testing::FakeExecutable(bin.Path(), "ssh", "exec sleep 600");
  testing::ScopedEnv sshEnv("GIT_SSH_COMMAND", ssh.c_str());
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "into an empty folder" : "into a new folder");
    std::string dest = scratch_.Join(existed ? "was-empty" : "new/clone");
    if (existed) {
      ASSERT_FALSE(base::MkdirAll(dest, 0755));
    }
    auto [ctx, cancel] = base::WithCancel(ctx_);
    base::Result<model::Repo> result = base::Fail(base::New("not run"));
    std::thread clone([&, ctx = ctx] {
      result = git_->Clone(ctx, {.URL = "ssh://user:s3cret@example.invalid/repo.git", .Dir = dest});
    });
    // Git makes the repository, with the URL in its configuration, before it
    // contacts the remote.
    EXPECT_TRUE(testing::WaitUntil([&] { return PathExists(dest + "/.git/config"); }));
    cancel();
    clone.join();

    EXPECT_THAT(result, HasCode("cancelled", "git.clone", ""));
    EXPECT_EQ(std::string(result.error().what()).find("s3cret"), std::string::npos);
    EXPECT_EQ(PathExists(dest), existed);
    EXPECT_FALSE(PathExists(dest + "/.git"));
    EXPECT_FALSE(registered(dest));
  }
}

// Git's clone writes the URL as given into the configuration; the service
// removes the credentials from it once the clone is done. A rewrite rule of
// the (test) configuration sends the credential URL to the local remote.
TEST_F(ServiceCloneTest, CloneKeepsNoCredentialInItsConfiguration) {
  const std::string url = "https://user:p@ss@example.invalid/app.git";
  testing::ScopedEnv count("GIT_CONFIG_COUNT", "1");
  testing::ScopedEnv key("GIT_CONFIG_KEY_0", ("url." + origin_.Root() + ".insteadOf").c_str());
  testing::ScopedEnv value("GIT_CONFIG_VALUE_0", url.c_str());

  auto repo = git_->Clone(ctx_, {.URL = url, .Dir = scratch_.Join("app")});
  ASSERT_THAT(repo, IsOk());
  EXPECT_EQ(repo->Head, head_);
  EXPECT_EQ(gitIn(repo->ID, {"config", "--local", "remote.origin.url"}),
            "https://example.invalid/app.git");
  auto config = base::ReadFile(repo->ID + "/.git/config");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->find("p@ss"), std::string::npos);
}

// Submodules whose URLs are relative to the superproject's get its
// credentials too; their configurations are cleaned as well.
TEST_F(ServiceCloneTest, SubmodulesKeepNoCredentialEither) {
  testing::TempDir served;
  testing::TempRepo lib;
  lib.CommitFile("lib.txt", "lib\n", "lib");
  ASSERT_EQ(testing::RunGit(lib.Root(), {"clone", "-q", "--bare", ".", served.Join("lib.git")})
                .ExitStatus,
            0);
  repo_.Write(".gitmodules", "[submodule \"lib\"]\n\tpath = lib\n\turl = ../lib.git\n");
  repo_.Git({"update-index", "--add", "--cacheinfo", "160000," + lib.Head() + ",lib"});
  repo_.Git({"add", ".gitmodules"});
  repo_.Git({"commit", "-q", "-m", "with lib"});
  ASSERT_EQ(
      testing::RunGit(served.Path(), {"init", "-q", "--bare", "-b", "main", "app.git"}).ExitStatus,
      0);
  repo_.Git({"push", "-q", served.Join("app.git"), "main"});

  const std::string base = "https://user:p@ss@example.invalid/";
  testing::ScopedEnv count("GIT_CONFIG_COUNT", "2");
  testing::ScopedEnv key0("GIT_CONFIG_KEY_0", ("url." + served.Path() + "/.insteadOf").c_str());
  testing::ScopedEnv value0("GIT_CONFIG_VALUE_0", base.c_str());
  testing::ScopedEnv key1("GIT_CONFIG_KEY_1", "protocol.file.allow");
  testing::ScopedEnv value1("GIT_CONFIG_VALUE_1", "always");

  auto repo = git_->Clone(
      ctx_, {.URL = base + "app.git", .Dir = scratch_.Join("app"), .RecurseSubmodules = true});
  ASSERT_THAT(repo, IsOk());
  EXPECT_EQ(base::ReadFile(repo->ID + "/lib/lib.txt").value_or(""), "lib\n");
  EXPECT_EQ(gitIn(repo->ID, {"config", "--local", "submodule.lib.url"}),
            "https://example.invalid/lib.git");
  EXPECT_EQ(gitIn(repo->ID + "/lib", {"config", "--local", "remote.origin.url"}),
            "https://example.invalid/lib.git");
  for (const auto* config : {"/.git/config", "/.git/modules/lib/config"}) {
    SCOPED_TRACE(config);
    auto text = base::ReadFile(repo->ID + config);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("p@ss"), std::string::npos);
  }
}

// The failed command names the URL with its credentials (and git's text may,
// depending on its version); nothing of the returned error keeps them, in the
// user information or in a token of the query.
TEST_F(ServiceCloneTest, FailureShowsNoCredential) {
  for (const std::string url : {"https://user:s3cret@127.0.0.1:1/app.git",
                                "https://127.0.0.1:1/app.git?access_token=s3cret",
                                "https://127.0.0.1:1/app.git?ref=x&private_token=s3cret"}) {
    SCOPED_TRACE(url);
    auto repo = git_->Clone(ctx_, {.URL = url, .Dir = scratch_.Join("app")});
    ASSERT_FALSE(repo);
    EXPECT_EQ(std::string(repo.error().what()).find("s3cret"), std::string::npos)
        << repo.error().what();
    auto ce = base::As<git::CommandError>(repo.error());
    ASSERT_TRUE(ce);
    EXPECT_EQ(ce->Stderr.find("s3cret"), std::string::npos) << ce->Stderr;
    EXPECT_EQ(base::Join(ce->Args, " ").find("s3cret"), std::string::npos);
    EXPECT_NE(ce->Stderr.find("127.0.0.1"), std::string::npos) << "git's text is kept";
    EXPECT_FALSE(PathExists(scratch_.Join("app")));
  }
}

// A failed clone keeps Git's reason with its code and logs it, without the
// URL's credentials; a cancelled one is no failure to log.
TEST(ServiceCloneFailureTest, AFailedCloneSaysWhyAndIsLogged) {
  testing::RecordingLogger log;
  TestService svc = NewTestService(nullptr, nullptr, log.logger);
  testing::TempDir scratch;
  testing::TempDir plain;  // a folder, no repository
  struct Case {
    std::string name;
    std::string url;
    std::string code;
    std::string reason;  // a part of Git's own words
  } cases[] = {
      {"connection refused", "https://user:s3cret@127.0.0.1:1/app.git", "git",
       "Failed to connect to 127.0.0.1 port 1"},
      {"a folder that is no repository", plain.Path(), "git", "does not exist"},
  };
  const base::Context ctx = base::Context::Background();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.handler->TakeLines();
    auto repo = svc.git->Clone(ctx, {.URL = c.url, .Dir = scratch.Join("app")});
    ASSERT_FALSE(repo);
    EXPECT_THAT(repo.error(), HasCode(c.code, "git.clone", ""));
    const auto said = base::As<apperr::GitReason>(repo.error());
    ASSERT_TRUE(said);
    EXPECT_NE(said->Said.find(c.reason), std::string::npos) << said->Said;
    EXPECT_EQ(said->Said.find("s3cret"), std::string::npos) << said->Said;
    EXPECT_TRUE(base::As<git::CommandError>(repo.error()));  // still Git's error underneath
    const auto lines = log.handler->TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("WARN clone failed ")) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("s3cret"), std::string::npos) << lines[0];
  }
}

TEST_F(ServiceCloneTest, InitMakesAnEmptyRepositoryOnMain) {
  std::string nested = scratch_.Join("a/b/new repo");
  auto made = git_->Init(ctx_, "  " + nested + " ");
  ASSERT_THAT(made, IsOk());
  EXPECT_EQ(made->Name, "new repo");
  EXPECT_EQ(made->Branch, "main");
  EXPECT_TRUE(made->Unborn);
  EXPECT_TRUE(registered(made->ID));

  std::string emptyDir = scratch_.Join("empty");
  ASSERT_FALSE(base::MkdirAll(emptyDir, 0755));
  EXPECT_THAT(git_->Init(ctx_, emptyDir), IsOk());

  std::string full = scratch_.Join("full");
  ASSERT_FALSE(base::MkdirAll(full, 0755));
  ASSERT_FALSE(base::WriteFileAtomic(full + "/.hidden", "", 0644));
  std::string file = scratch_.Join("file");
  ASSERT_FALSE(base::WriteFileAtomic(file, "mine", 0644));
  struct Case {
    std::string path, code, msg;
  } cases[] = {
      {" \n", "validation", "missing directory"},
      {full, "validation", "destination is not empty"},
      {file, "validation", "destination is not a directory"},
      {file + "/below", "io", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_THAT(git_->Init(ctx_, c.path), HasCode(c.code, "git.init", c.msg));
  }
  EXPECT_FALSE(PathExists(full + "/.git"));
  EXPECT_EQ(base::ReadFile(file).value_or(""), "mine");
}

}  // namespace
}  // namespace larkspire::service
