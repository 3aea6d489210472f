// The handler behind the loopback HTTP server: raw requests for what a
// client library would never send (oversized, chunked and unterminated
// bodies, foreign hosts), many slow tool calls at once, and a stop that
// ends the calls still running.

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/file.h"
#include "logging/logger.h"
#include "mcp/http_server.h"
#include "mcp/mcp_fixture.h"
#include "testing/log_capture.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::mcp {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sends bytes on a new connection, half-closes when asked (the server then
// takes the client for gone), and returns everything the server answered
// before it closed.
std::string exchange(int port, const std::string& bytes, bool halfClose = false,
                     time_t timeoutSeconds = 30) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{timeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "connect failed";
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  if (halfClose) ::shutdown(fd, SHUT_WR);
  std::string out;
  char buf[65536];
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// A connection that sends the first line of a request without a token and
// no more; -1 when it cannot connect.
int slowConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const std::string line = "POST /mcp HTTP/1.1\r\n";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Takes in what the server answered so far; false once it has closed or cut
// the connection.
bool takeReply(int fd, std::string& reply) {
  char buf[4096];
  while (true) {
    const ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got > 0) {
      reply.append(buf, static_cast<size_t>(got));
      continue;
    }
    return got != 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Sends one more header line after taking in what the server answered so
// far; false once the server has closed or cut the connection.
bool slowHeaderLine(int fd, std::string& reply) {
  if (!takeReply(fd, reply)) return false;
  const std::string line = "X-Slow: 1\r\n";
  return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

// Everything the server sends on fd until it closes (at most the socket's
// read timeout).
std::string readToClose(int fd) {
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
    reply.append(buf, static_cast<size_t>(n));
  }
  return reply;
}

std::string head(const std::string& method, const std::string& extra,
                 const std::string& token = kTestToken) {
  return method +
         " /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         token + "\r\n" + extra + "\r\n";
}

// A connection that sends whole headers and then the first byte of a body
// of declared length; -1 when it cannot connect.
int slowBodyConnect(int port, size_t length, const std::string& token) {
  const int fd = slowConnect(port);
  if (fd < 0) return -1;
  const std::string rest = head("", "Content-Length: " + std::to_string(length) + "\r\n", token)
                               .substr(std::string(" /mcp HTTP/1.1\r\n").size()) +
                           "{";
  if (::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(rest.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends one more body byte after taking in what the server answered so far;
// false once the server has closed or cut the connection.
bool slowBodyByte(int fd, std::string& reply) {
  if (!takeReply(fd, reply)) return false;
  return ::send(fd, " ", 1, MSG_NOSIGNAL) == 1;
}

class HttpTest : public ::testing::Test {
 protected:
  HttpTest() {
    src_->status = [this](const base::Context& ctx) -> base::Result<model::Worktree> {
      {
        std::lock_guard lock(insideMu_);
        ++inside_;
      }
      insideMoved_.notify_all();
      if (inside_ == kSlow) allInside_.Raise();
      EXPECT_TRUE(release_.Wait(std::chrono::seconds(60)));
      (void)ctx;
      model::Worktree wt;
      wt.RepoID = "/r";
      return wt;
    };
    auto started = LoopbackServer::Start(h_);
    EXPECT_TRUE(started.has_value());
    server_ = std::move(*started);
  }
  ~HttpTest() override {
    release_.Raise();
    server_->Stop();
  }

  // A client of the fixture's server, or of the one at port.
  httplib::Client client(int port = 0) {
    httplib::Client c("127.0.0.1", port ? port : server_->Port());
    c.set_default_headers({{"Authorization", "Bearer " + kTestToken}});
    c.set_read_timeout(30, 0);
    return c;
  }

  struct Flood {
    std::string ping;  // the real call's reply body
    bool duringFlood = false;
    std::vector<std::string> replies;  // what each flooding connection got
  };
  // More connections than serving threads, each opened by open and kept busy
  // by hold every 200 ms, and a real ping once all are connected. The flood
  // gives up after 20 s on its own: an answer only after that means the ping
  // waited for it. readReply: take in each connection's reply up to the
  // server's close; else only what it has answered by the end of the flood.
  Flood pingDuringFlood(const std::function<int()>& open,
                        const std::function<bool(int fd, std::string& reply)>& hold, bool readReply,
                        std::chrono::seconds pingTimeout = std::chrono::seconds(30)) {
    constexpr int kFlood = static_cast<int>(kServerThreads) + 6;
    Flood out;
    out.replies.resize(kFlood);
    std::atomic<bool> holding = true;
    std::atomic<int> tried = 0, connected = 0;
    larkspire::testing::Signal allConnected, answered;
    std::vector<std::thread> flood;
    for (int i = 0; i < kFlood; ++i) {
      flood.emplace_back([&, i] {
        const int fd = open();
        if (fd >= 0 && ++connected == kFlood) allConnected.Raise();
        ++tried;
        std::string& reply = out.replies[i];
        while (fd >= 0 && holding && hold(fd, reply)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        char buf[4096];
        const int wait = readReply ? 0 : MSG_DONTWAIT;
        for (ssize_t n; fd >= 0 && (n = ::recv(fd, buf, sizeof buf, wait)) > 0;) {
          reply.append(buf, static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
      });
      // The listening socket's queue is short: one connection at a time.
      while (tried <= i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread limit([&] {
      if (!answered.Wait(std::chrono::seconds(20))) holding = false;
    });
    EXPECT_TRUE(allConnected.Wait(std::chrono::seconds(20)));
    auto c = client();
    c.set_read_timeout(pingTimeout);
    auto ping = c.Post("/mcp", Rpc("ping"), "application/json");
    out.duringFlood = holding;
    answered.Raise();
    holding = false;
    limit.join();
    for (auto& t : flood) t.join();
    if (ping) out.ping = ping->body;
    return out;
  }

  static constexpr int kSlow = 16;
  std::shared_ptr<StubSource> src_ = std::make_shared<StubSource>();
  std::shared_ptr<Handler> h_ =
      NewHandler([] { return kTestToken; }, src_, nullptr, "", {}, {}, {});
  std::unique_ptr<LoopbackServer> server_;
  // Waits until n calls are inside the slow operation.
  bool waitInside(int n) {
    std::unique_lock lock(insideMu_);
    return insideMoved_.wait_for(lock, std::chrono::seconds(60), [&] { return inside_ >= n; });
  }

  std::atomic<int> inside_ = 0;
  std::mutex insideMu_;
  std::condition_variable insideMoved_;
  larkspire::testing::Signal allInside_, release_;
};

TEST_F(HttpTest, ScreeningOverTheWire) {
  auto c = client();
  auto ping = c.Post("/mcp", Rpc("ping"), "application/json");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  EXPECT_EQ(ping->body, R"({"jsonrpc":"2.0","id":1,"result":{}})"
                        "\n");
  EXPECT_EQ(ping->get_header_value("Content-Type"), "application/json; charset=utf-8");

  auto get = c.Get("/mcp");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(get->get_header_value("Allow"), "POST");

  auto wrongType = c.Post("/mcp", Rpc("ping"), "text/plain");
  ASSERT_TRUE(wrongType);
  EXPECT_EQ(wrongType->status, 415);

  httplib::Client anonymous("127.0.0.1", server_->Port());
  auto refused = anonymous.Post("/mcp", Rpc("ping"), "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer realm=\"larkspire\"");
  EXPECT_EQ(refused->body, "unauthorized\n");

  const std::string lan = "POST /mcp HTTP/1.1\r\nHost: 192.168.0.7\r\nContent-Length: 2\r\n\r\n{}";
  EXPECT_THAT(exchange(server_->Port(), lan), StartsWith("HTTP/1.1 403"));
  const std::string evil =
      "POST /mcp HTTP/1.1\r\nHost: localhost.evil.example\r\nContent-Length: 2\r\n\r\n{}";
  EXPECT_THAT(exchange(server_->Port(), evil), StartsWith("HTTP/1.1 403"));
  const std::string noHost = "POST /mcp HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}";
  EXPECT_THAT(exchange(server_->Port(), noHost), StartsWith("HTTP/1.1 403"));
  const std::string twoOrigins =
      head("POST", "Origin: http://127.0.0.1\r\nOrigin: http://evil.example\r\nContent-Length: " +
                       std::to_string(Rpc("ping").size()) + "\r\n") +
      Rpc("ping");
  EXPECT_THAT(exchange(server_->Port(), twoOrigins), StartsWith("HTTP/1.1 403"));
}

TEST_F(HttpTest, OversizedBodiesAreRefusedHoweverTheyAreSent) {
  const std::string body = Rpc("ping") + std::string(kMaxBody, ' ');
  const std::string withLength =
      head("POST", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
  std::string reply = exchange(server_->Port(), withLength);
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 413"));
  EXPECT_THAT(reply, HasSubstr("request too large\n"));

  std::string chunked = head("POST", "Transfer-Encoding: chunked\r\n");
  for (size_t at = 0; at < body.size(); at += 65536) {
    const std::string part = body.substr(at, 65536);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    chunked += size + part + "\r\n";
  }
  chunked += "0\r\n\r\n";
  EXPECT_THAT(exchange(server_->Port(), chunked), StartsWith("HTTP/1.1 413"));

  // Without a length or chunks a request has no body: what follows is never
  // read as one.
  const std::string small = Rpc("ping");
  EXPECT_THAT(
      exchange(server_->Port(), head("POST", "") + small),
      HasSubstr(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"));
  EXPECT_THAT(exchange(server_->Port(), head("POST", "") + body),
              ::testing::Not(HasSubstr(R"("result")")));

  // A length far beyond the cap is refused before the body is read.
  EXPECT_THAT(exchange(server_->Port(), head("POST", "Content-Length: 10000000000\r\n") + "{"),
              StartsWith("HTTP/1.1 413"));

  EXPECT_THAT(exchange(server_->Port(), head("POST", "Content-Length: 2x\r\n") + "{}"),
              StartsWith("HTTP/1.1 400"));

  // A refused request's unread body never becomes the next request.
  const std::string pipelined =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(small.size()) +
      "\r\n\r\n" + small +
      head("POST", "Content-Length: " + std::to_string(small.size()) + "\r\n") + small;
  reply = exchange(server_->Port(), pipelined);
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 415"));
  EXPECT_THAT(reply, ::testing::Not(HasSubstr("HTTP/1.1 200")));
}

TEST_F(HttpTest, MalformedJsonOverTheWire) {
  auto c = client();
  for (const std::string& body : {std::string("{\"jsonrpc\":"), std::string(kMaxBody, '['),
                                  std::string("{\"a\":NaN}"), std::string("\xff\xfe")}) {
    auto r = c.Post("/mcp", body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_THAT(r->body, HasSubstr(R"("id":null,"error":{"code":-3)"));
  }
}

TEST_F(HttpTest, SlowToolCallsLeavePingAnswering) {
  std::vector<std::thread> calls;
  std::atomic<int> answered = 0;
  for (int i = 0; i < kSlow; ++i) {
    calls.emplace_back([this, &answered] {
      auto c = client();
      auto r = c.Post("/mcp", Call("git_status", R"({"repoId":"/r"})"), "application/json");
      if (r && r->status == 200 && r->body.find(R"(\"repoId\":\"/r\")") != std::string::npos) {
        ++answered;
      }
    });
    // One connection at a time: the listening socket's queue is short, and a
    // burst of connects would wait on the kernel's retries instead.
    if (!waitInside(i + 1)) break;
  }
  if (inside_ < kSlow) {
    release_.Raise();
    for (auto& t : calls) t.join();
    FAIL() << inside_ << " of " << kSlow << " calls got inside";
  }
  auto c = client();
  auto ping = c.Post("/mcp", Rpc("ping"), "application/json");
  release_.Raise();
  for (auto& t : calls) t.join();
  ASSERT_TRUE(ping);
  EXPECT_THAT(ping->body, HasSubstr(R"("result":{})"));
  EXPECT_EQ(answered, kSlow);
}

// More connections than serving threads, each dribbling its headers without
// a token: a real call made beside them is answered while they still hold.
TEST_F(HttpTest, ASlowHeaderFloodLeavesRealCallsAnswering) {
  const Flood flood =
      pingDuringFlood([this] { return slowConnect(server_->Port()); }, slowHeaderLine, false);
  EXPECT_THAT(flood.ping, HasSubstr(R"("result":{})"));
  EXPECT_TRUE(flood.duringFlood);
}

// More connections than serving threads, each with whole headers, a wrong
// token and a large body sent a byte at a time: each is refused at once,
// unread, and a real call made beside them is answered while they still send.
TEST_F(HttpTest, ASlowBodyFloodWithoutATokenLeavesRealCallsAnswering) {
  const std::string wrong(64, 'b');
  const Flood flood = pingDuringFlood(
      [&] { return slowBodyConnect(server_->Port(), 4000000, wrong); }, slowBodyByte, true);
  EXPECT_THAT(flood.ping, HasSubstr(R"("result":{})"));
  EXPECT_TRUE(flood.duringFlood);
  for (const std::string& reply : flood.replies) EXPECT_THAT(reply, StartsWith("HTTP/1.1 401"));
}

// More connections than serving threads, each with whole headers, the token
// and a large body sent a byte at a time: those beyond the peer's share of
// the serving threads are refused at once, and a real call is answered while
// the others still send (long before their bodies' deadline would free a
// thread).
TEST_F(HttpTest, ASlowBodyFloodWithTheTokenLeavesRealCallsAnswering) {
  const Flood flood =
      pingDuringFlood([&] { return slowBodyConnect(server_->Port(), 500000, kTestToken); },
                      slowBodyByte, false, std::chrono::seconds(5));
  EXPECT_THAT(flood.ping, HasSubstr(R"("result":{})"));
  EXPECT_TRUE(flood.duringFlood);
  EXPECT_THAT(flood.replies, Contains(StartsWith("HTTP/1.1 503")));
}

// With every serving thread busy and the queue full, one more request is
// answered 503 at once instead of waiting; those queued are answered later.
// The server lets more connections of one peer wait for their headers than
// the queue holds, so none of the queued ones is displaced before the gate
// takes it in, however slowly the gate runs.
TEST_F(HttpTest, AFullQueueAnswersBusyAtOnce) {
  const ConnectionLimits limits{.PendingPerPeer = 2 * ConnectionLimits{}.QueuedRequests + 2};
  auto started = LoopbackServer::Start(h_, 0, limits);
  ASSERT_TRUE(started.has_value());
  const int port = (*started)->Port();
  std::vector<std::thread> calls;
  auto releaseAll = [&] {
    release_.Raise();
    for (auto& t : calls) t.join();
  };
  for (size_t i = 0; i < kServerThreads; ++i) {
    calls.emplace_back([this, port] {
      (void)client(port).Post("/mcp", Call("git_status", R"({"repoId":"/r"})"), "application/json");
    });
    if (!waitInside(static_cast<int>(i) + 1)) break;
  }
  if (inside_ < static_cast<int>(kServerThreads)) {
    releaseAll();
    FAIL() << inside_ << " of " << kServerThreads << " calls got inside";
  }
  const std::string ping =
      head("POST", "Content-Length: " + std::to_string(Rpc("ping").size()) + "\r\n") + Rpc("ping");
  std::vector<int> queued;
  for (size_t i = 0; i < limits.QueuedRequests; ++i) {
    const int fd = slowConnect(port);
    if (fd >= 0) {
      const std::string rest = ping.substr(std::string("POST /mcp HTTP/1.1\r\n").size());
      (void)::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      queued.push_back(fd);
    }
  }
  // Connections are taken in the order they were made, and each queued one
  // had sent its whole request before the probe connected. The probe's reply
  // is due at once: a short wait fails a regression in about a second.
  const std::string busy = exchange(port, ping, false, 2);
  releaseAll();
  EXPECT_THAT(busy, StartsWith("HTTP/1.1 503"));
  EXPECT_THAT(busy, HasSubstr("server busy\n"));
  EXPECT_EQ(queued.size(), limits.QueuedRequests);
  for (int fd : queued) {
    const std::string reply = readToClose(fd);
    ::close(fd);
    EXPECT_THAT(reply, HasSubstr(R"("result":{})"));
  }
}

// A client that waits for the user's answer and then goes away gives its
// wait back at once, so clients that drop their waits cannot keep others
// from waiting until the requests expire.
TEST_F(HttpTest, AClosedConnectionFreesItsWaitForTheUsersAnswer) {
  // Shared with the hooks, which the server's stop may still run.
  struct counts {
    std::mutex mu;
    std::condition_variable moved;
    size_t waiting = 0, ended = 0;
  };
  auto n = std::make_shared<counts>();
  h_->SetAwaitingHook([n](const std::string&) {
    std::lock_guard lock(n->mu);
    ++n->waiting;
    n->moved.notify_all();
  });
  h_->SetWaitEndedHook([n](const std::string&) {
    std::lock_guard lock(n->mu);
    ++n->ended;
    n->moved.notify_all();
  });
  auto until = [n](size_t counts::*counter, size_t want) {
    std::unique_lock lock(n->mu);
    return n->moved.wait_for(lock, std::chrono::seconds(20), [&] { return (*n).*counter >= want; });
  };
  auto c = client();
  std::vector<std::string> ids;
  for (size_t i = 0; i <= kMaxAnswerWaits; ++i) {
    auto r = c.Post("/mcp", Call("index.stage", R"({"repoId":"/r","path":"a.txt"})"),
                    "application/json");
    ASSERT_TRUE(r);
    const auto text = nlohmann::json::parse(r->body)["result"]["content"][0]["text"];
    ids.push_back(nlohmann::json::parse(text.get<std::string>())["approvalId"]);
  }
  auto approve = [](const std::string& id) {
    return Rpc("approval.resolve", R"({"approvalId":")" + id + R"(","approve":true})");
  };
  std::vector<int> dropped;
  for (size_t i = 0; i < kMaxAnswerWaits; ++i) {
    const std::string body = approve(ids[i]);
    const int fd = slowConnect(server_->Port());
    ASSERT_GE(fd, 0);
    const std::string rest = head("", "Content-Length: " + std::to_string(body.size()) + "\r\n")
                                 .substr(std::string(" /mcp HTTP/1.1\r\n").size()) +
                             body;
    ASSERT_EQ(::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(rest.size()));
    dropped.push_back(fd);
    ASSERT_TRUE(until(&counts::waiting, i + 1));
  }
  for (int fd : dropped) ::close(fd);
  ASSERT_TRUE(until(&counts::ended, kMaxAnswerWaits)) << "the dropped waits kept their slots";

  std::string answer;
  std::thread last([&] {
    auto r = client().Post("/mcp", approve(ids.back()), "application/json");
    if (r) answer = r->body;
  });
  const bool lastWaits = until(&counts::waiting, kMaxAnswerWaits + 1);
  auto denied = c.Post("/mcp", Rpc("approval.resolve", R"({"approvalId":")" + ids.back() + R"("})"),
                       "application/json");
  last.join();
  EXPECT_TRUE(lastWaits);
  EXPECT_THAT(answer, HasSubstr(R"(\"status\":\"denied\")"));
}

// Header fields that parsers read differently are refused before the
// handler sees them, and a Host or Origin whose port is no number names no
// loopback address. So are requests that readers could take two ways (two
// tokens, two framings of the body, an empty Origin the library would drop)
// and every path but the endpoint's own.
TEST_F(HttpTest, MalformedHeadersAreRefused) {
  const std::string ping = Rpc("ping");
  const std::string chunkedPing = fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", ping.size(), ping);
  const std::string token = "Authorization: Bearer " + kTestToken + "\r\n";
  const std::string host = "Host: 127.0.0.1\r\n";
  const struct {
    std::string name, fields, status;
    std::string target = "/mcp";
    std::string body = Rpc("ping");
  } cases[] = {
      {"well formed", "Host: 127.0.0.1:4111\r\n", "200"},
      {"blank before the colon", "Host : 127.0.0.1\r\n", "400"},
      {"tab before the colon", "Host\t: 127.0.0.1\r\n", "400"},
      {"blank inside the name", host + "X Forwarded: 1\r\n", "400"},
      {"NUL in a value", host + std::string("X-Note: a\0b\r\n", 13), "400"},
      {"folded line", host + "X-Note: a\r\n b\r\n", "400"},
      {"folded with a tab", host + "X-Note: a\r\n\tb\r\n", "400"},
      {"host port not a number", "Host: 127.0.0.1:4111x\r\n", "403"},
      {"host port empty", "Host: localhost:\r\n", "403"},
      {"bracketed host port not a number", "Host: [::1]:http\r\n", "403"},
      {"origin port not a number", host + "Origin: http://127.0.0.1:4111evil\r\n", "403"},
      {"empty origin", host + "Origin: \r\n", "403"},
      {"loopback origin", host + "Origin: http://localhost:4111\r\n", "200"},
      {"two tokens", host + token, "401"},
      {"chunks and a length", host + "Transfer-Encoding: chunked\r\n", "400", "/mcp", chunkedPing},
      {"path in capitals", host, "404", "/MCP"},
      {"path with an encoded NUL", host, "404", "/mcp%00"},
      {"path with a slash more", host, "404", "/mcp/"},
      {"query", host, "200", "/mcp?session=1"},
  };
  for (const auto& c : cases) {
    const std::string fixed = "Content-Type: application/json\r\n" + token +
                              "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
    const std::string reply = exchange(
        server_->Port(), "POST " + c.target + " HTTP/1.1\r\n" + c.fields + fixed + "\r\n" + c.body);
    EXPECT_THAT(reply, StartsWith("HTTP/1.1 " + c.status)) << c.name;
  }
}

// Resolving ids that were never issued writes nothing to the log, however
// many come and however long they are, so a flood of them cannot rotate
// earlier records away.
TEST_F(HttpTest, UnknownApprovalIdsAreNotLogged) {
  auto records = std::make_shared<larkspire::testing::RecordingHandler>();
  logging::SLogger logger(records);
  auto logged = NewHandler([] { return kTestToken; }, src_, nullptr, "", logger, {}, {});
  auto server = LoopbackServer::Start(logged);
  ASSERT_TRUE(server.has_value());
  logger.Info("app started");
  httplib::Client c("127.0.0.1", (*server)->Port());
  c.set_default_headers({{"Authorization", "Bearer " + kTestToken}});
  for (int i = 0; i < 200; ++i) {
    const std::string id = std::to_string(i) + std::string(4096 - 4, 'f');
    const std::string approve = i % 2 ? "true" : "false";
    auto r = c.Post(
        "/mcp",
        Rpc("approval.resolve", R"({"approvalId":")" + id + R"(","approve":)" + approve + "}"),
        "application/json");
    ASSERT_TRUE(r);
    ASSERT_THAT(r->body, HasSubstr("unknown approval"));
  }
  EXPECT_EQ(records->TakeLines(), std::vector<std::string>{"INFO app started"});
}

// Time stands still and approval requests never expire.
class StillClock final : public ApprovalClock {
 public:
  TimePoint Now() override { return {}; }
  std::function<void()> After(std::chrono::nanoseconds, std::function<void()>) override {
    return [] {};
  }
};

// A token holder requesting approvals with paths of 4,000 bytes and
// withdrawing them in a loop, into log files small enough that the flood
// would rotate them many times over: the session's start record and the
// approval the user gave before stay, and the log says how many of the
// flood's records it left out.
TEST_F(HttpTest, AnApprovalFloodLeavesTheLogHistory) {
  larkspire::testing::TempDir tmp;
  const std::string dir = tmp.Join("logs");
  constexpr int64_t kFileBytes = 64 << 10;
  auto logs = logging::Setup(dir, logging::Level::Info, kFileBytes, 2, false);
  ASSERT_TRUE(logs.has_value());
  logs->Info("app ready", "version", "test");
  src_->stage = [](std::string_view, bool) { return base::Err(); };
  larkspire::testing::Signal executed;
  auto h = NewHandler([] { return kTestToken; }, src_,
                      [](const base::Context&,
                         const model::MCPApprovalRequest&) -> base::Result<bool> { return true; },
                      "", *logs, {}, {}, std::make_shared<StillClock>());
  h->SetSettledHook([&executed](const std::string&, const std::string& outcome) {
    if (outcome == "executed") executed.Raise();
  });
  auto server = LoopbackServer::Start(h);
  ASSERT_TRUE(server.has_value());
  auto c = client((*server)->Port());
  auto call = [&](const std::string& body) {
    auto r = c.Post("/mcp", body, "application/json");
    EXPECT_TRUE(r);
    return r ? nlohmann::json::parse(r->body) : nlohmann::json();
  };
  auto stage = [&](const std::string& path) {
    const auto reply = call(Call("index.stage", R"({"repoId":"/r","path":")" + path + R"("})"));
    const std::string text = reply["result"]["content"][0]["text"];
    return nlohmann::json::parse(text)["approvalId"].get<std::string>();
  };
  (void)stage("approved-before.txt");
  ASSERT_TRUE(executed.Wait());
  h->SetApprover(nullptr);

  constexpr size_t kFlood = 200;
  for (size_t i = 0; i < kFlood; ++i) {
    const std::string id = stage(fmt::format("d/{:04}{}", i, std::string(3990, 'x')));
    const auto denied = call(Rpc("approval.resolve", R"({"approvalId":")" + id + R"("})"));
    ASSERT_EQ(denied["result"]["isError"], false) << denied.dump();
  }
  (*server)->Stop();
  h->Close();
  ASSERT_FALSE(logs->Close());

  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    text += base::ReadFile(entry.path().string()).value_or("");
  }
  // Found or not: the text itself is far too long to show.
  auto has = [&text](std::string_view part) { return text.find(part) != std::string::npos; };
  EXPECT_TRUE(has(R"("msg":"app ready")")) << "the start record was rotated away";
  EXPECT_TRUE(has(R"("path":"approved-before.txt","remote":"","approval":)"))
      << "the earlier approval was rotated away";
  EXPECT_TRUE(has(R"("outcome":"approved")"));
  // The first request took one record of the budget; the user's answer none.
  const size_t leftOut = 2 * kFlood - (RecordBudget::kBurst - 1);
  EXPECT_TRUE(has(fmt::format(R"("outcome":"left-out","peer":"127.0.0.1","count":{}}})", leftOut)));
  EXPECT_LT(text.size(), static_cast<size_t>(kFileBytes)) << "the flood rotated the log";
}

// A body is read within one deadline from the end of the headers, however
// closely its bytes follow each other.
TEST_F(HttpTest, ABodyTrickledPastItsDeadlineIsRefused) {
  auto quick = LoopbackServer::Start(h_, 0, {.BodyDeadline = std::chrono::milliseconds(300)});
  ASSERT_TRUE(quick.has_value());
  constexpr size_t kLength = 200;
  const int fd = slowBodyConnect((*quick)->Port(), kLength, kTestToken);
  ASSERT_GE(fd, 0);
  std::string reply;
  size_t sent = 1;
  while (sent < kLength && slowBodyByte(fd, reply)) {
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(fd);
  EXPECT_LT(sent, kLength) << "the trickled body was read whole";
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 400"));
  EXPECT_THAT(reply, HasSubstr("invalid request body\n"));
}

// A connection still sending its headers at the deadline is cut, and a peer
// over its number of waiting connections loses the oldest one.
TEST_F(HttpTest, ConnectionsWithoutTheirHeadersAreCut) {
  // Past the deadline, however steadily the lines come: 408.
  auto quick = LoopbackServer::Start(h_, 0, {.HeaderDeadline = std::chrono::milliseconds(300)});
  ASSERT_TRUE(quick.has_value());
  const int dribbler = slowConnect((*quick)->Port());
  ASSERT_GE(dribbler, 0);
  std::string reply;
  int lines = 0;
  while (lines < 200 && slowHeaderLine(dribbler, reply)) {
    ++lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(dribbler);
  EXPECT_LT(lines, 200) << "the dribbling connection was never cut";
  EXPECT_THAT(reply, StartsWith("HTTP/1.1 408"));

  // Past the header bytes: 431.
  auto small = LoopbackServer::Start(h_, 0, {.HeaderBytes = 1024});
  ASSERT_TRUE(small.has_value());
  const std::string endless = "POST /mcp HTTP/1.1\r\nX-Long: " + std::string(2048, 'x') + "\r\n";
  EXPECT_THAT(exchange((*small)->Port(), endless), StartsWith("HTTP/1.1 431"));

  // A peer over its number of waiting connections: the oldest one gets 503,
  // the others wait on.
  // (With a header deadline no slow start of the test can reach.)
  auto capped = LoopbackServer::Start(
      h_, 0, {.HeaderDeadline = std::chrono::seconds(120), .PendingPerPeer = 4});
  ASSERT_TRUE(capped.has_value());
  std::vector<int> waiting;
  for (int i = 0; i < 5; ++i) waiting.push_back(slowConnect((*capped)->Port()));
  EXPECT_THAT(readToClose(waiting[0]), StartsWith("HTTP/1.1 503"))
      << "the oldest waiting connection was kept or cut without an answer";
  for (size_t i = 1; i < waiting.size(); ++i) {
    std::string none;
    EXPECT_TRUE(slowHeaderLine(waiting[i], none)) << "connection " << i;
    EXPECT_EQ(none, "") << "connection " << i;
  }
  for (int fd : waiting) ::close(fd);

  // Each still answers a real call.
  for (auto* s : {quick->get(), small->get(), capped->get()}) {
    auto ping = client(s->Port()).Post("/mcp", Rpc("ping"), "application/json");
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 200);
  }
}

TEST_F(HttpTest, StopEndsTheCallsStillRunning) {
  src_->status = [this](const base::Context& ctx) -> base::Result<model::Worktree> {
    allInside_.Raise();
    ctx.Wait();
    return base::Fail(ctx.Err());
  };
  std::string text;
  std::thread call([&] {
    auto c = client();
    auto r = c.Post("/mcp", Call("git_status", R"({"repoId":"/r"})"), "application/json");
    if (r) text = r->body;
  });
  ASSERT_TRUE(allInside_.Wait());
  server_->Stop();
  call.join();
  EXPECT_THAT(text, HasSubstr("cancelled: mcp.call: context canceled"));
}

}  // namespace
}  // namespace larkspire::mcp
