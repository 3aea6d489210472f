#pragma once

// The automation server's request handler: screens one HTTP request
// (one loopback host, at most one loopback origin, the endpoint's path,
// POST, JSON, one bearer token, body size), decodes
// one JSON-RPC 2.0 request, answers the MCP methods, runs tool calls under a
// time limit and keeps the approval queue of the tools that change state.
// It knows nothing of sockets: the HTTP server hands it a request and a
// response of its own (http_server.h does so for cpp-httplib).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "mcp/source.h"
#include "model/mcp.h"

namespace larkspire::mcp {

// The one path served; any other answers 404.
inline constexpr std::string_view kEndpointPath = "/mcp";

// Request bodies are read up to this many bytes.
inline constexpr size_t kMaxBody = 1 << 20;

// "approval.resolve" calls that wait for the user's answer at once; more are
// refused until some end.
inline constexpr size_t kMaxAnswerWaits = 16;

// The body was longer than the reader's limit.
inline const base::Err BodyTooLarge = base::New("request body too large");

struct HttpRequest {
  std::string Method;
  // The request target as sent: the path, and the query when there is one.
  std::string Target = std::string(kEndpointPath);
  // The client's address; the approval records are kept in bounds per peer.
  std::string Peer;
  // Header fields as received, in order; names compare without regard to case.
  std::vector<std::pair<std::string, std::string>> Headers;
  // Reads the whole body, failing with BodyTooLarge when it holds more than
  // limit bytes, or with the transport's error.
  std::function<base::Result<std::string>(size_t limit)> ReadBody;
  // Ends when the client goes away or the server stops; empty: never.
  std::optional<base::Context> Ctx;

  // The value of the first field called name; empty when there is none.
  std::string Header(std::string_view name) const;
  // How many fields are called name.
  size_t HeaderCount(std::string_view name) const;
};

// A reader of a body held in memory, for tests and for servers that read
// the body before the handler runs.
std::function<base::Result<std::string>(size_t)> BodyFrom(std::string body);

struct HttpResponse {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;

  std::string Header(std::string_view name) const;
};

// Yields the current bearer token; empty refuses every request.
using TokenFunc = std::function<std::string()>;

// Asks the user whether a state-changing tool may run: true approves; an
// error counts as a denial. Only this answer grants a request: the client
// that made it can deny it or wait for the answer, never approve it.
using Approver =
    std::function<base::Result<bool>(const base::Context&, const model::MCPApprovalRequest&)>;

// The clock and the timers of the approval queue.
class ApprovalClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~ApprovalClock() = default;
  virtual TimePoint Now() = 0;
  // Runs fire once after d, on a thread of the clock's; the returned
  // function stops the timer (fire no longer runs once it returned, unless
  // it was running already).
  virtual std::function<void()> After(std::chrono::nanoseconds d, std::function<void()> fire) = 0;
};

// The steady clock, with timers on the process's deadline thread.
std::shared_ptr<ApprovalClock> SystemApprovalClock();

namespace detail {
struct handlerState;
}

class Handler {
 public:
  explicit Handler(std::shared_ptr<detail::handlerState> state);
  ~Handler();
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Later approval requests ask this approver.
  void SetApprover(Approver approver);
  // Settles every pending approval as expired.
  void Close();
  // Answers one request; every path and method comes here, and only
  // kEndpointPath is served.
  void ServeHTTP(HttpResponse& w, const HttpRequest& r);

  // Test hook: called after an approval id is settled, with the outcome.
  void SetSettledHook(std::function<void(const std::string& id, const std::string& outcome)> hook);
  // Test hook: called when an "approval.resolve" starts waiting for the
  // user's answer to the approval id.
  void SetAwaitingHook(std::function<void(const std::string& id)> hook);
  // Test hook: called when such a wait ends, however it ends.
  void SetWaitEndedHook(std::function<void(const std::string& id)> hook);

 private:
  std::shared_ptr<detail::handlerState> s_;
};

// timeout limits one tool call and one approved action (30 s when below one
// nanosecond), ttl the life of an approval request (120 s likewise). version
// is reported as the server's version ("dev" when blank). source, approver
// and logger may be empty; clock empty is the system clock.
std::shared_ptr<Handler> NewHandler(TokenFunc token, std::shared_ptr<Source> source,
                                    Approver approver, std::string version, logging::SLogger logger,
                                    std::chrono::nanoseconds timeout, std::chrono::nanoseconds ttl,
                                    std::shared_ptr<ApprovalClock> clock = nullptr);

}  // namespace larkspire::mcp
