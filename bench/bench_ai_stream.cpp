// An agent's reply of 100,000 message chunks in one turn: the whole draft
// road with the events handed to the main thread (one step takes every
// waiting event) and the rail's text joined once at the end, and a reader
// thread pushing chunks while the main thread takes them and joins the text
// after every take, as a sync of the rail does. The counter "syncs" is how
// many main-thread steps the chunks needed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

#include "views/app.h"
#include "views/framework/fake_host.h"

namespace {

namespace views = larkspire::views;
namespace service = larkspire::service;
namespace model = larkspire::model;
namespace base = larkspire::base;

model::AIEvent chunk(int i) {
  return {
      .Kind = "message", .Text = "tok" + std::to_string(i % 1000) + " ", .Title = {}, .Status = {}};
}

// Streams n chunks, then answers with a short message.
class StreamingAI : public service::AIAPI, public service::AIStreamAPI {
 public:
  explicit StreamingAI(int n) : n_(n) {}
  bool Configured() override { return true; }
  model::CommitMessageDraft GenerateCommitMessageStream(const base::Context&, std::string_view,
                                                        const service::AIEventFunc& on) override {
    for (int i = 0; i < n_; ++i) on(chunk(i));
    return {.Message = "feat: streamed", .Files = 1, .Err = {}};
  }
  model::DiffExplanation ExplainDiffStream(const base::Context&, const model::DiffRequest&,
                                           std::string_view, const service::AIEventFunc&) override {
    return {};
  }
  model::CommitMessageDraft GenerateCommitMessage(const base::Context&, std::string_view) override {
    return {};
  }
  base::Result<model::AIScope> PrepareCommitMessage(const base::Context&,
                                                    std::string_view) override {
    return model::AIScope{};
  }
  model::DiffExplanation ExplainDiff(const base::Context&, const model::DiffRequest&,
                                     std::string_view) override {
    return {};
  }
  base::Err Authenticate(const base::Context&, std::string_view, const std::vector<std::string>&,
                         std::string_view) override {
    return {};
  }
  base::Result<model::AgentProbe> Probe(const base::Context&, std::string_view,
                                        const std::vector<std::string>&) override {
    return model::AgentProbe{};
  }
  std::vector<model::AgentCandidate> DetectAgents() override { return {}; }
  std::map<std::string, bool> SecretStatus(std::string_view,
                                           const std::vector<std::string>&) override {
    return {};
  }
  base::Err SetEnvSecret(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  base::Err DeleteEnvSecret(std::string_view, std::string_view) override { return {}; }

 private:
  int n_;
};

std::unique_ptr<views::App> appWith(views::FakeHost& host, int n) {
  service::Services services;
  services.AI = std::make_shared<StreamingAI>(n);
  auto app = views::New(&host, "bench", false, true, services);
  model::Repo r;
  r.ID = r.Root = "/bench/repo";
  app->gitRepo = r;
  model::Worktree st;
  st.Staged = 1;
  app->gitStatus = st;
  return app;
}

// The draft road: 100,000 events, one hand-over, the suggestion.
void BM_DraftTurn(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  views::FakeHost host;
  auto app = appWith(host, n);
  for (auto _ : state) {
    app->generateAISuggestion();  // the work runs at once and streams every chunk
    host.RunOne();                // the one posted step: every event applied
    benchmark::DoNotOptimize(app->aiStreamText().size());
    host.Drain();  // the completion
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DraftTurn)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A reader thread against the main thread, which joins the text after
// every take as the rail's sync does.
void BM_EventsAndSyncs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  views::FakeHost host;
  auto app = appWith(host, n);
  int64_t syncs = 0;
  for (auto _ : state) {
    app->aiStreamChunks.clear();
    app->aiStream.clear();
    app->aiStreamJoined = 0;
    app->aiBusy = true;
    // A turn's run whose emit the reader thread calls; each posted step
    // hands the waiting events over.
    views::Stream<model::AIEvent> run;
    views::Stream<model::AIEvent>::Emit emit;
    size_t taken = 0;
    run.start(
        *app, "ai.rail-draft", views::TaskKind::Normal, {},
        [&emit](const base::Context&, const views::Stream<model::AIEvent>::Emit& e) {
          emit = e;
          return base::Err();
        },
        [&](model::AIEvent e) {
          app->applyAIEvent(e);
          ++taken;
        },
        {});
    host.Drain();  // the run's completion: the reader keeps handing over
    std::thread reader([&] {
      for (int i = 0; i < n; ++i) emit(chunk(i));
    });
    while (taken < static_cast<size_t>(n)) {
      const size_t before = taken;
      if (!host.RunOne()) {
        std::this_thread::yield();
        continue;
      }
      if (taken == before) continue;
      benchmark::DoNotOptimize(app->aiStreamText().size());
      ++syncs;
    }
    reader.join();
  }
  state.counters["syncs"] =
      benchmark::Counter(static_cast<double>(syncs), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EventsAndSyncs)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
