// The Tags dialog at 10,000 tags: a new list handed to the dialog (its rows
// reset once, one paint of the rows in view), a sync with the list
// unchanged (every redraw of the window), and one filter keystroke (the
// filter, the clamp, the dialog's sync and a paint).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/kit/theme.h"
#include "views/tags/widgets/tags_modal.h"

namespace {

namespace model = larkspire::model;
namespace views = larkspire::views;

constexpr int kTags = 10'000;

std::vector<model::Tag> manyTags() {
  std::vector<model::Tag> out;
  out.reserve(kTags);
  for (int i = 0; i < kTags; ++i) {
    model::Tag t;
    t.Name = fmt::format("v{}.{}.{}", i / 1000, (i / 10) % 100, i % 10);
    t.Target = fmt::format("{:040x}", i * 7919);
    t.Object = t.Target;
    t.Annotated = i % 3 == 0;
    t.Message = t.Annotated ? fmt::format("Release {}", t.Name) : "";
    t.Time = larkspire::base::Time::FromUnix(1700000000 + i * 60, 0);
    out.push_back(std::move(t));
  }
  return out;
}

struct Window {
  views::FakeHost host;
  std::unique_ptr<views::App> app;
  std::unique_ptr<views::TagsModal> modal;
  Window() {
    app = views::New(&host, "bench", false, true, {});
    model::Repo repo;
    repo.ID = repo.Root = "/bench/repo";
    app->gitRepo = repo;
    app->tagsOpen = true;
    modal = std::make_unique<views::TagsModal>(*app);
    modal->setAttribute(Qt::WA_DontShowOnScreen);
    modal->resize(620, 760);
    modal->show();
    QApplication::processEvents();
  }
};

void BM_FilterTagIndexes(benchmark::State& state) {
  const std::vector<model::Tag> tags = manyTags();
  for (auto _ : state) {
    std::vector<int> rows = views::filterTagIndexes(tags, "V9.9");
    benchmark::DoNotOptimize(rows.data());
  }
}

// A reload brings a list that differs: the rows reset, the selection and
// scroll are put back, and the rows in view are painted.
void BM_TagsSyncNewList(benchmark::State& state) {
  Window w;
  const std::vector<model::Tag> a = manyTags();
  std::vector<model::Tag> b = a;
  b.front().Name = "v-first";
  bool flip = false;
  w.app->gitTagSelected = 5000;
  for (auto _ : state) {
    state.PauseTiming();
    w.app->gitTags = flip ? a : b;
    flip = !flip;
    state.ResumeTiming();
    w.modal->sync();
    QPixmap shot = w.modal->list()->viewport()->grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
}

// A redraw with the same list: the common case of every window refresh.
void BM_TagsSyncUnchanged(benchmark::State& state) {
  Window w;
  w.app->gitTags = manyTags();
  w.app->gitTagSelected = 5000;
  w.modal->sync();
  for (auto _ : state) {
    w.modal->sync();
  }
}

// One keystroke in the filter, alternating between a narrow and a wide
// filter so that every round changes the rows.
void BM_TagsFilterKeystroke(benchmark::State& state) {
  Window w;
  w.app->gitTags = manyTags();
  w.app->gitTagSelected = 0;
  w.modal->sync();
  bool narrow = false;
  for (auto _ : state) {
    w.app->setTagSearch(narrow ? "v9.9" : "v9.");
    narrow = !narrow;
    w.modal->sync();
    QPixmap shot = w.modal->list()->viewport()->grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
}

}  // namespace

BENCHMARK(BM_FilterTagIndexes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagsSyncNewList)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagsSyncUnchanged)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagsFilterKeystroke)->UseRealTime()->Unit(benchmark::kMillisecond);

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
