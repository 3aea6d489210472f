#include "projects/catalog.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/path.h"
#include "git/redact.h"
#include "projects/paths.h"

namespace larkspire::projects {

using Cmd = std::function<void()>;
using Steady = std::chrono::steady_clock;

namespace {

int64_t msSince(Steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

// The readings of one read run not yet handed to the actor, and its counters.
struct Batch {
  std::mutex mu;
  std::map<std::string, RepoStat> pending;
  int64_t read = 0, dirty = 0, behind = 0;

  std::map<std::string, RepoStat> take() {
    std::lock_guard lock(mu);
    return std::exchange(pending, {});
  }
};

}  // namespace

struct Service::Impl : std::enable_shared_from_this<Impl> {
  Deps deps;

  // ---- closeMu guards closed and every hand-over to the queue, so nothing
  // is queued once closed; the actor never takes it. Requests come from the
  // main thread, which must never wait, so the queue has no bound: what
  // reaches it is a user's requests and the results of the scans and read
  // runs the actor itself started, a handful at a time.
  std::mutex closeMu;
  bool closed = false;
  std::once_flag closeOnce;
  std::mutex queueMu;
  std::condition_variable queued;
  std::deque<Cmd> cmds;  // under queueMu
  bool queueClosed = false;
  std::thread actor;

  // ---- published state, any thread.
  std::atomic<std::shared_ptr<const projects::Snapshot>> cur;
  std::mutex subMu;
  std::vector<std::function<void(const std::shared_ptr<const projects::Snapshot>&)>> subs;

  // ---- the cancel handle of the running scan: written by the actor, called
  // by Close.
  std::mutex cancelMu;
  base::CancelFunc scanCancel;

  // ---- every scan and read run derives from this context; Close ends it.
  base::Context life = base::Context::Background();
  base::CancelFunc endLife;

  // ---- threads started for scans and read runs, waited for by Close.
  std::mutex taskMu;
  std::condition_variable taskEnded;
  int tasks = 0;

  // ---- the catalogue, touched by the actor alone.
  std::vector<Repo> repos;
  std::vector<std::string> roots;
  std::vector<std::string> hidden;
  std::map<std::string, RepoStat> stats;
  bool scanning = false, scanAgain = false, stale = false;
  base::Time scannedAt;
  std::string err;
  uint64_t version = 0;
  uint64_t scanGen = 0;
  bool statsRunning = false, statsAgain = false;
  base::Time statsAt;

  base::Time now() const { return deps.Now ? deps.Now() : base::Time::Now(); }

  // Queues cmd; false (dropped) once closed. Never waits.
  bool enqueue(Cmd cmd) {
    std::lock_guard lock(closeMu);
    if (closed) return false;
    std::lock_guard q(queueMu);
    cmds.push_back(std::move(cmd));
    queued.notify_one();
    return true;
  }

  void loop() {
    for (;;) {
      Cmd cmd;
      {
        std::unique_lock lock(queueMu);
        queued.wait(lock, [&] { return !cmds.empty() || queueClosed; });
        if (cmds.empty()) return;
        cmd = std::move(cmds.front());
        cmds.pop_front();
      }
      cmd();
    }
  }

  // Runs fn on a thread of its own that Close waits for.
  void go(std::function<void()> fn) {
    {
      std::lock_guard lock(taskMu);
      ++tasks;
    }
    std::thread([self = shared_from_this(), fn = std::move(fn)] {
      fn();
      std::lock_guard lock(self->taskMu);
      --self->tasks;
      self->taskEnded.notify_all();
    }).detach();
  }

  void close() {
    std::call_once(closeOnce, [&] {
      base::CancelFunc cancel;
      {
        std::lock_guard lock(closeMu);
        closed = true;
        {
          std::lock_guard q(queueMu);
          queueClosed = true;
          queued.notify_one();
        }
        std::lock_guard c(cancelMu);
        cancel = scanCancel;
      }
      if (cancel) cancel();
      endLife();
      if (actor.joinable()) {
        if (actor.get_id() == std::this_thread::get_id()) {
          actor.detach();
        } else {
          actor.join();
        }
      }
      std::unique_lock lock(taskMu);
      taskEnded.wait(lock, [&] { return tasks == 0; });
    });
  }

  // ---- publication -------------------------------------------------------

  void publish() {
    ++version;
    auto snap = std::make_shared<projects::Snapshot>();
    snap->Repos = repos;
    snap->Roots = roots;
    snap->Hidden = hidden;
    snap->Scanning = scanning;
    snap->Stale = stale;
    snap->ScannedAt = scannedAt;
    snap->Err = err;
    snap->Version = version;
    snap->Stats = stats;
    std::shared_ptr<const projects::Snapshot> published = std::move(snap);
    cur.store(published);
    std::vector<std::function<void(const std::shared_ptr<const projects::Snapshot>&)>> copy;
    {
      std::lock_guard lock(subMu);
      copy = subs;
    }
    for (const auto& fn : copy) fn(published);
  }

  base::Err persistIndex() {
    if (!deps.Store) return nullptr;
    return deps.Store->SaveIndex(base::Context::Background(),
                                 Index{repos, roots, hidden, scannedAt});
  }

  // ---- restore -----------------------------------------------------------

  void restore() {
    if (deps.Store) {
      auto loaded = deps.Store->LoadIndex(base::Context::Background());
      if (!loaded) {
        deps.Logger.Warn("projects.cache", "outcome", "load-failed", "err", loaded.error());
      } else if (!loaded->Repos.empty() || !loaded->Roots.empty() || !loaded->Hidden.empty() ||
                 !loaded->ScannedAt.IsZero()) {
        // An empty index is nothing saved: not stale, nothing restored.
        repos = validRepos(loaded->Repos);
        roots = validPaths(loaded->Roots);
        hidden = validPaths(loaded->Hidden);
        scannedAt = loaded->ScannedAt;
        stale = true;
        deps.Logger.Info("projects.cache", "outcome", "restored", "n",
                         static_cast<int64_t>(repos.size()), "hidden",
                         static_cast<int64_t>(hidden.size()));
      }
    }
    if (roots.empty()) roots = DefaultRoots(deps.Home);
    publish();
  }

  // ---- scans ---------------------------------------------------------------

  std::vector<std::string> scanRoots() const {
    std::vector<std::string> out = roots;
    // A usual folder made after start (~/projects, say) is scanned too: the
    // default roots are looked for again at each scan.
    for (std::string& usual : DefaultRoots(deps.Home)) {
      if (!containsPath(out, usual)) out.push_back(std::move(usual));
    }
    if (!deps.ExtraRoots) return out;
    for (const std::string& extra : deps.ExtraRoots()) {
      if (extra.empty()) continue;
      std::string p = base::CleanPath(expandHome(extra));
      if (p.empty() || p == ".") continue;
      if (containsPath(out, p)) continue;
      out.push_back(std::move(p));
    }
    return out;
  }

  void startScan(bool force) {
    if (scanning) {
      scanAgain = true;
      return;
    }
    scanning = true;
    scanAgain = false;
    err.clear();
    ++scanGen;
    publish();

    std::vector<std::string> walk = scanRoots();
    auto [ctx, cancel] = base::WithCancel(life);
    base::CancelFunc earlier;
    {
      std::lock_guard lock(cancelMu);
      earlier = std::exchange(scanCancel, cancel);
    }
    if (earlier) earlier();

    uint64_t gen = scanGen;
    std::weak_ptr<Impl> weak = weak_from_this();
    go([weak, gen, ctx, walk = std::move(walk), force, started = deps.Test.scanStarted] {
      auto start = Steady::now();
      if (started) started(ctx);
      ScanResult found = projects::Scan(ctx, walk);
      auto self = weak.lock();
      if (!self) return;
      self->enqueue([self = self.get(), gen, ctx, found = std::move(found), start, force] {
        self->scanDone(gen, ctx, found, start, force);
      });
    });
  }

  void scanDone(uint64_t gen, const base::Context& ctx, const ScanResult& found,
                Steady::time_point start, bool force) {
    if (deps.Test.beforeScanDone) deps.Test.beforeScanDone();
    if (gen != scanGen) return;
    scanning = false;
    if (ctx.Done() || found.Err) {
      deps.Logger.Info("projects.scan", "outcome", "canceled", "n",
                       static_cast<int64_t>(found.Repos.size()), "ms", msSince(start));
      publish();
      return;
    }
    MergeResult merged = mergeCatalog(repos, found.Repos);
    bool unchanged = sameRepos(repos, merged.Merged);
    repos = std::move(merged.Merged);
    stale = false;
    err.clear();
    scannedAt = now();
    auto n = static_cast<int64_t>(repos.size());
    auto pinned = static_cast<int64_t>(merged.Pinned);
    if (unchanged) {
      deps.Logger.Info("projects.scan", "outcome", "unchanged", "n", n, "pinned", pinned, "ms",
                       msSince(start));
    } else if (auto saveErr = persistIndex()) {
      err = "save-failed";
      deps.Logger.Warn("projects.scan", "outcome", "save-failed", "err", saveErr);
    } else {
      deps.Logger.Info("projects.scan", "outcome", "succeeded", "n", n, "pinned", pinned, "ms",
                       msSince(start));
    }
    publish();
    sweepStats(!unchanged || force);
    if (scanAgain) {
      scanAgain = false;
      startScan(force);
    }
  }

  // ---- requests ------------------------------------------------------------

  void scanIfStale(std::chrono::nanoseconds maxAge) {
    if (scanning) return;
    if (stale || scannedAt.IsZero() || now().Sub(scannedAt) >= maxAge) startScan(stale);
  }

  void addRoot(const std::string& path) {
    if (path.empty() || containsPath(roots, path)) return;
    roots.push_back(path);
    (void)persistIndex();
    deps.Logger.Info("projects.add", "what", "root", "outcome", "succeeded");
    publish();
  }

  void addRepo(const std::string& path) {
    for (const Repo& r : repos) {
      if (samePath(r.Path, path)) return;
    }
    Repo entry = inspect(path);
    entry.Path = path;
    entry.Name = base::BaseName(path);
    if (!isGitRepo(path)) {
      std::string top = GitToplevel(path);
      if (!top.empty()) {
        Repo enclosing = inspect(top);
        entry.Branch = enclosing.Branch;
        entry.Remote = enclosing.Remote;
      }
    }
    repos.push_back(std::move(entry));
    (void)persistIndex();
    deps.Logger.Info("projects.add", "what", "repo", "outcome", "succeeded");
    publish();
    readStats({path}, nullptr);
  }

  // The Path of the catalogue entry naming path's folder, else path.
  std::string canonRepoPath(const std::string& path) const {
    for (const Repo& r : repos) {
      if (r.Path == path || samePath(r.Path, path)) return r.Path;
    }
    return path;
  }

  void hide(const std::string& path) {
    std::string canon = canonRepoPath(path);
    if (containsPath(hidden, canon)) return;
    hidden.push_back(std::move(canon));
    (void)persistIndex();
    deps.Logger.Info("projects.hide", "outcome", "succeeded");
    publish();
  }

  void unhide(const std::string& path) {
    auto removed = std::erase_if(hidden, [&](const std::string& h) { return samePath(h, path); });
    if (removed == 0) return;
    (void)persistIndex();
    deps.Logger.Info("projects.unhide", "outcome", "succeeded");
    publish();
  }

  // ---- status statistics ---------------------------------------------------

  void sweepStats(bool force) {
    if (statsRunning) {
      statsAgain = statsAgain || force;
      return;
    }
    base::Time t = now();
    if (!force && !statsAt.IsZero() && t.Sub(statsAt) < kStatsInterval) return;
    std::vector<std::string> paths;
    paths.reserve(repos.size());
    for (const Repo& r : repos) paths.push_back(r.Path);
    statsRunning = true;
    statsAt = t;
    readStats(std::move(paths), [this] {
      statsRunning = false;
      if (statsAgain) {
        statsAgain = false;
        sweepStats(true);
      }
    });
  }

  void readStats(std::vector<std::string> paths, Cmd done) {
    if (paths.empty()) {
      if (done) done();
      return;
    }
    std::string bin = deps.GitBinary ? deps.GitBinary() : std::string();
    if (bin.empty()) bin = "git";
    std::weak_ptr<Impl> weak = weak_from_this();
    go([weak, ctx = life, bin = std::move(bin), paths = std::move(paths), done = std::move(done),
        hooks = deps.Test, logger = deps.Logger]() mutable {
      auto start = Steady::now();
      auto batch = std::make_shared<Batch>();
      auto handOver = [weak](std::map<std::string, RepoStat> readings, bool final, Cmd done) {
        if (auto self = weak.lock()) {
          self->enqueue([self = self.get(), readings = std::move(readings), final,
                         done = std::move(done)] { self->applyStats(readings, final, done); });
        }
      };

      // The flush ticker.
      std::mutex tickMu;
      std::condition_variable tickCv;
      bool stopTick = false;
      std::thread ticker([&] {
        std::unique_lock lock(tickMu);
        while (!tickCv.wait_for(lock, kStatsFlush, [&] { return stopTick; })) {
          auto readings = batch->take();
          if (!readings.empty()) handOver(std::move(readings), false, nullptr);
        }
      });

      std::atomic<size_t> next{0};
      auto worker = [&] {
        for (size_t i = next++; i < paths.size(); i = next++) {
          if (ctx.Done()) return;
          const std::string& path = paths[i];
          if (hooks.statBegin) hooks.statBegin(path);
          auto [statCtx, cancel] = base::WithTimeout(ctx, kStatTimeout);
          auto reading =
              hooks.readStat ? hooks.readStat(statCtx, bin, path) : statOf(statCtx, bin, path);
          cancel();
          if (hooks.statEnd) hooks.statEnd(path);
          if (!reading) continue;
          std::lock_guard lock(batch->mu);
          batch->pending[path] = *reading;
          ++batch->read;
          if (reading->Dirty > 0) ++batch->dirty;
          if (reading->Behind > 0) ++batch->behind;
        }
      };
      size_t n = std::min<size_t>(paths.size(), kStatsWorkers);
      std::vector<std::thread> workers;
      workers.reserve(n);
      for (size_t i = 0; i < n; ++i) workers.emplace_back(worker);
      for (auto& w : workers) w.join();
      {
        std::lock_guard lock(tickMu);
        stopTick = true;
      }
      tickCv.notify_all();
      ticker.join();

      int64_t read = 0, dirty = 0, behind = 0;
      {
        std::lock_guard lock(batch->mu);
        read = batch->read;
        dirty = batch->dirty;
        behind = batch->behind;
      }
      logger.Info("projects.stats", "outcome", "succeeded", "n", static_cast<int64_t>(paths.size()),
                  "read", read, "dirty", dirty, "behind", behind, "ms", msSince(start));
      handOver(batch->take(), true, std::move(done));
    });
  }

  void applyStats(const std::map<std::string, RepoStat>& readings, bool final, const Cmd& done) {
    if (!readings.empty()) {
      for (const auto& [path, reading] : readings) {
        auto it = stats.find(path);
        // Batches may arrive out of order: a reading never replaces a later one.
        if (it != stats.end() && it->second.Read > reading.Read) continue;
        stats[path] = reading;
      }
      publish();
    }
    if (deps.Test.batchApplied) deps.Test.batchApplied(final);
    if (final && done) done();
  }
};

std::shared_ptr<Service> Service::New(Deps deps) {
  auto impl = std::make_shared<Impl>();
  if (deps.Home.empty()) deps.Home = expandHome("~");
  if (deps.Home == "~") deps.Home.clear();
  impl->deps = std::move(deps);
  impl->cur.store(std::make_shared<const projects::Snapshot>());
  std::tie(impl->life, impl->endLife) = base::WithCancel(base::Context::Background());
  // The actor holds the state, not the Service: the Service's destructor
  // closes it.
  impl->actor = std::thread([raw = impl.get()] { raw->loop(); });
  return std::shared_ptr<Service>(new Service(std::move(impl)));
}

Service::~Service() {
  impl_->close();
}

void Service::Restore() {
  std::promise<void> ran;
  auto finished = ran.get_future();
  auto cmd = [impl = impl_.get(), ran = std::make_shared<std::promise<void>>(std::move(ran))] {
    impl->restore();
    ran->set_value();
  };
  if (!impl_->enqueue(std::move(cmd))) return;
  finished.wait();
}

std::shared_ptr<const projects::Snapshot> Service::Snapshot() const {
  return impl_->cur.load();
}

void Service::Subscribe(std::function<void(const std::shared_ptr<const projects::Snapshot>&)> fn) {
  if (!fn) return;
  std::lock_guard lock(impl_->subMu);
  impl_->subs.push_back(std::move(fn));
}

void Service::Scan() {
  impl_->enqueue([impl = impl_.get()] { impl->startScan(true); });
}

void Service::ScanIfStale(std::chrono::nanoseconds maxAge) {
  impl_->enqueue([impl = impl_.get(), maxAge] { impl->scanIfStale(maxAge); });
}

void Service::AddRoot(std::string_view path) {
  // A relative root would walk whatever folder the program runs in.
  std::string p = path.empty() ? std::string() : base::CleanPath(expandHome(path));
  if (!p.starts_with('/')) p.clear();
  impl_->enqueue([impl = impl_.get(), p] { impl->addRoot(p); });
  impl_->enqueue([impl = impl_.get()] { impl->startScan(true); });
}

void Service::AddRepo(std::string_view path) {
  if (path.empty()) return;
  impl_->enqueue([impl = impl_.get(), p = normPath(path)] { impl->addRepo(p); });
}

void Service::Hide(std::string_view path) {
  if (path.empty()) return;
  impl_->enqueue([impl = impl_.get(), p = normPath(path)] { impl->hide(p); });
}

void Service::Unhide(std::string_view path) {
  if (path.empty()) return;
  impl_->enqueue([impl = impl_.get(), p = normPath(path)] { impl->unhide(p); });
}

void Service::RefreshStats() {
  impl_->enqueue([impl = impl_.get()] { impl->sweepStats(false); });
}

void Service::Close() {
  impl_->close();
}

void Service::Barrier() {
  auto ran = std::make_shared<std::promise<void>>();
  auto finished = ran->get_future();
  if (!impl_->enqueue([ran] { ran->set_value(); })) return;
  finished.wait();
}

bool sameRepos(const std::vector<Repo>& a, const std::vector<Repo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Path != b[i].Path || a[i].Name != b[i].Name || a[i].Branch != b[i].Branch ||
        a[i].Remote != b[i].Remote || a[i].Mtime != b[i].Mtime) {
      return false;
    }
  }
  return true;
}

namespace {

// Whether a restored path is kept: absolute, and the first naming its folder.
bool keep(std::string_view path, std::unordered_set<std::string>& seen) {
  if (!path.starts_with('/')) return false;
  return seen.insert(normPath(path)).second;
}

}  // namespace

std::vector<std::string> validPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& p : paths) {
    if (out.size() >= kMaxRestored) break;
    if (keep(p, seen)) out.push_back(p);
  }
  return out;
}

std::vector<Repo> validRepos(const std::vector<Repo>& repos) {
  std::vector<Repo> out;
  std::unordered_set<std::string> seen;
  for (const Repo& r : repos) {
    if (out.size() >= kMaxRestored) break;
    if (!keep(r.Path, seen)) continue;
    Repo kept = r;
    // An index saved by an earlier version may hold a remote's password.
    kept.Remote = git::StripURLCredentials(kept.Remote);
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace larkspire::projects
