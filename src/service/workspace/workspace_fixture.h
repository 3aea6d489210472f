#pragma once

// Test-only: a workspace service over the real git, repositories of many
// commits built in one git process, and loopback servers that never answer
// or refuse every request.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/workspace/workspace.h"
#include "testing/isolation.h"
#include "testing/log_capture.h"
#include "testing/temp_repo.h"

namespace larkspire::service {

inline std::shared_ptr<Workspace> NewTestWorkspace(logging::SLogger logger = {}) {
  return std::make_shared<Workspace>(
      [](const base::Context&) {
        return base::Result<git::Executable>(git::Executable{testing::GitPath(), ""});
      },
      std::move(logger));
}

// One commit for FastCommits: its subject and author time (Unix seconds).
struct FastCommit {
  std::string Subject;
  int64_t At = 0;
};

// A new repository on branch main in folder dir (made when missing).
inline void InitRepo(const std::string& dir, bool bare = false) {
  std::vector<std::string> args = {"init", "-q", "-b", "main"};
  if (bare) args.push_back("--bare");
  args.push_back(dir);
  auto run = testing::RunGit("/", args);
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
}

// Appends the commits to branch main of the repository in dir, each
// changing "log.txt", in one git fast-import, and checks main out.
inline void FastCommits(const std::string& dir, const std::vector<FastCommit>& commits) {
  std::string script;
  const bool continues =
      testing::RunGit(dir, {"rev-parse", "--verify", "-q", "main"}).ExitStatus == 0;
  for (size_t i = 0; i < commits.size(); ++i) {
    const auto& c = commits[i];
    const std::string when = std::to_string(c.At) + " +0000";
    const std::string body = std::to_string(10000000 + i) + c.Subject + "\n";
    script += "commit refs/heads/main\n";
    script += "author Ann <ann@example.com> " + when + "\n";
    script += "committer Ann <ann@example.com> " + when + "\n";
    script += "data " + std::to_string(c.Subject.size()) + "\n" + c.Subject + "\n";
    if (i == 0 && continues) script += "from refs/heads/main^0\n";
    script += "M 100644 inline log.txt\ndata " + std::to_string(body.size()) + "\n" + body + "\n";
  }
  auto run = testing::RunGit(dir, {"fast-import", "--quiet"}, script);
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
  if (testing::RunGit(dir, {"rev-parse", "--is-bare-repository"}).Stdout == "true\n") return;
  run = testing::RunGit(dir, {"reset", "-q", "--hard", "main"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
}

// A TCP listener on 127.0.0.1 that accepts connections and never answers
// (reply empty), or answers every request with reply and closes.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string reply = {}) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::listen(fd_, 64), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int c : clients_) ::close(c);
    ::close(fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // Blocks until n connections have been accepted.
  void WaitForConnections(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return accepted_ >= n; });
  }

  // Blocks until every connection kept open so far has been closed by its
  // client; the count of them.
  int WaitForClientsGone() {
    std::vector<int> open;
    {
      std::lock_guard lock(mu_);
      open = clients_;
    }
    for (int c : open) {
      char byte;
      while (::read(c, &byte, 1) > 0) {
      }
    }
    return static_cast<int>(open.size());
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard lock(mu_);
      if (!reply_.empty()) {
        answer(c);
      } else {
        clients_.push_back(c);
      }
      ++accepted_;
      cv_.notify_all();
    }
  }
  // Reads the request head and sends the reply.
  void answer(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    (void)!::write(c, reply_.data(), reply_.size());
    ::close(c);
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::vector<int> clients_;
  std::mutex mu_;
  std::condition_variable cv_;
  int accepted_ = 0;
};

inline const std::string kUnauthorized =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace larkspire::service
