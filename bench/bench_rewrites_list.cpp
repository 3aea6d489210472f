// The history rewrites dialog with a range diff of 5,000 entries: Git's
// output parsed into entries, the entries handed to the dialog (its list
// model reset once) and one paint of the entries list, which draws only the
// rows in view.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QListView>
#include <memory>
#include <string>

#include "git/range_diff.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/kit/theme.h"
#include "views/rewrites/widgets/rewrites_modal.h"

namespace {

namespace git = larkspire::git;
namespace model = larkspire::model;
namespace views = larkspire::views;

constexpr int kEntries = 5'000;

// Git's output for kEntries commit pairs: mostly "=", every tenth "!"
// followed by its indented patch lines.
const std::string& output() {
  static const std::string out = [] {
    std::string s;
    for (int i = 1; i <= kEntries; ++i) {
      const char* status = i % 10 == 0 ? "!" : "=";
      s += fmt::format("{}:  {:07x} {} {}:  {:07x} Change number {} of the rewritten branch\n", i,
                       i * 7919, status, i, i * 104729, i);
      if (i % 10 == 0) s += "    @@ Metadata\n    -    old line\n    +    new line\n";
    }
    return s;
  }();
  return out;
}

model::RangeDiff toModel(const git::RangeDiff& in) {
  model::RangeDiff out;
  out.OldRange = in.OldRange;
  out.NewRange = in.NewRange;
  out.Raw = in.Raw;
  out.Entries.reserve(in.Entries.size());
  for (const auto& e : in.Entries) {
    model::RangeDiffEntry m;
    m.Status = e.Status;
    m.OldIndex = e.OldIndex;
    m.NewIndex = e.NewIndex;
    m.OldHash = e.OldHash;
    m.NewHash = e.NewHash;
    m.Subject = e.Subject;
    m.Raw = e.Raw;
    out.Entries.push_back(std::move(m));
  }
  return out;
}

struct Window {
  views::FakeHost host;
  std::unique_ptr<views::App> app;
  std::unique_ptr<views::RewritesModal> modal;
  Window() {
    app = views::New(&host, "bench", false, true, {});
    model::Repo repo;
    repo.ID = repo.Root = "/bench/repo";
    app->gitRepo = repo;
    model::Rewrite r;
    r.ID = 1;
    r.Kind = "rebase";
    r.OldBase = r.NewBase = "1111111111111111111111111111111111111111";
    r.OldTip = "2222222222222222222222222222222222222222";
    r.NewTip = "3333333333333333333333333333333333333333";
    app->rewrites = {r};
    app->rewriteSelected = 0;
    app->rewriteDetailID = 1;
    app->rewritesOpen = true;
    modal = std::make_unique<views::RewritesModal>(*app);
    modal->setAttribute(Qt::WA_DontShowOnScreen);
    modal->resize(900, 480);
    modal->show();
    QApplication::processEvents();
  }
};

void BM_ParseRangeDiff(benchmark::State& state) {
  const std::string& out = output();
  for (auto _ : state) {
    git::RangeDiff parsed = git::ParseRangeDiff("a..b", "c..d", out);
    benchmark::DoNotOptimize(parsed.Entries.data());
  }
}

// A new range diff of 5,000 entries lands: the dialog's sync and one paint.
void BM_RangeDiffIntoList(benchmark::State& state) {
  Window w;
  const model::RangeDiff diff = toModel(git::ParseRangeDiff("a..b", "c..d", output()));
  if (diff.Entries.size() != size_t(kEntries)) state.SkipWithError("parse lost entries");
  for (auto _ : state) {
    state.PauseTiming();
    w.app->rewriteDetail = diff;
    w.app->rewriteDiffLoad.cancel();  // a new generation: the list resets
    w.app->rewriteEntrySelected = 0;
    state.ResumeTiming();
    w.modal->sync();
    QPixmap shot = w.modal->entries()->viewport()->grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
}

// Scrolling the 5,000 rows: a jump to the middle and one paint.
void BM_ListScroll(benchmark::State& state) {
  Window w;
  w.app->rewriteDetail = toModel(git::ParseRangeDiff("a..b", "c..d", output()));
  w.modal->sync();
  QListView* list = w.modal->entries();
  int row = 0;
  for (auto _ : state) {
    row = (row + 997) % kEntries;
    list->scrollTo(list->model()->index(row, 0));
    QPixmap shot = list->viewport()->grab();
    benchmark::DoNotOptimize(shot.cacheKey());
  }
}

BENCHMARK(BM_ParseRangeDiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeDiffIntoList)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScroll)->UseRealTime()->Unit(benchmark::kMillisecond);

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
