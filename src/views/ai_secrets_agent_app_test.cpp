// The secret guard on every road to the agent, in the whole window with the
// real AI service over a real repository and the test agent: a draft, an
// explanation, a change review and a branch review each ask first, naming
// the file (or the commit) whose text looks secret wherever it stands in
// what would be sent (a removed line, a context line, git's function
// context in a hunk header, a file name, a commit subject), and send
// nothing until the user says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/secret_shapes.h"
#include "testing/temp_repo.h"
#include "views/ai/confirms.h"
#include "views/branchreview/confirms.h"
#include "views/framework/confirm.h"
#include "views/review/confirms.h"
#include "views/session/ai_agent_window_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A GitHub token assigned to its variable, the first shape.
const std::string& token() {
  return testing::secretShapes()[0].line;
}

// One change to send: path holds before in the base commit (none when
// empty) and after in the change. A subject case names the commit whose
// subject holds the secret instead of the file.
struct Case {
  std::string name;
  std::string path;
  std::string before;
  std::string after;
  bool subjectSecret = false;
};

// Lines of a file that git's default function context never picks (they
// begin with a space).
std::string numbered(int from, int to, int changed = 0) {
  std::string out;
  for (int i = from; i <= to; ++i)
    out += (i == changed ? "  changed " : "  ") + std::to_string(i) + "\n";
  return out;
}

std::string keyBlock(const std::string& lastBody) {
  std::string out = "-----BEGIN RSA PRIVATE KEY-----\n";
  for (int i = 0; i < 12; ++i)
    out += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5\n";
  out += lastBody + "\n-----END RSA PRIVATE KEY-----\n";
  return out;
}

std::vector<Case> cases(bool withSubject) {
  std::vector<Case> out;
  for (const testing::SecretShape& shape : testing::secretShapes()) {
    out.push_back({std::string(shape.name) + " on a removed line", "app.cfg",
                   "name=x\n" + shape.line + "\nport=1\n", "name=x\nport=1\n"});
  }
  out.push_back({"key block whose opening line is outside the hunk", "deploy/signing.txt",
                 keyBlock("dGhlIGxhc3QgbGluZSBvZiB0aGUga2V5IGJvZHkgYmVmb3Jl"),
                 keyBlock("dGhlIGxhc3QgbGluZSBvZiB0aGUga2V5IGJvZHkgYWZ0ZXI=")});
  out.push_back({"function context of a hunk header", "settings.ini",
                 "api_key=ghp_0123456789abcdefghijKLMNOPQRSTUVWXYZ\n" + numbered(2, 14),
                 "api_key=ghp_0123456789abcdefghijKLMNOPQRSTUVWXYZ\n" + numbered(2, 14, 11)});
  out.push_back({"file name", "keys/AKIAZ7Q2L4M6N8P0R3T5.txt", "one\n", "two\n"});
  if (withSubject) out.push_back({"commit subject", "notes.txt", "one\n", "two\n", true});
  return out;
}

class AISecretsAgentTest : public AIAgentWindowOn<WholeWindow> {
 protected:
  AISecretsAgentTest() : AIAgentWindowOn("64") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AIAgentWindowOn::SetUp());
    first_ = repo_.Head();
  }

  // Back to the first commit on main with nothing changed and nothing sent.
  void reset() {
    app_.reset();
    repo_.Git({"checkout", "-q", "-f", "main"});
    repo_.Git({"reset", "-q", "--hard", first_});
    repo_.Git({"clean", "-qfd"});
    testing::RunGit(repo_.Root(), {"branch", "-q", "-D", "feature"});
    std::filesystem::remove(promptPath());
  }

  // The change as uncommitted work over a base commit; a subject case puts
  // the token in the base commit's subject, which a draft lists.
  void prepareUncommitted(const Case& c) {
    repo_.CommitFile(c.path, c.before, c.subjectSecret ? "Rotate " + token() : "Add the file");
    named_ = c.subjectSecret ? shortHead() : c.path;
    repo_.Write(c.path, c.after);
  }

  // The change as the one commit of branch feature over main.
  void prepareBranch(const Case& c) {
    repo_.CommitFile(c.path, c.before, "Add the file");
    repo_.Git({"checkout", "-q", "-b", "feature"});
    repo_.CommitFile(c.path, c.after, c.subjectSecret ? "Rotate " + token() : "Change the file");
    named_ = c.subjectSecret ? shortHead() : c.path;
  }

  std::string shortHead() {
    return std::string(base::TrimSpace(gitOut({"log", "-1", "--format=%h"})));
  }

  // The secret confirmation of kind C is open, names what it found, and
  // nothing went to the agent.
  template <ConfirmKind C>
  void expectAsked() {
    ASSERT_TRUE(app_->confirmOpen());
    EXPECT_TRUE(app_->confirming<C>());
    auto asked = pendingConfirm(*app_, false);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->message, L::WorkbenchAISecretMessage(named_));
    EXPECT_FALSE(std::filesystem::exists(promptPath())) << "nothing sent before the answer";
  }

  std::string first_;
  std::string named_;
};

TEST_F(AISecretsAgentTest, DraftAsksFirst) {
  for (const Case& c : cases(true)) {
    SCOPED_TRACE(c.name);
    reset();
    prepareUncommitted(c);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    app_->requestAICommit();
    host_.Drain();
    expectAsked<ai::ConfirmAICommitSecret>();
  }
  // Send anyway sends the removed token.
  reset();
  prepareUncommitted(cases(false)[0]);
  reply("chore: drop the token\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  app_->requestAICommit();
  host_.Drain();
  ASSERT_TRUE(app_->confirming<ai::ConfirmAICommitSecret>());
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(app_->aiPreview, "chore: drop the token");
  EXPECT_NE(sentPrompt().find("-" + token()), std::string::npos) << sentPrompt();
}

TEST_F(AISecretsAgentTest, ExplainAsksFirst) {
  for (const Case& c : cases(false)) {
    SCOPED_TRACE(c.name);
    reset();
    prepareUncommitted(c);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    app_->reselectGitPath(c.path, false);
    app_->loadGitDiff();
    host_.Drain();
    ASSERT_FALSE(app_->gitDiff.Hunks.empty());
    app_->aiExplain();
    host_.Drain();
    expectAsked<ai::ConfirmAIExplainSecret>();
  }
}

TEST_F(AISecretsAgentTest, ChangeReviewAsksFirst) {
  for (const Case& c : cases(false)) {
    SCOPED_TRACE(c.name);
    reset();
    prepareUncommitted(c);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    app_->openReview();
    host_.Drain();
    ASSERT_EQ(app_->reviewLoadErr, "");
    app_->reviewAsk();
    host_.Drain();
    EXPECT_FALSE(app_->reviewBusy);
    expectAsked<review::ConfirmAIReviewSecret>();
  }
}

TEST_F(AISecretsAgentTest, BranchReviewAsksFirst) {
  for (const Case& c : cases(true)) {
    SCOPED_TRACE(c.name);
    reset();
    prepareBranch(c);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    app_->openBranchReview();
    host_.Drain();
    ASSERT_EQ(app_->branchReviewLoadErr, "");
    ASSERT_EQ(app_->branchReviewBase, "main");
    app_->sendBranchReview();
    host_.Drain();
    expectAsked<branchreview::ConfirmAIBranchReviewSecret>();
  }
  // Send anyway sends the removed token.
  reset();
  prepareBranch(cases(false)[0]);
  reply("## Summary\nThe token is gone.\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  app_->openBranchReview();
  host_.Drain();
  app_->sendBranchReview();
  ASSERT_TRUE(app_->confirming<branchreview::ConfirmAIBranchReviewSecret>());
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(app_->branchReviewErrCode, "") << app_->branchReviewErrText;
  EXPECT_NE(sentPrompt().find("-" + token()), std::string::npos) << sentPrompt();
}

}  // namespace
}  // namespace larkspire::views
