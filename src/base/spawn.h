#pragma once

// The pieces every way of starting a child shares: pipes kept above the
// standard descriptors, and the spawn attributes that set a child apart.

#include <spawn.h>
#include <sys/types.h>

#include <string>

#include "base/error.h"
#include "base/fd.h"
#include "base/process.h"

namespace larkspire::base {

struct Pipe {
  UniqueFd read, write;
};

// A close-on-exec pipe whose two ends lie above the standard descriptors, so
// that dup2 onto 0..2 in the child always happens (dup2 of a descriptor onto
// itself would keep close-on-exec).
Result<Pipe> MakePipe();

void SetNonBlocking(int fd);

// "killed" for SIGKILL: the signal's description in lower case.
std::string SignalName(int sig);

// How a child is set apart from us: a process group of its own (so that
// cancelling can kill everything it started) or a session of its own (so
// that nothing done to our group reaches it).
enum class Isolation { Group, Session };

// The spawn attributes and file actions every child gets, destroyed on every
// path: its own group or session, SIGPIPE at its default action and no
// blocked signals (whatever this thread has set), and, after the standard
// streams the caller arranges, every other descriptor closed.
class SpawnSetup {
 public:
  explicit SpawnSetup(Isolation isolation);
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup();

  // The child's descriptor fd reads or writes path.
  void Open(int fd, const char* path, int flags);
  // The child's descriptor fd is a copy of our from.
  void Dup(int from, int fd);

  // Starts spec.Path in spec.Dir (when given) with the standard streams set
  // up so far and no other descriptor.
  Err Spawn(const ProcessSpec& spec, pid_t& pid);

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace larkspire::base
