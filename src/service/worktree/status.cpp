// The working-tree status as the change list shows it, and the statistics
// pass that fills in line counts and file facts afterwards.

#include "git/status.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/rooted.h"
#include "git/blob.h"
#include "git/operation.h"
#include "service/core/classify.h"
#include "service/core/shown_diff.h"
#include "service/core/staged_counts.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

// Git LFS pointers are small; only files of this size are opened to check,
// and their first bytes decide (as git::FileLooksLikeLFSPointer reads them).
constexpr int64_t kMaxLFSPointerBytes = 1023;
constexpr size_t kLFSSniffBytes = 256;

// A porcelain status letter as text; empty when the entry has none.
std::string letter(char32_t c) {
  return c == 0 ? std::string() : std::string(1, static_cast<char>(c));
}

model::Change toModelChange(const git::FileStatus& f) {
  model::Change c;
  c.Path = f.Path;
  c.OldPath = f.OrigPath;
  c.Index = letter(f.Index);
  c.Worktree = letter(f.Worktree);
  c.Staged = !f.Untracked && f.IndexChanged();
  c.Unstaged = f.Untracked || f.WorktreeChanged();
  c.Untracked = f.Untracked;
  c.Conflict = f.Conflict;
  c.Submodule = f.Submodule;
  if (c.Staged && !c.Conflict) c.StagedBlobs = git::StagedBlobs(f);
  c.StatusLetter = f.Conflict ? "U" : f.Untracked ? "?" : c.Staged ? c.Index : c.Worktree;
  return c;
}

model::Operation toModelOperation(const git::Operation& op, int64_t conflicts) {
  model::Operation out;
  out.Kind = op.Kind;
  out.Step = op.Step;
  out.Total = op.Total;
  out.Conflicts = conflicts;
  out.Detail = op.Detail;
  out.Todos = op.Todos;
  out.Stopped = op.Stopped;
  out.EditStop = op.EditStop;
  return out;
}

// One numstat table; a failed read leaves it empty (its numbers count 0).
git::StatTable readNumStat(const git::Runner& runner, const base::Context& ctx,
                           bool cached) noexcept {
  try {
    if (auto table = git::NumStat(runner, ctx, cached)) return std::move(*table);
  } catch (const std::exception&) {
    // The table stays empty, as for a failed command.
  }
  return {};
}

// The staged counts of paths (all of them when empty) with their blobs; a
// failed read gives none (their numbers count 0).
std::vector<git::StagedStat> readStaged(const git::Runner& runner, const base::Context& ctx,
                                        const std::vector<std::string>& paths) noexcept {
  try {
    if (auto found = git::StagedNumStat(runner, ctx, paths)) return std::move(*found);
  } catch (const std::exception&) {
    // None, as for a failed command.
  }
  return {};
}

// Up to this many new staged paths are read by name; more in one read of all.
constexpr size_t kStagedByName = 64;

bool isAttributesFile(std::string_view path) {
  return path == ".gitattributes" || path.ends_with("/.gitattributes");
}

stagedKey keyOf(const model::Change& c) {
  return {c.Path, c.OldPath, c.StagedBlobs};
}

// The staged numbers of the staged changes, by path. Those of blobs counted
// before are taken as kept (a read started after a stage is waited for);
// only the others are read, by name when they are few. A change the read by
// name does not pair as the status did (a rename) takes its numbers from a
// read of all, as git pairs the paths there.
git::StatTable stagedStats(repoState& st, const base::Context& ctx,
                           const std::vector<model::Change>& changes) {
  const countSettings settings = countSettingsOf(st.repo);
  std::vector<const model::Change*> staged;
  std::vector<std::string> names;
  std::set<stagedKey> live;
  bool attributes = false;
  for (const model::Change& c : changes) {
    // An attributes file in the list may change without a blob moving.
    attributes = attributes || isAttributesFile(c.Path) || isAttributesFile(c.OldPath);
    if (!c.Staged || c.Untracked || c.Conflict) continue;
    staged.push_back(&c);
    names.push_back(c.Path);
    if (!c.OldPath.empty()) names.push_back(c.OldPath);
    live.insert(keyOf(c));
  }
  st.staged.setAttributesDirty(attributes);
  st.staged.await(ctx, names);

  git::StatTable table;
  std::vector<const model::Change*> misses;
  for (const model::Change* c : staged) {
    std::optional<git::Stat> kept;
    if (!c->StagedBlobs.empty()) kept = st.staged.find(keyOf(*c), settings);
    if (kept) {
      table[c->Path] = *kept;
    } else {
      misses.push_back(c);
    }
  }
  if (!misses.empty()) {
    std::vector<std::string> byName;
    if (misses.size() <= kStagedByName) {
      for (const model::Change* c : misses) {
        byName.push_back(c->Path);
        if (!c->OldPath.empty()) byName.push_back(c->OldPath);
      }
    }
    std::vector<git::StagedStat> read = readStaged(st.runner, ctx, byName);
    std::map<stagedKey, git::Stat> byKey;
    for (const git::StagedStat& s : read) byKey[{s.Path, s.Source, s.Blobs}] = s.Counts;
    std::vector<const model::Change*> unpaired;
    for (const model::Change* c : misses) {
      if (auto it = byKey.find(keyOf(*c)); it != byKey.end()) {
        table[c->Path] = it->second;
      } else {
        unpaired.push_back(c);
      }
    }
    if (!unpaired.empty()) {
      if (!byName.empty()) read = readStaged(st.runner, ctx, {});
      git::StatTable all;
      for (const git::StagedStat& s : read) {
        all.insert_or_assign(s.Path, s.Counts);
        if (!s.Source.empty()) all.insert_or_assign(s.Source, s.Counts);
      }
      for (const model::Change* c : unpaired) {
        if (auto it = all.find(c->Path); it != all.end()) table[c->Path] = it->second;
      }
    }
    if (!ctx.Done()) st.staged.finish({}, read, settings, countSettingsOf(st.repo));
  }
  st.staged.keepOnly(live);
  return table;
}

// Runs fn on a thread of its own, or here when no thread can be started.
std::jthread startTask(std::function<void()> fn) {
  try {
    return std::jthread(fn);
  } catch (const std::system_error&) {
    fn();
    return {};
  }
}

// Fills ModTime, and LFS for a small file, from the work-tree files of the
// changes. The work tree is opened once and each folder once for its run of
// changes (they come in path order): a file then costs a stat, and for a small
// one an open and a read, instead of resolving the whole path again for each.
class fileExaminer {
 public:
  explicit fileExaminer(std::string root) : root_(std::move(root)) {
    if (auto tree = base::Root::Open(root_)) tree_.emplace(std::move(*tree));
  }

  void examine(model::Change& c) {
    const base::RootEntry* entry = entryOf(c.Path);
    struct stat sb;
    // Followed like a plain stat of the path; a path whose folder cannot be
    // reached below the root (or no root) gets that stat and no LFS check.
    const int rc = entry != nullptr ? ::fstatat(entry->Dir.get(), entry->Name.c_str(), &sb, 0)
                                    : ::stat(base::JoinPath(root_, c.Path).c_str(), &sb);
    if (rc != 0 || S_ISDIR(sb.st_mode)) return;
    c.ModTime = base::Time::FromUnix(sb.st_mtim.tv_sec, sb.st_mtim.tv_nsec).Local();
    if (entry != nullptr && !c.Submodule && sb.st_size >= 1 && sb.st_size <= kMaxLFSPointerBytes) {
      c.LFS = looksLikeLFSPointer(*entry);
    }
  }

 private:
  // The entry of rel in its folder, the folder reused from the last call when
  // it is the same; null when it cannot be reached below the root.
  const base::RootEntry* entryOf(std::string_view rel) {
    if (!tree_) return nullptr;
    const size_t slash = rel.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? "" : rel.substr(0, slash);
    const std::string_view name = rel.substr(slash == std::string_view::npos ? 0 : slash + 1);
    if (entry_ && dir == dir_ && !name.empty()) {
      entry_->Name.assign(name);
      entry_->Path = base::JoinPath(root_, rel);
      return &*entry_;
    }
    entry_.reset();
    auto found = tree_->Entry(rel);
    if (!found) return nullptr;
    dir_.assign(dir);
    entry_.emplace(std::move(*found));
    return &*entry_;
  }

  // The first bytes of the regular file (never a link) are an LFS pointer.
  static bool looksLikeLFSPointer(const base::RootEntry& entry) {
    auto fd = entry.OpenRegular();
    if (!fd) return false;
    auto head = base::ReadUpTo(fd->get(), kLFSSniffBytes, entry.Path);
    return head && !head->empty() && git::IsLFSPointer(*head);
  }

  std::string root_;
  std::optional<base::Root> tree_;
  std::string dir_;
  std::optional<base::RootEntry> entry_;
};

}  // namespace

base::Result<model::Worktree> WorkingTree::Status(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  model::Worktree wt;
  wt.RepoID = st->filesDir();
  if (!st->hasGit()) {
    wt.ScannedAt = base::Time::Now();
    return wt;
  }
  if (st->repo.Bare) {
    wt.Branch = st->repo.Branch;
    wt.Head = st->repo.Head;
    wt.Bare = true;
    wt.ScannedAt = base::Time::Now();
    return wt;
  }

  auto turn = st->statusReads.Enter(ctx);
  if (!turn) return base::Fail(classify(ctx, "git.status", turn.error()));
  // Before git reads the index: a write after this is one the read may have
  // missed, and the watcher reports it.
  st->noteStatusRead();
  // Many entries whose files were touched but not changed: this read writes
  // their refreshed facts into the index, so the next one need not reread
  // the files.
  git::Runner runner = st->runner;
  runner.OptionalLocks = st->warmth.due(st->repo.GitDir, st->repo.Root);
  auto status = git::ReadStatus(runner, ctx);
  if (!status) return base::Fail(classify(ctx, "git.status", status.error()));
  const git::Operation op = git::ReadOperation(st->runner, ctx);
  const git::StatusCounts counts = status->Counts();

  wt.Branch = status->Branch;
  wt.Upstream = status->Upstream;
  wt.Head = status->HeadOID;
  wt.Ahead = status->Ahead;
  wt.Behind = status->Behind;
  wt.Detached = status->Detached;
  wt.Unborn = status->Unborn;
  wt.Operation = toModelOperation(op, counts.Conflicted);
  wt.Changes.reserve(status->Files.size());
  for (const git::FileStatus& f : status->Files) wt.Changes.push_back(toModelChange(f));
  std::stable_sort(wt.Changes.begin(), wt.Changes.end(),
                   [](const model::Change& a, const model::Change& b) { return a.Path < b.Path; });
  wt.Staged = counts.Staged;
  wt.Unstaged = counts.Unstaged;
  wt.Conflicts = counts.Conflicted;
  wt.ScannedAt = base::Time::Now();
  return wt;
}

model::EnrichedChanges WorkingTree::EnrichChangeStats(const base::Context& ctx, std::string_view id,
                                                      const std::vector<model::Change>& changes,
                                                      bool worktreeCounts) {
  auto found = state(id);
  if (!found) return {changes, found.error()};
  const std::shared_ptr<repoState> st = *found;
  auto run = st->statsPasses.Enter(ctx);
  if (!run) return {changes, classify(ctx, "git.status.stats", run.error())};
  const base::Context& passCtx = run->ctx;

  bool needStaged = false;
  bool needWorktree = false;
  for (const model::Change& c : changes) {
    if (c.Untracked || c.Conflict) continue;
    needStaged = needStaged || c.Staged;
    // A change on both sides shows its staged numbers: the work tree's are
    // read only for one that is unstaged alone (after staging part of a
    // file, none may be).
    needWorktree = worktreeCounts && (needWorktree || (c.Unstaged && !c.Staged));
  }

  // No change is staged: the last pass's staged paths are gone.
  if (!needStaged) st->staged.keepOnly({});
  std::vector<model::Change> out = changes;
  // The two numstats run side by side, each writing only its own table; both
  // are joined before either table is read. Meanwhile this thread looks at
  // the work-tree files, which the tasks never touch.
  git::StatTable staged;
  git::StatTable worktree;
  {
    std::jthread stagedTask;
    std::jthread worktreeTask;
    if (needStaged) {
      stagedTask = startTask([&] { staged = stagedStats(*st, passCtx, changes); });
    }
    if (needWorktree) {
      worktreeTask = startTask([&] { worktree = readNumStat(st->runner, passCtx, false); });
    }
    const size_t examined = std::min(out.size(), limits_.ExaminedChanges);
    fileExaminer files(st->repo.Root);
    for (size_t i = 0; i < examined && !passCtx.Done(); ++i) files.examine(out[i]);
  }
  // A pass cut short by a newer one (or its caller) has no numbers to give.
  if (passCtx.Done()) return {changes, classify(ctx, "git.status.stats", passCtx.Err())};

  for (model::Change& c : out) {
    if (c.Untracked || c.Conflict) continue;
    // A change on both sides shows its staged numbers.
    const git::StatTable& table = c.Staged ? staged : worktree;
    git::Stat s;
    if (auto it = table.find(c.Path); it != table.end()) s = it->second;
    c.Additions = s.Additions;
    c.Deletions = s.Deletions;
    c.Binary = s.Binary;
    if (c.Binary) c.LFS = false;
  }
  return {std::move(out), nullptr};
}

base::Err WorkingTree::PrimeStagedCounts(const base::Context& ctx, std::string_view id,
                                         const std::vector<std::string>& paths) {
  auto found = state(id);
  if (!found) return found.error();
  const std::shared_ptr<repoState> st = *found;
  if (!st->hasGit() || st->repo.Bare || paths.empty()) return nullptr;
  // A stage that worked the file's counts out needs no read, while the
  // index is the one it wrote.
  int64_t size = 0;
  if (paths.size() == 1) {
    if (auto tail = readIndexTail(st->repo.GitDir, size);
        tail && st->staged.primed(paths[0], *tail)) {
      return nullptr;
    }
  }
  const countSettings from = countSettingsOf(st->repo);
  st->staged.start(paths);
  std::vector<git::StagedStat> read = readStaged(st->runner, ctx, paths);
  // Kept only from a read that ran to its end: a cut one may lack paths.
  if (ctx.Done()) read.clear();
  st->staged.finish(paths, read, from, countSettingsOf(st->repo));
  return ctx.Done() ? classify(ctx, "git.status.stats", ctx.Err()) : nullptr;
}

}  // namespace larkspire::service
