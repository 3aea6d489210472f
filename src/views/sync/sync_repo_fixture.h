#pragma once

// Test-only: fetch, pull and the automatic fetch over the real Git service,
// a bare origin and a peer that publishes to it, on a fake clock and on
// threads of the fake host, and a loopback HTTP remote; for the feature alone (PartWindow) or the
// whole window (WholeWindow) alike.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/strings.h"
#include "base/time.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

// A TCP listener on 127.0.0.1. answer401: every request gets 401 with a
// Basic challenge; otherwise connections are never accepted, so a client
// waits for an answer that never comes.
class LoopbackServer {
 public:
  explicit LoopbackServer(bool answer401) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (answer401) thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/repo.git"; }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string req;
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      const std::string resp =
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
          "Content-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::write(c, resp.data(), resp.size());
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <class Window>
class SyncRepoOn : public ::testing::Test {
 protected:
  SyncRepoOn() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = Window::make(&host_, config::Default(), services);
    svc_.git->SetOnRepoChange({});
    app_->syncNow = [this] { return now_; };
    app_->syncWait = [this](const base::Context&, std::chrono::milliseconds d) {
      std::lock_guard lock(mu_);
      waits_.push_back(d);
      return false;
    };
    settle();

    for (const auto* r : {&work_, &peer_}) {
      r->Git({"config", "user.name", "Tester"});
      r->Git({"config", "user.email", "tester@example.com"});
    }
    work_.CommitFile("a.txt", "a\n", "first");
    work_.Git({"remote", "add", "origin", origin_.Root()});
    work_.Git({"push", "-q", "-u", "origin", "main"});
    peer_.Git({"remote", "add", "origin", origin_.Root()});
    peer_.Git({"fetch", "-q", "origin"});
    peer_.Git({"reset", "-q", "--hard", "origin/main"});
  }
  ~SyncRepoOn() override { host_.Close(); }

  // Runs completions until no more come.
  void settle() {
    while (host_.Drain() > 0) {
    }
  }
  void open(const std::string& path) {
    ASSERT_TRUE(openIn(*app_, path)) << path;
    settle();
    app_->repoOpenedAt = now_;
  }
  // The peer publishes a commit on branch of origin; returns it.
  std::string publish(const std::string& branch, const std::string& file) {
    std::string c = peer_.CommitFile(file, file + "\n", "peer " + file);
    peer_.Git({"push", "-q", "origin", "HEAD:refs/heads/" + branch});
    return c;
  }
  std::string ref(const testing::TempRepo& r, const std::string& name) {
    return std::string(
        base::TrimSpace(testing::RunGit(r.Root(), {"rev-parse", "--verify", "-q", name}).Stdout));
  }
  std::chrono::milliseconds lastWait() {
    std::lock_guard lock(mu_);
    return waits_.empty() ? std::chrono::milliseconds(0) : waits_.back();
  }
  size_t waitCount() {
    std::lock_guard lock(mu_);
    return waits_.size();
  }
  // One frame: a due automatic fetch starts, else a wake is planned and
  // slept through on the fake clock. Returns whether a fetch started; its
  // work is not waited for.
  bool frame() {
    const size_t before = waitCount();
    app_->maybeAutoFetch();
    if (app_->autoFetchInflight) return true;
    settle();
    if (waitCount() > before) now_ = now_.Add(lastWait());
    return false;
  }
  // The delays slept until the next automatic fetch starts (at most limit frames).
  std::vector<std::chrono::milliseconds> wakesUntilFetch(int limit = 40) {
    const size_t from = waitCount();
    for (int i = 0; i < limit && !frame(); ++i) {
    }
    std::lock_guard lock(mu_);
    return {waits_.begin() + static_cast<ptrdiff_t>(from), waits_.end()};
  }
  std::vector<std::string> tasksNamed(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& t : host_.tasks) {
      if (t == name) out.push_back(t);
    }
    return out;
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_{FakeHost::Run::Threads};
  std::unique_ptr<typename Window::Record> app_;
  base::Time now_ = base::Time::FromUnix(1'800'000'000, 0);
  std::mutex mu_;
  std::vector<std::chrono::milliseconds> waits_;
  testing::TempRepo origin_{true};
  testing::TempRepo work_;
  testing::TempRepo peer_;
};

}  // namespace larkspire::views
