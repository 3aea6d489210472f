/*
 * Starts children through SpawnSetup and follows one to its end. RunProcess takes a Child through
 * a fixed order: Start makes the pipes and spawns, Pump moves data in a poll loop until the child
 * has exited and its output has closed or a deadline passes, and Reap collects the status. Reaping
 * comes last because the process group id must stay reserved while Pump may still signal it. Child
 * fills the caller's ProcessResult through a reference as it goes. StartDetached shares only the
 * spawning and leaves the waiting to a thread.
 */
#include "base/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <thread>

#include "base/fd.h"
#include "base/path.h"
#include "base/spawn.h"

extern char** environ;

namespace larkspire::base {
namespace {

constexpr size_t kChunk = 65536;

// Writes to the stdin pipe without letting a reader that went away raise
// SIGPIPE in this process: the signal is blocked for this thread and a
// pending one that the write raised is consumed.
ssize_t writeNoSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pending;
  // Looked up before the write, so a SIGPIPE that was already pending is left for whoever it
  // belongs to.
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = ::write(fd, data, size);
  int saved = errno;
  if (n < 0 && saved == EPIPE && !wasPending) {
    // A zero timeout takes the signal if it is there and returns at once if not.
    timespec zero{};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The signal calls above may have changed errno, and writeStdin decides by it.
  errno = saved;
  return n;
}

// The state of one running child and its pipes.
class Child {
 public:
  Child(const Context& ctx, const ProcessSpec& spec, ProcessResult& out)
      : ctx_(ctx), spec_(spec), out_(out) {}

  Err Start();
  void Pump();
  void Reap();

 private:
  bool streamsOpen() const { return out_fd_.valid() || err_fd_.valid(); }
  void readInto(UniqueFd& fd, bool isStdout);
  void writeStdin();
  void kill();
  void noteEnd();
  bool checkExited();

  const Context& ctx_;
  const ProcessSpec& spec_;
  ProcessResult& out_;
  pid_t pid_ = -1;
  UniqueFd out_fd_, err_fd_, in_fd_, pid_fd_;
  size_t in_off_ = 0;
  bool exited_ = false;
  // Set by kill; from then on Pump leaves the context out of its poll, so the group is signalled
  // once and an ended context does not keep waking the loop.
  bool killed_ = false;
  bool incomplete_ = false;
  // The deadline for the output pipes, empty until the child exits or is killed.
  std::optional<Clock::time_point> give_up_;
};

Err Child::Start() {
  Pipe outPipe = TRY(MakePipe());
  Pipe errPipe = TRY(MakePipe());
  Pipe inPipe;
  if (spec_.Stdin) inPipe = TRY(MakePipe());

  SpawnSetup s(Isolation::Group);
  if (spec_.Stdin) {
    s.Dup(inPipe.read.get(), 0);
  } else {
    s.Open(0, "/dev/null", O_RDONLY);
  }
  s.Dup(outPipe.write.get(), 1);
  s.Dup(errPipe.write.get(), 2);
  TRY(s.Spawn(spec_, pid_));
  out_.Started = true;

  // The write ends remain in the local pipes and close on return. While this process held one
  // open, the read side would not see end of file.
  out_fd_ = std::move(outPipe.read);
  err_fd_ = std::move(errPipe.read);
  SetNonBlocking(out_fd_.get());
  SetNonBlocking(err_fd_.get());
  if (spec_.Stdin) {
    in_fd_ = std::move(inPipe.write);
    SetNonBlocking(in_fd_.get());
    if (spec_.Stdin->empty()) in_fd_.reset();
  }
  // On failure the system call gives -1, and Pump then falls back to looking for the exit at
  // intervals.
  pid_fd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  return nullptr;
}

// Does one read per wakeup, so a busy stream does not hold up the others. End of file and a real
// read error both close fd, which is how Pump learns that the stream is done.
void Child::readInto(UniqueFd& fd, bool isStdout) {
  char buf[kChunk];
  ssize_t n = ::read(fd.get(), buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    fd.reset();
    return;
  }
  std::string_view chunk(buf, static_cast<size_t>(n));
  if (isStdout) {
    if (!spec_.OnStdout) {
      out_.Stdout.append(chunk);
    } else if (!spec_.OnStdout(chunk)) {
      fd.reset();
    }
  } else if (spec_.OnStderr) {
    spec_.OnStderr(chunk);
  } else {
    out_.Stderr.append(chunk);
  }
}

// Sends at most one chunk. The pipe may accept only part of it, so in_off_ keeps the place for the
// next wakeup; closing after the last byte gives the child its end of input.
void Child::writeStdin() {
  std::string_view data = *spec_.Stdin;
  size_t want = std::min(kChunk, data.size() - in_off_);
  ssize_t n = writeNoSigpipe(in_fd_.get(), data.data() + in_off_, want);
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return;
    in_fd_.reset();  // the child stopped reading; that is its business
    return;
  }
  in_off_ += static_cast<size_t>(n);
  if (in_off_ == data.size()) in_fd_.reset();
}

void Child::kill() {
  killed_ = true;
  // A negative pid addresses the whole group; the child alone is the fallback.
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
}

void Child::noteEnd() {
  // Only the first event counts: after a kill at 0 ms and an exit noted at 50 ms, a delay of 2000
  // ms still ends at 2000.
  if (!give_up_) give_up_ = Clock::now() + spec_.WaitDelay;
}

// Whether the child has exited, without reaping it: the zombie keeps its
// process group id reserved until Reap.
bool Child::checkExited() {
  // Zeroed because waitid also returns 0 when the child is still running; si_pid then stays 0 and
  // does not match.
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

void Child::Pump() {
  const int ctxFd = ctx_.EventFd();
  for (;;) {
    if (exited_ && !streamsOpen()) return;
    if (exited_) in_fd_.reset();

    // Rebuilt on each turn, as descriptors close along the way. poll ignores negative ones, so a
    // source is switched off with -1 and the indexes keep their meaning.
    std::array<pollfd, 5> fds{};
    auto slot = [&](size_t i, int fd, short events) { fds[i] = pollfd{fd, events, 0}; };
    slot(0, out_fd_.get(), POLLIN);
    slot(1, err_fd_.get(), POLLIN);
    slot(2, in_fd_.get(), POLLOUT);
    slot(3, killed_ ? -1 : ctxFd, POLLIN);
    slot(4, exited_ ? -1 : pid_fd_.get(), POLLIN);

    int timeout = -1;
    if (!pid_fd_.valid() && !exited_) timeout = 20;  // no pidfd: look again soon
    if (give_up_) {
      // Rounded up, so 0.4 ms left becomes 1 and poll does not spin on a timeout of 0 just before
      // the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*give_up_ - Clock::now()).count();
      if (left <= 0) {
        incomplete_ = streamsOpen();
        out_fd_.reset();
        err_fd_.reset();
        in_fd_.reset();
        return;
      }
      timeout = timeout < 0 ? static_cast<int>(left) : std::min<int>(timeout, left);
    }

    int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) return;

    if (fds[3].revents && !killed_ && ctx_.Done()) {
      kill();
      noteEnd();
    }
    // Without a pidfd no slot reports the exit, so it is asked for on each turn.
    if (!exited_ && (fds[4].revents || !pid_fd_.valid()) && checkExited()) {
      exited_ = true;
      noteEnd();
    }
    // Read even when the exit was just noted: what the child wrote before ending is still in the
    // pipe.
    if (fds[0].revents) readInto(out_fd_, true);
    if (fds[1].revents) readInto(err_fd_, false);
    // POLLERR means the child's end is gone. The write then fails and closes in_fd_; left alone,
    // the condition would wake poll again and again.
    if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) writeStdin();
  }
}

void Child::Reap() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    out_.Exited = true;
    out_.ExitStatus = WEXITSTATUS(status);
    if (out_.ExitStatus != 0) {
      out_.Error = Errorf("exit status {}", out_.ExitStatus);
    } else if (incomplete_) {
      out_.Error = WaitDelayExpired;
    }
  } else if (WIFSIGNALED(status)) {
    out_.Signal = WTERMSIG(status);
    out_.Error = New("signal: " + SignalName(out_.Signal));
  }
}

}  // namespace

ProcessResult RunProcess(const Context& ctx, const ProcessSpec& spec) {
  ProcessResult result;
  if (auto err = ctx.Err()) {
    result.Error = err;
    return result;
  }
  auto start = Clock::now();
  Child child(ctx, spec, result);
  if (auto err = child.Start()) {
    result.Error = err;
    result.Duration = Clock::now() - start;
    return result;
  }
  child.Pump();
  child.Reap();
  result.Duration = Clock::now() - start;
  return result;
}

Err StartDetached(const ProcessSpec& spec) {
  SpawnSetup s(Isolation::Session);
  s.Open(0, "/dev/null", O_RDONLY);
  s.Open(1, "/dev/null", O_WRONLY);
  s.Open(2, "/dev/null", O_WRONLY);
  pid_t pid = -1;
  TRY(s.Spawn(spec, pid));

  // Takes pid by value because the thread outlives this call.
  auto reap = [pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  };
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the child still runs and stays a zombie after
    // it ends, which is better than failing a start that happened.
  }
  return nullptr;
}

std::vector<std::string> Environ() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

Result<std::string> LookPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* env = ::getenv("PATH");
  std::string_view dirs = env ? env : "";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    // For "/a:/b" the first turn takes "/a" and leaves "/b"; on the last folder colon is npos and
    // substr takes all that remains.
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = JoinPath(dir, name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) {
      return candidate;
    }
  }
  return Fail(Errorf("{}: executable file not found in PATH", name));
}

}  // namespace larkspire::base
