#include "mcp/gated_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mcp/http_server.h"
#include "mcp/request_head.h"

namespace larkspire::mcp {
namespace {

using Clock = std::chrono::steady_clock;

void cut(int sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// The address of a socket's peer or of its own end, as text.
void addressOf(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? ::getpeername(sock, sa, &len) : ::getsockname(sock, sa, &len)) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

// Waits until sock is ready for events, at most timeout.
bool ready(int sock, short events, std::chrono::microseconds timeout) {
  pollfd p{sock, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(timeout.count() / 1000, 0)));
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// Connections answered and waiting for their peer to close, at most; more
// cut the oldest.
constexpr size_t kMaxLingering = 256;

// The context and the header block of the connection the thread serves,
// while it does.
thread_local const base::Context* servedConnection = nullptr;
thread_local const RequestHead* servedHead = nullptr;

std::string plainReply(std::string_view status, std::string_view message) {
  return fmt::format(
      "HTTP/1.1 {}\r\nConnection: close\r\nContent-Length: {}\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n\r\n{}\n",
      status, message.size() + 1, message);
}

const std::string kMalformedHead = plainReply("400 Bad Request", "invalid request header");
const std::string kBusy = plainReply("503 Service Unavailable", "server busy");
const std::string kHeadTimeout = plainReply("408 Request Timeout", "request header timeout");
const std::string kHeadTooLarge =
    plainReply("431 Request Header Fields Too Large", "request header too large");

// The connection as the request parser reads it: first the header bytes the
// gate already took, then the socket, until the read deadline.
class GatedStream final : public httplib::Stream {
 public:
  GatedStream(int sock, std::string head, std::chrono::microseconds readTimeout,
              std::chrono::microseconds writeTimeout, Clock::time_point readDeadline)
      : sock_(sock),
        head_(std::move(head)),
        read_(readTimeout),
        write_(writeTimeout),
        deadline_(readDeadline) {}

  bool is_readable() const override { return at_ < head_.size() || readable(); }
  bool is_writable() const override { return ready(sock_, POLLOUT, write_); }
  ssize_t read(char* ptr, size_t size) override {
    if (at_ < head_.size()) {
      const size_t n = std::min(size, head_.size() - at_);
      std::copy_n(head_.data() + at_, n, ptr);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!readable()) return -1;
    ssize_t n;
    do {
      n = ::recv(sock_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  // Waits for bytes at most the read timeout, and never past the deadline.
  bool readable() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return false;
    return ready(sock_, POLLIN, std::min(read_, left));
  }

  int sock_;
  std::string head_;
  size_t at_ = 0;
  std::chrono::microseconds read_, write_;
  Clock::time_point deadline_;
};

class GatedServer;

// The listener's queue: a new connection goes to the gate at once, on the
// listener's thread; the end of listening closes the gate.
class GateQueue final : public httplib::TaskQueue {
 public:
  explicit GateQueue(GatedServer& server);
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override;

 private:
  GatedServer& server_;
};

class GatedServer final : public httplib::Server {
 public:
  explicit GatedServer(const ConnectionLimits& limits) : limits_(limits) {
    new_task_queue = [this] { return new GateQueue(*this); };
  }
  ~GatedServer() override { closeGate(); }

  void openGate() {
    std::lock_guard lock(mu_);
    closing_ = false;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    workers_ = std::make_unique<httplib::ThreadPool>(kServerThreads);
    gate_ = std::thread([this] { watch(); });
  }

  // Cuts the connections still waiting and waits for the requests being
  // served.
  void closeGate() {
    std::unique_ptr<httplib::ThreadPool> workers;
    {
      std::lock_guard lock(mu_);
      if (!workers_) return;
      closing_ = true;
      wakeGate();
    }
    gate_.join();
    {
      std::lock_guard lock(mu_);
      for (const pending& p : pending_) cut(p.sock);
      pending_.clear();
      for (const lingering& l : lingering_) cut(l.sock);
      lingering_.clear();
      ::close(wake_);
      wake_ = -1;
      workers = std::move(workers_);
    }
    workers->shutdown();
  }

 private:
  struct pending {
    int sock;
    std::string peer;
    Clock::time_point deadline;
    std::string head;
    // Once the headers are in: the length of headers and body together, and
    // what they say.
    size_t want = 0;
    RequestHead parsed;
  };
  struct lingering {
    int sock;
    Clock::time_point deadline;
  };
  // A connection on a serving thread, watched for its client going away.
  struct serving {
    uint64_t id;
    int sock;
    base::CancelFunc gone;
    bool told = false;
  };

  // Called by the listener with each accepted connection.
  bool process_and_close_socket(socket_t sock) override {
    std::string peer;
    int port = 0;
    addressOf(sock, true, peer, port);
    std::lock_guard lock(mu_);
    if (closing_ || !workers_) {
      cut(sock);
      return false;
    }
    size_t waiting = 0;
    auto oldest = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->peer != peer) continue;
      if (waiting++ == 0) oldest = it;
    }
    if (waiting >= limits_.PendingPerPeer && oldest != pending_.end()) {
      answer(oldest->sock, kBusy);
      pending_.erase(oldest);
    }
    pending_.push_back({sock, std::move(peer), Clock::now() + limits_.HeaderDeadline, {}, 0, {}});
    wakeGate();
    return true;
  }

  void wakeGate() {
    const uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
  }

  // The gate's loop: reads what waiting connections send, hands those whose
  // requests are complete to the serving threads, cuts those past their
  // deadline, over the limit or closed by the peer, and tells the
  // connections being served when their client went away.
  void watch() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> served;  // the ids of the serving entries polled, in order
    while (true) {
      Clock::time_point next = Clock::time_point::max();
      {
        std::lock_guard lock(mu_);
        if (closing_) return;
        fds.assign(1, pollfd{wake_, POLLIN, 0});
        for (const pending& p : pending_) {
          fds.push_back({p.sock, POLLIN, 0});
          next = std::min(next, p.deadline);
        }
        for (const lingering& l : lingering_) {
          fds.push_back({l.sock, POLLIN, 0});
          next = std::min(next, l.deadline);
        }
        served.clear();
        for (const serving& c : serving_) {
          if (c.told) continue;
          fds.push_back({c.sock, POLLRDHUP, 0});
          served.push_back(c.id);
        }
      }
      int timeout = -1;
      if (next != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60000));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
      if (fds[0].revents != 0) {
        uint64_t n;
        (void)!::read(wake_, &n, sizeof n);
      }
      const size_t firstServed = fds.size() - served.size();
      std::vector<int> readable;
      for (size_t i = 1; i < firstServed; ++i) {
        if (fds[i].revents != 0) readable.push_back(fds[i].fd);
      }
      std::vector<uint64_t> gone;
      for (size_t i = firstServed; i < fds.size(); ++i) {
        if (fds[i].revents != 0) gone.push_back(served[i - firstServed]);
      }
      step(readable, gone);
    }
  }

  void step(const std::vector<int>& readable, const std::vector<uint64_t>& gone) {
    // Ended once the lock is released: what waits on a request's context
    // runs then.
    std::vector<base::CancelFunc> ended;
    {
      std::lock_guard lock(mu_);
      stepLocked(readable, gone, ended);
    }
    for (const base::CancelFunc& end : ended) end();
  }

  void stepLocked(const std::vector<int>& readable, const std::vector<uint64_t>& gone,
                  std::vector<base::CancelFunc>& ended) {
    const Clock::time_point now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      enum { keep, drop, answered, whole } fate = keep;
      const std::string* reply = nullptr;  // the answer of a connection dropped unserved
      if (std::find(readable.begin(), readable.end(), it->sock) != readable.end()) {
        char buf[4096];
        const ssize_t n = ::recv(it->sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
          // Only the new bytes and the three before them can complete the
          // blank line.
          const size_t from = it->head.size() < 3 ? 0 : it->head.size() - 3;
          it->head.append(buf, static_cast<size_t>(n));
          if (it->want > 0) {
            if (it->head.size() >= it->want) fate = whole;
          } else if (const size_t end = it->head.find("\r\n\r\n", from); end != std::string::npos) {
            fate = admit(*it, end + 4, now) ? keep : answered;
            if (fate == keep && it->head.size() >= it->want) fate = whole;
          } else if (it->head.size() > limits_.HeaderBytes) {
            fate = drop;
            reply = &kHeadTooLarge;
          }
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          fate = drop;
        }
      }
      // A body still coming at its deadline is handed on, to be refused.
      if (fate == keep && now >= it->deadline) {
        fate = it->want > 0 ? whole : drop;
        reply = &kHeadTimeout;
      }
      if (fate == whole) {
        pending p = std::move(*it);
        it = pending_.erase(it);
        dispatch(p.sock, std::move(p.head), std::move(p.parsed), p.deadline, {});
      } else if (fate == drop || fate == answered) {
        // A client that closed or failed is cut; one that is still there
        // learns why it is not served.
        if (fate == drop && reply) {
          answer(it->sock, *reply);
        } else if (fate == drop) {
          cut(it->sock);
        }
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = lingering_.begin(); it != lingering_.end();) {
      bool drop = now >= it->deadline;
      if (!drop && std::find(readable.begin(), readable.end(), it->sock) != readable.end()) {
        char buf[65536];
        const ssize_t n = ::recv(it->sock, buf, sizeof buf, MSG_DONTWAIT);
        drop = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      }
      if (drop) {
        cut(it->sock);
        it = lingering_.erase(it);
      } else {
        ++it;
      }
    }
    for (serving& c : serving_) {
      if (c.told || std::find(gone.begin(), gone.end(), c.id) == gone.end()) continue;
      c.told = true;
      ended.push_back(c.gone);
    }
  }

  // The headers of p are complete (end bytes): refuses a malformed block,
  // hands a request whose body is read on a serving thread over, and keeps
  // one whose small body the gate reads (setting want). False when p has
  // left the waiting list's care (answered or handed over).
  bool admit(pending& p, size_t end, Clock::time_point now) {
    RequestHead head = ReadRequestHead(std::string_view(p.head).substr(0, end));
    if (!head.WellFormed) {
      answer(p.sock, kMalformedHead);
      return false;
    }
    const Clock::time_point bodyDeadline = now + limits_.BodyDeadline;
    if (!head.Chunked && !head.Expects && head.Length && *head.Length <= limits_.GateBodyBytes) {
      p.want = end + *head.Length;
      p.deadline = bodyDeadline;
      p.parsed = std::move(head);
      return true;
    }
    if (!head.Chunked && !head.Expects && !head.Length && !head.LengthInvalid) {
      p.want = end;  // no body
      p.parsed = std::move(head);
      return true;
    }
    // Read on a serving thread, by a bounded number of the peer's
    // connections.
    if (const auto r = reading_.find(p.peer);
        r != reading_.end() && r->second >= limits_.ReadingPerPeer) {
      answer(p.sock, kBusy);
      return false;
    }
    dispatch(p.sock, std::move(p.head), std::move(head), bodyDeadline, p.peer);
    return false;
  }

  // Queues a request for a serving thread, or answers 503 when the queue is
  // full. readingPeer: the peer whose body-reading share it takes, if any.
  void dispatch(int sock, std::string head, RequestHead parsed, Clock::time_point deadline,
                std::string readingPeer) {
    if (queued_ >= limits_.QueuedRequests) {
      answer(sock, kBusy);
      return;
    }
    ++queued_;
    if (!readingPeer.empty()) ++reading_[readingPeer];
    workers_->enqueue([this, sock, head = std::move(head), parsed = std::move(parsed), deadline,
                       peer = std::move(readingPeer)]() mutable {
      {
        std::lock_guard lock(mu_);
        --queued_;
      }
      serve(sock, std::move(head), parsed, deadline);
      if (peer.empty()) return;
      std::lock_guard lock(mu_);
      if (auto it = reading_.find(peer); it != reading_.end() && --it->second == 0) {
        reading_.erase(it);
      }
    });
  }

  // Sends a fixed reply to a connection no serving thread has seen, then
  // lets it linger.
  void answer(int sock, std::string_view reply) {
    (void)::send(sock, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    lingerLocked(sock);
  }

  // An answered connection: the reply is sent, the end of it told, and what
  // the client still sends is discarded on the gate's thread until it closes,
  // so that closing never resets a reply the client has not read yet.
  void linger(int sock) {
    std::lock_guard lock(mu_);
    lingerLocked(sock);
  }

  void lingerLocked(int sock) {
    ::shutdown(sock, SHUT_WR);
    if (closing_) {
      cut(sock);
      return;
    }
    if (lingering_.size() >= kMaxLingering) {
      cut(lingering_.front().sock);
      lingering_.pop_front();
    }
    lingering_.push_back({sock, Clock::now() + limits_.LingerDeadline});
    wakeGate();
  }

  // One request per connection, then the connection is closed.
  void serve(int sock, std::string head, const RequestHead& parsed, Clock::time_point deadline) {
    using std::chrono::microseconds, std::chrono::seconds;
    GatedStream stream(sock, std::move(head),
                       seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                       seconds(write_timeout_sec_) + microseconds(write_timeout_usec_), deadline);
    auto [ctx, gone] = base::WithCancel(base::Context::Background());
    uint64_t id;
    {
      std::lock_guard lock(mu_);
      id = ++lastServing_;
      serving_.push_back({id, sock, gone});
      wakeGate();
    }
    servedConnection = &ctx;
    servedHead = &parsed;
    bool closed = false;
    (void)process_request(stream, true, closed, nullptr);
    servedConnection = nullptr;
    servedHead = nullptr;
    {
      std::lock_guard lock(mu_);
      std::erase_if(serving_, [id](const serving& c) { return c.id == id; });
    }
    gone();
    linger(sock);
  }

  const ConnectionLimits limits_;
  std::mutex mu_;
  bool closing_ = false;
  int wake_ = -1;
  std::list<pending> pending_;
  std::list<lingering> lingering_;
  std::list<serving> serving_;
  uint64_t lastServing_ = 0;
  // Connections reading their body on a serving thread, by peer address.
  std::map<std::string, size_t> reading_;
  // Requests handed to the serving threads and not yet started.
  size_t queued_ = 0;
  std::thread gate_;
  std::unique_ptr<httplib::ThreadPool> workers_;
};

GateQueue::GateQueue(GatedServer& server) : server_(server) {
  server_.openGate();
}

void GateQueue::shutdown() {
  server_.closeGate();
}

}  // namespace

std::unique_ptr<httplib::Server> NewGatedServer(const ConnectionLimits& limits) {
  return std::make_unique<GatedServer>(limits);
}

base::Context ConnectionContext() {
  return servedConnection ? *servedConnection : base::Context::Background();
}

const RequestHead* ConnectionHead() {
  return servedHead;
}

}  // namespace larkspire::mcp
