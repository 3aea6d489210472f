#pragma once

// The HTTP server of the automation server: a connection is served only once
// its request headers are in, and a small body with them. Until then it
// waits on one thread of the server's own, not on a serving thread, so that
// clients that dribble their headers or bodies (or send none) cannot take
// the threads that answer real requests. That thread also refuses header
// blocks that parsers could read in more than one way. Larger bodies are
// read on a serving thread, by a bounded number of connections per peer,
// and must arrive whole within a deadline. Whole requests wait for a thread
// in a bounded queue; beyond it, or beyond a peer's share, a connection is
// answered 503 at once. Once answered a connection goes back to the server's
// thread, which discards what the client still sends until it closes, so a
// body refused unread never holds a serving thread. A connection the gate
// drops while the client is still there is answered first: 408 past the
// header deadline, 431 past the header bytes, 503 when a newer connection
// of the same peer displaced it.

#include <chrono>
#include <cstddef>
#include <memory>

#include "base/context.h"
#include "mcp/request_head.h"

namespace httplib {
class Server;
}

namespace larkspire::mcp {

// What a connection may take before its request headers are complete.
struct ConnectionLimits {
  // From accept to the end of the headers; a connection still sending them
  // then is answered 408 and closed.
  std::chrono::milliseconds HeaderDeadline{5000};
  // Connections of one peer address waiting for their headers at once; a
  // newer one displaces the oldest (answered 503), so a flood only ever
  // displaces itself. Every local client shares 127.0.0.1: for them this is
  // one limit together.
  size_t PendingPerPeer = 32;
  // Header bytes read before the request is served; more is answered 431.
  size_t HeaderBytes = 64 << 10;
  // From the end of the headers to the end of the body, however the bytes
  // trickle in; reading past it fails.
  std::chrono::milliseconds BodyDeadline{10000};
  // How long an answered connection is given to finish sending and close
  // before it is cut.
  std::chrono::milliseconds LingerDeadline{2000};
  // Bodies of at most this many bytes (declared by Content-Length) are read
  // with the headers, within BodyDeadline; larger or chunked ones, or those
  // that wait for "100 Continue", are read on a serving thread.
  size_t GateBodyBytes = 64 << 10;
  // Connections of one peer address reading their body on a serving thread
  // at once; one more is answered 503.
  size_t ReadingPerPeer = 16;
  // Requests waiting for a free serving thread; one more is answered 503.
  size_t QueuedRequests = 64;
};

// A server for Mount whose serving threads (kServerThreads) only ever see
// connections with complete headers.
std::unique_ptr<httplib::Server> NewGatedServer(const ConnectionLimits& limits = {});

// On a serving thread of such a server: the context of the connection it
// serves, which ends once the client has closed the connection (or shut
// down its sending side). Elsewhere a context that never ends.
base::Context ConnectionContext();

// On a serving thread of such a server: the header block of the request it
// serves, as the gate read it. Elsewhere null.
const RequestHead* ConnectionHead();

}  // namespace larkspire::mcp
