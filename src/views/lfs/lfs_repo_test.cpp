// The LFS panel on its part over the real Git service and the real git-lfs:
// patterns tracked and untracked in .gitattributes; locks listed, taken,
// released and force-released against a small locking server on 127.0.0.1
// (the locks API: list, create, verify, unlock), with "Mine" from user.name
// in any letter case; a server without locking turns the section into its
// unsupported text until a later load succeeds; a local bare remote; the
// file picker over the repository's files.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <regex>
#include <thread>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/lfs/lfs_part.h"
#include "views/lfs/lfs_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::vector<std::string> splitOn(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) {
    out.push_back(s.substr(from, at - from));
  }
  out.push_back(s.substr(from));
  return out;
}

// A Git LFS locking server on 127.0.0.1 holding its locks in memory. It
// answers GET /locks (with the path and id filters), POST /locks (409 when
// the path is locked), POST /locks/verify and POST /locks/:id/unlock, and
// remembers the force flag of each unlock. unsupported: every request gets
// 501 saying that locking is not supported.
class LockServer {
 public:
  struct Lock {
    std::string id, path, owner;
  };

  LockServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LockServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/repo.git/info/lfs";
  }
  void add(Lock l) {
    std::lock_guard lock(mu_);
    locks_.push_back(std::move(l));
  }
  void setUnsupported(bool on) { unsupported_ = on; }
  std::vector<std::string> unlocks() {
    std::lock_guard lock(mu_);
    return unlocks_;
  }

 private:
  static std::string lockJSON(const Lock& l) {
    return R"({"id":")" + l.id + R"(","path":")" + l.path +
           R"(","locked_at":"2026-12-01T10:00:00Z","owner":{"name":")" + l.owner + R"("}})";
  }
  static std::string field(const std::string& body, const std::string& name) {
    std::smatch m;
    const std::regex re("\"" + name + "\"\\s*:\\s*\"([^\"]*)\"");
    return std::regex_search(body, m, re) ? m[1].str() : std::string();
  }
  static std::string query(const std::string& target, const std::string& name) {
    const size_t q = target.find('?');
    if (q == std::string::npos) return {};
    for (const std::string& kv : splitOn(target.substr(q + 1), '&')) {
      if (kv.rfind(name + "=", 0) == 0) {
        std::string v = kv.substr(name.size() + 1);
        for (size_t at; (at = v.find("%2F")) != std::string::npos;) v.replace(at, 3, "/");
        for (size_t at; (at = v.find("%20")) != std::string::npos;) v.replace(at, 3, " ");
        std::replace(v.begin(), v.end(), '+', ' ');
        return v;
      }
    }
    return {};
  }

  // The status line and body of the answer to one request.
  std::pair<std::string, std::string> answer(const std::string& method, const std::string& target,
                                             const std::string& body) {
    if (unsupported_)
      return {"501 Not Implemented", R"({"message":"Locking is not supported by this server"})"};
    std::lock_guard lock(mu_);
    const std::string path = target.substr(0, target.find('?'));
    const std::string base = "/repo.git/info/lfs/locks";
    if (method == "GET" && path == base) {
      const std::string byPath = query(target, "path"), byID = query(target, "id");
      std::string list;
      for (const Lock& l : locks_) {
        if ((!byPath.empty() && l.path != byPath) || (!byID.empty() && l.id != byID)) continue;
        list += (list.empty() ? "" : ",") + lockJSON(l);
      }
      return {"200 OK", R"({"locks":[)" + list + R"(],"next_cursor":""})"};
    }
    if (method == "POST" && path == base + "/verify") {
      return {"200 OK", R"({"ours":[],"theirs":[],"next_cursor":""})"};
    }
    if (method == "POST" && path == base) {
      const std::string want = field(body, "path");
      for (const Lock& l : locks_) {
        if (l.path == want) {
          return {"409 Conflict", R"({"lock":)" + lockJSON(l) +
                                      R"(,"message":"already locked by )" + l.owner + R"("})"};
        }
      }
      locks_.push_back({std::to_string(++next_), want, "Ada Lovelace"});
      return {"201 Created", R"({"lock":)" + lockJSON(locks_.back()) + "}"};
    }
    const std::string unlockSuffix = "/unlock";
    if (method == "POST" && path.rfind(base + "/", 0) == 0 && path.ends_with(unlockSuffix)) {
      const std::string id =
          path.substr(base.size() + 1, path.size() - base.size() - 1 - unlockSuffix.size());
      for (auto it = locks_.begin(); it != locks_.end(); ++it) {
        if (it->id != id) continue;
        const bool force = body.find("\"force\":true") != std::string::npos;
        unlocks_.push_back(it->path + (force ? " force" : ""));
        const std::string json = lockJSON(*it);
        locks_.erase(it);
        return {"200 OK", R"({"lock":)" + json + "}"};
      }
      return {"404 Not Found", R"({"message":"no such lock"})"};
    }
    return {"404 Not Found", R"({"message":"not found"})"};
  }

  void serve() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      size_t headEnd = std::string::npos;
      while ((headEnd = req.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      if (headEnd == std::string::npos) {
        ::close(c);
        continue;
      }
      size_t length = 0;
      std::smatch m;
      const std::string head = req.substr(0, headEnd);
      if (std::regex_search(head, m, std::regex("[Cc]ontent-[Ll]ength:\\s*(\\d+)"))) {
        length = std::stoul(m[1].str());
      }
      while (req.size() < headEnd + 4 + length) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      const std::string line = head.substr(0, head.find("\r\n"));
      const std::vector<std::string> parts = splitOn(line, ' ');
      auto [status, body] = parts.size() >= 2
                                ? answer(parts[0], parts[1], req.substr(headEnd + 4))
                                : std::pair<std::string, std::string>{"400 Bad", "{}"};
      const std::string resp =
          "HTTP/1.1 " + status +
          "\r\nContent-Type: application/vnd.git-lfs+json\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      (void)!::write(c, resp.data(), resp.size());
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Lock> locks_;
  std::vector<std::string> unlocks_;
  int next_ = 100;
  std::atomic<bool> unsupported_{false};
};

class LFSRepoTest : public LFSRepoOn<GitPartTest<LFSPart, registerLFS>> {
 protected:
  LFSRepoTest() {
    app_ = newOnePart(&host_, registerLFS, config::Default(), gitAndFiles());
    host_.Drain();
  }
  void useServer() { repo_.Git({"config", "lfs.url", server_.url()}); }
  std::vector<std::string> lockedPaths() {
    std::vector<std::string> out;
    for (const auto& l : app_->lfsLocks) out.push_back(l.Path + (l.Mine ? " mine" : ""));
    return out;
  }

  LockServer server_;
};

TEST_F(LFSRepoTest, LockUnlockAndForceUnlockRunThroughGitLFS) {
  server_.add({"7", "art/hero.psd", "Grace Hopper"});
  useServer();
  repo_.CommitFile("art/map.psd", "map\n", "map");
  openPanel();
  EXPECT_TRUE(app_->lfsLocksError.empty()) << app_->lfsLocksError;
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"art/hero.psd"}));
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_FALSE(app_->lfsLocksLoad.running());

  // a blank path does nothing; " ./art/map.psd " is locked in its cleaned form
  app_->lfsLockInput = "   ";
  app_->lockLFSPath();
  EXPECT_FALSE(app_->lfsLocksBusy);
  app_->lfsLockInput = " ./art/map.psd ";
  app_->lfsLockFilesOpen = true;
  app_->lockLFSPath();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchLFSLockCreated("art/map.psd"));
  EXPECT_TRUE(app_->lfsLockInput.empty());
  EXPECT_FALSE(app_->lfsLockFilesOpen);
  // the owner "Ada Lovelace" is user.name "ada lovelace": mine
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"art/hero.psd", "art/map.psd mine"}));

  // a path someone holds goes to the banner as locked
  app_->lfsLockInput = "art/hero.psd";
  app_->lockLFSPath();
  host_.Drain();
  EXPECT_EQ(app_->errorCode, "git_lfs_locked") << app_->errorMsg;
  EXPECT_EQ(app_->lfsLockInput, "art/hero.psd");
  app_->clearError();

  // one's own lock: the plain confirmation, no force
  const model::LFSLock mine = app_->lfsLocks[1];
  app_->requestUnlockLFSLock(mine);
  EXPECT_EQ(app_->confirmKind, "lfs-unlock");
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchLFSLockReleased("art/map.psd"));
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"art/hero.psd"}));

  // another's lock: the destructive confirmation naming the owner, forced
  app_->requestUnlockLFSLock(app_->lfsLocks[0]);
  EXPECT_EQ(app_->confirmKind, "lfs-unlock-force");
  EXPECT_EQ(app_->confirmLFSLock.Owner, "Grace Hopper");
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_TRUE(app_->lfsLocks.empty());
  EXPECT_EQ(server_.unlocks(), (std::vector<std::string>{"art/map.psd", "art/hero.psd force"}));
}

// A lock on " a.psd" is that file's: listed with its blank and released by
// that name, never as the lock on a.psd.
TEST_F(LFSRepoTest, ALockPathWithABlankIsListedAndReleasedAsItIs) {
  server_.add({"7", " a.psd", "Grace Hopper"});
  server_.add({"8", "a.psd", "Ada Lovelace"});
  useServer();
  openPanel();
  ASSERT_EQ(lockedPaths(), (std::vector<std::string>{" a.psd", "a.psd mine"}));
  app_->requestUnlockLFSLock(app_->lfsLocks[0]);
  EXPECT_EQ(app_->confirmKind, "lfs-unlock-force");
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchLFSLockReleased(" a.psd"));
  EXPECT_EQ(server_.unlocks(), (std::vector<std::string>{" a.psd force"}));
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"a.psd mine"}));
}

TEST_F(LFSRepoTest, AServerWithoutLockingShowsOnlyItsTextUntilALoadSucceeds) {
  server_.setUnsupported(true);
  useServer();
  openPanel();
  // git-lfs lists nothing from such a server without failing; taking a lock
  // tells
  EXPECT_FALSE(app_->lfsLocksUnsupported);
  app_->lfsLockInput = "README.md";
  app_->lockLFSPath();
  host_.Drain();
  EXPECT_TRUE(app_->lfsLocksUnsupported);
  EXPECT_EQ(app_->lfsLocksError, L::ErrorsGitLFSUnsupported());
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_FALSE(app_->lfsLocksBusy);

  server_.setUnsupported(false);
  server_.add({"1", "a.bin", "Grace Hopper"});
  app_->loadLFSLocks();
  host_.Drain();
  EXPECT_FALSE(app_->lfsLocksUnsupported);
  EXPECT_TRUE(app_->lfsLocksError.empty());
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"a.bin"}));
}

TEST_F(LFSRepoTest, ALocalBareRemoteListsNoLocksAndRefusesALockInTheBanner) {
  testing::TempRepo remote(/*bare=*/true);
  repo_.Git({"remote", "add", "origin", remote.Root()});
  openPanel();
  EXPECT_TRUE(app_->lfsLocks.empty());
  EXPECT_FALSE(app_->lfsLocksBusy);
  app_->lfsLockInput = "README.md";
  app_->lockLFSPath();
  host_.Drain();
  EXPECT_FALSE(app_->errorCode.empty());
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_EQ(app_->lfsLockInput, "README.md");
}

TEST_F(LFSRepoTest, PatternsAreTrackedAndUntrackedInGitattributes) {
  openPanel();
  EXPECT_TRUE(app_->lfsPatterns.empty());
  EXPECT_TRUE(app_->lfsPanelError.empty()) << app_->lfsPanelError;

  app_->lfsPatternInput = "  *.psd ";
  app_->trackLFSPattern();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchLFSTracked("*.psd"));
  EXPECT_TRUE(app_->lfsPatternInput.empty());
  EXPECT_EQ(app_->lfsPatterns, (std::vector<std::string>{"*.psd"}));
  EXPECT_NE(repo_.Read(".gitattributes").find("*.psd filter=lfs"), std::string::npos);

  // a pattern read as an option is refused before git-lfs runs
  app_->lfsPatternInput = "-x";
  app_->trackLFSPattern();
  host_.Drain();
  EXPECT_EQ(app_->errorCode, "validation");
  EXPECT_EQ(app_->lfsPatternInput, "-x");
  app_->clearError();

  app_->untrackLFSPattern(" *.psd");
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchLFSUntracked("*.psd"));
  EXPECT_EQ(app_->lfsPatternInput, "-x");  // untracking keeps the input
  EXPECT_TRUE(app_->lfsPatterns.empty());
}

TEST_F(LFSRepoTest, ThePickerListsTheRepositorysFilesAndUseFillsTheInput) {
  for (int i = 0; i < 250; ++i) repo_.Write("assets/f" + std::to_string(i) + ".bin", "x");
  repo_.Commit("assets");
  openPanel();
  app_->toggleLFSLockFiles();
  EXPECT_TRUE(app_->lfsLockFilesOpen);
  host_.Drain();
  EXPECT_FALSE(app_->lfsLockFilesBusy);
  EXPECT_EQ(app_->lfsLockFiles.size(), 251u);
  app_->useLFSLockFile("assets/f7.bin");
  EXPECT_EQ(app_->lfsLockInput, "assets/f7.bin");
  EXPECT_FALSE(app_->lfsLockFilesOpen);
  app_->toggleLFSLockFiles();
  app_->toggleLFSLockFiles();
  EXPECT_FALSE(app_->lfsLockFilesOpen);
}

TEST_F(LFSRepoTest, CloseCancelsARunningLocksLoadAndReopeningLoadsAfresh) {
  useServer();
  openPanel();
  app_->loadLFSLocks();
  ASSERT_TRUE(app_->lfsLocksLoad.running());
  app_->closeLFSPanel();
  EXPECT_FALSE(app_->lfsPanelOpen);
  host_.Drain();
  EXPECT_FALSE(app_->lfsLocksLoad.running());
  EXPECT_FALSE(app_->lfsLocksBusy);
  server_.add({"3", "b.bin", "Grace Hopper"});
  app_->openLFSPatterns();
  host_.Drain();
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"b.bin"}));
}

}  // namespace
}  // namespace larkspire::views
