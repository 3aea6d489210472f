// Every kind of request to the agent against the same lines: one that looks
// like a secret is named before anything goes, and once confirmed the agent
// receives exactly that text; a line that only resembles one goes at once.
// The prompt the test agent received is scanned again: what it got is what
// the warning was raised from.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "model/secrets.h"
#include "service/ai/ai_repo_fixture.h"
#include "testing/matchers.h"
#include "testing/secret_shapes.h"

namespace larkspire::service {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kFile = "app.cfg";

// What a request warned of, and what it sent: one function asks without a
// confirmation, the other sends after the user's "Send anyway".
struct Asked {
  std::vector<std::string> secrets;  // what the warning names
  bool sent = false;                 // the agent got the prompt
  std::function<base::Err()> confirm;
};

// Whether any line of what the agent received looks secret.
bool receivedSecret(const std::string& prompt) {
  return !model::SecretSources(prompt, {{0, prompt.size(), "prompt"}}).empty();
}

class SecretGuardTest;

// One kind of request: sets the repository up with the line, then asks.
struct Kind {
  const char* name;
  std::function<Asked(SecretGuardTest&, const std::string& line)> ask;
};

class SecretGuardTest : public AIRepoFixture {
 protected:
  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    ASSERT_NO_FATAL_FAILURE(AIRepoFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(useAgent());
    repo_.CommitFile(kFile, "name=x\nport=1\n", "Add the config");
    first_ = repo_.Head();
  }

  // Back to the config's commit on main, nothing changed, nothing sent.
  void reset() {
    testing::RunGit(repo_.Root(), {"merge", "--abort"});
    repo_.Git({"checkout", "-q", "-f", "main"});
    repo_.Git({"reset", "-q", "--hard", first_});
    repo_.Git({"clean", "-qfd"});
    for (const char* branch : {"feature", "topic"}) {
      testing::RunGit(repo_.Root(), {"branch", "-q", "-D", branch});
    }
    std::filesystem::remove(promptPath());
  }
  bool sent() const { return std::filesystem::exists(promptPath()); }

  // The line as a change of the config: uncommitted, or committed on
  // branch, or as our side of a conflict with another change of its line.
  void change(const std::string& line) { repo_.Write(kFile, "name=x\n" + line + "\nport=1\n"); }
  void commitOn(const std::string& branch, const std::string& line) {
    repo_.Git({"checkout", "-q", "-b", branch});
    change(line);
    repo_.Commit("Change the config");
  }
  std::vector<std::string> conflictBlocks(const std::string& line) {
    repo_.Git({"checkout", "-q", "-b", "topic"});
    repo_.Write(kFile, "name=x\ntheirs\nport=1\n");
    repo_.Commit("Theirs");
    repo_.Git({"checkout", "-q", "main"});
    change(line);
    repo_.Commit("Ours");
    testing::RunGit(repo_.Root(), {"merge", "-q", "topic"});
    std::vector<std::string> ids;
    if (auto blocks = git_->ConflictBlocks(ctx_, id_, kFile)) {
      for (const auto& b : *blocks) ids.push_back(b.ID);
    }
    EXPECT_EQ(ids.size(), 1u);
    return ids;
  }

  model::DiffRequest explained() const {
    model::DiffRequest req;
    req.RepoID = id_;
    req.Path = kFile;
    req.Context = 3;
    return req;
  }

  std::vector<Kind> kinds() {
    return {
        {"commit-message draft",
         [](SecretGuardTest& t, const std::string& line) {
           t.change(line);
           auto scope = t.ai_->PrepareCommitMessage(t.ctx_, t.id_);
           EXPECT_THAT(scope, IsOk());
           Asked a{scope ? scope->Secrets : std::vector<std::string>{}, false, nullptr};
           // The draft sends what was measured and shown.
           a.confirm = [&t] { return t.ai_->GenerateCommitMessage(t.ctx_, t.id_).Err; };
           if (a.secrets.empty()) {
             EXPECT_THAT(a.confirm(), IsOk());
           }
           a.sent = t.sent();
           return a;
         }},
        {"diff explanation",
         [](SecretGuardTest& t, const std::string& line) {
           t.change(line);
           model::DiffExplanation first = t.ai_->ExplainDiff(t.ctx_, t.explained(), "");
           Asked a{first.Secrets, t.sent(), nullptr};
           if (first.SecretDigest.empty()) {
             EXPECT_THAT(first.Err, IsOk());
           }
           a.confirm = [&t, digest = first.SecretDigest] {
             return t.ai_->ExplainDiff(t.ctx_, t.explained(), digest).Err;
           };
           return a;
         }},
        {"change review",
         [](SecretGuardTest& t, const std::string& line) {
           t.change(line);
           auto scope = t.ai_->ReviewScope(t.ctx_, t.id_, {kFile});
           EXPECT_THAT(scope, IsOk());
           Asked a{scope ? scope->Secrets : std::vector<std::string>{}, false, nullptr};
           a.confirm = [&t] { return t.ai_->ReviewChangesStream(t.ctx_, t.id_, {kFile}, {}).Err; };
           if (a.secrets.empty()) {
             EXPECT_THAT(a.confirm(), IsOk());
           }
           a.sent = t.sent();
           return a;
         }},
        {"branch review",
         [](SecretGuardTest& t, const std::string& line) {
           t.commitOn("feature", line);
           auto scope = t.ai_->ReviewBranchScope(t.ctx_, t.id_, "main");
           EXPECT_THAT(scope, IsOk());
           Asked a{scope ? scope->Secrets : std::vector<std::string>{}, false, nullptr};
           a.confirm = [&t] { return t.ai_->ReviewBranchStream(t.ctx_, t.id_, "main", {}).Err; };
           if (a.secrets.empty()) {
             EXPECT_THAT(a.confirm(), IsOk());
           }
           a.sent = t.sent();
           return a;
         }},
        {"conflict proposal",
         [](SecretGuardTest& t, const std::string& line) {
           const std::vector<std::string> ids = t.conflictBlocks(line);
           ConflictSuggestionRun first =
               t.ai_->SuggestConflictResolutionStream(t.ctx_, t.id_, kFile, ids, "", {});
           Asked a{first.Outcome.Scope.Secrets, t.sent(), nullptr};
           if (first.SecretDigest.empty()) {
             EXPECT_THAT(first.Err, IsOk());
           }
           a.confirm = [&t, ids, digest = first.SecretDigest] {
             return t.ai_->SuggestConflictResolutionStream(t.ctx_, t.id_, kFile, ids, digest, {})
                 .Err;
           };
           return a;
         }},
    };
  }

  std::string first_;
};

TEST_F(SecretGuardTest, EveryShapeIsNamedFirstAndSentAsConfirmed) {
  reply("fine\n");
  for (const Kind& kind : kinds()) {
    for (const testing::SecretShape& shape : testing::secretShapes()) {
      SCOPED_TRACE(std::string(kind.name) + ": " + shape.name);
      reset();
      Asked asked = kind.ask(*this, shape.line);
      EXPECT_THAT(asked.secrets, ElementsAre(kFile));
      ASSERT_FALSE(asked.sent) << "sent before the answer";
      ASSERT_THAT(asked.confirm(), IsOk());
      ASSERT_TRUE(sent());
      EXPECT_THAT(sentPrompt(), HasSubstr(shape.line));
      EXPECT_TRUE(receivedSecret(sentPrompt()));
    }
  }
}

// All of them in one change: any one that were taken for a secret would
// hold the request back.
TEST_F(SecretGuardTest, LookalikesGoAtOnce) {
  reply("fine\n");
  const std::string lines = base::Join(testing::plainLookalikes(), "\n");
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    reset();
    Asked asked = kind.ask(*this, lines);
    EXPECT_THAT(asked.secrets, ::testing::IsEmpty());
    ASSERT_TRUE(asked.sent);
    for (const std::string& line : testing::plainLookalikes()) {
      EXPECT_THAT(sentPrompt(), HasSubstr(line));
    }
    EXPECT_FALSE(receivedSecret(sentPrompt())) << sentPrompt();
  }
}

// The prompt's own lines are read too: a branch that looks secret is named
// by every request that sends the branch.
TEST_F(SecretGuardTest, ABranchNameIsNamed) {
  const std::string branch = "feat/" + testing::fakeGitHubToken();
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> secrets;
  } cases[] = {
      {"commit-message draft",
       [&] {
         repo_.Git({"checkout", "-q", "-b", branch});
         change("port=2");
         return ai_->PrepareCommitMessage(ctx_, id_)->Secrets;
       }},
      {"change review",
       [&] {
         repo_.Git({"checkout", "-q", "-b", branch});
         change("port=2");
         return ai_->ReviewScope(ctx_, id_, {kFile})->Secrets;
       }},
      {"branch review",
       [&] {
         commitOn(branch, "port=2");
         return ai_->ReviewBranchScope(ctx_, id_, "main")->Secrets;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    EXPECT_THAT(c.secrets(), ElementsAre(branch));
    repo_.Git({"checkout", "-q", "-f", "main"});
    repo_.Git({"branch", "-q", "-D", branch});
  }
}

}  // namespace
}  // namespace larkspire::service
