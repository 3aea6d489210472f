// The command palette per keystroke: the table of about seventy commands
// built from a window with a repository open, matched and laid out for a
// query, in English and in Chinese (pinyin and Han queries), as every frame
// of the open palette does. A frame has about 16 ms; this must come well
// under it.

#include <benchmark/benchmark.h>

#include <memory>

#include "locales/application.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;
namespace locales = larkspire::locales;

std::string benchLocale = "en";
std::string localeNow() {
  return benchLocale;
}

const char* const kQueries[] = {"", "push", "branch", "tj", "fenzhi", "提交"};

void BM_PaletteFrame(benchmark::State& state) {
  benchLocale = state.range(0) != 0 ? "zh-Hans" : "en";
  locales::SetLocaleProvider(&localeNow);
  views::FakeWindowHost host;
  auto app = views::New(&host, "bench", false, true, {});
  model::Repo repo;
  repo.ID = repo.Root = "/home/me/src/larkspire";
  app->gitRepo = repo;
  app->gitStatus = model::Worktree{};
  for (int i = 0; i < 8; ++i) {
    views::FrameworkFixture::recent(*app).push_back(
        {"/home/me/src/r" + std::to_string(i), "r" + std::to_string(i), "", {}});
  }
  views::FrameworkFixture::settings(*app).General.PaletteRecent = {"Push", "推送", "History",
                                                                   "历史", "Fetch"};
  app->paletteQuery = kQueries[state.range(1)];
  size_t rows = 0;
  for (auto _ : state) {
    app->layoutPalette();
    rows = app->paletteRows.size();
    benchmark::DoNotOptimize(app->paletteRows.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel(std::string(state.range(0) != 0 ? "zh " : "en ") + "\"" +
                 kQueries[state.range(1)] + "\"");
  locales::SetLocaleProvider(nullptr);
}
BENCHMARK(BM_PaletteFrame)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->ArgNames({"zh", "query"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
