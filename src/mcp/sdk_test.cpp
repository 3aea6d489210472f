// The official MCP client (the npm SDK under node) against the loopback
// server over a real repository: it connects, lists the tools, reads the
// status, asks to stage a file, and the approval is answered in the app or
// left to expire; the client itself can deny it or wait for the app's
// answer, never grant it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/process.h"
#include "mcp/git_source.h"
#include "mcp/http_server.h"
#include "mcp/mcp_fixture.h"
#include "service/files/files.h"
#include "service/git.h"
#include "testing/node_peers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::mcp {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Each test starts the server with its own approver and runs the client as a separate process,
// which prints one JSON object about its session. How an approval ended is learned from the
// handler's hooks, which may run on other threads, so they write under mu_ and raise a signal for
// the test to wait on.
class SdkTest : public ::testing::Test {
 protected:
  SdkTest() {
    // The source reads through the binding, so the services are set before a handler can use it.
    // The repository is left with two changes, a.txt modified and b.txt untracked, which are the
    // two that git_status reports.
    binding_->Set(git_, files_);
    repo_.CommitFile("a.txt", "a\n", "first");
    repo_.Write("a.txt", "changed\n");
    repo_.Write("b.txt", "new\n");
    id_ = git_->Open(base::Context::Background(), repo_.Root()).value().ID;
  }
  ~SdkTest() override {
    // The server stops first so that no new request reaches the handler. The hooks capture this
    // and are cleared before Close, which ends open approvals, and before the members they use are
    // destroyed. Both pointers are null when a test ended before start.
    if (server_) server_->Stop();
    if (h_) {
      h_->SetSettledHook(nullptr);
      h_->SetAwaitingHook(nullptr);
      h_->Close();
    }
  }

  // ttl is how long an approval may stay unanswered. A null approver stands for an app in which
  // nobody answers.
  void start(Approver approver, std::chrono::nanoseconds ttl = {}) {
    h_ = NewHandler([] { return kTestToken; }, std::make_shared<GitSource>(binding_),
                    std::move(approver), "9.9.9", {}, {}, ttl);
    // Both hooks are set before the server starts, so no settling can be missed.
    h_->SetSettledHook([this](const std::string& id, const std::string& outcome) {
      std::lock_guard lock(mu_);
      settled_[id] = outcome;
      ++settlings_;
      // settled_ holds one entry per id while settlings_ counts each call, so an approval settled
      // twice shows only in settlings_.
      if (settled_.size() >= want_) done_.Raise();
    });
    h_->SetAwaitingHook([this](const std::string&) { awaiting_.Raise(); });
    auto s = LoopbackServer::Start(h_);
    ASSERT_TRUE(s.has_value());
    server_ = std::move(*s);
  }

  // Runs the client script with args and returns what it printed. The time limit ends a client
  // that hangs.
  nlohmann::json run(std::vector<std::string> args) {
    const auto& peers = larkspire::testing::nodePeers();
    base::ProcessSpec spec;
    spec.Path = peers.node;
    // The first argument is the program's own name, as a process expects; the script and its
    // arguments follow.
    spec.Args = {peers.node, peers.path("mcp_client.mjs")};
    spec.Args.insert(spec.Args.end(), args.begin(), args.end());
    spec.Env = base::Environ();
    spec.Dir = peers.dir;
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
    base::ProcessResult r = base::RunProcess(ctx, spec);
    cancel();
    EXPECT_FALSE(r.Error) << r.Error.what() << "\n" << r.Stderr;
    // Parsing without exceptions gives a discarded value for bad output, so the failure message
    // can show what the client printed.
    auto out = nlohmann::json::parse(r.Stdout, nullptr, false);
    EXPECT_FALSE(out.is_discarded()) << r.Stdout << r.Stderr;
    EXPECT_FALSE(out.contains("error")) << r.Stdout;
    return out;
  }
  // approve: answer the approval through the tool right after asking.
  nlohmann::json session(const std::string& path, std::optional<bool> approve = std::nullopt) {
    std::vector<std::string> args = {"session", server_->Endpoint(), kTestToken, id_, path};
    // With no value the argument is left out altogether, and the client asks without answering its
    // own request.
    if (approve) args.push_back(*approve ? "true" : "false");
    return run(args);
  }
  // A new client process answers an approval that an earlier one requested, so the approval has to
  // be found by its id and not by the connection. The tests use "tool" and "method" for how.
  nlohmann::json resolve(const std::string& id, bool approve, const std::string& how) {
    return run({"resolve", server_->Endpoint(), kTestToken, id, approve ? "true" : "false", how});
  }
  // One name per line, so "a.txt\n" when only that file is staged and an empty string when nothing
  // is.
  std::string staged() { return repo_.Git({"diff", "--cached", "--name-only"}); }
  // Git commands run on path through the window's service.
  size_t commandsOn(const std::string& path) {
    auto log = git_->Output(base::Context::Background(), id_, 0);
    EXPECT_TRUE(log.has_value());
    size_t n = 0;
    for (const auto& rec : log ? *log : std::vector<model::CommandRecord>{}) {
      // Counts a command once however often it names the path. Only a whole argument equal to path
      // matches.
      n += std::ranges::count(rec.Args, path) > 0 ? 1 : 0;
    }
    return n;
  }
  std::string outcome(const std::string& id) {
    std::lock_guard lock(mu_);
    // An id that has not settled gives an empty string. The contains check matters: operator[]
    // alone would insert an entry and raise the size that the settled hook compares with want_.
    return settled_.contains(id) ? settled_[id] : "";
  }

  // Declared before git_ and files_ because both are built from it, and members are initialized in
  // order of declaration.
  service::GitParts parts_ = service::DefaultGitParts(nullptr, nullptr, {});
  std::shared_ptr<service::Git> git_ = service::Git::NewGit(nullptr, nullptr, {}, parts_);
  std::shared_ptr<service::Files> files_ =
      std::make_shared<service::Files>(parts_.Repos, logging::SLogger());
  std::shared_ptr<SourceBinding> binding_ = std::make_shared<SourceBinding>();
  larkspire::testing::TempRepo repo_;
  std::string id_;
  std::shared_ptr<Handler> h_;
  std::unique_ptr<LoopbackServer> server_;
  std::mutex mu_;
  std::map<std::string, std::string> settled_;
  // How many different approvals must settle before done_ is raised.
  size_t want_ = 1;
  size_t settlings_ = 0;
  larkspire::testing::Signal done_, awaiting_;
};

TEST_F(SdkTest, TheAppApproves) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  // Approves by path, so the stage runs only if the request carries the file the client named.
  start([](const base::Context&, const model::MCPApprovalRequest& req) {
    return base::Result<bool>(req.Path == "a.txt");
  });
  auto out = session("a.txt");
  EXPECT_EQ(out["server"]["name"], "larkspire");
  EXPECT_EQ(out["server"]["version"], "9.9.9");
  EXPECT_THAT(out["instructions"].get<std::string>(), HasSubstr("approval.resolve"));
  ASSERT_EQ(out["tools"].size(), 16u);
  EXPECT_EQ(out["tools"][0], "git_status");
  EXPECT_EQ(out["status"]["isError"], false);
  auto status = nlohmann::json::parse(out["status"]["text"].get<std::string>());
  EXPECT_EQ(status["branch"], "main");
  EXPECT_EQ(status["changes"].size(), 2u);

  auto approval = nlohmann::json::parse(out["stage"]["text"].get<std::string>());
  EXPECT_EQ(approval["approval_required"], true);
  EXPECT_EQ(approval["summary"], "stage a.txt");
  // The initialized notification is accepted; the event stream is refused.
  EXPECT_THAT(out["exchanges"],
              Contains(nlohmann::json{
                  {"http", "POST"}, {"rpc", "notifications/initialized"}, {"status", 202}}));
  EXPECT_THAT(out["exchanges"],
              Contains(nlohmann::json{{"http", "GET"}, {"rpc", ""}, {"status", 405}}));

  // The client does not wait for the app's answer in this session, so the outcome and the index
  // may be checked only after the settled hook has run.
  ASSERT_TRUE(done_.Wait(std::chrono::seconds(30)));
  const std::string id = approval["approvalId"];
  EXPECT_EQ(outcome(id), "executed");
  EXPECT_EQ(staged(), "a.txt\n");
  // An executed approval is final: even a denial is refused, and the file stays staged.
  auto late = resolve(id, false, "tool");
  EXPECT_EQ(late["resolved"]["isError"], true);
  EXPECT_EQ(late["resolved"]["text"], "mcp_approval: mcp.approval: approval already resolved");
}

TEST_F(SdkTest, TheAppDenies) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  start([](const base::Context&, const model::MCPApprovalRequest&) {
    return base::Result<bool>(false);
  });
  auto out = session("b.txt");
  ASSERT_TRUE(done_.Wait(std::chrono::seconds(30)));
  const std::string id =
      nlohmann::json::parse(out["stage"]["text"].get<std::string>())["approvalId"];
  EXPECT_EQ(outcome(id), "denied");
  // b.txt is untracked, so a stage that ran in spite of the denial would show here as "b.txt\n".
  EXPECT_EQ(staged(), "");
}

TEST_F(SdkTest, AnUnansweredRequestExpires) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  // Nobody answers, so the short lifetime is what settles the approval and raises done_.
  start(nullptr, std::chrono::milliseconds(200));
  auto out = session("a.txt");
  const std::string id =
      nlohmann::json::parse(out["stage"]["text"].get<std::string>())["approvalId"];
  ASSERT_TRUE(done_.Wait(std::chrono::seconds(30)));
  EXPECT_EQ(outcome(id), "expired");
  // Approving too late has its own message, different from the one for an approval that was
  // already answered, and must still stage nothing.
  auto late = resolve(id, true, "method");
  EXPECT_EQ(late["resolved"]["text"], "mcp_approval: mcp.approval: approval expired");
  EXPECT_EQ(staged(), "");
}

// The client approves its own request while the app asks its user: that
// grants nothing, the client waits, and the user's Approve runs the stage
// once and answers the client.
TEST_F(SdkTest, TheClientsApprovalWaitsForTheUsersApprove) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  // Shared with the approver, because the handler that holds it lives until the fixture is
  // destroyed, after the locals of the test. stagedBefore starts true so that the check below
  // fails if the approver never ran.
  struct Asking {
    larkspire::testing::Signal asked;
    std::atomic<bool> stagedBefore = true;
  };
  auto asking = std::make_shared<Asking>();
  start([this, asking](const base::Context&, const model::MCPApprovalRequest&) {
    asking->asked.Raise();
    // The user clicks Approve only after the client has approved on its own.
    EXPECT_TRUE(awaiting_.Wait(std::chrono::seconds(30)));
    // Read after the client's approval and before the user's, the moment at which an approval that
    // wrongly counted would already have staged the file.
    asking->stagedBefore = !staged().empty();
    return base::Result<bool>(true);
  });
  // Taken before the session, so that the difference below covers only the commands the session
  // caused.
  const size_t before = commandsOn("a.txt");
  auto out = session("a.txt", true);
  const std::string id =
      nlohmann::json::parse(out["stage"]["text"].get<std::string>())["approvalId"];
  // The client's answer comes back once the approval has settled, which is why no wait on done_ is
  // needed before the outcome is read.
  EXPECT_EQ(out["resolved"]["text"], R"({"approvalId":")" + id + R"(","status":"executed"})");
  EXPECT_FALSE(asking->stagedBefore);
  EXPECT_EQ(outcome(id), "executed");
  EXPECT_EQ(staged(), "a.txt\n");
  EXPECT_EQ(commandsOn("a.txt") - before, 1u);
  // Taken only now because outcome() locks the same mutex, which is not recursive; calling it
  // under this lock would deadlock.
  std::lock_guard lock(mu_);
  EXPECT_EQ(settlings_, 1u);
}

// Without an answer from the user, the client's own approval never runs the
// stage: the client learns that the request expired. Its denial counts at
// once.
TEST_F(SdkTest, AClientsOwnApprovalNeverRuns) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  // The lifetime has to leave the client time to send its approval before the request expires, yet
  // it also sets how long the test waits.
  start(nullptr, std::chrono::seconds(2));
  auto first = session("a.txt", true);
  const std::string a =
      nlohmann::json::parse(first["stage"]["text"].get<std::string>())["approvalId"];
  EXPECT_EQ(first["resolved"]["text"], R"({"approvalId":")" + a + R"(","status":"expired"})");
  EXPECT_EQ(outcome(a), "expired");
  EXPECT_EQ(staged(), "");

  auto second = session("b.txt", false);
  const std::string b =
      nlohmann::json::parse(second["stage"]["text"].get<std::string>())["approvalId"];
  EXPECT_EQ(second["resolved"]["text"], R"({"approvalId":")" + b + R"(","status":"denied"})");
  // A denial is final as well: a later approval from the client neither reopens the request nor
  // stages the file.
  auto late = resolve(b, true, "method");
  EXPECT_EQ(late["resolved"]["text"], "mcp_approval: mcp.approval: approval already resolved");
  EXPECT_EQ(staged(), "");
}

}  // namespace
}  // namespace larkspire::mcp
