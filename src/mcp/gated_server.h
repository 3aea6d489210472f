#pragma once

// The HTTP server of the automation server: a connection is served only once
// its request headers are in. Until then it waits on one thread of the
// server's own, not on a serving thread, so that clients that dribble their
// headers (or send none) cannot take the threads that answer real requests.
// A body must arrive whole within a deadline, and once answered a connection
// goes back to that thread, which discards what the client still sends
// until it closes, so a body refused unread never holds a serving thread.

#include <chrono>
#include <cstddef>
#include <memory>

namespace httplib {
class Server;
}

namespace larkspire::mcp {

// What a connection may take before its request headers are complete.
struct ConnectionLimits {
  // From accept to the end of the headers; a connection still sending them
  // then is cut.
  std::chrono::milliseconds HeaderDeadline{5000};
  // Connections of one peer address waiting for their headers at once; a
  // newer one cuts the oldest, so a flood only ever displaces itself.
  size_t PendingPerPeer = 32;
  // Header bytes read before the request is served; more is cut.
  size_t HeaderBytes = 64 << 10;
  // From the end of the headers to the end of the body, however the bytes
  // trickle in; reading past it fails.
  std::chrono::milliseconds BodyDeadline{10000};
  // How long an answered connection is given to finish sending and close
  // before it is cut.
  std::chrono::milliseconds LingerDeadline{2000};
};

// A server for Mount whose serving threads (kServerThreads) only ever see
// connections with complete headers.
std::unique_ptr<httplib::Server> NewGatedServer(const ConnectionLimits& limits = {});

}  // namespace larkspire::mcp
