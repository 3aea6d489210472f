// Git LFS locks: listing, locking and releasing through git-lfs, each under
// a time limit, with git-lfs's JSON read defensively and its failures sorted
// into codes the screen can explain. None of them takes the write lock: the
// locks live on the remote's LFS server, not in the repository.

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/json.h"
#include "base/path.h"
#include "base/rooted.h"
#include "base/strings.h"
#include "git/lfs.h"
#include "git/remotes.h"
#include "git/runner.h"
#include "model/remote.h"
#include "service/admin/admin.h"
#include "service/admin/lfs.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

namespace json = base::json;

constexpr const char* kLocksOp = "git.lfs.locks";
constexpr const char* kLockOp = "git.lfs.lock";
constexpr const char* kUnlockOp = "git.lfs.unlock";
constexpr size_t kMaxLockPathBytes = 1024;

base::Err refusedPath(const char* msg) {
  return Invalid(kLockOp, msg);
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

// Unicode simple case folding of one code point.
char32_t fold(char32_t r) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(r), U_FOLD_CASE_DEFAULT));
}

// a and b are equal under simple case folding; bytes that are not UTF-8
// compare as they are.
bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const base::DecodedRune ra = base::DecodeRune(a, i);
    const base::DecodedRune rb = base::DecodeRune(b, j);
    if (ra.invalid() || rb.invalid()) {
      if (!ra.invalid() || !rb.invalid() || a[i] != b[j]) return false;
    } else if (ra.rune != rb.rune && fold(ra.rune) != fold(rb.rune)) {
      return false;
    }
    i += ra.size;
    j += rb.size;
  }
  return i == a.size() && j == b.size();
}

// The owner as git-lfs writes it: a name, an object with a "name", or null.
std::string parseLFSOwner(const json::Json* raw) {
  if (raw == nullptr || raw->is_null()) return {};
  if (raw->is_string()) return std::string(base::TrimSpace(raw->get_ref<const std::string&>()));
  if (!raw->is_object()) return {};
  const auto name = raw->find("name");
  if (name == raw->end() || !name->is_string()) return {};
  return std::string(base::TrimSpace(name->get_ref<const std::string&>()));
}

// One lock object: strict about the types of id, path and locked_at, lenient
// about the owner and the time's text.
void readLock(json::Reader& r, const json::Json& object, model::LFSLock& lock) {
  std::string id;
  std::string path;
  std::string lockedAt;
  r.Get("id", id);
  r.Get("path", path);
  r.Get("locked_at", lockedAt);
  lock.ID = std::string(base::TrimSpace(id));
  // The server's path names the file as it is: " a.psd" is a file of its
  // own, and trimming it would show, and unlock, a.psd instead.
  lock.Path = std::move(path);
  const auto owner = object.is_object() ? object.find("owner") : object.end();
  lock.Owner = parseLFSOwner(owner == object.end() ? nullptr : &*owner);
  lock.LockedAt = {};
  if (const std::string_view when = base::TrimSpace(lockedAt); !when.empty()) {
    if (auto t = base::Time::ParseRFC3339(when)) lock.LockedAt = *t;
  }
  lock.Mine = false;
}

base::Result<std::vector<model::LFSLock>> readLocks(const json::Json& list) {
  if (list.is_null()) return std::vector<model::LFSLock>{};
  if (!list.is_array()) return base::Fail(base::New("lfs locks: not a list"));
  std::vector<model::LFSLock> locks;
  base::Err err;
  for (size_t i = 0; i < list.size(); ++i) {
    json::Reader r(&list[i], "locks[" + std::to_string(i) + "]", &err);
    model::LFSLock lock;
    readLock(r, list[i], lock);
    if (err) return base::Fail(err);
    // A path of blanks is a file name like any other; only a missing one is no lock.
    if (!lock.Path.empty()) locks.push_back(std::move(lock));
  }
  std::sort(locks.begin(), locks.end(),
            [](const model::LFSLock& a, const model::LFSLock& b) { return a.Path < b.Path; });
  return locks;
}

}  // namespace

base::Result<std::vector<model::LFSLock>> ParseLFSLocksJSON(std::string_view text) {
  const std::string_view trimmed = base::TrimSpace(text);
  if (trimmed.empty()) return std::vector<model::LFSLock>{};
  const json::Json doc = TRY(json::Parse(trimmed));
  if (trimmed.starts_with('[')) return readLocks(doc);
  if (!doc.is_object()) return base::Fail(base::New("lfs locks: not an object"));
  const auto locks = doc.find("locks");
  if (locks == doc.end()) return std::vector<model::LFSLock>{};
  return readLocks(*locks);
}

base::Result<model::LFSLock> parseLFSLockJSON(std::string_view text,
                                              std::string_view fallbackPath) {
  model::LFSLock lock;
  const std::string_view trimmed = base::TrimSpace(text);
  if (trimmed.empty()) {
    lock.Path = std::string(fallbackPath);
    return lock;
  }
  json::Json doc = TRY(json::Parse(trimmed));
  // git-lfs 3 prints the new lock as a list of one.
  if (doc.is_array()) {
    if (doc.empty()) {
      lock.Path = std::string(fallbackPath);
      return lock;
    }
    json::Json first = doc.front();
    doc = std::move(first);
  }
  if (!doc.is_object()) return base::Fail(base::New("lfs lock: not an object"));
  const auto wrapped = doc.find("lock");
  const json::Json& object = wrapped != doc.end() && !wrapped->is_null() ? *wrapped : doc;
  base::Err err;
  json::Reader r(&object, "lock", &err);
  readLock(r, object, lock);
  if (err) return base::Fail(err);
  if (lock.Path.empty()) lock.Path = std::string(fallbackPath);
  return lock;
}

void markMine(std::vector<model::LFSLock>& locks, std::string_view userName) {
  for (model::LFSLock& lock : locks) {
    lock.Mine = !userName.empty() && equalFold(userName, lock.Owner);
  }
}

base::Err classifyLFSLock(const base::Context& ctx, std::string_view op, const base::Err& err) {
  if (!err) return nullptr;
  if (ctx.Err() || base::Is(err, base::Canceled) || base::Is(err, base::DeadlineExceeded)) {
    return apperr::Wrap(apperr::codes::Cancelled, std::string(op), err);
  }
  std::string text;
  if (auto cmd = base::As<git::CommandError>(err)) {
    text = base::ToLower(cmd->Stderr + "\n" + cmd->Stdout);
  } else {
    text = base::ToLower(err->what());
  }
  using namespace apperr::codes;
  const apperr::Code* code = &GitLFSFailed;
  if (containsAny(text,
                  {"unknown command", "not a git command", "unknown flag", "unknown option"})) {
    code = &GitLFS;
  } else if (containsAny(text, {"not supported", "not enabled", "unsupported", "unimplemented",
                                "does not support", "locking is not", "501"})) {
    code = &GitLFSUnsupported;
  } else if (containsAny(text, {"already locked", "already exists", "locked by", "lock already",
                                // the locking API's own reply to a path locked already
                                "already created", "409"})) {
    code = &GitLFSLocked;
  } else if (containsAny(text, {"authentication", "unauthorized", "forbidden", "permission denied",
                                "credentials", "401", "403"})) {
    code = &GitAuth;
  } else if (containsAny(text, {"could not resolve host", "connection", "network is unreachable",
                                "no such host", "tls"})) {
    code = &GitNetwork;
  }
  return apperr::Wrap(*code, std::string(op), err);
}

std::string lfsUserName(const base::Context& ctx, const repoState& st) {
  auto [nameCtx, cancel] = base::WithTimeout(ctx, kLFSUserNameTimeout);
  auto out = st.runner.Output(nameCtx, {"config", "--get", "user.name"});
  cancel();
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

base::Result<std::string> lfsLockPath(const repoState& st, std::string_view path) {
  // The path is a file name, taken as given: a blank at either end is part
  // of it. Blank, control characters or option-like (even after blanks) is
  // no lock path.
  const std::string_view trimmed = base::TrimSpace(path);
  if (trimmed.empty() || path.size() > kMaxLockPathBytes || HasControlCharacter(path) ||
      trimmed.starts_with('-')) {
    return base::Fail(refusedPath("invalid lock path"));
  }
  const std::string cleaned = base::CleanPath(path);
  if (cleaned == "." || cleaned == ".." || cleaned.starts_with("../") || cleaned.starts_with('/')) {
    return base::Fail(refusedPath("path escapes the repository"));
  }
  if (NamesGitFolder(cleaned)) return base::Fail(refusedPath("path targets git metadata"));
  TRY(worktreePath(st, cleaned));
  // git-lfs changes the permission bits of what the path names, following a
  // link: the path must stay inside the work tree through linked folders,
  // and a link itself is never locked (LFS keeps no links anyway).
  if (st.repo.Root.empty()) return cleaned;
  auto root = base::Root::Open(st.repo.Root);
  if (!root) return base::Fail(refusedPath("path escapes the repository"));
  auto entry = root->Lstat(cleaned);
  if (!entry && (base::Is(entry.error(), base::PathEscapesRoot) ||
                 base::Is(entry.error(), base::LinkNotFollowed))) {
    return base::Fail(refusedPath("path escapes the repository"));
  }
  if (entry && S_ISLNK(entry->st_mode)) return base::Fail(refusedPath("path is a symbolic link"));
  return cleaned;
}

namespace {

// Locks live on a server the repository names: by a remote, or by lfs.url.
// Without either there is nothing to ask, and the refusal says so.
base::Err requireLockServer(const base::Context& ctx, const repoState& st, std::string_view op) {
  auto remotes = git::Remotes(st.runner, ctx);
  if (!remotes || !remotes->empty()) return nullptr;
  auto url = st.runner.Output(ctx, {"config", "--get", "lfs.url"});
  if (url && !base::TrimSpace(*url).empty()) return nullptr;
  return Invalid(op, model::kNoRemote);
}

}  // namespace

base::Result<std::vector<model::LFSLock>> Admin::LFSLocks(const base::Context& ctx,
                                                          std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::LFSLock>{};
  TRY(requireLFSOp(ctx, *st, kLocksOp));
  // A bare repository lists what a server may hold; it never locks.
  if (!st->repo.Bare) {
    TRY(requireLockServer(ctx, *st, kLocksOp));
  }
  auto [runCtx, cancel] = base::WithTimeout(ctx, kLFSLockTimeout);
  auto out = git::LFSLocksJSON(st->runner, runCtx);
  base::Err failed = out ? nullptr : classifyLFSLock(runCtx, kLocksOp, out.error());
  cancel();
  if (failed) return base::Fail(std::move(failed));
  auto locks = ParseLFSLocksJSON(*out);
  if (!locks) {
    return base::Fail(apperr::Wrap(apperr::codes::GitLFSProtocol, kLocksOp, locks.error()));
  }
  markMine(*locks, lfsUserName(ctx, *st));
  logger_.Info("lfs locks listed", "count", static_cast<int64_t>(locks->size()));
  return std::move(*locks);
}

base::Result<model::LFSLock> Admin::LockLFS(const base::Context& ctx, std::string_view id,
                                            std::string_view path) {
  auto st = TRY(state(id));
  if (st->repo.Bare) {
    return base::Fail(apperr::New(apperr::codes::GitBare, kLockOp, "locks need a working tree"));
  }
  const std::string rel = TRY(lfsLockPath(*st, path));
  if (!st->hasGit()) return model::LFSLock{};
  TRY(requireLFSOp(ctx, *st, kLockOp));
  TRY(requireLockServer(ctx, *st, kLockOp));
  auto [runCtx, cancel] = base::WithTimeout(ctx, kLFSLockTimeout);
  auto out = git::LFSLock(st->runner, runCtx, rel);
  base::Err failed = out ? nullptr : classifyLFSLock(runCtx, kLockOp, out.error());
  cancel();
  if (failed) return base::Fail(std::move(failed));
  auto lock = parseLFSLockJSON(*out, rel);
  if (!lock) return base::Fail(apperr::Wrap(apperr::codes::GitLFSProtocol, kLockOp, lock.error()));
  lock->Mine = true;
  logger_.Info("lfs lock created", "path", rel);
  return std::move(*lock);
}

base::Err Admin::UnlockLFS(const base::Context& ctx, std::string_view id, std::string_view path,
                           bool force) {
  auto st = TRY(state(id));
  if (st->repo.Bare) {
    return apperr::New(apperr::codes::GitBare, kUnlockOp, "locks need a working tree");
  }
  const std::string rel = TRY(lfsLockPath(*st, path));
  if (!st->hasGit()) return nullptr;
  TRY(requireLFSOp(ctx, *st, kUnlockOp));
  auto [runCtx, cancel] = base::WithTimeout(ctx, kLFSLockTimeout);
  base::Err failed =
      classifyLFSLock(runCtx, kUnlockOp, git::LFSUnlock(st->runner, runCtx, rel, force));
  cancel();
  if (failed) return failed;
  logger_.Info("lfs lock released", "path", rel, "forced", force);
  return nullptr;
}

}  // namespace larkspire::service
