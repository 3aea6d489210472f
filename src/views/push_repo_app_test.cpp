// The push road over the real Git service and local bare remotes: a clean
// push, the upstream question, a branch tracking another remote (one named
// with a "/") or a remote branch of another name, push-as, a tag push, the
// diverged banner and the force push with lease restored from its
// snapshot, planted findings confirmed through the dialog, a private key
// that cannot be pushed, a shallow clone's incomplete scan, and results of
// a repository no longer shown; a remote refusing credentials and one
// that never answers, stopped by the toolbar's cancel. The road reads the
// remotes the remotes feature loads, so these run in the whole window.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/snapshot.h"
#include "views/git_app_fixture.h"
#include "views/push/confirms.h"
#include "views/remotes/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// An HTTP server on 127.0.0.1: one that answers every request with 401,
// or one that takes connections and never answers.
class LoopbackServer {
 public:
  explicit LoopbackServer(bool refuse) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      ADD_FAILURE() << "no loopback socket";
    }
    port_ = ntohs(a.sin_port);
    if (refuse) thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/app.git"; }

 private:
  void serve() {
    static constexpr const char* kRefusal =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"git\"\r\n"
        "Content-Length: 0\r\nConnection: close\r\n\r\n";
    for (;;) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char head[8192];
      (void)!read(c, head, sizeof head);
      (void)!write(c, kRefusal, std::strlen(kRefusal));
      close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class PushRepoTest : public GitAppTest {
 protected:
  PushRepoTest() : origin_(true) {
    repo_.CommitFile("a.txt", "a\n", "first");
    repo_.Git({"remote", "add", "origin", origin_.Root()});
    repo_.Git({"push", "-q", "-u", "origin", "main"});
  }
  // The commit a ref of a repository names; empty when none.
  static std::string tip(const testing::TempRepo& r, const std::string& ref) {
    std::string out;
    try {
      out = r.Git({"for-each-ref", "--format=%(objectname)", ref});
    } catch (...) {
    }
    return std::string(base::TrimSpace(out));
  }
  void reopen() {
    app_->refreshGit();
    app_->askOnShownRepo(remotes::Reload{});
    host_.Drain();
  }
  void push() {
    app_->runPush({});
    host_.Drain();
  }
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    app_->confirmAccept();
    host_.Drain();
  }

  testing::TempRepo origin_;
  testing::TempRepo repo_;
};

TEST_F(PushRepoTest, CleanPushGoesAtOnceAndEndsTheCommitHint) {
  const std::string head = repo_.CommitFile("b.txt", "b\n", "second");
  open(repo_.Root());
  app_->noteCommit(app_->lastCommit(), app_->lastCommitRepo(), app_->lastCommitAmended());
  push();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->pushPreflightOpen);
  EXPECT_EQ(tip(origin_, "refs/heads/main"), head);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPushDone());
  EXPECT_TRUE(app_->lastCommitAt().IsZero());
  EXPECT_FALSE(app_->pushPreflightBusy);
}

TEST_F(PushRepoTest, BranchWithoutUpstreamAsksThenSetsIt) {
  repo_.Git({"switch", "-q", "-c", "topic"});
  const std::string head = repo_.CommitFile("t.txt", "t\n", "topic");
  open(repo_.Root());
  push();
  EXPECT_TRUE(app_->confirming<push::ConfirmPushUpstream>());
  EXPECT_TRUE(tip(origin_, "refs/heads/topic").empty()) << "nothing before consent";
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/topic"), head);
  EXPECT_EQ(base::TrimSpace(repo_.Git({"rev-parse", "--abbrev-ref", "topic@{upstream}"})),
            "origin/topic");
}

TEST_F(PushRepoTest, BranchGoesWhereItTracks) {
  testing::TempRepo upstream(true), team(true);
  repo_.Git({"remote", "add", "upstream", upstream.Root()});
  repo_.Git({"remote", "add", "team/one", team.Root()});
  // x tracks upstream/x; feat tracks the remote "team/one"
  repo_.Git({"switch", "-q", "-c", "x"});
  repo_.Git({"push", "-q", "-u", "upstream", "x"});
  const std::string x = repo_.CommitFile("x.txt", "x\n", "x");
  open(repo_.Root());
  push();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(upstream, "refs/heads/x"), x);
  EXPECT_TRUE(tip(origin_, "refs/heads/x").empty()) << "not to origin";

  repo_.Git({"switch", "-q", "-c", "feat"});
  repo_.Git({"push", "-q", "-u", "team/one", "feat"});
  const std::string feat = repo_.CommitFile("f.txt", "f\n", "feat");
  reopen();
  push();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(team, "refs/heads/feat"), feat);

  // feature tracks origin/y and push.default says "upstream": the commit
  // goes to y, no branch "feature" appears
  repo_.Git({"config", "push.default", "upstream"});
  repo_.Git({"switch", "-q", "-c", "feature"});
  repo_.Git({"push", "-q", "origin", "feature:y"});
  repo_.Git({"branch", "-q", "-u", "origin/y"});
  const std::string feature = repo_.CommitFile("y.txt", "y\n", "feature");
  reopen();
  push();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/y"), feature);
  EXPECT_TRUE(tip(origin_, "refs/heads/feature").empty());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPushAsDone("origin/y"));
}

TEST_F(PushRepoTest, TrackingAnotherNameFollowsPushDefault) {
  // clean tracks origin/main
  repo_.Git({"switch", "-q", "-c", "clean"});
  repo_.Git({"branch", "-q", "-u", "origin/main"});
  const std::string main = tip(origin_, "refs/heads/main");
  const std::string first = repo_.CommitFile("c.txt", "c\n", "clean");
  open(repo_.Root());
  auto offers = [&] {
    std::string out;
    for (const BannerButton& b : app_->errorBannerButtons()) {
      if (b.Action == kPushOwnNameAction) out += "own ";
      if (b.Action == kPushTrackedAction) out += "tracked ";
    }
    return out;
  };

  // "simple", the default: refused, both choices offered, nothing sent
  push();
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchPushOtherName("clean", "origin/main", "origin/clean"));
  EXPECT_EQ(offers(), "own tracked ");
  EXPECT_TRUE(keepsErrorBanner(app_->errorBanner()));
  EXPECT_EQ(tip(origin_, "refs/heads/main"), main);
  EXPECT_TRUE(tip(origin_, "refs/heads/clean").empty());

  // under its own name
  app_->pressBannerAction(kPushOwnNameAction);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/clean"), first);
  EXPECT_EQ(tip(origin_, "refs/heads/main"), main);

  // onto the tracked branch, only after the confirmation naming it
  const std::string second = repo_.CommitFile("d.txt", "d\n", "more");
  reopen();
  push();
  ASSERT_EQ(offers(), "own tracked ");
  app_->pressBannerAction(kPushTrackedAction);
  EXPECT_TRUE(app_->confirming<push::ConfirmPushTracked>());
  EXPECT_EQ(tip(origin_, "refs/heads/main"), main) << "nothing before consent";
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/main"), second);

  // "current" pushes under the branch's own name without asking
  repo_.Git({"config", "push.default", "current"});
  const std::string third = repo_.CommitFile("e.txt", "e\n", "third");
  reopen();
  push();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/clean"), third);
  EXPECT_EQ(tip(origin_, "refs/heads/main"), second);
}

TEST_F(PushRepoTest, PushToRemoteAndPushAsAndATag) {
  testing::TempRepo other(true);
  repo_.Git({"remote", "add", "other", other.Root()});
  const std::string head = repo_.CommitFile("b.txt", "b\n", "second");
  open(repo_.Root());
  app_->pushToRemote(" other ");
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(other, "refs/heads/main"), head);

  app_->openPushAs();
  ASSERT_TRUE(app_->pushAsOpen);
  EXPECT_EQ(app_->pushAsRemote, "origin");
  app_->pushAsBranch = " feature ";
  app_->runPushAs();
  EXPECT_FALSE(app_->pushAsOpen) << "the dialog closes as its scan starts";
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->pushAsBusy);
  EXPECT_EQ(tip(origin_, "refs/heads/feature"), head);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPushAsDone("origin/feature"));

  repo_.Git({"tag", "v1"});
  app_->startPushPreflightTarget({app_->gitRepo->ID, "", "", false, false, {}},
                                 {model::push_target_kind::Tag, "origin", "", "v1", false, false});
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/tags/v1"), head);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPushTagDone("v1", "origin"));
}

TEST_F(PushRepoTest, PushAsRefusesBadBranchNamesAndSendsNothing) {
  repo_.CommitFile("b.txt", "b\n", "second");
  open(repo_.Root());
  const std::string refs = origin_.Git({"for-each-ref"});
  for (const std::string name : {"-x", "bad..name", "a b", "x:y", "+main"}) {
    SCOPED_TRACE(name);
    app_->clearError();
    app_->openPushAs();
    app_->pushAsBranch = name;
    app_->runPushAs();
    host_.Drain();
    EXPECT_FALSE(app_->errorMsg().empty()) << "the refusal stays on the banner";
    EXPECT_EQ(app_->errorCode() == "validation", name == "-x" || name == "x:y" || name == "+main");
    EXPECT_FALSE(app_->pushAsBusy);
    EXPECT_EQ(origin_.Git({"for-each-ref"}), refs) << "nothing reached the remote";
  }
}

TEST_F(PushRepoTest, DivergedThenForcePushWithLeaseRestoredFromItsSnapshot) {
  // someone else pushed; the local branch has its own commit
  testing::TempRepo peer;
  peer.Git({"remote", "add", "origin", origin_.Root()});
  peer.Git({"fetch", "-q", "origin"});
  peer.Git({"reset", "-q", "--hard", "origin/main"});
  peer.CommitFile("p.txt", "p\n", "peer");
  peer.Git({"push", "-q", "origin", "HEAD:main"});
  const std::string theirs = tip(origin_, "refs/heads/main");
  const std::string mine = repo_.CommitFile("m.txt", "m\n", "mine");
  repo_.Git({"fetch", "-q", "origin"});
  open(repo_.Root());
  ASSERT_EQ(app_->gitStatus->Ahead, 1);
  ASSERT_EQ(app_->gitStatus->Behind, 1);

  push();
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchDiverged());
  EXPECT_TRUE(app_->errorBanner().DivergedBlock);
  EXPECT_EQ(tip(origin_, "refs/heads/main"), theirs);
  bool forceOffered = false;
  for (const BannerButton& b : app_->errorBannerButtons()) {
    forceOffered = forceOffered || b.Action == kForcePushAction;
  }
  ASSERT_TRUE(forceOffered);
  app_->pressBannerAction(kForcePushAction);
  EXPECT_TRUE(app_->confirming<push::ConfirmForcePush>());
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/main"), mine);

  // the replaced tip was saved, is the undo target, and the undo notice
  // puts it back byte for byte
  EXPECT_EQ(app_->gitLastSnapshot().Action, model::snapshot_action::ForcePush);
  EXPECT_EQ(app_->gitLastSnapshot().Path, "origin/main");
  EXPECT_FALSE(app_->gitSnapshotAt().IsZero());
  app_->restoreLastSnapshot();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/main"), theirs);
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());

  // a force push that replaces nothing leaves no snapshot and keeps no
  // older one as the target
  repo_.Git({"fetch", "-q", "origin"});
  repo_.Git({"reset", "-q", "--hard", "origin/main"});
  reopen();
  app_->syncForcePush();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
}

TEST_F(PushRepoTest, PlantedFindingsGoThroughTheDialogToAPushedCommit) {
  repo_.Write("big.bin", std::string(20 * 1024 * 1024, 'x'));
  repo_.Write("merge.txt", "a\n<<<<<<< HEAD\nb\n=======\nc\n>>>>>>> other\n");
  repo_.Write("conf.env", "aws_key_id = AKIAQWERTYUIOPASDFGH\n");
  const std::string head = repo_.Commit("planted");
  open(repo_.Root());
  push();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_TRUE(app_->pushPreflightOpen);
  EXPECT_EQ(tip(origin_, "refs/heads/main"), tip(repo_, "refs/remotes/origin/main"));
  PushPreflightView v = app_->pushPreflightView();
  ASSERT_FALSE(v.issues.empty());
  EXPECT_EQ(v.issues[0].label, L::WorkbenchPushPreflightIssueAWSKey());
  EXPECT_EQ(v.issues[0].where, "conf.env:1");
  std::vector<std::string> labels;
  for (const auto& i : v.issues) labels.push_back(i.label);
  EXPECT_NE(std::ranges::find(labels, L::WorkbenchPushPreflightIssueLargeFile("20.0 MiB")),
            labels.end());
  EXPECT_NE(std::ranges::find(labels, L::WorkbenchPushPreflightIssueConflict("<<<<<<<")),
            labels.end());
  EXPECT_TRUE(v.phraseShown);
  EXPECT_FALSE(v.confirmEnabled);

  app_->pushPreflightPhrase = "  PUSH ";
  ASSERT_TRUE(app_->pushPreflightView().confirmEnabled);
  app_->confirmPushPreflight();
  EXPECT_TRUE(app_->pushPreflightBusy);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->pushPreflightOpen);
  EXPECT_FALSE(app_->pushPreflightHasReq);
  EXPECT_TRUE(app_->pushPreflightPhrase.empty());
  EXPECT_EQ(tip(origin_, "refs/heads/main"), head);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPushDone());
}

TEST_F(PushRepoTest, PrivateKeyLeavesNoWayToPush) {
  repo_.Write(
      "id_rsa",
      "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA7\n-----END RSA PRIVATE KEY-----\n");
  repo_.Commit("key");
  const std::string before = tip(origin_, "refs/heads/main");
  open(repo_.Root());
  push();
  ASSERT_TRUE(app_->pushPreflightOpen);
  const PushPreflightView v = app_->pushPreflightView();
  EXPECT_TRUE(v.privateKeyNote);
  EXPECT_FALSE(v.confirmShown);
  EXPECT_FALSE(v.phraseShown);
  app_->pushPreflightPhrase = "push";
  app_->confirmPushPreflight();
  host_.Drain();
  EXPECT_EQ(tip(origin_, "refs/heads/main"), before);
  EXPECT_TRUE(app_->pushPreflightOpen);
}

TEST_F(PushRepoTest, ShallowCloneReportsItsIncompleteScan) {
  repo_.CommitFile("b.txt", "b\n", "second");
  repo_.Git({"push", "-q", "origin", "main"});
  testing::TempDir dir;
  const std::string clone = dir.Join("shallow");
  repo_.Git({"clone", "-q", "--depth", "1", "file://" + origin_.Root(), clone});
  std::ofstream(clone + "/c.txt") << "c\n";
  repo_.Git({"-C", clone, "add", "c.txt"});
  repo_.Git({"-C", clone, "-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "-m", "c"});
  open(clone);
  push();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_TRUE(app_->pushPreflightOpen);
  const PushPreflightView v = app_->pushPreflightView();
  ASSERT_EQ(v.issues.size(), 1u);
  EXPECT_EQ(v.issues[0].label, L::WorkbenchPushPreflightIssueIncomplete());
  EXPECT_TRUE(v.confirmEnabled) << "a warning needs only the click";
  app_->confirmPushPreflight();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(tip(origin_, "refs/heads/main"),
            base::TrimSpace(repo_.Git({"-C", clone, "rev-parse", "HEAD"})));
}

TEST_F(PushRepoTest, ResultsOfARepositoryNoLongerShownNeverLand) {
  // the remote moved on and nobody fetched: a push of main is rejected
  testing::TempRepo peer;
  peer.Git({"remote", "add", "origin", origin_.Root()});
  peer.Git({"fetch", "-q", "origin"});
  peer.Git({"reset", "-q", "--hard", "origin/main"});
  peer.CommitFile("p.txt", "p\n", "peer");
  peer.Git({"push", "-q", "origin", "HEAD:main"});
  testing::TempRepo elsewhere;
  elsewhere.CommitFile("e.txt", "e\n", "e");
  // both repositories known, so switching between them is immediate
  open(elsewhere.Root());
  open(repo_.Root());

  // a scan's findings land nowhere once another repository is shown
  repo_.Write("conf.env", "aws_key_id = AKIAQWERTYUIOPASDFGH\n");
  repo_.Commit("key");
  reopen();
  app_->runPush({});
  ASSERT_TRUE(app_->pushPreflightBusy);
  app_->openRepo(elsewhere.Root());
  host_.Drain();
  ASSERT_EQ(app_->gitRepo->Root, elsewhere.Root());
  EXPECT_FALSE(app_->pushPreflightOpen);
  EXPECT_FALSE(app_->pushPreflightBusy);
  EXPECT_TRUE(app_->pushPreflightPlan.Report.Issues.empty());

  // a rejection of the repository left behind sets no banner here
  open(repo_.Root());
  repo_.Git({"reset", "-q", "--hard", "HEAD~1"});
  reopen();
  const std::string id = app_->gitRepo->ID;
  model::PushPlan plan;
  plan.RepoID = id;
  plan.Target = {model::push_target_kind::Branch, "origin", "main", "", false, false};
  app_->executePush({id, "", "", false, false, {}}, "", plan);
  app_->openRepo(elsewhere.Root());
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->errorBanner().PushRejected);

  // the same push while shown: rejected, with the force push offered
  open(repo_.Root());
  app_->clearError();
  app_->executePush({id, "", "", false, false, {}}, "", plan);
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_rejected");
  EXPECT_TRUE(app_->errorBanner().PushRejected);
}

TEST_F(PushRepoTest, OnlyANonFastForwardOffersPullAndForcePush) {
  // someone else pushed, unseen: the remote refuses the push as behind
  testing::TempRepo peer;
  peer.Git({"remote", "add", "origin", origin_.Root()});
  peer.Git({"fetch", "-q", "origin"});
  peer.Git({"reset", "-q", "--hard", "origin/main"});
  peer.CommitFile("p.txt", "p\n", "peer");
  peer.Git({"push", "-q", "origin", "HEAD:main"});
  repo_.CommitFile("m.txt", "m\n", "mine");
  open(repo_.Root());
  auto offers = [&] {
    std::string out;
    for (const BannerButton& b : app_->errorBannerButtons()) {
      if (b.Action == kPullAction) out += "pull ";
      if (b.Action == kForcePushAction) out += "force ";
    }
    return out;
  };
  push();
  EXPECT_EQ(app_->errorCode(), "git_rejected");
  EXPECT_EQ(app_->errorMsg(), L::ErrorsGitRejected());
  EXPECT_EQ(offers(), "pull force ");

  // the remote's pre-receive hook refuses: its own lines, nothing offered
  const std::string before = tip(origin_, "refs/heads/main");
  repo_.Git({"fetch", "-q", "origin"});
  repo_.Git({"rebase", "-q", "origin/main"});
  const std::string hook = origin_.Root() + "/hooks/pre-receive";
  {
    std::ofstream f(hook);
    f << "#!/bin/sh\necho 'Policy: commits must be signed'\necho 'See the wiki' >&2\nexit 1\n";
  }
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  app_->clearError();
  reopen();
  push();
  EXPECT_EQ(app_->errorCode(), "git_rejected");
  EXPECT_EQ(app_->errorMsg(), "Policy: commits must be signed\nSee the wiki");
  EXPECT_FALSE(app_->errorBanner().PushRejected);
  EXPECT_EQ(offers(), "");
  EXPECT_EQ(tip(origin_, "refs/heads/main"), before);
}

TEST_F(PushRepoTest, RemoteRefusingCredentialsGivesTheAuthBanner) {
  LoopbackServer server(true);
  repo_.Git({"remote", "set-url", "origin", server.url()});
  repo_.CommitFile("b.txt", "b\n", "second");
  open(repo_.Root());
  push();
  EXPECT_EQ(app_->errorCode(), "git_auth") << app_->errorMsg();
  EXPECT_FALSE(app_->errorBanner().PushRejected);
  EXPECT_FALSE(app_->syncCancel());
}

// The push runs on a thread of its own, so the test can cancel it.
class PushCancelTest : public GitAppTest {
 protected:
  PushCancelTest() : GitAppTest(FakeHost::Run::Threads) {}
};

TEST_F(PushCancelTest, RemoteThatNeverAnswersIsStoppedByCancelSync) {
  testing::TempRepo origin(true), repo;
  repo.CommitFile("a.txt", "a\n", "first");
  repo.Git({"remote", "add", "origin", origin.Root()});
  repo.Git({"push", "-q", "-u", "origin", "main"});
  LoopbackServer silent(false);
  repo.Git({"remote", "set-url", "origin", silent.url()});
  repo.CommitFile("b.txt", "b\n", "second");
  app_->openRepo(repo.Root());
  while (host_.Drain() > 0) {
  }
  ASSERT_TRUE(app_->repoReady());
  ASSERT_TRUE(app_->gitStatus);

  app_->runPush({});
  host_.Drain();  // the scan ends; the push starts and waits on the remote
  ASSERT_TRUE(app_->syncCancel()) << app_->errorMsg();
  EXPECT_EQ(app_->syncOp(), "git.push");
  app_->cancelSync();
  host_.Drain();
  EXPECT_FALSE(app_->syncCancel());
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSyncCanceled());
}

}  // namespace
}  // namespace larkspire::views
