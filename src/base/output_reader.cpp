/*
 * Runs a child whose standard output is pulled by the caller while its standard error is drained
 * on the side. Start gives the reader the read ends of two pipes. Read tries the output pipe first
 * and sleeps in wait only when that is empty; wait also empties standard error, so a child that
 * fills that pipe does not stall while the caller waits for output. Finish drops the output pipe,
 * waits for standard error to end and turns the exit status into a result. reaped_ records whether
 * a child is still owed a kill and a waitpid.
 */
#include "base/output_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/spawn.h"

namespace larkspire::base {
namespace {

constexpr size_t kReadChunk = 65536;
constexpr size_t kMaxStderr = 64 << 10;
// A larger pipe lets the child run ahead while the caller works through
// what it already read; the system may refuse, which only costs speed.
constexpr int kPipeBytes = 1 << 20;

}  // namespace

Result<std::unique_ptr<OutputReader>> OutputReader::Start(const ProcessSpec& spec) {
  Pipe outPipe = TRY(MakePipe());
  Pipe errPipe = TRY(MakePipe());
  ::fcntl(outPipe.read.get(), F_SETPIPE_SZ, kPipeBytes);

  std::unique_ptr<OutputReader> reader(new OutputReader());
  reader->started_ = Clock::now();
  SpawnSetup s(Isolation::Group);
  s.Open(0, "/dev/null", O_RDONLY);
  s.Dup(outPipe.write.get(), 1);
  s.Dup(errPipe.write.get(), 2);
  TRY(s.Spawn(spec, reader->pid_));
  // Changed only after Spawn succeeded: with pid_ at its initial -1, the destructor's kill of
  // -pid_ would aim at process 1.
  reader->reaped_ = false;
  reader->out_ = std::move(outPipe.read);
  reader->err_ = std::move(errPipe.read);
  SetNonBlocking(reader->out_.get());
  SetNonBlocking(reader->err_.get());
  return reader;
}

OutputReader::~OutputReader() {
  if (!reaped_) killAndReap();
}

void OutputReader::killAndReap() {
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

void OutputReader::readStderr() {
  char buf[kReadChunk];
  ssize_t n = ::read(err_.get(), buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    err_.reset();
    return;
  }
  // Past the limit the pipe is still emptied but the excess is dropped: with 65000 bytes kept and
  // 1000 read, 536 are appended. The inner min keeps the unsigned subtraction from wrapping.
  size_t keep = std::min(static_cast<size_t>(n), kMaxStderr - std::min(kMaxStderr, stderr_.size()));
  stderr_.append(buf, keep);
}

Err OutputReader::wait(const Context& ctx, bool wantOutput) {
  pollfd fds[3] = {{wantOutput ? out_.get() : -1, POLLIN, 0},
                   {err_.get(), POLLIN, 0},
                   {ctx.EventFd(), POLLIN, 0}};
  for (;;) {
    if (auto err = ctx.Err()) return err;
    if (!wantOutput && !err_.valid()) return nullptr;
    int n = ::poll(fds, 3, -1);
    if (n < 0 && errno != EINTR) return SystemError(errno, "poll");
    if (n <= 0) continue;
    if (fds[1].revents) {
      readStderr();
      // Taken again because readStderr may have closed the descriptor, and the old number must not
      // be polled.
      fds[1].fd = err_.get();
    }
    if (fds[0].revents) return nullptr;
  }
}

Result<bool> OutputReader::Read(const Context& ctx, std::string& out) {
  if (!out_.valid()) return false;
  const size_t before = out.size();
  for (;;) {
    out.resize(before + kReadChunk);
    ssize_t n = ::read(out_.get(), out.data() + before, kReadChunk);
    // Cuts off the unused room, so a read that brought nothing leaves the caller's text as it was.
    out.resize(before + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) return true;
    if (n == 0) {
      out_.reset();
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Fail(SystemError(errno, "read"));
    TRY(wait(ctx, true));
  }
}

ProcessResult OutputReader::Finish(const Context& ctx) {
  ProcessResult result;
  result.Started = true;
  out_.reset();
  if (wait(ctx, false)) killAndReap();
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (WIFEXITED(status)) {
      result.Exited = true;
      result.ExitStatus = WEXITSTATUS(status);
      if (result.ExitStatus != 0) result.Error = Errorf("exit status {}", result.ExitStatus);
    } else if (WIFSIGNALED(status)) {
      result.Signal = WTERMSIG(status);
      result.Error = New("signal: " + SignalName(result.Signal));
    }
  }
  // Reached when killAndReap ran above: it discards the status, so the kill is reported here, with
  // the context's error if there is one.
  if (!result.Exited && !result.Signal) {
    result.Signal = SIGKILL;
    result.Error = ctx.Err() ? ctx.Err() : New("signal: " + SignalName(SIGKILL));
  }
  result.Stderr = std::move(stderr_);
  result.Duration = Clock::now() - started_;
  return result;
}

}  // namespace larkspire::base
