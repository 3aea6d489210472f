#pragma once

// A loopback HTTP server for tests of HTTP clients: it listens on 127.0.0.1
// on a port of its own choosing, answers each request with the reply the
// test set up for its method and target, and records every request it got,
// so that a test sees exactly what was sent (and that nothing was).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspire::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The path without the query.
  std::string path() const;
  // The query without '?'; "" when none.
  std::string query() const;
  // Whether the header was sent; its first value (any case of the name).
  bool hasHeader(std::string_view name) const;
  std::string header(std::string_view name) const;
};

struct CannedReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Sends the first bytes of body and then nothing more until the client
  // gives up or the server stops; onDripping runs once those bytes are out.
  bool drip = false;
  std::function<void()> onDripping;
};

class HTTPServer {
 public:
  // Decides the reply of a request without a canned one; nullopt gives 404.
  using Handler = std::function<std::optional<CannedReply>(const RecordedRequest&)>;
  // Inspects each request; a non-empty answer is recorded as a violation.
  using Check = std::function<std::string(const RecordedRequest&)>;

  // tls: serve https with a self-signed certificate that no client trusts.
  explicit HTTPServer(bool tls = false);
  ~HTTPServer();
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;

  // The reply to method and target (path and query, exactly as sent).
  void On(std::string method, std::string target, CannedReply reply);
  void SetHandler(Handler handler);
  void SetCheck(Check check);
  // Holds every request whose target contains part until held requests
  // reach count at once or total such requests have arrived; then all go on.
  void Gate(std::string part, int count, int total);

  std::vector<RecordedRequest> Requests() const;
  std::vector<std::string> Violations() const;
  // The most requests that were being answered at one time.
  int MaxInFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port where nobody listens: bound but never listening, so every
// connection to it is refused, and no other test, here or in a process
// beside, can take the port over while this lives (as it can the port of a
// server that has stopped).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace larkspire::testing
