#pragma once

// A Git LFS locking server for tests that drive the real git-lfs: it speaks
// the File Locking API on 127.0.0.1 (GET /locks with its path and id
// filters, POST /locks, POST /locks/verify and POST /locks/:id/unlock, all
// in application/vnd.git-lfs+json) over locks it holds in memory. It asks
// for no credentials: every caller is the one user it was made for, whose
// locks are "ours"; a lock of anyone else is refused to that user on create
// (409, the lock that holds the path) and on an unlock without force (403).

#include <mutex>
#include <string>
#include <vector>

#include "testing/http_server.h"

namespace larkspire::testing {

class LFSLockServer {
 public:
  struct Lock {
    std::string id;
    std::string path;
    std::string owner;
    std::string lockedAt;  // RFC 3339
  };
  // One lock the server released, and whether the unlock was forced.
  struct Release {
    std::string path;
    bool force = false;
    friend bool operator==(const Release&, const Release&) = default;
  };

  // caller: the name of whoever calls.
  explicit LFSLockServer(std::string caller = "Ada Lovelace");
  LFSLockServer(const LFSLockServer&) = delete;
  LFSLockServer& operator=(const LFSLockServer&) = delete;

  // The LFS endpoint, "http://127.0.0.1:<port>/repo.git/info/lfs".
  std::string url() const;
  // Points the repository in dir at this server (lfs.url) with a credential
  // helper that answers at once, so that nothing ever waits for a prompt.
  void Serve(const std::string& dir) const;

  // A lock someone took; lockedAt empty is now.
  void Add(std::string id, std::string path, std::string owner, std::string lockedAt = "");
  std::vector<Release> Releases() const;
  // Every request gets 501 saying that locking is not supported.
  void SetUnsupported(bool on);

 private:
  CannedReply answer(const RecordedRequest& req);
  CannedReply create(const RecordedRequest& req);
  CannedReply unlock(const RecordedRequest& req, const std::string& id);

  const std::string caller_;
  mutable std::mutex mu_;
  std::vector<Lock> locks_;
  std::vector<Release> releases_;
  int next_ = 100;
  bool unsupported_ = false;
  HTTPServer http_;  // last: it stops answering before the locks go
};

// Whether git-lfs runs here; tests that need it skip with a reason without it.
bool GitLFSInstalled();

}  // namespace larkspire::testing
