/*
 * Plays a Git LFS lock server over an in-memory list, so that tests can drive the real client and
 * then look at what it released. The HTTP server hands each request without a canned reply to
 * answer, which routes on method and path and passes creation and release on to create and unlock.
 * Requests and the test's own calls share the locks, the releases and the unsupported switch, all
 * guarded by one mutex. Serve writes the server's address into a repository's configuration and
 * has to run before git-lfs is used there.
 */
#include "testing/lfs_lock_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <utility>

#include "base/json.h"
#include "base/time.h"
#include "testing/temp_repo.h"

namespace larkspire::testing {
namespace {

namespace json = base::json;

// The path part of url() plus "/locks"; the two must change together, or requests end in 404.
constexpr const char* kLocksPath = "/repo.git/info/lfs/locks";
constexpr const char* kContentType = "application/vnd.git-lfs+json";

CannedReply reply(int status, const json::Json& body) {
  CannedReply r;
  r.status = status;
  r.body = json::Dump(body);
  r.contentType = kContentType;
  return r;
}

CannedReply message(int status, const std::string& text) {
  return reply(status, json::Json{{"message", text}});
}

json::Json lockJSON(const LFSLockServer::Lock& lock) {
  return json::Json{{"id", lock.id},
                    {"path", lock.path},
                    {"locked_at", lock.lockedAt},
                    {"owner", json::Json{{"name", lock.owner}}}};
}

// The request's JSON body; an empty one is an empty object.
json::Json body(const RecordedRequest& req) {
  if (req.body.empty()) return json::Json::object();
  auto doc = json::Parse(req.body);
  // Text that does not parse, or is no object, becomes a default value that fails is_object.
  // create then answers 422, and unlock goes on as if force were absent.
  return doc && doc->is_object() ? *doc : json::Json();
}

std::string now() {
  return base::Time::Now().UTC().RFC3339Nano();
}

}  // namespace

LFSLockServer::LFSLockServer(std::string caller) : caller_(std::move(caller)) {
  // The handler keeps this, which stays valid because the class can be neither copied nor moved.
  http_.SetHandler([this](const RecordedRequest& req) { return answer(req); });
}

std::string LFSLockServer::url() const {
  return http_.url() + "/repo.git/info/lfs";
}

// Git runs a helper that starts with "!" as shell code and appends the operation as an argument,
// which the function f takes and ignores. The key holds this server's URL, so the helper does not
// answer for other hosts.
void LFSLockServer::Serve(const std::string& dir) const {
  // A helper that answers at once, should git-lfs ever ask: no prompt waits.
  const std::vector<std::vector<std::string>> settings = {
      {"config", "lfs.url", url()},
      {"config", "credential." + http_.url() + ".helper",
       "!f() { echo username=lfs; echo password=lfs; }; f"}};
  for (const auto& args : settings) {
    const GitRun r = RunGit(dir, args);
    // args[1] is the configuration key. The failure is non-fatal, so the second setting is still
    // tried after the first one fails.
    if (r.ExitStatus != 0) ADD_FAILURE() << "git " << args[1] << ": " << r.Stderr;
  }
}

void LFSLockServer::Add(std::string id, std::string path, std::string owner, std::string lockedAt) {
  if (lockedAt.empty()) lockedAt = now();
  std::lock_guard guard(mu_);
  // Neither id nor path is checked for duplicates here; unlock releases the first lock with a
  // matching id.
  locks_.push_back({std::move(id), std::move(path), std::move(owner), std::move(lockedAt)});
}

std::vector<LFSLockServer::Release> LFSLockServer::Releases() const {
  std::lock_guard guard(mu_);
  return releases_;
}

void LFSLockServer::SetUnsupported(bool on) {
  std::lock_guard guard(mu_);
  unsupported_ = on;
}

CannedReply LFSLockServer::answer(const RecordedRequest& req) {
  // Held for the whole reply, so a request checks and changes the locks in one step even when
  // several arrive together. The mutex is not recursive: nothing called from here may lock it
  // again.
  std::lock_guard guard(mu_);
  if (unsupported_) return message(501, "Locking is not supported by this server");
  const std::string path = req.path();
  const std::string base = kLocksPath;
  if (req.method == "GET" && path == base) {
    httplib::Params query;
    httplib::detail::parse_query_text(req.query(), query);
    // A missing key and an empty value both give "", which the loop takes as no filter; with both
    // filters set, a lock must match both.
    const auto filter = [&](const char* key) {
      const auto it = query.find(key);
      return it == query.end() ? std::string() : it->second;
    };
    const std::string byPath = filter("path");
    const std::string byID = filter("id");
    json::Json list = json::Json::array();
    for (const Lock& lock : locks_) {
      if ((byPath.empty() || lock.path == byPath) && (byID.empty() || lock.id == byID)) {
        list.push_back(lockJSON(lock));
      }
    }
    return reply(200, json::Json{{"locks", list}, {"next_cursor", ""}});
  }
  if (req.method != "POST") return message(404, "Not found");
  if (path == base) return create(req);
  if (path == base + "/verify") {
    json::Json ours = json::Json::array();
    json::Json theirs = json::Json::array();
    for (const Lock& lock : locks_)
      (lock.owner == caller_ ? ours : theirs).push_back(lockJSON(lock));
    return reply(200, json::Json{{"ours", ours}, {"theirs", theirs}, {"next_cursor", ""}});
  }
  const std::string suffix = "/unlock";
  // The size test demands at least one character of id. In "…/locks/unlock" the prefix and the
  // suffix share a slash: 31 characters, not more than 24 + 1 + 7 = 32, so it gets 404. Without
  // the test the length computed below would wrap around. For "…/locks/101/unlock", 35 characters,
  // the length is 35 - 24 - 1 - 7 = 3, which gives "101".
  if (path.starts_with(base + "/") && path.ends_with(suffix) &&
      path.size() > base.size() + 1 + suffix.size()) {
    // The id arrives percent-encoded, as req.path() is undecoded; false keeps a "+" as a plus
    // sign.
    const std::string id = httplib::detail::decode_url(
        path.substr(base.size() + 1, path.size() - base.size() - 1 - suffix.size()), false);
    return unlock(req, id);
  }
  return message(404, "Not found");
}

// create and unlock run under mu_, taken by answer.
CannedReply LFSLockServer::create(const RecordedRequest& req) {
  const json::Json request = body(req);
  const auto want = request.is_object() ? request.find("path") : request.end();
  if (want == request.end() || !want->is_string() || want->get<std::string>().empty()) {
    return message(422, "a lock needs a path");
  }
  const std::string path = want->get<std::string>();
  for (const Lock& lock : locks_) {
    // The path alone decides, so the caller's own lock conflicts as well.
    if (lock.path == path) {
      return reply(409, json::Json{{"lock", lockJSON(lock)}, {"message", "already created lock"}});
    }
  }
  // The counter starts at 100 and is raised first, so the first lock created gets id "101".
  locks_.push_back({std::to_string(++next_), path, caller_, now()});
  return reply(201, json::Json{{"lock", lockJSON(locks_.back())}});
}

CannedReply LFSLockServer::unlock(const RecordedRequest& req, const std::string& id) {
  const json::Json request = body(req);
  const auto forced = request.is_object() ? request.find("force") : request.end();
  const bool force = forced != request.end() && forced->is_boolean() && forced->get<bool>();
  const auto it =
      std::find_if(locks_.begin(), locks_.end(), [&](const Lock& l) { return l.id == id; });
  if (it == locks_.end()) return message(404, "Not found");
  // Force is needed only for someone else's lock; an unknown id has already been answered with
  // 404.
  if (it->owner != caller_ && !force) {
    return message(403, it->path + " is locked by " + it->owner);
  }
  // Copied because erase invalidates the iterator, while the release record and the reply still
  // need the lock.
  const Lock gone = *it;
  locks_.erase(it);
  // Records the flag as sent, so a forced release of the caller's own lock counts as forced too.
  releases_.push_back({gone.path, force});
  return reply(200, json::Json{{"lock", lockJSON(gone)}});
}

bool GitLFSInstalled() {
  // Git needs a folder to run in, and this check has no repository at hand.
  TempDir dir;
  return RunGit(dir.Path(), {"lfs", "version"}).ExitStatus == 0;
}

}  // namespace larkspire::testing
