#pragma once

// One running instance per user: a lock file and a local socket in the
// user's private runtime folder. A second launch finds the lock taken, hands
// its arguments and working folder over the socket and ends.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "logging/slog.h"
#include "platform/paths.h"

namespace larkspire::app {

// A second launch's message is refused beyond this size.
inline constexpr size_t kMaxInstanceMessage = 64 * 1024;

struct InstanceMessage {
  std::vector<std::string> args;
  std::string cwd;
};

std::string EncodeInstanceMessage(const InstanceMessage& msg);
base::Result<InstanceMessage> DecodeInstanceMessage(std::string_view data);

// $XDG_RUNTIME_DIR/larkspire when the runtime folder is set, else the
// application's private temporary folder; made private to the user.
base::Result<std::string> RuntimeFolder(const platform::Paths& paths);

class SingleInstance {
 public:
  ~SingleInstance();

  // Takes the lock in folder; null when another instance holds it.
  static base::Result<std::unique_ptr<SingleInstance>> Acquire(const std::string& folder);

  // Sends msg to the instance that holds the lock, retrying while it is
  // still starting, at most for timeout.
  static base::Err Forward(const std::string& folder, const InstanceMessage& msg,
                           std::chrono::milliseconds timeout);

  // Listens on the socket (needs the QCoreApplication). Messages from a
  // peer of this user reach handler on the main thread; others are logged
  // and dropped.
  base::Err Listen(std::function<void(InstanceMessage)> handler, logging::SLogger logger);

 private:
  struct Server;
  SingleInstance(std::string folder, int lockFd);

  std::string folder_;
  int lockFd_ = -1;
  std::unique_ptr<Server> server_;
};

}  // namespace larkspire::app
