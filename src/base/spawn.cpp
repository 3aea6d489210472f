/*
 * Starts child processes through posix_spawn and makes pipes to talk to them. SpawnSetup's
 * constructor sets the signal and group attributes, while Open and Dup queue file actions that the
 * child runs in the order added. Both must therefore come before Spawn, which queues the closing
 * steps and launches the program.
 */
#include "base/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace larkspire::base {
namespace {

// Takes ownership of fd and returns it as 3 or higher, so a later Dup onto 0, 1 or 2 cannot
// overwrite it. If pipe2 hands out 0, the copy gets at least 3 and owned closes 0.
Result<UniqueFd> aboveStdio(int fd) {
  UniqueFd owned(fd);
  if (fd > 2) return owned;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return Fail(SystemError(errno, "fcntl"));
  return UniqueFd(moved);
}

// The pointers borrow from items, which must outlive the result unchanged.
std::vector<char*> cStrings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const auto& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<Pipe> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(SystemError(errno, "pipe"));
  Pipe p;
  p.read = TRY(aboveStdio(fds[0]));
  p.write = TRY(aboveStdio(fds[1]));
  return p;
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string SignalName(int sig) {
  std::string name = ::strsignal(sig);
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

SpawnSetup::SpawnSetup(Isolation isolation) {
  posix_spawnattr_init(&attr_);
  posix_spawn_file_actions_init(&actions_);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (isolation == Isolation::Group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr_, 0);
  } else {
    flags |= POSIX_SPAWN_SETSID;
  }
  posix_spawnattr_setflags(&attr_, flags);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  // An ignored SIGPIPE would otherwise stay ignored across exec.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr_, &defaults);
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr_, &empty);
}

SpawnSetup::~SpawnSetup() {
  posix_spawn_file_actions_destroy(&actions_);
  posix_spawnattr_destroy(&attr_);
}

void SpawnSetup::Open(int fd, const char* path, int flags) {
  posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0);
}

void SpawnSetup::Dup(int from, int fd) {
  posix_spawn_file_actions_adddup2(&actions_, from, fd);
}

Err SpawnSetup::Spawn(const ProcessSpec& spec, pid_t& pid) {
  // Queued after the Dups, whose sources must still be open.
  posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  // Comes last, so relative Open paths resolve before the folder changes, a relative spec.Path
  // after.
  if (!spec.Dir.empty()) posix_spawn_file_actions_addchdir_np(&actions_, spec.Dir.c_str());
  auto argv = cStrings(spec.Args);
  auto envp = cStrings(spec.Env);
  int rc = ::posix_spawn(&pid, spec.Path.c_str(), &actions_, &attr_, argv.data(), envp.data());
  if (rc != 0) return SystemError(rc, "fork/exec", spec.Path);
  return nullptr;
}

}  // namespace larkspire::base
