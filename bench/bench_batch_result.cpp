// The "Batch result" dialog's first paint, offscreen: a new outcome lands,
// the dialog opens (its rows built from the outcome) and its panel is drawn
// once. Half the paths failed with one of four reasons and half are done;
// the last benchmark gives every failed path a reason of its own, the most
// groups an outcome can have. Argument: the number of paths.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <memory>
#include <string>

#include "views/app.h"
#include "views/batch/widgets/batch_modal.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_batch_result";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    views::prepareApplication();
    auto* a = new QApplication(argc, argv);
    views::setApplicationFont();
    return a;
  }();
  return *app;
}

model::BatchOutcome outcome(int paths, bool distinctReasons) {
  model::BatchOutcome o;
  o.RepoID = "/home/ada/src/larkspire";
  o.Action = "stage";
  for (int i = 0; i < paths; ++i) {
    std::string path =
        "src/module" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".cpp";
    if (i % 2 == 0) {
      o.Succeeded.push_back(std::move(path));
      continue;
    }
    o.FailureReasons[path] =
        distinctReasons ? "error: could not add " + path + ": permission denied"
                        : "fatal: Unable to create '/home/ada/src/larkspire/.git/index.lock': "
                          "File exists. (reason " +
                              std::to_string(i % 4) + ")";
    o.Failed.push_back(std::move(path));
  }
  o.Locked = true;
  return o;
}

struct Window {
  Window() {
    views::FrameworkFixture::settings(*app).Motion = "off";
    model::Repo repo;
    repo.ID = repo.Root = "/home/ada/src/larkspire";
    repo.Name = "larkspire";
    app->gitRepo = repo;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    view.sync();
    QApplication::processEvents();
  }
  QApplication& qapp = application();  // before any widget
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  views::WindowView view{*app};
};

void firstPaint(benchmark::State& state, bool distinctReasons) {
  Window w;
  const model::BatchOutcome o = outcome(static_cast<int>(state.range(0)), distinctReasons);
  for (auto _ : state) {
    state.PauseTiming();
    w.app->views::FrameworkPart::closeBatchDetails();  // the dialog closed, no redraw
    w.view.sync();
    model::BatchOutcome copy = o;
    state.ResumeTiming();
    // As the batch report does: the outcome replaced, the dialog opened.
    views::FrameworkFixture::putBatchOutcome(*w.app, std::move(copy));
    w.app->openBatchDetails();
    w.view.sync();
    QWidget* panel = w.view.dialogs().panel(views::kBatchDetailsDialog);
    if (!panel) {
      state.SkipWithError("the dialog did not open");
      return;
    }
    QPixmap drawn = panel->grab();
    benchmark::DoNotOptimize(drawn);
    auto* modal = panel->findChild<views::BatchModal*>("batchModal");
    if (!modal || modal->rows().size() < static_cast<size_t>(state.range(0))) {
      state.SkipWithError("the dialog did not list every path");
      return;
    }
  }
  state.counters["paths"] = static_cast<double>(state.range(0));
}

// The rows alone: the sections grouped by reason and flattened, without Qt.
void BM_BatchRows(benchmark::State& state) {
  const model::BatchOutcome o = outcome(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    auto rows = views::batchRows(views::batchSections(o), 110);
    benchmark::DoNotOptimize(rows);
  }
}

void BM_BatchResultFirstPaint(benchmark::State& state) {
  firstPaint(state, false);
}

void BM_BatchResultFirstPaintDistinctReasons(benchmark::State& state) {
  firstPaint(state, true);
}

}  // namespace

BENCHMARK(BM_BatchRows)
    ->ArgsProduct({{100'000}, {0, 1}})
    ->ArgNames({"paths", "distinct"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchResultFirstPaint)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchResultFirstPaintDistinctReasons)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
