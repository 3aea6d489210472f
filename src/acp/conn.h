#pragma once

// JSON-RPC 2.0 over newline-delimited JSON on a child's pipes: our requests
// and notifications go out through a writer thread, the agent's messages are
// read on a reader thread that answers its requests and hands on its
// notifications. An internal header of the client (it brings in the JSON
// library).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "base/json.h"
#include "base/spawn.h"

namespace larkspire::acp {

using Json = base::json::Json;

// The longest line the agent may send, and the most text kept of one prompt's
// reply.
inline constexpr size_t kMaxLine = size_t{32} << 20;
inline constexpr size_t kMaxReply = size_t{16} << 20;

// Cuts a byte stream into lines of at most max bytes (the line feed not
// counted); a line that grows past max fails the stream.
class LineSplitter {
 public:
  explicit LineSplitter(size_t max) : max_(max) {}
  // Appends data and calls line for every complete line, in order. False once
  // a line grew past the limit (nothing more is delivered).
  bool Feed(std::string_view data, const std::function<void(std::string_view)>& line);
  size_t Pending() const { return buf_.size(); }

 private:
  size_t max_;
  std::string buf_;
  bool failed_ = false;
};

// An answer to one of the agent's requests: a result, or an error.
struct Reply {
  Json Result;
  bool IsError = false;
  int64_t Code = 0;
  std::string Message;
  Json Data;

  static Reply Ok(Json result) {
    Reply r;
    r.Result = std::move(result);
    return r;
  }
  static Reply Fail(int64_t code, std::string message, Json data = nullptr) {
    Reply r;
    r.IsError = true;
    r.Code = code;
    r.Message = std::move(message);
    r.Data = std::move(data);
    return r;
  }
};

class Connection {
 public:
  struct Handlers {
    // An agent request; runs on the reader thread and must not block. No
    // reply means the answer comes later, through Respond with id.
    std::function<std::optional<Reply>(const Json& id, const std::string& method,
                                       const Json& params)>
        Request;
    // An agent notification; runs on the reader thread.
    std::function<void(const std::string& method, const Json& params)> Notification;
    // Bytes of the agent's standard error.
    std::function<void(std::string_view)> Stderr;
    // The agent broke the protocol: called once on the reader thread, with why.
    std::function<void(const base::Err&)> Broken;
  };

  // Takes the write end of the child's input and the read ends of its output
  // and error streams, and starts the two threads.
  // wake is a pipe of the connection's own, through which its threads are
  // woken to stop.
  Connection(base::UniqueFd in, base::UniqueFd out, base::UniqueFd err, base::Pipe wake,
             Handlers handlers);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends a request and waits for its answer or for ctx to end. A request
  // given up on is remembered, so that its late answer is passed over.
  base::Result<Json> Call(const base::Context& ctx, const std::string& method, Json params);
  // Queues a notification; never blocks.
  void Notify(const std::string& method, Json params);
  // Answers the agent's request id, from any thread; never blocks.
  void Respond(const Json& id, const Reply& reply);
  // Closes the child's input once what is queued has gone out.
  void CloseInput();
  // The child has exited: read what its output already holds, then stop.
  void ChildExited();
  // Stops both threads and waits for them (wakes them through a pipe; no
  // descriptor is closed under a thread that uses it).
  void Stop();

 private:
  struct Pending {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool ctxEnded = false;  // set by the context's callback, never by asking it
    base::Err err;
    Json result;
  };

  void readLoop();
  void writeLoop();
  enum class Read { Data, Nothing, End };
  // One read of what fd holds now.
  Read readSome(int fd, bool isOut);
  void handleLine(std::string_view line);
  void fail(base::Err why, bool broken);
  void finish(const std::shared_ptr<Pending>& p, base::Err err, Json result);
  // Queues a line; false once the input is closed.
  bool send(std::string line);
  void wake();

  Handlers handlers_;
  base::UniqueFd in_, out_, err_;
  base::UniqueFd wakeRead_, wakeWrite_;
  LineSplitter lines_{kMaxLine};
  bool ended_ = false;  // reader only

  std::mutex mu_;
  std::condition_variable writerCv_;
  int64_t nextId_ = 0;
  std::map<int64_t, std::shared_ptr<Pending>> pending_;
  std::set<int64_t> abandoned_;
  base::Err closed_;  // why no more answers come
  std::deque<std::string> queue_;
  bool closeInput_ = false;
  bool stopping_ = false;
  bool exited_ = false;

  std::thread reader_, writer_;
};

}  // namespace larkspire::acp
