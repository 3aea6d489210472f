/*
 * An flock on one file decides which process is the running instance, and a Unix socket beside it
 * carries later launches' arguments to that process. Acquire tells the sides apart: an object
 * means this process owns the lock and may Listen, null means it should Forward instead. Forward
 * writes one JSON object and closes; that close is the end-of-message mark, so there is no length
 * prefix and no reply. Listen gathers bytes per connection and decodes them on disconnect. Both
 * sides must be given the same folder, since the file names in it are fixed.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/file.h"

namespace larkspire::app {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";

}  // namespace

struct SingleInstance::Server {
  QLocalServer server;
};

std::string EncodeInstanceMessage(const InstanceMessage& msg) {
  nlohmann::ordered_json j;
  j["args"] = msg.args;
  j["cwd"] = msg.cwd;
  // Arguments and paths on Linux may hold bytes that are not UTF-8. With the replace handler those
  // become U+FFFD; the default handler would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

base::Result<InstanceMessage> DecodeInstanceMessage(std::string_view data) {
  // With exceptions switched off, bad JSON comes back as a discarded value, tested next.
  auto j = nlohmann::json::parse(data, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return base::Fail(base::New("instance message is not a JSON object"));
  }
  InstanceMessage msg;
  auto args = j.find("args");
  // A missing args key is accepted as an empty list, but one wrong element rejects the whole
  // message. A cwd that is missing or not a string is merely left empty.
  if (args != j.end()) {
    if (!args->is_array()) return base::Fail(base::New("instance message args is not a list"));
    for (const auto& a : *args) {
      if (!a.is_string()) return base::Fail(base::New("instance message arg is not a text"));
      msg.args.push_back(a.get<std::string>());
    }
  }
  auto cwd = j.find("cwd");
  if (cwd != j.end() && cwd->is_string()) msg.cwd = cwd->get<std::string>();
  return msg;
}

base::Result<std::string> RuntimeFolder(const platform::Paths& paths) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Unset, empty and relative values all fall through to the temporary folder, as does a folder
  // that cannot be made private.
  if (runtime && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/larkspire";
    if (!base::EnsurePrivateDir(folder)) return folder;
  }
  return paths.EnsureAppTemp();
}

SingleInstance::SingleInstance(std::string folder, int lockFd)
    : folder_(std::move(folder)), lockFd_(lockFd) {}

SingleInstance::~SingleInstance() {
  // The server goes before the lock. In the other order a new instance could lock and bind the
  // same socket path, and this one's shutdown would then remove it.
  server_.reset();
  if (lockFd_ >= 0) ::close(lockFd_);
}

base::Result<std::unique_ptr<SingleInstance>> SingleInstance::Acquire(const std::string& folder) {
  std::string path = folder + "/" + kLockName;
  // An flock belongs to the open file description, so without O_CLOEXEC a started program would
  // inherit it and keep the lock after this process ends. O_NOFOLLOW makes open fail if the lock
  // file's name is a symbolic link.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::Fail(base::SystemError(errno, "open", path));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::unique_ptr<SingleInstance>();
    return base::Fail(base::SystemError(err, "flock", path));
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(folder, fd));
}

base::Err SingleInstance::Forward(const std::string& folder, const InstanceMessage& msg,
                                  std::chrono::milliseconds timeout) {
  std::string path = folder + "/" + kSocketName;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The >= leaves room for the final NUL: with Linux's 108-byte sun_path, 107 characters fit and
  // 108 do not.
  if (path.size() >= sizeof(addr.sun_path)) return base::Errorf("socket path too long: {}", path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  std::string data = EncodeInstanceMessage(msg);
  if (data.size() > kMaxInstanceMessage) return base::New("arguments too long to hand over");

  auto deadline = std::chrono::steady_clock::now() + timeout;
  base::Err last;
  // The running instance may hold the lock but not listen yet.
  while (true) {
    // Each attempt needs a new socket, as POSIX leaves a socket's state unspecified after a failed
    // connect.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::SystemError(errno, "socket");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      timeval tv{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
      base::Err err = base::WriteAll(fd, data, path);
      ::close(fd);
      return err;
    }
    last = base::SystemError(errno, "connect", path);
    ::close(fd);
    // Checked after the attempt, so even a zero timeout tries once.
    if (std::chrono::steady_clock::now() >= deadline) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

base::Err SingleInstance::Listen(std::function<void(InstanceMessage)> handler,
                                 logging::SLogger logger) {
  std::string path = folder_ + "/" + kSocketName;
  server_ = std::make_unique<Server>();
  QLocalServer& server = server_->server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a crashed run: we hold the lock, so it is nobody's.
  QLocalServer::removeServer(QString::fromStdString(path));
  if (!server.listen(QString::fromStdString(path))) {
    return base::Errorf("listen on {}: {}", path, server.errorString().toStdString());
  }
  auto shared = std::make_shared<std::function<void(InstanceMessage)>>(std::move(handler));
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, shared, logger] {
    // One signal may stand for several waiting connections, so take them until none is left.
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      ucred cred{};
      socklen_t len = sizeof(cred);
      // The kernel supplies the peer's user id, not the message. If it cannot be read, the peer is
      // refused too.
      if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                       &len) != 0 ||
          cred.uid != ::getuid()) {
        logger.Warn("second instance refused", "reason", "peer is another user");
        socket->abort();
        socket->deleteLater();
        continue;
      }
      auto buffer = std::make_shared<QByteArray>();
      auto* timer = new QTimer(socket);
      timer->setSingleShot(true);
      QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
      // Five seconds for the whole connection; arriving data does not restart it.
      timer->start(5000);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, logger] {
        buffer->append(socket->readAll());
        if (static_cast<size_t>(buffer->size()) > kMaxInstanceMessage) {
          logger.Warn("second instance refused", "reason", "message too long");
          // Emptied before abort, since abort can run the disconnected handler at once, which
          // returns early on an empty buffer.
          buffer->clear();
          socket->abort();
        }
      });
      QObject::connect(socket, &QLocalSocket::disconnected, socket,
                       [socket, buffer, shared, logger] {
                         // Picks up bytes not yet read when the peer closed, hence the second size
                         // check below.
                         buffer->append(socket->readAll());
                         // Deferred because this runs inside the socket's own signal.
                         socket->deleteLater();
                         if (buffer->isEmpty()) return;
                         if (static_cast<size_t>(buffer->size()) > kMaxInstanceMessage) return;
                         auto msg = DecodeInstanceMessage(buffer->toStdString());
                         if (!msg) {
                           logger.Warn("second instance message invalid", "err", msg.error());
                           return;
                         }
                         (*shared)(std::move(*msg));
                       });
    }
  });
  return nullptr;
}

}  // namespace larkspire::app
