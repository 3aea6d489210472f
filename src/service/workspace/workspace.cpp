/*
 * Builds the workspace overview and holds the helpers that the other workspace operations share.
 * WorkspaceOverview cleans the path list, resolves Git once, and lets a few workers fill one row
 * per path through workspaceRepo. A repository that can't be read puts a code word in its own row,
 * while a cancelled context or a missing Git fails the whole call.
 */
#include "service/workspace/workspace.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <unordered_set>
#include <utility>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/runner.h"
#include "git/workspace_state.h"
#include "service/core/classify.h"
#include "service/workspace/workspace_internal.h"

namespace larkspire::service {

using namespace std::chrono_literals;

namespace {

constexpr int64_t kMaxWorkspaceRepos = 30;
constexpr size_t kOverviewWorkers = 4;

}  // namespace

Workspace::Workspace(BinaryFunc binary, logging::SLogger logger)
    : binary_(std::move(binary)), logger_(std::move(logger)) {}

std::vector<std::string> cleanWorkspacePaths(const std::vector<std::string>& paths, size_t limit,
                                             bool dropDot) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& raw : paths) {
    // Counts kept paths, not those read, so blanks and repeats don't use up the limit.
    if (out.size() >= limit) break;
    std::string_view trimmed = base::TrimSpace(raw);
    if (trimmed.empty()) continue;
    std::string cleaned = base::CleanPath(trimmed);
    if (dropDot && cleaned == ".") continue;
    // The set keeps its own copy, so the string can still be moved into the result.
    if (!seen.insert(cleaned).second) continue;
    out.push_back(std::move(cleaned));
  }
  return out;
}

std::vector<std::string> workspacePaths(const std::vector<std::string>& paths, int64_t limit) {
  // Both 0 and 31 become 30. This comes before the cast to size_t, which would turn a negative
  // limit into a huge one.
  if (limit < 1 || limit > kMaxWorkspaceRepos) limit = kMaxWorkspaceRepos;
  return cleanWorkspacePaths(paths, static_cast<size_t>(limit), false);
}

// The tests run from specific to general, and the first match wins. ctx must be the caller's
// context, not the timed one of a single read: an ended ctx is what marks a failure as cancelled.
std::string workspaceErrorCode(const base::Context& ctx, const base::Err& err) {
  using namespace apperr::codes;
  if (!err) return {};
  if (base::Is(err, base::DeadlineExceeded)) return GitTimeout;
  if (base::Is(err, base::Canceled) || ctx.Done()) return Cancelled;
  if (base::IsNotExist(err)) return NotFound;
  if (auto cmd = base::As<git::CommandError>(err)) {
    std::string text = base::ToLower(cmd->Stderr + "\n" + cmd->Stdout);
    if (text.find("must be run in a work tree") != std::string::npos) return GitBare;
    if (text.find("cannot change to") != std::string::npos) return NotFound;
  }
  return apperr::CodeOf(classify(ctx, "git.workspace", err));
}

void forEachIndex(size_t n, size_t workers, const std::function<void(size_t)>& fn) {
  if (n == 0) return;
  workers = std::min(n, workers);
  std::atomic<size_t> next{0};
  auto work = [&] {
    // fetch_add hands each index to exactly one worker. A worker stops at its first index of n or
    // more, so the counter ends past n.
    for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) fn(i);
  };
  // Declared after next and work, so it is destroyed first: the jthreads join there, while the
  // locals they refer to still exist. fn must not throw, since an exception leaving a thread ends
  // the program.
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (size_t w = 0; w < workers; ++w) threads.emplace_back(work);
}

std::string folderCode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? apperr::codes::NotFound : apperr::codes::IO;
  }
  if (!S_ISDIR(st.st_mode)) return apperr::codes::GitNotRepo;
  return {};
}

git::Runner workspaceRunner(const std::string& gitPath, const std::string& path) {
  git::Runner r;
  r.Path = gitPath;
  r.Dir = path;
  return r;
}

int64_t elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

model::WorkspaceRepo workspaceRepo(const base::Context& ctx, const std::string& gitPath,
                                   const std::string& path, std::chrono::milliseconds limit) {
  model::WorkspaceRepo row;
  row.Path = path;
  row.Name = base::BaseName(path);
  row.AvatarSeed = row.Name;
  // Checked before any Git process starts, so a missing folder costs only a stat.
  if (std::string code = folderCode(path); !code.empty()) {
    row.Error = std::move(code);
    return row;
  }
  auto [readCtx, cancel] = base::WithTimeout(ctx, limit);
  auto state = git::ReadWorkspaceState(workspaceRunner(gitPath, path), readCtx);
  if (!state) {
    // Takes ctx rather than readCtx, so this repository's own timeout isn't taken for a
    // cancellation by the caller.
    row.Error = workspaceErrorCode(ctx, state.error());
    cancel();
    return row;
  }
  cancel();
  const git::Status& st = state->Status;
  row.Branch = st.Detached ? std::string() : st.Branch;
  row.Detached = st.Detached;
  row.Ahead = st.Ahead;
  row.Behind = st.Behind;
  for (const auto& f : st.Files) {
    if (f.Ignored) continue;
    if (f.Untracked) {
      ++row.Untracked;
      continue;
    }
    // The two counts overlap: a file staged and then edited again adds one to Staged and one to
    // Dirty. An untracked file counts only as Untracked.
    if (f.IndexChanged()) ++row.Staged;
    if (f.WorktreeChanged()) ++row.Dirty;
  }
  if (state->HasLast) {
    row.LastHash = state->Last.Hash;
    row.LastSubject = state->Last.Subject;
    row.LastAuthor = state->Last.Author;
    row.LastAt = state->Last.Time;
  }
  row.Operation = state->Operation.Kind;
  row.StashCount = state->StashCount;
  return row;
}

base::Result<std::vector<model::WorkspaceRepo>> Workspace::WorkspaceOverview(
    const base::Context& ctx, const std::vector<std::string>& paths, int64_t limit) {
  constexpr const char* op = "git.workspace";
  std::vector<std::string> list = workspacePaths(paths, limit);
  if (list.empty()) return std::vector<model::WorkspaceRepo>{};
  if (base::Err err = ctx.Err()) return base::Fail(classify(ctx, op, err));
  git::Executable bin = TRY(binary_(ctx));

  auto start = std::chrono::steady_clock::now();
  // Sized before the workers start and never resized while they run, so each writes its own
  // element without a lock and rows keep the order of the paths.
  std::vector<model::WorkspaceRepo> rows(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    rows[i].Path = list[i];
    rows[i].Name = base::BaseName(list[i]);
    rows[i].AvatarSeed = rows[i].Name;
  }
  const auto budget = Limits.Overview;
  forEachIndex(list.size(), kOverviewWorkers,
               [&](size_t i) { rows[i] = workspaceRepo(ctx, bin.Path, list[i], budget); });
  // After a cancellation the rows are a mix of read and failed ones, so the call fails instead of
  // returning them.
  if (base::Err err = ctx.Err()) return base::Fail(classify(ctx, op, err));

  if (logger_) {
    int64_t failed = 0;
    for (const auto& r : rows) failed += r.Error.empty() ? 0 : 1;
    const auto n = static_cast<int64_t>(rows.size());
    logger_.Info("workspace.overview", "repos", n, "ok", n - failed, "failed", failed, "ms",
                 elapsedMs(start));
  }
  return rows;
}

}  // namespace larkspire::service
