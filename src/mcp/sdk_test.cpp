// The official MCP client (the npm SDK under node) against the loopback
// server over a real repository: it connects, lists the tools, reads the
// status, asks to stage a file, and the approval is answered in the app, by
// the client itself, or left to expire.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

class SdkTest : public ::testing::Test {
 protected:
  SdkTest() {
    binding_->Set(git_, files_);
    repo_.CommitFile("a.txt", "a\n", "first");
    repo_.Write("a.txt", "changed\n");
    repo_.Write("b.txt", "new\n");
    id_ = git_->Open(base::Context::Background(), repo_.Root()).value().ID;
  }
  ~SdkTest() override {
    if (server_) server_->Stop();
    if (h_) {
      h_->SetSettledHook(nullptr);
      h_->Close();
    }
  }

  void start(Approver approver, std::chrono::nanoseconds ttl = {}) {
    h_ = NewHandler([] { return kTestToken; }, std::make_shared<GitSource>(binding_),
                    std::move(approver), "9.9.9", {}, {}, ttl);
    h_->SetSettledHook([this](const std::string& id, const std::string& outcome) {
      std::lock_guard lock(mu_);
      settled_[id] = outcome;
      if (settled_.size() >= want_) done_.Raise();
    });
    auto s = LoopbackServer::Start(h_);
    ASSERT_TRUE(s.has_value());
    server_ = std::move(*s);
  }

  nlohmann::json run(std::vector<std::string> args) {
    const auto& peers = larkspire::testing::nodePeers();
    base::ProcessSpec spec;
    spec.Path = peers.node;
    spec.Args = {peers.node, peers.path("mcp_client.mjs")};
    spec.Args.insert(spec.Args.end(), args.begin(), args.end());
    spec.Env = base::Environ();
    spec.Dir = peers.dir;
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
    base::ProcessResult r = base::RunProcess(ctx, spec);
    cancel();
    EXPECT_FALSE(r.Error) << r.Error.what() << "\n" << r.Stderr;
    auto out = nlohmann::json::parse(r.Stdout, nullptr, false);
    EXPECT_FALSE(out.is_discarded()) << r.Stdout << r.Stderr;
    EXPECT_FALSE(out.contains("error")) << r.Stdout;
    return out;
  }
  nlohmann::json session(const std::string& path) {
    return run({"session", server_->Endpoint(), kTestToken, id_, path});
  }
  nlohmann::json resolve(const std::string& id, bool approve, const std::string& how) {
    return run({"resolve", server_->Endpoint(), kTestToken, id, approve ? "true" : "false", how});
  }
  std::string staged() { return repo_.Git({"diff", "--cached", "--name-only"}); }
  std::string outcome(const std::string& id) {
    std::lock_guard lock(mu_);
    return settled_.contains(id) ? settled_[id] : "";
  }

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
  size_t want_ = 1;
  larkspire::testing::Signal done_;
};

TEST_F(SdkTest, TheAppApproves) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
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

  ASSERT_TRUE(done_.Wait(std::chrono::seconds(30)));
  const std::string id = approval["approvalId"];
  EXPECT_EQ(outcome(id), "executed");
  EXPECT_EQ(staged(), "a.txt\n");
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
  EXPECT_EQ(staged(), "");
}

TEST_F(SdkTest, AnUnansweredRequestExpires) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  start(nullptr, std::chrono::milliseconds(200));
  auto out = session("a.txt");
  const std::string id =
      nlohmann::json::parse(out["stage"]["text"].get<std::string>())["approvalId"];
  ASSERT_TRUE(done_.Wait(std::chrono::seconds(30)));
  EXPECT_EQ(outcome(id), "expired");
  auto late = resolve(id, true, "method");
  EXPECT_EQ(late["resolved"]["text"], "mcp_approval: mcp.approval: approval expired");
  EXPECT_EQ(staged(), "");
}

// The client answers through approval.resolve while the app still asks its
// user: the app's question ends at once, so its prompt closes.
TEST_F(SdkTest, TheClientAnswersWhileTheAppAsks) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  struct Asking {
    larkspire::testing::Signal asked, returned;
    std::atomic<bool> ended = false;
  };
  auto asking = std::make_shared<Asking>();
  start([asking](const base::Context& ctx, const model::MCPApprovalRequest&) {
    asking->asked.Raise();
    asking->ended = ctx.WaitFor(std::chrono::seconds(20));
    asking->returned.Raise();
    return base::Result<bool>(base::Fail(base::New("withdrawn")));
  });
  auto out = session("a.txt");
  const std::string id =
      nlohmann::json::parse(out["stage"]["text"].get<std::string>())["approvalId"];
  ASSERT_TRUE(asking->asked.Wait());
  auto approved = resolve(id, true, "tool");
  EXPECT_EQ(approved["resolved"]["text"], R"({"approvalId":")" + id + R"(","status":"executed"})");
  ASSERT_TRUE(asking->returned.Wait(std::chrono::seconds(30)));
  EXPECT_TRUE(asking->ended);
  EXPECT_EQ(outcome(id), "executed");
  EXPECT_EQ(staged(), "a.txt\n");
}

TEST_F(SdkTest, TheClientRelaysItsUsersAnswer) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  start(nullptr);
  auto first = session("a.txt");
  const std::string a =
      nlohmann::json::parse(first["stage"]["text"].get<std::string>())["approvalId"];
  auto approved = resolve(a, true, "tool");
  EXPECT_EQ(approved["resolved"]["text"], R"({"approvalId":")" + a + R"(","status":"executed"})");
  EXPECT_EQ(staged(), "a.txt\n");

  auto second = session("b.txt");
  const std::string b =
      nlohmann::json::parse(second["stage"]["text"].get<std::string>())["approvalId"];
  auto denied = resolve(b, false, "method");
  EXPECT_EQ(denied["resolved"]["text"], R"({"approvalId":")" + b + R"(","status":"denied"})");
  EXPECT_EQ(staged(), "a.txt\n");
}

}  // namespace
}  // namespace larkspire::mcp
