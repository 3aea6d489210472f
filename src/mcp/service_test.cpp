// The automation server's life cycle over a real loopback server: start,
// status, a second start, stop; a port another program holds; the token in
// the credential store (made, reused trimmed, replaced when short, rotated,
// kept when the store refuses); and a stop that cuts a request still running.

#include "mcp/service.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <random>
#include <thread>

#include "apperr/error.h"
#include "mcp/mcp_fixture.h"
#include "service/api/credential_store_failure.h"
#include "testing/isolation.h"
#include "testing/log_capture.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

namespace larkspire::mcp {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// A listening socket on 127.0.0.1 at port, or at one the system picks (0).
class Listener {
 public:
  explicit Listener(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 4) != 0) {
      Close();
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { Close(); }
  // 0 when the port could not be taken.
  int Port() const { return port_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port that was free a moment ago, below the range the system hands out
// for outgoing connections: a port from that range, once closed, may become
// the local end of another test's connection before the server binds it.
int freePort() {
  constexpr int kFirst = 20000, kCount = 12000;  // below 32768, the usual first ephemeral port
  std::random_device seed;
  const int start = static_cast<int>(seed() % kCount);
  for (int i = 0; i < kCount; ++i) {
    Listener l(kFirst + (start + i) % kCount);
    if (l.Port() != 0) return l.Port();
  }
  ADD_FAILURE() << "no free port below the ephemeral range";
  return 0;
}

// A credential store in memory whose writes can be refused.
class RefusingSecrets final : public platform::Secrets {
 public:
  base::Result<std::string> Get(std::string_view key) const override { return inner->Get(key); }
  base::Err Set(std::string_view key, std::string_view value) override {
    if (refuse) return base::New("keyring locked");
    ++writes;
    return inner->Set(key, value);
  }
  base::Err Delete(std::string_view key) override { return inner->Delete(key); }

  std::shared_ptr<platform::Secrets> inner = platform::NewMemorySecrets();
  bool refuse = false;
  int writes = 0;
};

class MCPServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_ = config::Store::Open(dir_.Join("settings.json")).Store;
    source_->status = [](const base::Context&) -> base::Result<model::Worktree> {
      return model::Worktree{};
    };
    service_ = newService();
  }

  std::unique_ptr<MCP> newService(std::chrono::nanoseconds grace = kShutdownGrace) {
    return std::make_unique<MCP>(cfg_, source_, secrets_, logging::SLogger(log_), "1.2.3", grace);
  }

  void setPort(int64_t port) {
    ASSERT_FALSE(cfg_->Update([port](config::Settings& s) {
                       s.MCP.Port = port;
                       return base::Err();
                     })
                     .Err);
  }

  // Status code of a ping with token over HTTP.
  int ping(int port, const std::string& token) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    auto res = client.Post("/mcp", {{"Authorization", "Bearer " + token}}, Rpc("ping"),
                           "application/json");
    return res ? res->status : -1;
  }

  std::vector<std::string> serverLogs() {
    std::vector<std::string> out;
    for (auto& line : log_->TakeLines()) {
      if (line.find("mcp.") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  larkspire::testing::TempDir dir_;
  std::shared_ptr<config::Store> cfg_;
  std::shared_ptr<StubSource> source_ = std::make_shared<StubSource>();
  std::shared_ptr<RefusingSecrets> secrets_ = std::make_shared<RefusingSecrets>();
  std::shared_ptr<larkspire::testing::RecordingHandler> log_ =
      std::make_shared<larkspire::testing::RecordingHandler>();
  std::unique_ptr<MCP> service_;
};

TEST_F(MCPServiceTest, StartServesStatusFollowsAndStopEnds) {
  const int port = freePort();
  setPort(port);
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/mcp";

  model::MCPStatus before = service_->Status();
  EXPECT_FALSE(before.Running);
  EXPECT_FALSE(before.HasToken);
  EXPECT_FALSE(before.Enabled);
  EXPECT_EQ(before.Endpoint, endpoint);
  EXPECT_EQ(before.Port, port);

  model::MCPStartResult started = service_->Start(larkspire::testing::bg);
  ASSERT_FALSE(started.Err) << started.Err->what();
  EXPECT_TRUE(started.Status.Running);
  EXPECT_TRUE(started.Status.HasToken);
  EXPECT_EQ(started.Status.Endpoint, endpoint);
  EXPECT_EQ(started.Status.LastError, "");

  // The token was made, stored, and is the one the server asks for.
  auto stored = secrets_->Get(kTokenKey);
  ASSERT_TRUE(stored);
  EXPECT_THAT(*stored, MatchesRegex("[0-9a-f]{64}"));
  EXPECT_EQ(service_->Token(larkspire::testing::bg).value(), *stored);
  EXPECT_EQ(ping(port, *stored), 200);
  EXPECT_EQ(ping(port, std::string(64, '0')), 401);

  // A second start changes nothing and opens no second listener.
  model::MCPStartResult again = service_->Start(larkspire::testing::bg);
  EXPECT_FALSE(again.Err);
  EXPECT_TRUE(again.Status.Running);
  EXPECT_EQ(ping(port, *stored), 200);
  EXPECT_EQ(secrets_->writes, 1);

  EXPECT_THAT(serverLogs(), Contains("INFO mcp.server outcome=started endpoint=" + endpoint));
  EXPECT_FALSE(service_->Stop(larkspire::testing::bg));
  EXPECT_FALSE(service_->Status().Running);
  EXPECT_TRUE(service_->Status().HasToken);  // Stop keeps the token
  EXPECT_EQ(ping(port, *stored), -1);
  EXPECT_THAT(serverLogs(), Contains("INFO mcp.server outcome=stopped"));

  // Stopping a stopped server logs nothing; it starts again on the same port.
  EXPECT_FALSE(service_->Stop(larkspire::testing::bg));
  EXPECT_THAT(serverLogs(), IsEmpty());
  ASSERT_FALSE(service_->Start(larkspire::testing::bg).Err);
  EXPECT_EQ(ping(port, *stored), 200);
}

TEST_F(MCPServiceTest, APortInUseFailsWithItsCodeUntilTheNextStop) {
  Listener other;
  setPort(other.Port());
  model::MCPStartResult started = service_->Start(larkspire::testing::bg);
  ASSERT_TRUE(started.Err);
  EXPECT_EQ(apperr::CodeOf(started.Err), "mcp_port");
  EXPECT_FALSE(started.Status.Running);
  EXPECT_THAT(started.Status.LastError, StartsWith("mcp.start: listen tcp 127.0.0.1:"));
  EXPECT_THAT(started.Status.LastError, HasSubstr("in use"));
  EXPECT_EQ(service_->Status().LastError, started.Status.LastError);

  EXPECT_FALSE(service_->Stop(larkspire::testing::bg));
  EXPECT_EQ(service_->Status().LastError, "");

  // Once the port is free the next start takes it.
  other.Close();
  EXPECT_FALSE(service_->Start(larkspire::testing::bg).Err);
  EXPECT_TRUE(service_->Status().Running);
}

TEST_F(MCPServiceTest, StoredTokensAreUsedTrimmedAndShortOnesReplaced) {
  const std::string good(64, 'c');
  struct Case {
    std::string stored;  // empty: nothing stored
    bool kept;           // the stored value (trimmed) is the token
  } cases[] = {
      {"", false},
      {std::string(40, 'b'), false},                // the length of an old token: replaced
      {std::string(47, 'b'), false},                //
      {std::string(48, 'b'), true},                 //
      {"  " + good + "\n", true},                   // used trimmed
      {"  " + std::string(46, 'b') + "  ", false},  // short once trimmed
  };
  for (const auto& c : cases) {
    secrets_ = std::make_shared<RefusingSecrets>();
    if (!c.stored.empty()) {
      ASSERT_FALSE(secrets_->inner->Set(kTokenKey, c.stored));
    }
    service_ = newService();
    auto token = service_->Token(larkspire::testing::bg);
    ASSERT_TRUE(token) << c.stored;
    if (c.kept) {
      EXPECT_EQ(*token, std::string(base::TrimSpace(c.stored))) << c.stored;
      EXPECT_EQ(secrets_->writes, 0) << c.stored;
    } else {
      EXPECT_THAT(*token, MatchesRegex("[0-9a-f]{64}")) << c.stored;
      EXPECT_EQ(secrets_->inner->Get(kTokenKey).value(), *token) << c.stored;
    }
    // Cached from now on.
    EXPECT_EQ(service_->Token(larkspire::testing::bg).value(), *token);
    EXPECT_TRUE(service_->Status().HasToken);
  }
}

TEST_F(MCPServiceTest, TokenFailuresCarryTheirCodes) {
  auto [ended, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  EXPECT_EQ(apperr::CodeOf(service_->Token(ended).error()), "cancelled");
  EXPECT_EQ(apperr::CodeOf(service_->RotateToken(ended).error()), "cancelled");

  secrets_->refuse = true;
  auto refused = service_->Token(larkspire::testing::bg);
  ASSERT_FALSE(refused);
  EXPECT_EQ(apperr::CodeOf(refused.error()), "mcp");
  EXPECT_EQ(std::string(refused.error()->what()), "mcp.token: keyring locked");
  EXPECT_FALSE(service_->Status().HasToken);

  // A start that cannot make its token fails with it, and keeps it as the
  // last error.
  setPort(freePort());
  model::MCPStartResult started = service_->Start(larkspire::testing::bg);
  EXPECT_EQ(apperr::CodeOf(started.Err), "mcp");
  EXPECT_EQ(started.Status.LastError, "mcp.token: keyring locked");
  EXPECT_FALSE(started.Status.Running);
  // The screens tell a failing store from a missing one; the log says why.
  auto store = base::As<service::CredentialStoreFailure>(started.Err);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->NoStore);
  EXPECT_THAT(log_->TakeLines(), Contains(AllOf(HasSubstr("ERROR mcp.server outcome=start-failed"),
                                                HasSubstr("keyring locked"))));

  MCP noStore(cfg_, source_, nullptr, logging::SLogger(log_), "1");
  for (auto got :
       {noStore.Token(larkspire::testing::bg), noStore.RotateToken(larkspire::testing::bg)}) {
    ASSERT_FALSE(got);
    EXPECT_EQ(apperr::CodeOf(got.error()), "mcp");
    EXPECT_EQ(std::string(got.error()->what()), "mcp.token: credential store unavailable");
  }
  started = noStore.Start(larkspire::testing::bg);
  store = base::As<service::CredentialStoreFailure>(started.Err);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->NoStore);
  EXPECT_EQ(started.Status.LastError, "mcp.token: credential store unavailable");
  EXPECT_THAT(log_->TakeLines(), Contains(AllOf(HasSubstr("ERROR mcp.server outcome=start-failed"),
                                                HasSubstr("credential store unavailable"))));
}

TEST_F(MCPServiceTest, AfterRotationTheOldTokenIsRefused) {
  const int port = freePort();
  setPort(port);
  ASSERT_FALSE(service_->Start(larkspire::testing::bg).Err);
  const std::string old = service_->Token(larkspire::testing::bg).value();
  ASSERT_EQ(ping(port, old), 200);
  log_->TakeLines();

  const std::string fresh = service_->RotateToken(larkspire::testing::bg).value();
  EXPECT_NE(fresh, old);
  EXPECT_THAT(fresh, MatchesRegex("[0-9a-f]{64}"));
  EXPECT_EQ(secrets_->Get(kTokenKey).value(), fresh);
  EXPECT_EQ(ping(port, old), 401);
  EXPECT_EQ(ping(port, fresh), 200);
  // The log says it rotated, never what to.
  std::vector<std::string> lines = log_->TakeLines();
  EXPECT_THAT(lines, Contains("INFO mcp.token action=rotated"));
  for (const auto& line : lines) {
    EXPECT_THAT(line, Not(HasSubstr(fresh)));
    EXPECT_THAT(line, Not(HasSubstr(old)));
  }

  // A store that refuses the write leaves the token in use as it was.
  secrets_->refuse = true;
  auto refused = service_->RotateToken(larkspire::testing::bg);
  ASSERT_FALSE(refused);
  EXPECT_EQ(apperr::CodeOf(refused.error()), "mcp");
  EXPECT_EQ(ping(port, fresh), 200);
  EXPECT_EQ(service_->Token(larkspire::testing::bg).value(), fresh);
}

TEST_F(MCPServiceTest, TheApproverReachesARunningServer) {
  setPort(freePort());
  source_->stage = [](std::string_view, bool) { return base::Err(); };
  ASSERT_FALSE(service_->Start(larkspire::testing::bg).Err);
  const int port = static_cast<int>(service_->Status().Port);
  const std::string token = service_->Token(larkspire::testing::bg).value();

  larkspire::testing::Signal asked;
  std::string action;
  service_->SetApprover([&](const base::Context&, const model::MCPApprovalRequest& req) {
    action = req.Action;
    asked.Raise();
    return base::Result<bool>(false);
  });
  httplib::Client client("127.0.0.1", port);
  auto res =
      client.Post("/mcp", {{"Authorization", "Bearer " + token}},
                  Call("index.stage", R"({"repoId":"/r","path":"a.txt"})"), "application/json");
  ASSERT_TRUE(res);
  EXPECT_THAT(res->body, HasSubstr("approval_required"));
  ASSERT_TRUE(asked.Wait());
  EXPECT_EQ(action, "index.stage");
}

TEST_F(MCPServiceTest, AStopCutsARequestThatOutlivesTheGracePeriod) {
  service_ = newService(std::chrono::milliseconds(50));
  const int port = freePort();
  setPort(port);
  larkspire::testing::Signal entered;
  source_->status = [&](const base::Context& ctx) -> base::Result<model::Worktree> {
    entered.Raise();
    ctx.Wait();  // until the stop ends the request's context
    return base::Fail(ctx.Err());
  };
  ASSERT_FALSE(service_->Start(larkspire::testing::bg).Err);
  const std::string token = service_->Token(larkspire::testing::bg).value();
  auto call = std::async(std::launch::async, [&] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    return client.Post("/mcp", {{"Authorization", "Bearer " + token}},
                       Call("git_status", R"({"repoId":"/r"})"), "application/json");
  });
  ASSERT_TRUE(entered.Wait());
  log_->TakeLines();

  EXPECT_FALSE(service_->Stop(larkspire::testing::bg));
  EXPECT_FALSE(service_->Status().Running);
  std::vector<std::string> lines = serverLogs();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_THAT(lines[0], StartsWith("WARN mcp.server outcome=shutdown-incomplete err="));
  EXPECT_EQ(lines[1], "INFO mcp.server outcome=stopped");
  // The cut call ends instead of running on.
  EXPECT_EQ(call.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace larkspire::mcp
