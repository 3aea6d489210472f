#pragma once

// The handler served over HTTP with cpp-httplib: every method and path goes
// to the handler, which judges host, origin, method, media type and token
// before the body is read. LoopbackServer is a small server on 127.0.0.1 for
// tests and tools; the application's server life cycle builds on Mount.

#include <memory>
#include <string>
#include <thread>

#include "base/context.h"
#include "base/error.h"
#include "mcp/gated_server.h"
#include "mcp/handler.h"

namespace httplib {
class Server;
}

namespace larkspire::mcp {

// Routes every request of server (one of NewGatedServer) to handler. ctx is
// the context of every request: ending it ends the tool calls still running
// (the server's stop).
void Mount(httplib::Server& server, std::shared_ptr<Handler> handler, base::Context ctx);

// Connections served at once; more wait, with their headers in, for a free
// thread.
inline constexpr size_t kServerThreads = 64;

class LoopbackServer {
 public:
  // Listens on 127.0.0.1 at port (0 picks a free one) and serves handler on
  // a thread of its own.
  static base::Result<std::unique_ptr<LoopbackServer>> Start(std::shared_ptr<Handler> handler,
                                                             int port = 0,
                                                             const ConnectionLimits& limits = {});
  ~LoopbackServer();

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>/mcp".
  std::string Endpoint() const;
  // Ends the running requests' contexts, stops listening and waits for the
  // serving thread.
  void Stop();

 private:
  LoopbackServer() = default;

  std::unique_ptr<httplib::Server> server_;
  base::CancelFunc cancel_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace larkspire::mcp
