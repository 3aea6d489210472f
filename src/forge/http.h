#pragma once

// The HTTP client of the forge package, over libcurl. One exchange at a time
// per call, any number of calls at once. Redirects are never followed (a 3xx
// comes back as it is), TLS peers are always verified, no compression is
// asked for, only http and https are spoken, and the request path is sent as
// given. The caller's context ends an exchange at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::forge {

struct HTTPRequest {
  std::string method;  // "GET", "POST", "PUT", "DELETE"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HTTPResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final reply
  std::string body;                                          // at most the cap asked for

  // The first value of a header, by name in any case; "" when missing.
  std::string header(std::string_view name) const;
};

// How many bytes of a reply body to read, by status; the rest is not read
// and the connection is dropped.
using BodyCap = std::function<std::size_t(int status)>;

class HTTPClient {
 public:
  // timeout: the most a whole exchange may take.
  explicit HTTPClient(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  std::chrono::milliseconds timeout() const { return timeout_; }

  // Sends the request and reads the reply. An error means no reply: the
  // request could not be made, the connection failed, the time-out or the
  // context ended it (the context's error is then the one returned).
  base::Result<HTTPResponse> Do(const base::Context& ctx, const HTTPRequest& req,
                                const BodyCap& cap) const;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace larkspire::forge
