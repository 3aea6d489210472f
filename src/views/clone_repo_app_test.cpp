// Clone and create over the real Git service: a clone of a local bare
// repository opens the result even when its dialog was dismissed while Git
// ran; a clone stopped while the server stalls leaves no folder and keeps the
// form; a failing clone's banner and toast never show the URL's password;
// the create dialog refuses names that are not one folder and opens what it
// made.
// The dialog opens the result through the repositories feature, so these
// run in the whole window.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/dialogs.h"
#include "views/git_app_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class CloneRepoTest : public GitAppTest {
 protected:
  testing::TempDir dest_;
};

TEST_F(CloneRepoTest, ACloneOfABareRepositoryOpensTheResult) {
  testing::TempRepo work;
  work.CommitFile("README", "hello\n", "first");
  testing::TempRepo bare(true);
  work.Git({"push", "-q", bare.Root(), "main"});

  app_->OpenClone();
  app_->cloneURL = bare.Root();
  app_->cloneDir = dest_.Join("copy");
  app_->cloneBranch = "main";
  app_->cloneSingleBranch = true;
  app_->startClone();
  EXPECT_TRUE(app_->cloneBusy());
  // Escape or the backdrop while Git runs: the dialog hides, the clone goes on.
  ASSERT_TRUE(closeTopDialog(*app_, stackDialogs(*app_, {})));
  EXPECT_FALSE(app_->cloneOpen);
  host_.Drain();

  EXPECT_FALSE(app_->cloneBusy());
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_TRUE(app_->gitRepo);
  EXPECT_EQ(fs::canonical(app_->gitRepo->Root), fs::canonical(dest_.Join("copy")));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCloneDone("copy"));
  EXPECT_TRUE(fs::exists(dest_.Join("copy/README")));
  EXPECT_EQ(app_->cloneURL, "");
  EXPECT_EQ(app_->cloneDir, "");
  EXPECT_EQ(app_->cloneBranch, "");
  EXPECT_TRUE(app_->cloneSingleBranch);  // the options stay for the next clone

  // The new repository's Git output begins with the clone that made it.
  app_->openOutput();
  host_.Drain();
  ASSERT_FALSE(app_->gitOutput.empty());
  EXPECT_EQ(app_->gitOutput.front().Args.front(), "clone");
  EXPECT_EQ(app_->gitOutput.front().ExitCode, 0);
}

// A clone that fails while a repository is shown is in that window's Git
// output, as the banner's text says, with the URL's password masked.
TEST_F(CloneRepoTest, AFailedCloneIsInTheGitOutput) {
  testing::TempRepo shown;
  shown.CommitFile("a.txt", "a\n", "first");
  open(shown.Root());
  app_->OpenClone();
  app_->cloneURL = "https://user:hunter2@127.0.0.1:1/team/app.git";
  app_->cloneDir = dest_.Join("app");
  app_->startClone();
  host_.Drain();
  ASSERT_FALSE(app_->errorMsg().empty());

  app_->openOutput();
  host_.Drain();
  const auto clone = std::ranges::find_if(
      app_->gitOutput, [](const model::CommandRecord& r) { return r.Args.front() == "clone"; });
  ASSERT_NE(clone, app_->gitOutput.end());
  EXPECT_NE(clone->ExitCode, 0);
  EXPECT_NE(clone->Stderr.find("127.0.0.1"), std::string::npos) << clone->Stderr;
  for (const std::string& arg : clone->Args) EXPECT_EQ(arg.find("hunter2"), std::string::npos);
  EXPECT_EQ(clone->Stderr.find("hunter2"), std::string::npos);
}

TEST_F(CloneRepoTest, AFailedCloneNeverShowsThePasswordAndKeepsTheForm) {
  // Nothing listens on a port just released: Git fails at once.
  const std::string url = "https://user:hunter2@127.0.0.1:1/team/app.git";
  app_->OpenClone();
  app_->cloneURL = url;
  host_.pickFolderAnswer = dest_.Path();
  app_->chooseCloneDir();
  app_->startClone();
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
  for (const std::string& shown :
       {app_->errorMsg(), app_->toastMsg(), app_->cloneDir, app_->cloneProblem}) {
    EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
  }
  // The dialog says why, in Git's words under the code's text.
  EXPECT_EQ(app_->cloneProblem.find(app_->errorMsg()), 0u) << app_->cloneProblem;
  EXPECT_NE(app_->cloneProblem.find("Failed to connect to 127.0.0.1 port 1"), std::string::npos)
      << app_->cloneProblem;
  EXPECT_NE(app_->errorCode(), "git_auth");
  EXPECT_TRUE(app_->cloneOpen);  // open for a retry
  EXPECT_EQ(app_->cloneURL, url);
  EXPECT_FALSE(fs::exists(dest_.Join("app")));
}

TEST_F(CloneRepoTest, RefusedValuesShowTheirTextAndKeepTheForm) {
  testing::TempDir full;
  std::ofstream(full.Join(".keep")) << "someone's\n";
  const std::string app = dest_.Join("app");
  const struct {
    const char *url, *branch;
    std::string dir, shown;
  } cases[] = {
      {"-uhelp", "", app, L::ErrorsValidation()},
      {"ext::sh -c touch% /tmp/pwned", "", app, L::ErrorsValidation()},
      {"  ext::sh -c id", "", app, L::ErrorsValidation()},
      {"/srv/app.git", "--upload-pack=touch /tmp/pwned", app, L::ErrorsValidation()},
      // The folder holds a hidden file: Git never runs.
      {"/srv/app.git", "", full.Path(), L::ErrorsDestinationNotEmpty()},
  };
  app_->OpenClone();
  for (const auto& c : cases) {
    app_->clearError();
    app_->cloneURL = c.url;
    app_->cloneDir = c.dir;
    app_->cloneBranch = c.branch;
    app_->startClone();
    host_.Drain();
    EXPECT_EQ(app_->errorCode(), "validation") << c.url;
    EXPECT_EQ(app_->errorMsg(), c.shown) << c.url;
    EXPECT_EQ(app_->cloneProblem, c.shown) << c.url;
    EXPECT_TRUE(app_->cloneOpen);
    EXPECT_EQ(app_->cloneURL, c.url);
    EXPECT_EQ(app_->cloneBranch, c.branch);
  }
  EXPECT_TRUE(fs::is_empty(dest_.Path()));
}

TEST_F(CloneRepoTest, CreateRefusesWhatIsNotOneFolderName) {
  app_->NewRepository();
  app_->initRepoParent = dest_.Path();
  const struct {
    const char *name, *want;
  } cases[] = {
      {"a/b", "repository name must be a folder name"},
      {"x/", "repository name must be a folder name"},
      {"/", "repository name must be a folder name"},
      {".", "repository name must be a folder name"},
      {"..", "repository name must be a folder name"},
      {"  ", "missing parent or name"},
  };
  for (const auto& c : cases) {
    app_->clearError();
    app_->initRepoName = c.name;
    app_->createRepository();
    EXPECT_EQ(app_->errorCode(), "validation") << c.name;
    EXPECT_FALSE(app_->initRepoBusy) << c.name;
  }
  EXPECT_EQ(std::ranges::count(host_.tasks, "git.init"), 0);
  EXPECT_TRUE(fs::is_empty(dest_.Path()));

  app_->initRepoName = " my repo ";
  app_->createRepository();
  EXPECT_TRUE(app_->initRepoBusy);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->initRepoOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRepoCreated("my repo"));
  ASSERT_TRUE(app_->gitRepo);
  EXPECT_EQ(fs::canonical(app_->gitRepo->Root), fs::canonical(dest_.Join("my repo")));
  EXPECT_EQ(testing::RunGit(dest_.Join("my repo"), {"symbolic-ref", "--short", "HEAD"}).Stdout,
            "main\n");

  // a folder that is not empty stays refused, the dialog open with its values
  app_->NewRepository();
  app_->initRepoParent = dest_.Path();
  app_->initRepoName = "my repo";
  app_->createRepository();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_TRUE(app_->initRepoOpen);
  EXPECT_EQ(app_->initRepoName, "my repo");
}

// A server on 127.0.0.1 that takes connections and never answers.
class StallingServer {
 public:
  StallingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~StallingServer() {
    if (client_ >= 0) close(client_);
    close(fd_);
  }
  int port() const { return port_; }
  // Waits until Git has connected; false when it never does.
  bool awaitClient() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 60'000) != 1) return false;
    client_ = accept(fd_, nullptr, nullptr);
    return client_ >= 0;
  }

 private:
  int fd_ = -1;
  int client_ = -1;
  int port_ = 0;
};

class CloneCancelTest : public GitAppTest {
 protected:
  CloneCancelTest() : GitAppTest(FakeHost::Run::Threads) {}
  testing::TempDir dest_;
};

TEST_F(CloneCancelTest, CancellingAStalledCloneLeavesNoFolderAndKeepsTheForm) {
  StallingServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/app.git";
  const std::string dir = dest_.Join("app");
  app_->OpenClone();
  app_->cloneURL = url;
  app_->cloneDir = dir;
  app_->cloneShallow = true;
  app_->startClone();
  ASSERT_TRUE(app_->cloneBusy());
  ASSERT_TRUE(server.awaitClient()) << "git never connected";
  ASSERT_TRUE(fs::exists(dir)) << "git makes the folder before it asks the server";

  app_->startClone();  // one clone per window
  EXPECT_EQ(std::ranges::count(host_.tasks, "git.clone"), 1);

  app_->cloneCloseOrCancel();  // the "×" of a running clone cancels it
  host_.Drain();
  EXPECT_FALSE(app_->cloneBusy());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCloneCanceled());
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->cloneOpen);
  EXPECT_EQ(app_->cloneURL, url);
  EXPECT_EQ(app_->cloneDir, dir);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_FALSE(app_->gitRepo);
}

}  // namespace
}  // namespace larkspire::views
