/*
 * A loopback HTTP or TLS server that records requests and answers them from canned replies or a
 * handler. httplib calls Impl::serve on its worker threads, while the test sets replies and reads
 * results from its own; they meet in Impl under mu. A request is recorded, checked, perhaps held
 * at the gate, then answered by the canned reply, the handler or a 404, in that order. The
 * destructor wakes held and dripping requests before it joins the server's thread. RefusingPort is
 * separate: an address where connecting fails.
 */
#include "testing/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/strings.h"

namespace larkspire::testing {

std::string RecordedRequest::path() const {
  return target.substr(0, target.find('?'));
}

std::string RecordedRequest::query() const {
  const auto q = target.find('?');
  // The npos test matters: npos + 1 wraps to 0 and would return the whole target.
  return q == std::string::npos ? "" : target.substr(q + 1);
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  const std::string want = base::ToLower(name);
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return base::ToLower(h.first) == want; });
}

// Header names compare without regard to case, and the first match wins. An absent header and an
// empty one both give "", which hasHeader tells apart.
std::string RecordedRequest::header(std::string_view name) const {
  const std::string want = base::ToLower(name);
  for (const auto& [key, value] : headers) {
    if (base::ToLower(key) == want) return value;
  }
  return "";
}

namespace {

// A TLS server with a self-signed certificate for 127.0.0.1 that no client
// trusts.
std::unique_ptr<httplib::Server> selfSignedServer() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  // X.509 numbers versions from zero, so 2 means version 3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-signed. Signing comes last because the
  // signature covers the fields set above.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  auto server = std::make_unique<httplib::SSLServer>(cert, key);
  // The server's SSL context holds references of its own, so these can be released.
  X509_free(cert);
  EVP_PKEY_free(key);
  return server;
}

}  // namespace

struct HTTPServer::Impl {
  // Declared before server, which is bound to *owned during initialisation.
  std::unique_ptr<httplib::Server> owned;
  httplib::Server& server;
  bool tls = false;

  explicit Impl(bool withTLS)
      : owned(withTLS ? selfSignedServer() : std::make_unique<httplib::Server>()),
        server(*owned),
        tls(withTLS) {}

  std::thread loop;
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable cv;
  // Set once by the destructor; ends gate waits and dripping replies early.
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, CannedReply> replies;
  Handler handler;
  Check check;
  std::vector<RecordedRequest> requests;
  std::vector<std::string> violations;
  int inFlight = 0;
  int maxInFlight = 0;
  std::string gatePart;
  int gateCount = 0;
  int gateTotal = 0;
  // Requests waiting at the gate now, whereas gateArrived counts every one that ever matched and
  // never goes down.
  int gateHeld = 0;
  int gateArrived = 0;
  bool gateOpen = false;

  void serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    rec.body = req.body;
    for (const auto& [k, v] : req.headers) rec.headers.emplace_back(k, v);
    std::optional<CannedReply> reply;
    {
      std::unique_lock lock(mu);
      requests.push_back(rec);
      maxInFlight = std::max(maxInFlight, ++inFlight);
      if (check) {
        try {
          // Runs with mu held, so a check must not call the HTTPServer methods that lock it. A
          // non-empty result is a violation; an exception becomes one too, instead of escaping
          // into httplib.
          if (std::string v = check(rec); !v.empty()) violations.push_back(std::move(v));
        } catch (const std::exception& e) {
          violations.push_back(rec.target + ": the check failed: " + e.what());
        }
      }
      if (!gatePart.empty() && rec.target.find(gatePart) != std::string::npos) {
        ++gateHeld;
        ++gateArrived;
        // With count 2 and total 3, the first request waits and the second opens the gate for
        // both. The third would find no partner, but as arrival number 3 it reaches the total and
        // passes at once.
        if (gateHeld >= gateCount || gateArrived >= gateTotal) gateOpen = true;
        cv.notify_all();
        // Bounded, so that a client that never reaches the count still ends.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return gateOpen || stopping; });
        // The last request to leave closes the gate, so the next group has to gather again.
        if (--gateHeld == 0) gateOpen = false;
      }
      // Looked up after the gate, so a reply set with On while the request was held still counts.
      const auto hit = replies.find({rec.method, rec.target});
      if (hit != replies.end()) {
        reply = hit->second;
      }
    }
    if (!reply && handler) {
      try {
        // Called without mu, so the handler may use the server's own methods. If it throws, reply
        // stays empty and the client gets the 404 below.
        reply = handler(rec);
      } catch (const std::exception& e) {
        std::lock_guard lock(mu);
        violations.push_back(rec.target + ": the handler failed: " + e.what());
      }
    }
    {
      std::lock_guard lock(mu);
      --inFlight;
    }
    if (!reply) {
      res.status = 404;
      res.set_content("{\"message\":\"Not Found\"}", "application/json");
      return;
    }
    res.status = reply->status;
    for (const auto& [k, v] : reply->headers) res.set_header(k, v);
    if (!reply->drip) {
      // A 204 must carry no content, so an empty body is set only for other statuses.
      if (!reply->body.empty() || reply->status != 204) {
        res.set_content(reply->body, reply->contentType);
      }
      return;
    }
    // httplib calls the provider after serve has returned, so the reply has to live on in shared
    // ownership.
    auto canned = std::make_shared<CannedReply>(std::move(*reply));
    res.set_chunked_content_provider(
        canned->contentType, [this, canned, sent = false](size_t, httplib::DataSink& sink) mutable {
          if (!sent) {
            sent = true;
            // Sends at most the first eight bytes; onDripping then tells the test that the body
            // has begun.
            const std::string first = canned->body.substr(0, 8);
            if (!sink.write(first.data(), first.size())) return false;
            if (canned->onDripping) canned->onDripping();
          }
          // Nothing more comes; wait for the end of the server, or for the
          // client to hang up (a failed write of nothing notices that).
          std::unique_lock lock(mu);
          cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return stopping; });
          if (stopping) return false;
          // True makes httplib call the provider again, which keeps the response unfinished; false
          // ends it.
          return sink.is_writable();
        });
  }
};

HTTPServer::HTTPServer(bool tls) : impl_(std::make_unique<Impl>(tls)) {
  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->serve(req, res);
  };
  impl_->server.Get(".*", handle);
  impl_->server.Post(".*", handle);
  impl_->server.Put(".*", handle);
  impl_->server.Patch(".*", handle);
  impl_->server.Delete(".*", handle);
  // Binding before the thread starts means that the port is known by the time url() can be called.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->loop = std::thread([this] { impl_->server.listen_after_bind(); });
  // The server can only be stopped once it runs; requests made before then
  // wait in the listen queue anyway.
  while (!impl_->server.is_running()) std::this_thread::yield();
}

HTTPServer::~HTTPServer() {
  {
    std::lock_guard lock(impl_->mu);
    // Set under mu, so that a waiter cannot test the flag and then miss the notification. Without
    // the wake-up, a request held at the gate could delay the join by up to 10 seconds.
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->server.stop();
  if (impl_->loop.joinable()) impl_->loop.join();
}

std::string HTTPServer::url() const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}

// The target is matched whole, query included; a second call for the same method and target
// replaces the first reply.
void HTTPServer::On(std::string method, std::string target, CannedReply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->replies[{std::move(method), std::move(target)}] = std::move(reply);
}

void HTTPServer::SetHandler(Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handler = std::move(handler);
}

void HTTPServer::SetCheck(Check check) {
  std::lock_guard lock(impl_->mu);
  impl_->check = std::move(check);
}

// An empty part turns the gate off, as serve tests for that first.
void HTTPServer::Gate(std::string part, int count, int total) {
  std::lock_guard lock(impl_->mu);
  impl_->gatePart = std::move(part);
  impl_->gateCount = count;
  impl_->gateTotal = total;
}

std::vector<RecordedRequest> HTTPServer::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::vector<std::string> HTTPServer::Violations() const {
  std::lock_guard lock(impl_->mu);
  return impl_->violations;
}

// The peak number of requests between being recorded and having their reply chosen; time spent
// sending the body does not count.
int HTTPServer::MaxInFlight() const {
  std::lock_guard lock(impl_->mu);
  return impl_->maxInFlight;
}

// Binds a port but never listens on it, so connections are refused, while the open socket keeps
// the port from being given to another. Port 0 in the zeroed address lets the system choose, and
// getsockname reads the choice back.
RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("refusing port: no loopback port to bind");
  }
  port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RefusingPort::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace larkspire::testing
