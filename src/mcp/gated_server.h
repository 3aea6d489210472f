#pragma once

// The HTTP server of the automation server: a connection is served only once
// its request headers are in. Until then it waits on one thread of the
// server's own, not on a serving thread, so that clients that dribble their
// headers (or send none) cannot take the threads that answer real requests.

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
};

// A server for Mount whose serving threads (kServerThreads) only ever see
// connections with complete headers.
std::unique_ptr<httplib::Server> NewGatedServer(const ConnectionLimits& limits = {});

}  // namespace larkspire::mcp
