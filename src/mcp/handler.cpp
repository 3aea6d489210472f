/*
 * Turns one HTTP request into one response. ServeHTTP checks the headers first and reads the body
 * after the token matched, then takes the JSON-RPC envelope apart and passes method and params to
 * dispatch. dispatch answers the small methods itself and sends tools/call to callTool, which runs
 * read tools directly and gives the others to the approval functions of the shared handlerState.
 * Refused requests end as HTTP error statuses, protocol errors as JSON-RPC errors with status 200,
 * and failed tools as ordinary results with isError set.
 */
#include "mcp/handler.h"

#include <arpa/inet.h>

#include <cstring>
#include <optional>
#include <utility>
#include <variant>

#include "apperr/error.h"
#include "base/strings.h"
#include "mcp/internal.h"
#include "mcp/wire.h"

namespace larkspire::mcp {
namespace {

constexpr std::chrono::seconds kDefaultTimeout{30};
// kInstructions tells clients that requests expire after two minutes, so the two have to change
// together.
constexpr std::chrono::seconds kDefaultTTL{120};

// Sent in answer to initialize whatever version the client asks for; its params are not looked at.
constexpr const char* kProtocolVersion = "2024-11-05";
// Clients receive this text word for word, and the Initialize test compares it in full, so an edit
// here needs the same edit there.
constexpr const char* kInstructions =
    "Git access for the repositories open in Larkspire. Read tools never change repository "
    "state. git.fetch, index.stage and index.unstage require explicit user approval in the app: "
    "tools/call returns approval_required with an approvalId instead of acting. Only the user "
    "can approve, in the app. approval.resolve with approve false withdraws the request at once; "
    "with approve true it grants nothing but waits for the user's answer (until the request "
    "expires) and returns it: executed, denied or expired. Requests expire after two minutes. "
    "Pass the repository id (its opened path) in every call.";

bool equalFold(std::string_view a, std::string_view b) {
  return base::ToLower(a) == base::ToLower(b);
}

// A port as a Host or Origin writes it: one to five digits, at most 65535.
bool portNumber(std::string_view port) {
  // The length limit keeps n at 99999 or below, so it cannot overflow: "65536" passes the loop and
  // fails the last comparison.
  if (port.empty() || port.size() > 5) return false;
  unsigned n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n <= 65535;
}

// The host of a Host value: the part before the port, or the whole value
// when it does not split into host and port; none when the port is not a
// number.
std::optional<std::string_view> hostPart(std::string_view value) {
  // A bracketed IPv6 address: "[::1]:4111" gives "::1", while "[::1]" comes back with its
  // brackets, which loopbackName strips.
  if (value.starts_with('[')) {
    const size_t close = value.find(']');
    if (close == std::string_view::npos) return value;
    if (close + 1 == value.size()) return value;
    // Something other than a port follows the bracket. The value is passed on whole, and "[::1]x"
    // then fails as an address in loopbackName.
    if (value[close + 1] != ':') return value;
    if (!portNumber(value.substr(close + 2))) return std::nullopt;
    return value.substr(1, close - 1);
  }
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return value;
  // A second colon without brackets means a bare IPv6 address. "::1" is returned whole, or its
  // last group would be taken for port 1.
  if (value.substr(0, colon).find(':') != std::string_view::npos) return value;
  if (!portNumber(value.substr(colon + 1))) return std::nullopt;
  return value.substr(0, colon);
}

bool loopbackName(std::string_view host) {
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  if (host.empty()) return false;
  if (equalFold(host, "localhost")) return true;
  const std::string text(host);
  unsigned char v4[4];
  // inet_pton reads just the form of four decimal numbers, so "0x7f.0.0.1" does not pass as
  // 127.0.0.1.
  if (inet_pton(AF_INET, text.c_str(), v4) == 1) return v4[0] == 127;
  unsigned char v6[16];
  if (inet_pton(AF_INET6, text.c_str(), v6) == 1) {
    static const unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(v6, loop, 16) == 0) return true;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(v6, mapped, 12) == 0 && v6[12] == 127;
  }
  return false;
}

bool loopbackHost(std::string_view value) {
  const auto host = hostPart(value);
  // A bad port fails the whole value: "localhost:99999" is refused although its name matches.
  return !value.empty() && host && loopbackName(*host);
}

// An Origin names the loopback: "http" or "https", then a loopback host.
bool loopbackOrigin(std::string_view origin) {
  const size_t sep = origin.find("://");
  // Browsers send the text "null" for an opaque origin; it has no "://" and is refused here.
  if (sep == std::string_view::npos) return false;
  const std::string scheme = base::ToLower(origin.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = origin.substr(sep + 3);
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    rest = rest.substr(0, slash);
  }
  // A part before '@' is user info and not the host, so an origin that carries one is refused.
  if (rest.find('@') != std::string_view::npos) return false;
  return loopbackHost(rest);
}

bool tokenChar(char c) {
  // Bytes from 0x80 up fail whether char is signed or not: as negative values on the left, as
  // large ones on the right.
  if (c <= ' ' || c >= 0x7f) return false;
  return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

bool token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!tokenChar(c)) return false;
  }
  return true;
}

// Whether the Content-Type value is a well-formed media type of type
// application/json (parameters allowed).
bool jsonMediaType(std::string_view value) {
  // Without a semicolon semi is npos, and substr then takes the whole value as the type.
  const size_t semi = value.find(';');
  const std::string_view type = base::TrimSpace(value.substr(0, semi));
  const size_t slash = type.find('/');
  // The split is at the first slash. A second one lands in the subtype, where token refuses it.
  if (slash == std::string_view::npos || !token(type.substr(0, slash)) ||
      !token(type.substr(slash + 1))) {
    return false;
  }
  if (base::ToLower(type) != "application/json") return false;
  if (semi == std::string_view::npos) return true;
  std::string_view rest = value.substr(semi + 1);
  // Each pass takes one name=value pair and the semicolon after it. For "; charset=utf-8" the name
  // is "charset", the value "utf-8" uses up the rest, and the empty rest ends the loop with true.
  while (true) {
    rest = base::TrimSpace(rest);
    if (rest.empty()) return true;  // a trailing semicolon
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos || !token(base::TrimSpace(rest.substr(0, eq)))) return false;
    rest = base::TrimSpace(rest.substr(eq + 1));
    if (rest.starts_with('"')) {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // Steps over the escaped character so that \" does not end the string. A backslash at the
        // very end moves i past the size, which the check below treats as unterminated.
        if (rest[i] == '\\') ++i;
      }
      if (i >= rest.size()) return false;
      rest = rest.substr(i + 1);
    } else {
      size_t i = 0;
      while (i < rest.size() && tokenChar(rest[i])) ++i;
      if (i == 0) return false;
      rest = rest.substr(i);
    }
    rest = base::TrimSpace(rest);
    if (rest.empty()) return true;
    if (rest.front() != ';') return false;
    rest.remove_prefix(1);
  }
}

// Compares every byte pair of two texts of equal length without an early exit.
bool sameToken(std::string_view got, std::string_view want) {
  // Unequal lengths return at once. For equal ones the loop's duration does not tell how many
  // leading bytes of a guess were right.
  if (got.size() != want.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    diff |= static_cast<unsigned char>(got[i]) ^ static_cast<unsigned char>(want[i]);
  }
  return diff == 0;
}

// The check for an empty current token matters: the header "Bearer " trims to an empty text, which
// would otherwise equal it and be let in.
bool authorized(const HttpRequest& r, const std::string& current) {
  // Two fields would be read as the first by one reader and the last by
  // another.
  if (current.empty() || r.HeaderCount("Authorization") != 1) return false;
  const std::string header = r.Header("Authorization");
  if (header.size() < 7 || !header.starts_with("Bearer ")) return false;
  return sameToken(base::TrimSpace(std::string_view(header).substr(7)), current);
}

void plainError(HttpResponse& w, int status, std::string_view message) {
  w.Status = status;
  w.Headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  w.Headers.emplace_back("X-Content-Type-Options", "nosniff");
  w.Body = std::string(message) + "\n";
}

// The tool's text goes in as a JSON string, so a tool result that is JSON itself is encoded twice
// and the client decodes it twice.
std::string resultText(const ToolResult& result) {
  wire::Json content = wire::Json::array();
  wire::Json block;
  block["type"] = "text";
  block["text"] = result.Text;
  content.push_back(std::move(block));
  wire::Json out;
  out["content"] = std::move(content);
  out["isError"] = result.IsError;
  return wire::Encode(out);
}

// id and *result must already be encoded JSON, since they are pasted in unchanged. Callers pass
// either a result or an error and null for the other; an empty id is written as null.
void writeReply(HttpResponse& w, const std::string& id, const std::string* result,
                const RpcError* error) {
  std::string body = "{\"jsonrpc\":\"2.0\",\"id\":" + (id.empty() ? std::string("null") : id);
  if (result) body += ",\"result\":" + *result;
  if (error) {
    wire::Json e;
    e["code"] = error->Code;
    e["message"] = error->Message;
    body += ",\"error\":" + wire::Encode(e);
  }
  body += "}\n";
  w.Status = 200;
  w.Headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  w.Body = std::move(body);
}

// A text member of an envelope or of call params: absent and null are
// empty; another type fails the decoding.
bool textMember(const std::vector<wire::Member>& members, std::string_view name, std::string& out) {
  auto raw = wire::Find(members, name);
  // raw is JSON text, so this matches the literal null and not the string "null", which still has
  // its quotes. out keeps its value here.
  if (!raw || *raw == "null") return true;
  if (!raw->starts_with('"')) return false;
  try {
    out = wire::Json::parse(*raw).get<std::string>();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

using Outcome = std::variant<std::string, RpcError>;  // result JSON or error

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : Headers) {
    if (equalFold(k, name)) return v;
  }
  return {};
}

// ServeHTTP needs the count because Header shows the first field of a name and would hide a
// second.
size_t HttpRequest::HeaderCount(std::string_view name) const {
  size_t n = 0;
  for (const auto& [k, v] : Headers) n += equalFold(k, name) ? 1 : 0;
  return n;
}

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [k, v] : Headers) {
    if (equalFold(k, name)) return v;
  }
  return {};
}

std::function<base::Result<std::string>(size_t)> BodyFrom(std::string body) {
  return [body = std::move(body)](size_t limit) -> base::Result<std::string> {
    // The limit itself is allowed: a body of exactly limit bytes passes.
    if (body.size() > limit) return base::Fail(BodyTooLarge);
    return body;
  };
}

// An encoding failure becomes a tool error here, so the exception does not leave the tool call.
ToolResult JsonResult(const wire::Json& value) {
  try {
    return ToolResult{wire::Encode(value), false};
  } catch (const std::exception& e) {
    return ToolError(apperr::Wrap(apperr::codes::Internal, "mcp.encode", base::New(e.what())));
  }
}

ToolResult ToolError(base::Err err) {
  if (!err) err = apperr::New(apperr::codes::Internal, "mcp.call", "tool failed");
  // Cancellation gets its own code whatever code the error had: a "git" error around a passed
  // deadline reads "cancelled: mcp.call: git.status: context deadline exceeded".
  if (base::Is(err, base::Canceled) || base::Is(err, base::DeadlineExceeded)) {
    err = apperr::Wrap(apperr::codes::Cancelled, "mcp.call", err);
  }
  const apperr::Code code = apperr::CodeOf(err);
  std::string text = err.what();
  // Internal errors show their text without a code in front.
  if (code != apperr::codes::Internal) text = code + ": " + text;
  return ToolResult{std::move(text), true};
}

namespace {

// Unusable params and unknown names give an RpcError. A tool that ran and failed gives a normal
// result marked isError, so the client can read the reason as tool output.
Outcome callTool(detail::handlerState& s, const base::Context& parent,
                 std::optional<std::string_view> params, const std::string& peer) {
  const RpcError invalid{-32602, "invalid tools/call params"};
  if (!params) return invalid;
  std::string name;
  std::string args = "{}";
  // Literal null counts as an object without members, so it ends in "missing tool name" and not in
  // "invalid tools/call params".
  if (*params != "null") {
    auto members = wire::ObjectMembers(*params);
    if (!members || !textMember(*members, "name", name)) return invalid;
    if (auto raw = wire::Find(*members, "arguments")) args = std::string(*raw);
  }
  name = std::string(base::TrimSpace(name));
  if (name.empty()) return RpcError{-32602, "missing tool name"};
  // Comes before the name is looked up, so without a source an unknown tool gets this answer too.
  if (!s.source) {
    return resultText(ToolError(apperr::New(apperr::codes::MCP, "mcp.call", "no Git source")));
  }
  // Both ways out below call cancel, so the timer does not stay behind until the limit runs out.
  auto [ctx, cancel] = base::WithTimeout(parent, s.timeout);
  ToolResult result;
  if (IsReadTool(name)) {
    result = RunReadTool(name, *s.source, ctx, args);
  } else if (name == model::mcp_action::GitFetch || name == model::mcp_action::IndexStage ||
             name == model::mcp_action::IndexUnstage) {
    result = s.requestTool(name, args, ctx, peer);
  } else if (name == "approval.resolve") {
    // Waiting for the user's answer is bound by the request's expiry, not
    // by the tool call's limit.
    auto resolved = s.resolveTool(std::string_view(args), true, parent, peer);
    // std::get throws on the other alternative, so this relies on resolveTool returning a
    // ToolResult whenever its second argument is true.
    result = std::get<ToolResult>(std::move(resolved));
  } else {
    cancel();
    return RpcError{-32602, "unknown tool: " + name};
  }
  cancel();
  return resultText(result);
}

// Method names are compared exactly, without trimming or folding case: " ping" and "Ping" are
// unknown methods.
Outcome dispatch(detail::handlerState& s, const base::Context& ctx, const std::string& method,
                 std::optional<std::string_view> params, const std::string& peer) {
  if (method == "initialize") {
    wire::Json out;
    out["protocolVersion"] = kProtocolVersion;
    out["capabilities"]["tools"]["listChanged"] = false;
    out["serverInfo"]["name"] = "larkspire";
    out["serverInfo"]["version"] = s.version;
    out["instructions"] = kInstructions;
    return wire::Encode(out);
  }
  if (method == "tools/list") {
    wire::Json out;
    out["tools"] = ToolList();
    return wire::Encode(out);
  }
  if (method == "tools/call") return callTool(s, ctx, params, peer);
  if (method == "approval.resolve") {
    // The same approval call as a method of its own. With false as the second argument bad params
    // may come back as an RpcError, which is passed on.
    auto resolved = s.resolveTool(params, false, ctx, peer);
    if (auto* e = std::get_if<RpcError>(&resolved)) return *e;
    return resultText(std::get<ToolResult>(resolved));
  }
  if (method == "ping") return std::string("{}");
  return RpcError{-32601, "unknown method: " + method};
}

}  // namespace

Handler::Handler(std::shared_ptr<detail::handlerState> state) : s_(std::move(state)) {}

// The state is shared and can outlive the handler, so pending approvals are settled here and not
// left to the state's own end.
Handler::~Handler() {
  s_->closeApprovals();
}

void Handler::SetApprover(Approver approver) {
  std::lock_guard lock(s_->approveM);
  s_->approver = std::move(approver);
}

void Handler::Close() {
  s_->closeApprovals();
}

void Handler::SetSettledHook(
    std::function<void(const std::string& id, const std::string& outcome)> hook) {
  s_->setHook(s_->settledHook, std::move(hook));
}

void Handler::SetAwaitingHook(std::function<void(const std::string& id)> hook) {
  s_->setHook(s_->awaitingHook, std::move(hook));
}

void Handler::SetWaitEndedHook(std::function<void(const std::string& id)> hook) {
  s_->setHook(s_->waitEndedHook, std::move(hook));
}

void Handler::ServeHTTP(HttpResponse& w, const HttpRequest& r) {
  if (r.HeaderCount("Host") != 1 || !loopbackHost(r.Header("Host"))) {
    return plainError(w, 403, "loopback host required");
  }
  const size_t origins = r.HeaderCount("Origin");
  // A request without Origin passes, as clients other than browsers usually send none.
  if (origins > 1 || (origins == 1 && !loopbackOrigin(r.Header("Origin")))) {
    return plainError(w, 403, "loopback origin required");
  }
  // The endpoint's path exactly, in this letter case; a query is allowed.
  if (std::string_view(r.Target).substr(0, r.Target.find('?')) != kEndpointPath) {
    return plainError(w, 404, "not found");
  }
  if (r.Method != "POST") {
    w.Headers.emplace_back("Allow", "POST");
    return plainError(w, 405, "method not allowed");
  }
  if (!jsonMediaType(r.Header("Content-Type"))) {
    return plainError(w, 415, "application/json required");
  }
  // The token is asked for on each request, so a changed one counts from the next request on.
  // Without a token function the text is empty and refuses the request.
  if (!authorized(r, s_->token ? s_->token() : std::string())) {
    w.Headers.emplace_back("WWW-Authenticate", "Bearer realm=\"larkspire\"");
    return plainError(w, 401, "unauthorized");
  }
  base::Result<std::string> body =
      r.ReadBody ? r.ReadBody(kMaxBody) : base::Result<std::string>(std::string());
  if (!body) {
    if (base::Is(body.error(), BodyTooLarge)) return plainError(w, 413, "request too large");
    return plainError(w, 400, "invalid request body");
  }

  const std::string_view text = *body;
  auto members = wire::ObjectMembers(text);
  std::string jsonrpc, method;
  if (!members || !textMember(*members, "jsonrpc", jsonrpc) ||
      !textMember(*members, "method", method)) {
    // The envelope is unusable, so the first character that is not blank picks the message: '[' is
    // reported as a batch even when the array is malformed. The id is unknown and goes out as
    // null.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const RpcError e = first != std::string_view::npos && text[first] == '['
                           ? RpcError{-32600, "batch requests are not supported"}
                           : RpcError{-32700, "parse error"};
    return writeReply(w, "", nullptr, &e);
  }
  // An absent id and a null id differ: absent makes a notification, while null is a request whose
  // reply carries null.
  const auto rawID = wire::Find(*members, "id");
  const std::string id = rawID ? wire::Compact(*rawID) : std::string();
  if (jsonrpc != "2.0" || base::TrimSpace(method).empty()) {
    const RpcError e{-32600, "invalid JSON-RPC request"};
    return writeReply(w, id, nullptr, &e);
  }
  // A notification gets no reply body and its method is not run, so a tools/call without an id
  // does nothing.
  if (!rawID) {
    w.Status = 202;
    return;
  }
  const base::Context ctx = r.Ctx ? *r.Ctx : base::Context::Background();
  Outcome out = dispatch(*s_, ctx, method, wire::Find(*members, "params"), r.Peer);
  if (auto* e = std::get_if<RpcError>(&out)) {
    s_->logger.Debug("mcp.request", "method", method, "code", e->Code, "error", e->Message);
    return writeReply(w, id, nullptr, e);
  }
  writeReply(w, id, &std::get<std::string>(out), nullptr);
}

namespace {

class systemClock final : public ApprovalClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  std::function<void()> After(std::chrono::nanoseconds d, std::function<void()> fire) override {
    // The timer is a context with a deadline whose end runs fire.
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), d);
    auto reg = std::make_shared<base::Registration>(ctx.OnDone(std::move(fire)));
    return [ctx, reg, cancel = std::move(cancel)] {
      // Release comes first because cancel also ends the context, and a callback still registered
      // would run as if the time had passed.
      reg->Release();
      cancel();
    };
  }
};

}  // namespace

std::shared_ptr<ApprovalClock> SystemApprovalClock() {
  static auto clock = std::make_shared<systemClock>();
  return clock;
}

std::shared_ptr<Handler> NewHandler(TokenFunc token, std::shared_ptr<Source> source,
                                    Approver approver, std::string version, logging::SLogger logger,
                                    std::chrono::nanoseconds timeout, std::chrono::nanoseconds ttl,
                                    std::shared_ptr<ApprovalClock> clock) {
  auto s = std::make_shared<detail::handlerState>();
  s->token = std::move(token);
  s->source = std::move(source);
  // Trimmed before the test for empty, so a version of blanks becomes "dev" too.
  s->version = std::string(base::TrimSpace(version));
  if (s->version.empty()) s->version = "dev";
  s->logger = std::move(logger);
  s->timeout = timeout < std::chrono::nanoseconds(1) ? kDefaultTimeout : timeout;
  s->ttl = ttl < std::chrono::nanoseconds(1) ? kDefaultTTL : ttl;
  s->clock = clock ? std::move(clock) : SystemApprovalClock();
  s->approver = std::move(approver);
  return std::make_shared<Handler>(std::move(s));
}

}  // namespace larkspire::mcp
