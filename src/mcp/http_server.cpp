#include "mcp/http_server.h"

#include <httplib.h>

#include <charconv>
#include <utility>

namespace larkspire::mcp {
namespace {

// The declared body length; none without the field, an error when it is
// not a number.
base::Result<std::optional<uint64_t>> contentLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string v = req.get_header_value("Content-Length");
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
    return base::Fail(base::New("invalid Content-Length"));
  }
  return n;
}

bool chunked(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding");
}

void serve(Handler& handler, const base::Context& ctx, const httplib::Request& req,
           httplib::Response& res, const httplib::ContentReader* reader) {
  HttpRequest in;
  in.Method = req.method;
  in.Peer = req.remote_addr;
  // The fields and target as sent, when the gate read them: the library
  // leaves out a field with an empty value and decodes the target.
  if (const RequestHead* head = ConnectionHead()) {
    in.Target = head->Target;
    in.Headers = head->Fields;
  } else {
    in.Target = req.target;
    for (const auto& [k, v] : req.headers) in.Headers.emplace_back(k, v);
  }
  // Ends with the server's stop, and when the client goes away.
  auto [requestCtx, endRequest] = base::WithCancel(ctx);
  base::Registration gone = ConnectionContext().OnDone(endRequest);
  in.Ctx = requestCtx;
  const auto declared = contentLength(req);
  const std::optional<uint64_t> length = declared ? *declared : std::nullopt;
  // Reads no more than limit bytes: a longer body is refused as soon as it
  // shows, unread; the server then discards the rest off the serving threads.
  in.ReadBody = [&](size_t limit) -> base::Result<std::string> {
    if (!declared) return base::Fail(declared.error());
    // Without a length or chunks a request has no body.
    if (!reader || (!length && !chunked(req))) return std::string();
    if (length && *length > limit) return base::Fail(BodyTooLarge);
    std::string body;
    bool over = false;
    const bool ok = (*reader)([&](const char* data, size_t n) {
      if (body.size() + n > limit) {
        over = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    if (over) return base::Fail(BodyTooLarge);
    if (!ok) return base::Fail(base::New("reading the request body failed"));
    return body;
  };

  HttpResponse out;
  handler.ServeHTTP(out, in);
  gone.Release();
  endRequest();

  res.status = out.Status;
  std::string type;
  for (const auto& [k, v] : out.Headers) {
    if (k == "Content-Type") {
      type = v;
      continue;
    }
    res.set_header(k, v);
  }
  if (!type.empty()) res.set_content(out.Body, type.c_str());
}

}  // namespace

void Mount(httplib::Server& server, std::shared_ptr<Handler> handler, base::Context ctx) {
  // Every method without a body reader of ours is answered before the
  // server would read a body for it.
  server.set_pre_routing_handler(
      [handler, ctx](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
            req.method == "DELETE") {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        serve(*handler, ctx, req, res, nullptr);
        return httplib::Server::HandlerResponse::Handled;
      });
  auto reading = [handler, ctx](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
    serve(*handler, ctx, req, res, &reader);
  };
  const std::string any = ".*";
  server.Post(any, httplib::Server::HandlerWithContentReader(reading));
  server.Put(any, httplib::Server::HandlerWithContentReader(reading));
  server.Patch(any, httplib::Server::HandlerWithContentReader(reading));
  server.Delete(any, httplib::Server::HandlerWithContentReader(reading));
  // One request per connection: a body the handler refused unread can never
  // be taken for the next request.
  server.set_keep_alive_max_count(1);
}

base::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::Start(
    std::shared_ptr<Handler> handler, int port, const ConnectionLimits& limits) {
  std::unique_ptr<LoopbackServer> s(new LoopbackServer());
  s->server_ = NewGatedServer(limits);
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  s->cancel_ = cancel;
  Mount(*s->server_, std::move(handler), ctx);
  s->server_->set_read_timeout(15, 0);
  s->server_->set_write_timeout(60, 0);
  if (port == 0) {
    s->port_ = s->server_->bind_to_any_port("127.0.0.1");
    if (s->port_ < 0) return base::Fail(base::New("listen on 127.0.0.1 failed"));
  } else {
    if (!s->server_->bind_to_port("127.0.0.1", port)) {
      return base::Fail(base::Errorf("listen on 127.0.0.1:{} failed", port));
    }
    s->port_ = port;
  }
  s->thread_ = std::thread([server = s->server_.get()] { server->listen_after_bind(); });
  return s;
}

LoopbackServer::~LoopbackServer() {
  Stop();
}

std::string LoopbackServer::Endpoint() const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(kEndpointPath);
}

void LoopbackServer::Stop() {
  if (cancel_) cancel_();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace larkspire::mcp
