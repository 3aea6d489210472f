// The change review modal's side of a map of 100,000 changes: opening the
// modal and taking the map into App (the copy, the selection without the
// secrets and the file list's rows with their folder headers), without the
// service's own reading of the repository (bench_ai_review measures that).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/plain_ai_fake.h"

namespace {

namespace views = larkspire::views;
namespace service = larkspire::service;
namespace model = larkspire::model;
namespace base = larkspire::base;

// Answers every map request with the same map.
class MapAI : public views::PlainAI, public service::AIReviewAPI {
 public:
  explicit MapAI(int n) {
    for (int i = 0; i < n; ++i) {
      model::ChangeReview c;
      c.Dir = "pkg" + std::to_string(i / 50) + "/src";
      c.Path = c.Dir + "/file" + std::to_string(i) + (i % 97 == 0 ? ".env" : ".go");
      c.Additions = i % 40;
      c.Deletions = i % 7;
      if (i % 97 == 0) c.Risks = {"secret"};
      map_.Changes.push_back(std::move(c));
    }
    map_.Files = n;
  }
  base::Result<model::ChangeMap> ReviewMap(const base::Context&, std::string_view) override {
    return map_;
  }
  base::Result<std::string> ReviewFingerprint(const base::Context&, std::string_view,
                                              const std::vector<std::string>&) override {
    return std::string();
  }
  base::Result<model::AIScope> ReviewScope(const base::Context&, std::string_view,
                                           const std::vector<std::string>&) override {
    return model::AIScope{};
  }
  service::ChangeReviewRun ReviewChangesStream(const base::Context&, std::string_view,
                                               const std::vector<std::string>&,
                                               const service::AIEventFunc&) override {
    return {};
  }

 private:
  model::ChangeMap map_;
};

void BM_OpenReviewMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  views::FakeHost host;
  service::Services services;
  services.AI = std::make_shared<MapAI>(n);
  auto app = views::New(&host, "bench", false, true, services);
  model::Repo r;
  r.ID = r.Root = "/bench/repo";
  app->gitRepo = r;
  for (auto _ : state) {
    app->openReview();  // the work runs at once
    host.Drain();       // the completion takes the map
    benchmark::DoNotOptimize(app->reviewRows.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpenReviewMap)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
