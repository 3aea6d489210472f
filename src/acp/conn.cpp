/*
 * Runs a JSON-RPC exchange with a child process over its pipes, using one reader thread and one
 * writer thread. Outgoing messages become single lines in a queue that the writer drains, while
 * incoming bytes are cut into lines and then sorted into requests, notifications and answers. Call
 * registers a waiter under its id before sending, and the reader completes that waiter when the
 * answer arrives. The queue, waiters and stop flags share one mutex, which is never held together
 * with a waiter's own mutex. Once a closing reason is recorded, new calls are refused with it.
 */
#include "acp/conn.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "acp/types.h"
#include "base/spawn.h"
#include "base/strings.h"

namespace larkspire::acp {
namespace {

constexpr size_t kChunk = 65536;
// What is read from the output after the child exited, at most: a process it
// left behind may go on writing.
constexpr size_t kMaxDrain = size_t{64} << 20;

}  // namespace

// With max 5, "ab" is buffered; a following "c\nd" delivers "abc" and leaves "d" waiting. A line
// of exactly max bytes passes, and one byte more fails the stream for good, though lines completed
// earlier in the same chunk have already been delivered.
bool LineSplitter::Feed(std::string_view data, const std::function<void(std::string_view)>& line) {
  if (failed_) return false;
  while (!data.empty()) {
    size_t nl = data.find('\n');
    if (nl == std::string_view::npos) {
      if (buf_.size() + data.size() > max_) {
        failed_ = true;
        buf_ = std::string();
        return false;
      }
      buf_.append(data);
      return true;
    }
    if (buf_.size() + nl > max_) {
      failed_ = true;
      buf_ = std::string();
      return false;
    }
    if (buf_.empty()) {
      // A line that lies whole within data is passed on without a copy, so the view holds only
      // during the callback.
      line(data.substr(0, nl));
    } else {
      buf_.append(data.substr(0, nl));
      std::string whole = std::move(buf_);
      buf_.clear();
      line(whole);
    }
    data.remove_prefix(nl + 1);
  }
  return true;
}

Connection::Connection(base::UniqueFd in, base::UniqueFd out, base::UniqueFd err, base::Pipe wake,
                       Handlers handlers)
    : handlers_(std::move(handlers)),
      in_(std::move(in)),
      out_(std::move(out)),
      err_(std::move(err)),
      wakeRead_(std::move(wake.read)),
      wakeWrite_(std::move(wake.write)) {
  // Repeated wakes must not block the caller once the pipe is full. A byte dropped then costs
  // nothing, because the pipe is already readable.
  base::SetNonBlocking(wakeWrite_.get());
  // Started in the body, after every member is initialised, since both loops use the members at
  // once.
  reader_ = std::thread([this] { readLoop(); });
  writer_ = std::thread([this] { writeLoop(); });
}

Connection::~Connection() {
  Stop();
}

// The byte is never read back. The pipe therefore stays readable, and one write is seen by both
// threads, whichever polls first and however often.
void Connection::wake() {
  char b = 1;
  if (wakeWrite_.valid()) [[maybe_unused]]
    auto n = ::write(wakeWrite_.get(), &b, 1);
}

void Connection::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  // The writer may be waiting on the condition variable or in poll on a full pipe, so both the
  // notification and the wake byte are needed.
  writerCv_.notify_all();
  wake();
  for (std::thread* t : {&reader_, &writer_}) {
    // A thread already joined or detached is skipped, which lets the destructor call Stop again
    // after an explicit one.
    if (!t->joinable()) continue;
    if (t->get_id() == std::this_thread::get_id()) {
      t->detach();
    } else {
      t->join();
    }
  }
}

void Connection::ChildExited() {
  {
    std::lock_guard lock(mu_);
    exited_ = true;
  }
  writerCv_.notify_all();
  wake();
}

void Connection::CloseInput() {
  {
    std::lock_guard lock(mu_);
    closeInput_ = true;
  }
  writerCv_.notify_all();
}

bool Connection::send(std::string line) {
  line += '\n';
  {
    std::lock_guard lock(mu_);
    // Checked under the lock that guards the queue, so no line is added after the writer has
    // cleared it and set closeInput_.
    if (closeInput_ || stopping_) return false;
    queue_.push_back(std::move(line));
  }
  writerCv_.notify_one();
  return true;
}

void Connection::Notify(const std::string& method, Json params) {
  Json msg = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  send(base::json::Dump(msg));
}

void Connection::Respond(const Json& id, const Reply& reply) {
  Json out = {{"jsonrpc", "2.0"}, {"id", id}};
  if (reply.IsError) {
    Json err = {{"code", reply.Code}, {"message", reply.Message}};
    if (!reply.Data.is_null()) err["data"] = reply.Data;
    out["error"] = std::move(err);
  } else {
    out["result"] = reply.Result;
  }
  send(base::json::Dump(out));
}

void Connection::finish(const std::shared_ptr<Pending>& p, base::Err err, Json result) {
  std::lock_guard lock(p->mu);
  p->done = true;
  p->err = std::move(err);
  p->result = std::move(result);
  p->cv.notify_all();
}

base::Result<Json> Connection::Call(const base::Context& ctx, const std::string& method,
                                    Json params) {
  // A context that has already ended uses up no id and sends nothing.
  if (auto e = ctx.Err()) return base::Fail(e);
  auto p = std::make_shared<Pending>();
  int64_t id;
  {
    std::lock_guard lock(mu_);
    // Checking closed_ and registering happen under one lock. Either fail finds this waiter in the
    // map or this call sees the reason; otherwise a call could wait with nobody left to complete
    // it.
    if (closed_) return base::Fail(closed_);
    id = nextId_++;
    pending_[id] = p;
  }
  Json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!send(base::json::Dump(msg))) {
    std::lock_guard lock(mu_);
    // No answer can come for a line that was not queued. closed_ may still be null here, after
    // CloseInput for instance, hence the fallback text.
    pending_.erase(id);
    return base::Fail(closed_ ? closed_ : base::New("agent input is closed"));
  }
  // The wait never asks the context under p->mu: asking may end a context
  // whose deadline passed, running this callback on this very thread.
  auto reg = ctx.OnDone([p] {
    std::lock_guard lock(p->mu);
    p->ctxEnded = true;
    p->cv.notify_all();
  });
  std::unique_lock lock(p->mu);
  p->cv.wait(lock, [&] { return p->done || p->ctxEnded; });
  // An answer wins when it and the end of the context are both there on waking.
  if (!p->done) {
    // p->mu is released before mu_ is taken, so the two locks are never nested.
    lock.unlock();
    std::lock_guard guard(mu_);
    // If the id is already gone, the reader has taken its answer or fail has swept it up. Only an
    // id still pending can get a late answer, so only that one is remembered.
    if (pending_.erase(id) > 0) abandoned_.insert(id);
    return base::Fail(ctx.Err());
  }
  if (p->err) return base::Fail(p->err);
  return std::move(p->result);
}

// The first reason stays in closed_. Since Call then refuses, later calls of fail find no waiters.
// The waiters are swapped out and completed after mu_ is released, and the Broken handler also
// runs without it.
void Connection::fail(base::Err why, bool broken) {
  std::map<int64_t, std::shared_ptr<Pending>> pending;
  {
    std::lock_guard lock(mu_);
    if (!closed_) closed_ = why;
    pending.swap(pending_);
  }
  for (auto& [id, p] : pending) finish(p, why, nullptr);
  if (broken && handlers_.Broken) handlers_.Broken(why);
}

void Connection::handleLine(std::string_view line) {
  // The splitter goes on delivering the rest of a chunk after a bad line, and those lines must be
  // ignored.
  if (ended_) return;
  if (base::TrimSpace(line).empty()) return;
  auto parsed = base::json::Parse(line);
  auto broken = [&](const char* why) {
    ended_ = true;
    fail(base::New(why), true);
  };
  if (!parsed) return broken("agent sent a line that is not JSON");
  Json& msg = *parsed;
  if (!msg.is_object()) return broken("agent sent a message that is not a JSON object");
  // Requests of both sides number from zero: whether a message carries a
  // method tells an agent's request from an answer to ours.
  auto m = msg.find("method");
  if (m != msg.end()) {
    if (!m->is_string()) return broken("agent sent a message whose method is not a text");
    std::string method = m->get<std::string>();
    static const Json none;
    auto pi = msg.find("params");
    const Json& params = pi == msg.end() ? none : *pi;
    auto id = msg.find("id");
    // A null id is treated like a missing one: the message is a notification and gets no reply.
    if (id == msg.end() || id->is_null()) {
      if (handlers_.Notification) handlers_.Notification(method, params);
      return;
    }
    std::optional<Reply> reply = handlers_.Request ? handlers_.Request(*id, method, params)
                                                   : Reply::Fail(-32601, "Method not found");
    if (reply) Respond(*id, *reply);
    return;
  }
  auto id = msg.find("id");
  if (id == msg.end() || !id->is_number_integer()) {
    return broken("agent sent a message that is neither a request nor an answer");
  }
  int64_t key = id->get<int64_t>();
  std::shared_ptr<Pending> p;
  {
    std::lock_guard lock(mu_);
    if (auto it = pending_.find(key); it != pending_.end()) {
      p = it->second;
      pending_.erase(it);
    } else if (abandoned_.erase(key) > 0) {
      return;
    }
  }
  if (!p) return broken("agent answered a request that was never sent");
  // A null error counts as no error. An error that is not an object still fails the call, with
  // code 0 and empty text.
  if (auto e = msg.find("error"); e != msg.end() && !e->is_null()) {
    int64_t code = 0;
    std::string text;
    if (e->is_object()) {
      if (auto c = e->find("code"); c != e->end() && c->is_number_integer())
        code = c->get<int64_t>();
      if (auto t = e->find("message"); t != e->end() && t->is_string())
        text = t->get<std::string>();
    }
    finish(p, std::make_shared<const RPCError>(code, std::move(text)), nullptr);
    return;
  }
  auto r = msg.find("result");
  // An answer with neither error nor result completes the call with null.
  finish(p, nullptr, r == msg.end() ? Json(nullptr) : std::move(*r));
}

Connection::Read Connection::readSome(int fd, bool isOut) {
  char buf[kChunk];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n < 0) return errno == EAGAIN || errno == EINTR ? Read::Nothing : Read::End;
  if (n == 0) return Read::End;
  // The view points into the stack buffer, so a handler must copy what it wants to keep.
  std::string_view chunk(buf, static_cast<size_t>(n));
  if (!isOut) {
    if (handlers_.Stderr) handlers_.Stderr(chunk);
    return Read::Data;
  }
  // The ended_ test keeps Broken from being called twice when a bad line and an overlong one
  // arrive in the same chunk.
  if (!lines_.Feed(chunk, [this](std::string_view line) { handleLine(line); }) && !ended_) {
    ended_ = true;
    fail(base::New("agent sent a line longer than 32 MiB"), true);
  }
  return Read::Data;
}

void Connection::readLoop() {
  base::SetNonBlocking(out_.get());
  if (err_.valid()) base::SetNonBlocking(err_.get());
  bool outOpen = out_.valid(), errOpen = err_.valid();
  while (!ended_ && (outOpen || errOpen)) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1;
    if (outOpen) {
      fds[n] = {out_.get(), POLLIN, 0};
      outIdx = n++;
    }
    if (errOpen) {
      fds[n] = {err_.get(), POLLIN, 0};
      errIdx = n++;
    }
    fds[n] = {wakeRead_.get(), POLLIN, 0};
    int wakeIdx = n++;
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Tested before the streams, so that output and end of file arriving together with the wake go
    // through the bounded drain.
    if (fds[wakeIdx].revents != 0) {
      // Stopped, or the child exited: what its streams hold now is all it
      // wrote, and a process it left behind holding them cannot keep this
      // thread here.
      size_t budget = kMaxDrain;
      for (auto [open, fd, isOut] :
           {std::tuple{&outOpen, out_.get(), true}, std::tuple{&errOpen, err_.get(), false}}) {
        while (*open && !ended_ && budget > 0) {
          Read r = readSome(fd, isOut);
          if (r == Read::End) *open = false;
          if (r != Read::Data) break;
          // Each read is charged a full chunk however little it returned, so 64 MiB allows at most
          // 1024 reads, shared by both streams with output going first.
          budget -= std::min(budget, kChunk);
        }
      }
      break;
    }
    // Any event leads to a read, because a hang-up may be reported without POLLIN and the read
    // then returns end of file. Standard error is still followed after the output ends.
    if (outIdx >= 0 && fds[outIdx].revents != 0 && readSome(out_.get(), true) == Read::End) {
      outOpen = false;
      fail(base::New("agent closed its output"), false);
    }
    if (errIdx >= 0 && fds[errIdx].revents != 0 && readSome(err_.get(), false) == Read::End) {
      errOpen = false;
    }
  }
  fail(base::New("agent connection closed"), false);
  // Nothing more will be answered.
  {
    std::lock_guard lock(mu_);
    exited_ = true;
  }
  writerCv_.notify_all();
}

void Connection::writeLoop() {
  // A write to an agent that went away must not raise SIGPIPE in this process.
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
  base::SetNonBlocking(in_.get());
  while (true) {
    std::string line;
    {
      std::unique_lock lock(mu_);
      writerCv_.wait(lock, [&] { return !queue_.empty() || closeInput_ || stopping_ || exited_; });
      // Stopping is tested before the queue, so lines still queued are dropped, whereas CloseInput
      // lets them go out first.
      if (stopping_ || exited_) break;
      if (queue_.empty()) break;  // input closed and everything sent
      line = std::move(queue_.front());
      queue_.pop_front();
    }
    size_t off = 0;
    bool ok = true;
    while (ok && off < line.size()) {
      // A pipe may take only part of a line; off marks where the next write resumes.
      ssize_t n = ::write(in_.get(), line.data() + off, line.size() - off);
      if (n > 0) {
        off += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd fds[2] = {{in_.get(), POLLOUT, 0}, {wakeRead_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) ok = false;
        // A wake ends the wait for pipe space and abandons the half-written line, so a child that
        // stopped reading cannot hold up Stop.
        if (fds[1].revents != 0) ok = false;
        continue;
      }
      ok = false;
    }
    if (!ok) {
      fail(base::New("cannot write to the agent"), false);
      break;
    }
  }
  {
    std::lock_guard lock(mu_);
    queue_.clear();
    // Makes later sends return false instead of queueing lines that no thread would write.
    closeInput_ = true;
  }
  in_.reset();
}

}  // namespace larkspire::acp
