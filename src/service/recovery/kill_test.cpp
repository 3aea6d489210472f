// The kill test: a child process (larkspire_kill_child) runs a destructive
// action or a restore on a repository with many changes and is killed at a
// random point, a fixed number of times with a fixed seed. After every kill
// no half-written snapshot is listed, and what is listed brings back the
// exact state from before the action, also when the kill cut a restore short.
// Then saves are killed before one completes, and the complete snapshot
// outlives the housekeeping of the next opening. At the end housekeeping
// leaves nothing in the snapshot folder that no listed snapshot owns.

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "service/recovery/recovery_fixture.h"
#include "service/recovery/snapshot_store.h"
#include "service/recovery/worktree_snapshot.h"
#include "testing/matchers.h"
#include "testing/wait.h"

extern char** environ;

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::larkspire::testing::IsOk;

// Printed with every run; a failing round comes back with the same seed.
constexpr uint32_t kSeed = 0x6b11;
constexpr int kRounds = 3;  // per action
// Saves killed before the one that completes, per action.
constexpr int kKilledSaves = 2;
// The bound on anything the child does uninterrupted (a sanitizer build on a
// busy machine included); past it the child is killed and the round fails.
constexpr auto kChildBound = 120s;
// Small files of the fixture, and the size of each large one.
constexpr int kFolders = 8;
constexpr int kFilesPerFolder = 25;
constexpr size_t kLargeBytes = size_t{2} << 20;

enum class KilledAct { Discard, Batch, ResetHard, Restore };
constexpr std::array kKilledActs = {KilledAct::Discard, KilledAct::Batch, KilledAct::ResetHard,
                                    KilledAct::Restore};

const char* actName(KilledAct a) {
  switch (a) {
    case KilledAct::Discard:
      return "discard";
    case KilledAct::Batch:
      return "batch";
    case KilledAct::ResetHard:
      return "reset-hard";
    case KilledAct::Restore:
      return "restore";
  }
  return "?";
}

// The large files a whole-file discard takes: a modified binary file (saved
// as a copy), an untracked one (a copy, deleted by the discard) and a text
// file with a few changed lines (saved as a patch).
const std::array<std::string, 3> kDiscardTargets = {"big/blob0.bin", "big/new.bin", "big/text.txt"};

// Writes a fixture file without the flush to disk an atomic write makes:
// hundreds of them per round would take seconds on a busy disk.
void put(const testing::TempRepo& repo, const std::string& rel, const std::string& content) {
  const fs::path path = repo.Path(rel);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  EXPECT_TRUE(out.flush()) << rel;
}

std::string smallPath(int folder, int file) {
  return fmt::format("src/d{:02}/f{:03}.txt", folder, file);
}

std::string lines(const std::string& tag, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += fmt::format("line {} of {}\n", i, tag);
  return out;
}

// The same bytes for the same seed: every round starts from one fixture.
std::string noise(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

std::string largeText(uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < kLargeBytes) out += fmt::format("{:016x} {:016x}\n", rng(), rng());
  return out;
}

// A first commit of 300 small and three large files, then changes of every
// kind a destructive action throws away: modified, staged, staged and
// modified again, exec bits, staged new files, untracked files in new
// folders, an untracked link, large binary and text edits. Nothing is
// deleted: a work-tree snapshot keeps no record of a deletion. Returns every
// changed path.
std::vector<std::string> writeFixture(const testing::TempRepo& repo) {
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < kFilesPerFolder; ++f)
      put(repo, smallPath(d, f), lines(smallPath(d, f), 20));
  }
  put(repo, "big/blob0.bin", noise(1, kLargeBytes));
  put(repo, "big/blob1.bin", noise(2, kLargeBytes));
  std::string text = largeText(3);
  put(repo, "big/text.txt", text);
  repo.Commit("base");

  std::vector<std::string> changed, staged;
  for (int i = 0; i < kFolders * kFilesPerFolder; ++i) {
    const std::string p = smallPath(i / kFilesPerFolder, i % kFilesPerFolder);
    if (i % 2 == 0) {
      if (i % 6 == 0) {
        put(repo, p, lines(p, 20) + "staged\n");
        staged.push_back(p);
      }
      put(repo, p, lines(p, 21));
      changed.push_back(p);
    } else if (i % 10 == 1) {
      put(repo, p, lines(p, 19));
      staged.push_back(p);
      changed.push_back(p);
    } else if (i % 50 == 3) {
      EXPECT_EQ(::chmod(repo.Path(p).c_str(), 0755), 0);
      changed.push_back(p);
    }
  }
  for (int i = 0; i < 12; ++i) {
    const std::string p = fmt::format("added/a{:02}.txt", i);
    put(repo, p, lines(p, 5));
    staged.push_back(p);
    changed.push_back(p);
  }
  put(repo, "big/blob1.bin", noise(4, kLargeBytes));
  staged.push_back("big/blob1.bin");
  changed.push_back("big/blob1.bin");
  std::vector<std::string> add = {"add", "--"};
  add.insert(add.end(), staged.begin(), staged.end());
  repo.Git(add);

  for (int i = 0; i < 24; ++i) {
    const std::string p = fmt::format("new/d{}/u{:02}.txt", i % 4, i);
    put(repo, p, lines(p, 8));
    changed.push_back(p);
  }
  EXPECT_EQ(::symlink("../src/d00/f000.txt", repo.Path("new/link").c_str()), 0);
  changed.push_back("new/link");
  std::string blob = noise(1, kLargeBytes);
  for (size_t i = 0; i < blob.size(); i += 4096) blob[i] = static_cast<char>(~blob[i]);
  put(repo, "big/blob0.bin", blob);
  changed.push_back("big/blob0.bin");
  for (size_t at : {size_t{100}, text.size() / 2, text.size() - 100}) text[at] = '#';
  put(repo, "big/text.txt", text);
  changed.push_back("big/text.txt");
  put(repo, "big/new.bin", noise(5, kLargeBytes));
  changed.push_back("big/new.bin");
  return changed;
}

// The paths a batch discard takes, out of the changed ones: a batch runs
// Git for every path, so it takes some of each kind and the large files.
std::vector<std::string> batchPaths(const std::vector<std::string>& changed) {
  std::vector<std::string> out;
  for (const std::string& p : changed) {
    for (std::string_view prefix : {"src/d00/f00", "big/", "new/d0/", "new/link", "added/a00"}) {
      if (p.starts_with(prefix)) {
        out.push_back(p);
        break;
      }
    }
  }
  return out;
}

repoSnapshot stateOf(const testing::TempRepo& repo) {
  return {readTree(repo.Root()), repo.Git({"ls-files", "--stage", "-z"})};
}

// Where the two states differ, path by path, for a readable failure.
std::string difference(const repoSnapshot& want, const repoSnapshot& got) {
  std::string out;
  std::set<std::string> paths;
  for (const auto& [p, e] : want.tree) paths.insert(p);
  for (const auto& [p, e] : got.tree) paths.insert(p);
  int shown = 0;
  for (const std::string& p : paths) {
    auto w = want.tree.find(p);
    auto g = got.tree.find(p);
    if (w != want.tree.end() && g != got.tree.end() && w->second == g->second) continue;
    if (++shown > 10) {
      out += "  ...\n";
      break;
    }
    std::ostringstream line;
    line << "  " << p << ": want ";
    if (w == want.tree.end())
      line << "absent";
    else
      line << w->second;
    line << ", got ";
    if (g == got.tree.end())
      line << "absent";
    else
      line << g->second;
    out += line.str() + "\n";
  }
  if (want.index != got.index) {
    // Each side's entries the other lacks.
    auto entries = [](const std::string& listing) {
      std::set<std::string> out;
      for (size_t at = 0; at < listing.size();) {
        size_t end = listing.find('\0', at);
        if (end == std::string::npos) end = listing.size();
        out.insert(listing.substr(at, end - at));
        at = end + 1;
      }
      return out;
    };
    const auto w = entries(want.index), g = entries(got.index);
    out += "  the index differs:\n";
    for (const std::string& e : w) {
      if (!g.contains(e)) out += "    want " + e + "\n";
    }
    for (const std::string& e : g) {
      if (!w.contains(e)) out += "    got  " + e + "\n";
    }
  }
  return out;
}

// ---- the child process -------------------------------------------------------

// The state letter and parent of a process, from the fields after the
// command name (which may hold blanks and parentheses) of /proc/<pid>/stat.
struct procStat {
  char state = 0;
  pid_t ppid = 0;
};

std::optional<procStat> readProcStat(const fs::path& dir) {
  std::ifstream stat(dir / "stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  procStat out;
  if (!(rest >> out.state >> out.ppid)) return std::nullopt;
  return out;
}

// Every process below root.
std::vector<pid_t> descendants(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    if (auto st = readProcStat(it->path())) parent[std::stoi(name)] = st->ppid;
  }
  std::vector<pid_t> out;
  std::set<pid_t> known = {root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent) {
      if (known.contains(ppid) && known.insert(pid).second) {
        out.push_back(pid);
        grew = true;
      }
    }
  }
  return out;
}

// Stopped, ended or gone.
bool stopped(pid_t pid) {
  auto st = readProcStat("/proc/" + std::to_string(pid));
  return !st || st->state == 'T' || st->state == 'Z';
}

struct child {
  pid_t pid = -1;
  int out = -1;  // its standard output
  std::string log;
};

// Starts the child in a process group of its own, its standard output on a
// pipe and its standard error appended to log.
child startChild(const std::vector<std::string>& args, const std::string& log) {
  child c;
  c.log = log;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(LARKSPIRE_KILL_CHILD));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (::posix_spawn(&c.pid, LARKSPIRE_KILL_CHILD, &actions, &attr, argv.data(), environ) != 0) {
    c.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (c.pid > 0) {
    c.out = fds[0];
  } else {
    ::close(fds[0]);
  }
  return c;
}

// Whether the child said "ready" within bound.
bool waitReady(const child& c) {
  std::string got;
  const auto until = Clock::now() + kChildBound;
  while (got.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left <= 0ms) return false;
    pollfd p{c.out, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[64];
    const ssize_t n = ::read(c.out, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return got.starts_with("ready");
}

// The child's wait status once it ended within bound.
std::optional<int> waitExit(pid_t pid, Clock::duration bound) {
  const auto until = Clock::now() + bound;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
}

// Kills the child with SIGKILL. The Git commands it runs are in process
// groups of their own, so a kill of the child alone leaves them running, as
// a crash of the program would: with withGit they are killed too (a lock
// file may stay behind), without they finish on their own. The child and
// everything below it are stopped first, so nothing starts meanwhile.
void killChild(const child& c, bool withGit) {
  ::kill(c.pid, SIGSTOP);
  (void)testing::WaitUntil([&] { return stopped(c.pid); }, 10s);
  std::set<pid_t> below;
  for (int i = 0; i < 100; ++i) {
    bool fresh = false;
    for (pid_t p : descendants(c.pid)) {
      if (below.insert(p).second) {
        ::kill(p, SIGSTOP);
        fresh = true;
      }
    }
    if (!fresh) break;
    std::this_thread::sleep_for(1ms);
  }
  if (withGit) {
    for (pid_t p : below) ::kill(p, SIGKILL);
  }
  ::kill(c.pid, SIGKILL);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  if (!withGit) {
    for (pid_t p : below) ::kill(p, SIGCONT);
  }
  for (pid_t p : below) {
    EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(p); }, kChildBound))
        << "a Git command of the killed child still runs: " << p;
  }
}

// The entries of the snapshot folder that belong to no snapshot.
size_t orphansIn(const std::string& dir) {
  base::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; fd.valid() && !ec && it != end; it.increment(ec)) {
    n += snapshotOrphan(fd.get(), it->path().filename().string()) ? 1 : 0;
  }
  return n;
}

std::string readLog(const std::string& log) {
  return base::ReadFile(log).value_or("");
}

// Moves the times of everything in folder (itself included) back by age.
void ageFolder(const std::string& folder, std::chrono::seconds age) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec then{now.tv_sec - static_cast<time_t>(age.count()), 0};
  const timespec times[2] = {then, then};
  std::vector<std::string> paths = {folder};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    paths.push_back(it->path().string());
  }
  for (const auto& p : paths) {
    EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  }
}

class KillTest : public RecoveryFixture {
 protected:
  struct round {
    std::unique_ptr<testing::TempRepo> repo;
    std::string id;
    std::vector<std::string> changed;
    repoSnapshot before;
  };

  // A fresh repository with the fixture's changes, open in the service: a
  // copy of the fixture written once into repo_, which is never opened.
  void prepare(round& r) {
    if (changed_.empty()) changed_ = writeFixture(repo_);
    r.repo = std::make_unique<testing::TempRepo>();
    r.changed = changed_;
    std::error_code ec;
    fs::remove_all(r.repo->Root() + "/.git", ec);
    fs::copy(repo_.Root(), r.repo->Root(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_OK_AND_ASSIGN(auto opened, git_->Open(ctx_, r.repo->Root()));
    r.id = opened.ID;
    r.before = stateOf(*r.repo);
  }

  std::string pathsFile(const round& r) {
    std::string text;
    for (const auto& p : batchPaths(r.changed)) text += p + "\n";
    const std::string file = data_.Join("paths.txt");
    EXPECT_THAT(base::WriteFileAtomic(file, text, 0600), IsOk());
    return file;
  }

  // The child's arguments for act; for a restore, the snapshot a source
  // action run here left.
  std::vector<std::string> childArgs(const round& r, KilledAct act, const std::string& target) {
    std::vector<std::string> args = {data_.Join("app.db"), r.repo->Root(), actName(act)};
    switch (act) {
      case KilledAct::Discard:
      case KilledAct::Restore:
        args.push_back(target);
        break;
      case KilledAct::Batch:
        args.push_back(pathsFile(r));
        break;
      case KilledAct::ResetHard:
        args.push_back("HEAD");
        break;
    }
    return args;
  }

  // Runs source here and returns the id of the snapshot it left.
  std::string snapshotBy(const round& r, KilledAct source, const std::string& target) {
    switch (source) {
      case KilledAct::Discard: {
        auto snap = git_->Discard(ctx_, r.id, target);
        EXPECT_THAT(snap, IsOk());
        return snap ? snap->ID : "";
      }
      case KilledAct::Batch: {
        auto done = git_->BatchDiscard(ctx_, r.id, batchPaths(r.changed));
        EXPECT_THAT(done.Err, IsOk());
        EXPECT_THAT(done.Outcome.Failed, ::testing::IsEmpty());
        return done.Snapshots.empty() ? "" : done.Snapshots.front().ID;
      }
      case KilledAct::ResetHard: {
        auto snap = git_->ResetHard(ctx_, r.id, "HEAD");
        EXPECT_THAT(snap, IsOk());
        return snap ? snap->ID : "";
      }
      case KilledAct::Restore:
        break;
    }
    return "";
  }

  // No partial snapshot is listed: each one's detail reads, and its payload
  // holds everything its record promises, every saved file as it was before
  // the action.
  std::vector<model::Snapshot> expectCompleteSnapshots(const round& r) {
    auto listed = git_->Snapshots(r.id);
    EXPECT_THAT(listed, IsOk());
    if (!listed) return {};
    for (const model::Snapshot& s : *listed) {
      SCOPED_TRACE("snapshot " + s.ID + " (" + s.Kind + ", " + s.Action + ")");
      expectComplete(r, s);
    }
    return *listed;
  }

  void expectComplete(const round& r, const model::Snapshot& s) {
    EXPECT_THAT(git_->SnapshotDetail(r.id, s.ID), IsOk());
    auto meta = svc_.snapshots().readSnapshot(s.ID);
    ASSERT_THAT(meta, IsOk()) << "listed, but its record does not read";
    auto payload = snapshotPayloadPath(svc_.snapshots().snapshotDir(), meta->Data);
    ASSERT_THAT(payload, IsOk());
    if (s.Kind == model::snapshot_kind::File) {
      auto bytes = base::ReadFile(*payload);
      ASSERT_THAT(bytes, IsOk());
      auto was = r.before.tree.find(meta->Path);
      ASSERT_NE(was, r.before.tree.end()) << meta->Path;
      EXPECT_TRUE(*bytes == was->second.content)
          << "the saved copy of " << meta->Path << " is not the file as it was";
    } else if (s.Kind == model::snapshot_kind::Patch) {
      auto bytes = base::ReadFile(*payload);
      ASSERT_THAT(bytes, IsOk());
      EXPECT_TRUE(bytes->starts_with("diff --git ") && bytes->ends_with("\n"))
          << "the saved patch is cut short";
    } else if (s.Kind == model::snapshot_kind::Abort) {
      const auto saved = readTree(abortTreeFolder(*payload));
      EXPECT_EQ(static_cast<int64_t>(saved.size()), meta->Files)
          << "the folder holds fewer files than its record counts";
      for (const auto& [rel, entry] : saved) {
        auto was = r.before.tree.find(rel);
        if (was == r.before.tree.end()) {
          ADD_FAILURE() << "saved " << rel << ", which was not there";
        } else {
          EXPECT_EQ(entry, was->second) << "the saved copy of " << rel;
        }
      }
      // Every action of the fixture covers staged changes.
      EXPECT_TRUE(exists(*payload + "/" + kIndexPatchName)) << "the staged changes are missing";
    }
  }

  // Removes the lock files a killed Git command left, as a user's retry does
  // through the service's lock recovery. Returns whether there were any.
  bool clearStaleLocks(const round& r) {
    auto locks = git_->Locks(ctx_, r.id);
    EXPECT_THAT(locks, IsOk());
    if (!locks || locks->empty()) return false;
    auto cleared = git_->ClearLocks(ctx_, r.id);
    EXPECT_THAT(cleared.Err, IsOk());
    EXPECT_EQ(cleared.Removed.size(), locks->size());
    return true;
  }

  // After a killed run: clears the locks it left and restores what it
  // listed, which must be complete and bring back the state from before.
  void undo(const round& r) {
    const std::vector<model::Snapshot> listed = expectCompleteSnapshots(r);
    clearStaleLocks(r);
    for (const model::Snapshot& s : listed) {
      EXPECT_THAT(git_->Restore(ctx_, r.id, s.ID), IsOk()) << "snapshot " << s.ID;
    }
    const repoSnapshot after = stateOf(*r.repo);
    ASSERT_TRUE(after.tree == r.before.tree && after.index == r.before.index)
        << "not the state from before the action:\n"
        << difference(r.before, after);
  }

  std::vector<std::string> changed_;

  // The uninterrupted run of act, from "ready" to its exit; it must succeed.
  Clock::duration measure(KilledAct act) {
    round r;
    prepare(r);
    std::string target = kDiscardTargets[0];
    if (act == KilledAct::Restore) target = snapshotBy(r, KilledAct::ResetHard, "");
    const std::string log = data_.Join(std::string("measure-") + actName(act) + ".log");
    const child c = startChild(childArgs(r, act, target), log);
    EXPECT_GT(c.pid, 0);
    if (c.pid <= 0) return 0s;
    EXPECT_TRUE(waitReady(c)) << readLog(log);
    const auto start = Clock::now();
    auto status = waitExit(c.pid, kChildBound);
    const auto took = Clock::now() - start;
    if (!status) killChild(c, true);
    ::close(c.out);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << actName(act) << " did not succeed: " << readLog(log);
    if (act == KilledAct::Restore) {
      const repoSnapshot after = stateOf(*r.repo);
      EXPECT_TRUE(after.tree == r.before.tree && after.index == r.before.index)
          << "an uninterrupted restore differs:\n"
          << difference(r.before, after);
    }
    return took;
  }
};

// One test per action, so the rounds run in parallel and each test stays
// short on a slow machine. Every test ends with housekeeping over what its own
// killed rounds left behind.
class KillRounds : public KillTest, public ::testing::WithParamInterface<KilledAct> {};

TEST_P(KillRounds, KilledActionsAndRestoresLeaveNothingPartialAndRestoreExactly) {
  const KilledAct act = GetParam();
  std::printf("kill test seed %u, %d rounds of %s\n", kSeed, kRounds, actName(act));
  const Clock::duration took = measure(act);
  std::printf(
      "  uninterrupted %s: %lld ms\n", actName(act),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  ASSERT_FALSE(HasFailure()) << "the uninterrupted run must work before any is interrupted";

  // The same draws for every action: a failing round comes back from the
  // seed, the action and the round number.
  std::mt19937 rng(kSeed + static_cast<uint32_t>(act));
  for (int n = 0; n < kRounds; ++n) {
    // Each discard target and each source of a restored snapshot in turn.
    const KilledAct source = kKilledActs[static_cast<size_t>(n) % 3];
    const std::string target = kDiscardTargets[static_cast<size_t>(n) % 3];
    const bool withGit = std::bernoulli_distribution(0.5)(rng);
    // Spread over the measured run and a little past it, so that some kills
    // come after the end.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took) * 6 / 5;
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(span.count(), 1))(rng));

    std::string what = fmt::format("round {} (seed {}): {}", n, kSeed, actName(act));
    if (act == KilledAct::Restore) what += fmt::format(" of a {} snapshot", actName(source));
    if (act == KilledAct::Discard || (act == KilledAct::Restore && source == KilledAct::Discard)) {
      what += " of " + target;
    }
    what += fmt::format(", kill after {} us{}", delay.count(), withGit ? " with its Git" : "");
    SCOPED_TRACE(what);

    round r;
    ASSERT_NO_FATAL_FAILURE(prepare(r));
    std::string snapID;
    if (act == KilledAct::Restore) {
      snapID = snapshotBy(r, source, target);
      ASSERT_FALSE(snapID.empty());
    }
    const std::string log = data_.Join(fmt::format("round-{}.log", n));
    const child c = startChild(childArgs(r, act, act == KilledAct::Restore ? snapID : target), log);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(waitReady(c)) << readLog(log);
    std::this_thread::sleep_for(delay);
    bool killed = false;
    if (auto status = waitExit(c.pid, 0s)) {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readLog(log);
    } else {
      killChild(c, withGit);
      killed = true;
    }
    ::close(c.out);
    SCOPED_TRACE("child's output: " + readLog(log));

    // 1. Nothing listed is partial.
    const std::vector<model::Snapshot> listed = expectCompleteSnapshots(r);
    const bool locked = clearStaleLocks(r);

    // 2. What is listed restores the exact state from before the action.
    std::string outcome;
    if (act == KilledAct::Restore) {
      const bool left = std::ranges::any_of(listed, [&](auto& s) { return s.ID == snapID; });
      EXPECT_EQ(listed.size(), left ? 1u : 0u);
      if (left) {
        EXPECT_THAT(git_->Restore(ctx_, r.id, snapID), IsOk()) << "the retry refused";
      }
      outcome = left ? "restore retried" : "restore had finished";
    } else if (listed.empty()) {
      outcome = "killed before any snapshot";
    } else {
      EXPECT_EQ(listed.size(), 1u);
      EXPECT_THAT(git_->Restore(ctx_, r.id, listed.front().ID), IsOk());
      outcome = "snapshot restored";
    }
    const repoSnapshot after = stateOf(*r.repo);
    EXPECT_TRUE(after.tree == r.before.tree && after.index == r.before.index)
        << "not the state from before the action:\n"
        << difference(r.before, after);
    auto left = git_->Snapshots(r.id);
    EXPECT_THAT(left, IsOk());
    if (left) {
      EXPECT_EQ(left->size(), 0u) << "a restored snapshot is still listed";
    }

    std::printf("  %s: %s%s, %s\n", what.c_str(), killed ? "killed" : "finished",
                locked ? ", stale lock cleared" : "", outcome.c_str());
  }

  // 3. Saves killed mid-way, then one that completes, then the repository
  // opened again in another window whose budget holds just the complete
  // snapshot: what the killed saves left counts nothing against it, and the
  // newest snapshot stays.
  const KilledAct saver = act == KilledAct::Restore ? KilledAct::ResetHard : act;
  round last;
  ASSERT_NO_FATAL_FAILURE(prepare(last));
  for (int n = 0; n < kKilledSaves; ++n) {
    const bool withGit = std::bernoulli_distribution(0.5)(rng);
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int64_t>(
        0, std::max<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(took).count(),
                             1))(rng));
    SCOPED_TRACE(fmt::format("killed save {} (seed {}): {} after {} us{}", n, kSeed, actName(saver),
                             delay.count(), withGit ? " with its Git" : ""));
    const std::string log = data_.Join(fmt::format("killed-save-{}.log", n));
    const child c = startChild(childArgs(last, saver, kDiscardTargets[0]), log);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(waitReady(c)) << readLog(log);
    std::this_thread::sleep_for(delay);
    if (!waitExit(c.pid, 0s)) killChild(c, withGit);
    ::close(c.out);
    ASSERT_NO_FATAL_FAILURE(undo(last));
  }
  const std::string complete = snapshotBy(last, saver, kDiscardTargets[0]);
  ASSERT_FALSE(complete.empty());
  const std::string dir = svc_.snapshots().snapshotDir();
  ASSERT_OK_AND_ASSIGN(auto completeMeta, svc_.snapshots().readSnapshot(complete));
  TestService window =
      NewTestService(nullptr, db_, log_.logger, {}, {.Bytes = snapshotSize(completeMeta, dir)});
  std::printf("  reopened beside %zu orphans of killed saves\n", orphansIn(dir));
  ASSERT_THAT(window.git->Open(ctx_, last.repo->Root()), IsOk());
  auto reopened = window.git->Snapshots(last.id);
  ASSERT_THAT(reopened, IsOk());
  ASSERT_EQ(reopened->size(), 1u) << "housekeeping removed the complete snapshot";
  EXPECT_EQ(reopened->front().ID, complete);
  ASSERT_NO_FATAL_FAILURE(expectComplete(last, reopened->front()));
  EXPECT_THAT(window.git->Restore(ctx_, last.id, complete), IsOk());
  const repoSnapshot restored = stateOf(*last.repo);
  EXPECT_TRUE(restored.tree == last.before.tree && restored.index == last.before.index)
      << difference(last.before, restored);

  // 4. Housekeeping leaves no orphan. One snapshot stays listed through it.
  round kept;
  ASSERT_NO_FATAL_FAILURE(prepare(kept));
  auto snap = git_->Discard(ctx_, kept.id, kDiscardTargets[0]);
  ASSERT_THAT(snap, IsOk());
  ageFolder(dir, 2h);
  svc_.snapshots().cleanupSnapshots();

  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string id = name.substr(0, name.find('.'));
    auto meta = svc_.snapshots().readSnapshot(id);
    if (!meta) {
      ADD_FAILURE() << "orphan left after housekeeping: " << name;
      continue;
    }
    auto payload = snapshotPayloadPath(dir, meta->Data);
    EXPECT_TRUE(name == id + ".json" || (payload && base::BaseName(*payload) == name))
        << "orphan left after housekeeping: " << name;
  }
  EXPECT_FALSE(ec) << ec.message();
  auto listed = expectCompleteSnapshots(kept);
  ASSERT_EQ(listed.size(), 1u) << "housekeeping removed a snapshot that is still good";
  EXPECT_THAT(git_->Restore(ctx_, kept.id, snap->ID), IsOk());
  const repoSnapshot after = stateOf(*kept.repo);
  EXPECT_TRUE(after.tree == kept.before.tree && after.index == kept.before.index)
      << difference(kept.before, after);
}

INSTANTIATE_TEST_SUITE_P(Acts, KillRounds, ::testing::ValuesIn(kKilledActs),
                         [](const ::testing::TestParamInfo<KilledAct>& info) {
                           std::string name = actName(info.param);
                           std::erase(name, '-');  // test names take letters and digits only
                           return name;
                         });

}  // namespace
}  // namespace larkspire::service
