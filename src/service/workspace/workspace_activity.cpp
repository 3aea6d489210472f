/*
 * Collects recent commits from many repositories into one list, newest first. WorkspaceActivity
 * has a few workers read each log through workspaceActivityRepo, then on the calling thread
 * filters the commits by the parsed query, sorts them and cuts the list to the limit. A repository
 * that fails adds an entry to Errors and leaves the others' commits in place.
 */
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/path.h"
#include "base/strings.h"
#include "git/log.h"
#include "service/core/classify.h"
#include "service/workspace/workspace.h"
#include "service/workspace/workspace_internal.h"

namespace larkspire::service {

namespace {

constexpr int64_t kActivityPerRepo = 50;
constexpr int64_t kActivityCap = 300;
constexpr size_t kActivityWorkers = 4;
constexpr std::string_view kRepoTerm = "repo:";

bool contains(const std::string& text, const std::string& term) {
  return text.find(term) != std::string::npos;
}

// Refs the activity walks past: the program's own bookkeeping (backups,
// snapshot and rewrite pins, pre-split copies) and the stash, whose commits
// and their index and untracked parents are no one's recent work.
const std::vector<std::string>& ignoredRefs() {
  static const std::vector<std::string> refs = {"refs/larkspire/*", "refs/stash"};
  return refs;
}

// Later first; at the same instant by repository name with case ignored,
// names that differ only in case in the order their repositories came, and
// within one repository in its own log order (a tip before its parent made
// in the same second). rank numbers each name in the order it first came,
// which keeps the order strict.
void sortNewestFirst(std::vector<model::WorkspaceActivityCommit>& commits) {
  std::unordered_map<std::string, size_t> rank;
  // Names "App", "app", "App" get ranks 0 and 1, as try_emplace leaves a known name alone.
  for (const auto& c : commits) rank.try_emplace(c.RepoName, rank.size());
  // The sort must be stable: commits of one name and time compare equal, and only their input
  // order keeps a tip before its parent.
  std::stable_sort(commits.begin(), commits.end(), [&](const auto& a, const auto& b) {
    if (a.Time != b.Time) return a.Time > b.Time;
    if (a.RepoName == b.RepoName) return false;
    std::string la = base::ToLower(a.RepoName), lb = base::ToLower(b.RepoName);
    if (la != lb) return la < lb;
    return rank.at(a.RepoName) < rank.at(b.RepoName);
  });
}

}  // namespace

// "Fix repo:App" gives the repository term "app" and the text term "fix". Terms are lower-cased
// here because match lower-cases the commit's fields and then compares bytes.
workspaceActivityQuery parseWorkspaceActivityQuery(std::string_view query) {
  workspaceActivityQuery q;
  for (std::string& word : base::Fields(base::ToLower(query))) {
    if (word.size() >= kRepoTerm.size() && word.starts_with(kRepoTerm)) {
      std::string term(base::TrimSpace(std::string_view(word).substr(kRepoTerm.size())));
      // A bare "repo:" is dropped; kept as an empty term, it would match every repository.
      if (!term.empty()) q.Repos.push_back(std::move(term));
      continue;
    }
    q.Text.push_back(std::move(word));
  }
  return q;
}

bool workspaceActivityQuery::match(const model::WorkspaceActivityCommit& c) const {
  if (!Repos.empty()) {
    // The line break keeps a term from matching across the end of the name and the start of the
    // path, since terms are split at white space and hold none. The text fields below are joined
    // the same way.
    const std::string repo = base::ToLower(c.RepoName + "\n" + c.RepoPath);
    if (std::none_of(Repos.begin(), Repos.end(),
                     [&](const std::string& t) { return contains(repo, t); })) {
      return false;
    }
  }
  if (!Text.empty()) {
    const std::string text =
        base::ToLower(c.Subject + "\n" + c.Author + "\n" + c.Hash + "\n" + c.Short);
    for (const auto& t : Text) {
      if (!contains(text, t)) return false;
    }
  }
  return true;
}

std::pair<std::vector<model::WorkspaceActivityCommit>, std::string> workspaceActivityRepo(
    const base::Context& ctx, const std::string& gitPath, const std::string& path,
    std::chrono::milliseconds limit) {
  if (std::string code = folderCode(path); !code.empty()) return {{}, std::move(code)};
  auto [readCtx, cancel] = base::WithTimeout(ctx, limit);
  auto entries = git::Log(workspaceRunner(gitPath, path), readCtx, "",
                          {.Max = kActivityPerRepo, .All = true, .ExcludeRefs = ignoredRefs()});
  cancel();
  if (!entries) {
    // A repository without commits is no failure: it returns no commits and an empty code, so it
    // isn't listed under Errors.
    if (isEmptyHistory(entries.error())) return {};
    return {{}, workspaceErrorCode(ctx, entries.error())};
  }
  const std::string name = base::BaseName(path);
  std::vector<model::WorkspaceActivityCommit> commits;
  commits.reserve(entries->size());
  for (auto& e : *entries) {
    commits.push_back({
        .RepoPath = path,
        .RepoName = name,
        .AvatarSeed = name,
        .Hash = std::move(e.Hash),
        .Short = std::move(e.Short),
        .Subject = std::move(e.Subject),
        .Author = std::move(e.Author),
        .Time = e.Time,
        .Refs = std::move(e.Refs),
    });
  }
  return {std::move(commits), {}};
}

base::Result<model::WorkspaceActivity> Workspace::WorkspaceActivity(
    const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
    int64_t limit) {
  constexpr const char* op = "git.workspace.activity";
  // 0 is out of range and so selects the full 30 repositories; the caller's limit applies to
  // commits further down.
  std::vector<std::string> list = workspacePaths(paths, 0);
  if (list.empty()) return model::WorkspaceActivity{};
  if (base::Err err = ctx.Err()) return base::Fail(classify(ctx, op, err));
  git::Executable bin = TRY(binary_(ctx));

  auto start = std::chrono::steady_clock::now();
  // One slot per repository in each vector, so workers write without a lock and the results are
  // merged in path order whichever read ends first.
  std::vector<std::vector<model::WorkspaceActivityCommit>> found(list.size());
  std::vector<std::string> codes(list.size());
  const auto budget = Limits.Activity;
  forEachIndex(list.size(), kActivityWorkers, [&](size_t i) {
    std::tie(found[i], codes[i]) = workspaceActivityRepo(ctx, bin.Path, list[i], budget);
  });
  if (base::Err err = ctx.Err()) return base::Fail(classify(ctx, op, err));

  const workspaceActivityQuery q = parseWorkspaceActivityQuery(query);
  model::WorkspaceActivity out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!codes[i].empty()) {
      out.Errors.push_back({.Path = list[i], .Name = base::BaseName(list[i]), .Code = codes[i]});
      continue;
    }
    // The query sees only the commits already read, at most 50 per repository, so a match older
    // than those isn't found.
    for (auto& c : found[i]) {
      if (q.match(c)) out.Commits.push_back(std::move(c));
    }
  }
  sortNewestFirst(out.Commits);
  // A limit of 0 or 301 becomes 300.
  const int64_t cap = limit >= 1 && limit <= kActivityCap ? limit : kActivityCap;
  // Taken before the cut, so it counts every match: 420 matches with a limit of 100 give Total
  // 420, 100 commits and Truncated set.
  out.Total = static_cast<int64_t>(out.Commits.size());
  if (out.Total > cap) {
    out.Commits.resize(static_cast<size_t>(cap));
    out.Truncated = true;
  }
  out.Repos = static_cast<int64_t>(list.size());

  if (logger_) {
    // The query is logged as its number of terms, not its text.
    logger_.Info("workspace.activity", "repos", out.Repos, "commits",
                 static_cast<int64_t>(out.Commits.size()), "total", out.Total, "failed",
                 static_cast<int64_t>(out.Errors.size()), "query",
                 static_cast<int64_t>(q.Repos.size() + q.Text.size()), "ms", elapsedMs(start));
  }
  return out;
}

}  // namespace larkspire::service
