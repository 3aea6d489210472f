// The commit detail of a commit touching 5,000 files and 200,000 lines:
// the Git service's read of it, the rows built from it, the two together
// beside `git show` collected the same way, and the detail pane's sync and
// first paint, offscreen; and the pane of a commit carrying 2,002 refs.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "spawn_loop.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/history/commit_detail.h"
#include "views/history/widgets/commit_detail_pane.h"
#include "views/kit/theme.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

constexpr int kFiles = 5'000;
constexpr int kLinesPerFile = 20;  // each replaced: 40 patch lines a file, 200,000 in all

// A repository whose last commit rewrites a word in every line of 5,000
// files; made once per run in a scratch folder.
struct DetailRepo {
  std::optional<bench::ScratchDir> Scratch;
  std::shared_ptr<service::Git> Service;
  std::string Dir;
  std::string ID;
  std::string Hash;
  std::string Error;
};

bool runGit(const std::string& dir, const std::string& args) {
  return std::system(fmt::format("git -C '{}' {} >/dev/null", dir, args).c_str()) == 0;
}

void writeFiles(const std::string& dir, const char* word) {
  for (int f = 0; f < kFiles; ++f) {
    const std::filesystem::path path =
        std::filesystem::path(dir) / fmt::format("src/m{:02}/file{:04}.cpp", f % 50, f);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    for (int l = 0; l < kLinesPerFile; ++l) {
      out << fmt::format("  total += compute(value{}, {}, \"{} label\");\n", l, f, word);
    }
  }
}

// Isolates Git's configuration and gives made a scratch folder; false, with
// made.Error set, when there is none.
template <class Made>
bool takeScratch(Made& made) {
  bench::IsolateGitConfig();
  auto scratch = bench::ScratchDir::Create();
  if (!scratch) {
    made.Error = "scratch folder: " + scratch.error().what();
    return false;
  }
  made.Scratch.emplace(std::move(*scratch));
  return true;
}

const DetailRepo& detailRepo() {
  static const DetailRepo repo = [] {
    DetailRepo r;
    if (!takeScratch(r)) return r;
    const std::string dir = r.Scratch->Path() + "/repo";
    r.Dir = dir;
    writeFiles(dir, "old");
    // No automatic gc behind the commits: it would repack while the
    // benchmarks run. One gc at the end packs what they read, as a
    // repository of this size would be.
    if (!runGit(dir, "init -q -b main") || !runGit(dir, "config gc.auto 0") ||
        !runGit(dir, "config maintenance.auto false") || !runGit(dir, "add -A") ||
        !runGit(dir, "-c user.name=B -c user.email=b@example.com commit -q -m base")) {
      r.Error = "could not make the base commit";
      return r;
    }
    writeFiles(dir, "new");
    if (!runGit(dir, "add -A") ||
        !runGit(dir, "-c user.name=B -c user.email=b@example.com commit -q -m rewrite") ||
        !runGit(dir, "gc -q")) {
      r.Error = "could not make the large commit";
      return r;
    }
    r.Service = service::Git::NewGit(nullptr, nullptr, {});
    auto opened = r.Service->Open(base::Context::Background(), dir);
    if (!opened) {
      r.Error = "open: " + opened.error().what();
      return r;
    }
    r.ID = opened->ID;
    r.Hash = "HEAD";
    return r;
  }();
  return repo;
}

std::optional<model::CommitDetail> readDetail(benchmark::State& state) {
  const DetailRepo& repo = detailRepo();
  if (!repo.Error.empty()) {
    state.SkipWithError(repo.Error.c_str());
    return std::nullopt;
  }
  auto detail =
      repo.Service->CommitDetailWhitespace(base::Context::Background(), repo.ID, repo.Hash, false);
  if (!detail) {
    state.SkipWithError(detail.error().what().c_str());
    return std::nullopt;
  }
  return std::move(*detail);
}

void BM_ServiceCommitDetail(benchmark::State& state) {
  const DetailRepo& repo = detailRepo();
  if (!repo.Error.empty()) {
    state.SkipWithError(repo.Error.c_str());
    return;
  }
  for (auto _ : state) {
    auto detail = repo.Service->CommitDetailWhitespace(base::Context::Background(), repo.ID,
                                                       repo.Hash, false);
    if (!detail) {
      state.SkipWithError(detail.error().what().c_str());
      return;
    }
    benchmark::DoNotOptimize(detail->Diffs.data());
  }
}
BENCHMARK(BM_ServiceCommitDetail)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same patch from git alone: one `git show` with the service's
// arguments, its output thrown away by the shell.
void BM_RawGitShow(benchmark::State& state) {
  const DetailRepo& repo = detailRepo();
  if (!repo.Error.empty()) {
    state.SkipWithError(repo.Error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!runGit(repo.Dir,
                "show --format= --patch --no-color --no-ext-diff --no-textconv "
                "--find-renames HEAD --")) {
      state.SkipWithError("git show failed");
      return;
    }
  }
}
BENCHMARK(BM_RawGitShow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same patch spawned bare with its output collected through a pipe, as
// the service reads it: the floor of the service's read.
void BM_RawGitShowCollected(benchmark::State& state) {
  const DetailRepo& repo = detailRepo();
  if (!repo.Error.empty()) {
    state.SkipWithError(repo.Error.c_str());
    return;
  }
  auto git = base::LookPath("git");
  if (!git) {
    state.SkipWithError(git.error().what().c_str());
    return;
  }
  base::ProcessSpec spec;
  spec.Path = *git;
  spec.Args = {"git",        "show",           "--format=",     "--patch",
               "--no-color", "--no-ext-diff",  "--no-textconv", "--find-renames",
               "-m",         "--first-parent", "HEAD",          "--"};
  spec.Env = base::Environ();
  spec.Dir = repo.Dir;
  bench::TimeBareSpawn(state, spec);
}
BENCHMARK(BM_RawGitShowCollected)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a click on the commit costs off the main thread: the service's read
// and the pane's rows built from it.
void BM_CommitDetailWithRows(benchmark::State& state) {
  const DetailRepo& repo = detailRepo();
  if (!repo.Error.empty()) {
    state.SkipWithError(repo.Error.c_str());
    return;
  }
  size_t rows = 0;
  for (auto _ : state) {
    auto detail = repo.Service->CommitDetailWhitespace(base::Context::Background(), repo.ID,
                                                       repo.Hash, false);
    if (!detail) {
      state.SkipWithError(detail.error().what().c_str());
      return;
    }
    rows = views::buildCommitDetailRows(*detail).size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CommitDetailWithRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildCommitDetailRows(benchmark::State& state) {
  const std::optional<model::CommitDetail> detail = readDetail(state);
  if (!detail) return;
  for (auto _ : state) {
    auto rows = views::buildCommitDetailRows(*detail);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(views::buildCommitDetailRows(*detail).size());
}
BENCHMARK(BM_BuildCommitDetailRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pane synced with the part and painted once into image.
void syncAndPaint(views::CommitDetailPane& pane, QImage& image) {
  pane.sync();
  QApplication::processEvents();
  pane.render(&image);
  benchmark::DoNotOptimize(image.bits());
}

// A new pane (made untimed) synced with the detail and its rows and painted
// once into an image of the viewer's size: the rows applied to the model,
// the row width measured from the widest texts, the first rows laid out and
// the visible ones painted with the word spans of their hunks.
void BM_CommitDetailPaneFirstPaint(benchmark::State& state) {
  const std::optional<model::CommitDetail> detail = readDetail(state);
  if (!detail) return;
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  app->gitCommitDetail = *detail;
  // The rows and their widest texts come with the load, off the main thread.
  app->gitCommitRows = views::buildCommitDetailRows(*detail);
  app->gitCommitWidest = views::commitWidestRowTexts(*detail);
  app->gitCommitWidestKey = detail->Hash;
  QImage image(760, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    ++app->gitCommitRowsRevision;
    app->gitCommitWidthKey.clear();
    auto pane = std::make_unique<views::CommitDetailPane>(*app);
    pane->resize(image.size());
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->show();
    state.ResumeTiming();
    syncAndPaint(*pane, image);
    state.PauseTiming();
    pane.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CommitDetailPaneFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

// A commit carrying 2,002 refs (HEAD, main and 2,000 tags), read once from
// the Git service: what the window does after git's answer, the rows built,
// a new pane synced and painted once, within a frame.
struct ManyRefsDetail {
  std::optional<bench::ScratchDir> Scratch;
  std::optional<model::CommitDetail> Detail;
  std::string Error;
};

const ManyRefsDetail& manyRefsDetail() {
  static const ManyRefsDetail made = [] {
    ManyRefsDetail r;
    if (!takeScratch(r)) return r;
    const std::string dir = r.Scratch->Path() + "/refs";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/a.txt") << "a\n";
    if (!runGit(dir, "init -q -b main") || !runGit(dir, "add -A") ||
        !runGit(dir, "-c user.name=B -c user.email=b@example.com commit -q -m tip")) {
      r.Error = "could not make the commit";
      return r;
    }
    const std::string updates = dir + "/updates";
    {
      std::ofstream out(updates);
      for (int i = 0; i < 2000; ++i) out << fmt::format("create refs/tags/t{:04} HEAD\n", i);
    }
    if (!runGit(dir, fmt::format("update-ref --stdin < '{}'", updates))) {
      r.Error = "could not make the refs";
      return r;
    }
    auto git = service::Git::NewGit(nullptr, nullptr, {});
    auto opened = git->Open(base::Context::Background(), dir);
    if (!opened) {
      r.Error = "open: " + opened.error().what();
      return r;
    }
    auto detail =
        git->CommitDetailWhitespace(base::Context::Background(), opened->ID, "HEAD", false);
    if (!detail) {
      r.Error = detail.error().what();
      return r;
    }
    r.Detail = std::move(*detail);
    return r;
  }();
  return made;
}

void BM_CommitDetailManyRefs(benchmark::State& state) {
  const ManyRefsDetail& made = manyRefsDetail();
  if (!made.Error.empty()) {
    state.SkipWithError(made.Error.c_str());
    return;
  }
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  QImage image(760, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto pane = std::make_unique<views::CommitDetailPane>(*app);
    pane->resize(image.size());
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->show();
    state.ResumeTiming();
    app->gitCommitDetail = *made.Detail;
    app->gitCommitRows = views::buildCommitDetailRows(*made.Detail);
    ++app->gitCommitRowsRevision;
    syncAndPaint(*pane, image);
    state.PauseTiming();
    pane.reset();
    state.ResumeTiming();
  }
  state.counters["refs"] = static_cast<double>(made.Detail->Refs.size());
}
BENCHMARK(BM_CommitDetailManyRefs)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  views::prepareApplication();
  QApplication qapp(argc, argv);
  views::setApplicationFont();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
