// A long agent reply streaming into a real window, offscreen: 40 MiB in
// 4 KiB message chunks reach the AI rail (a draft's turn) or the rail and the
// explanation modal (an explanation's) as the agent's thread hands them over,
// one main-thread step per chunk: the events applied, the window synced, the
// event loop's turn with layout and paint. The counter "longest_ms" is the
// longest step, the stall a user would feel; "first_ms" the turn's first
// step, which also shows the busy rail and modal (and "first_sync_ms" its
// events and sync, before the event loop's turn); "mean_ms" the mean step,
// "sync_ms" and "loop_ms" the mean sync and event-loop turn within it.
// Replies come as prose with a line feed about every 80 bytes and as one
// line without any.
//
// BM_KeptReplyInTheWindow: 40 MiB in 4 KiB chunks, as reply text or as
// thoughts, reach the rail of a draft's turn with the commit bar below the
// workbench; then the turn ends and a reply stays as the suggestion, the
// whole 40 MiB of it, which the rail and the commit bar show until Use or
// Discard while the window goes on redrawing (its timers sync it several
// times a second). "during_ms" is the longest step while the turn streams,
// "end_ms" the step that ends the turn and first shows the suggestion,
// "after_ms" the longest of 60 later steps and "after_mean_ms" their mean.
// Goal: every step under 16 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/plain_ai_fake.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"

namespace {

namespace base = larkspire::base;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

constexpr size_t kChunk = 4 * 1024;

// One chunk of exactly kChunk bytes, with two- and three-byte characters,
// never split inside one.
std::string replyChunk(bool lines) {
  static const std::string words[] = {"the ", "parser ", "reads ", "é ",   "once ",
                                      "and ", "caches ", "行 ",    "its ", "tokens "};
  std::string s;
  size_t line = 0;
  for (size_t i = 0;; ++i) {
    const std::string& w = words[i % std::size(words)];
    if (s.size() + w.size() + 1 > kChunk) break;
    s += w;
    line += w.size();
    if (lines && line >= 80) {
      s += '\n';
      line = 0;
    }
  }
  s.resize(kChunk, '.');
  return s;
}

// A shown main window over a repository with the rail open beside the
// workbench: a draft's turn, or an explanation's with its modal open over it.
// With an agent offered and something staged, the commit bar shows the AI
// row too.
struct Window {
  explicit Window(bool explanation, bool offered = false)
      : app(views::New(&host, "bench", false, true, services(offered))) {
    views::FrameworkFixture::settings(*app).Motion = "off";
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/r";
    repo.Name = "r";
    app->gitRepo = repo;
    if (offered) {
      // A repository, not a plain folder: the workbench shows its commit bar.
      app->gitRepo->GitDir = "/r/.git";
      app->gitRepo->Branch = "main";
      model::Worktree st;
      st.Staged = 1;
      app->gitStatus = st;
    }
    app->aiRailOpen = true;
    app->aiOpen = explanation;
    view.resize(1600, 900);
    view.show();
    settle();
  }

  // Runs what is posted, syncs the window, then lets the event loop lay out
  // and paint what the sync changed, as a real step does: what a sync leaves
  // posted would otherwise land in the next timed step.
  void settle() {
    while (host.Drain() > 0) {
    }
    view.sync();
    QApplication::processEvents();
  }

  // A new turn, as starting a draft or an explanation sets it: the turn's
  // run hands the agent's side its emit (here "hand": Qt takes the word),
  // and its events reach the rail.
  views::Stream<model::AIEvent>::Emit beginTurn() {
    app->aiStreamChunks.clear();
    app->aiStream.clear();
    app->aiStreamJoined = 0;
    app->aiStreamDirty = false;
    app->aiBusy = true;
    views::Stream<model::AIEvent>::Emit hand;
    app->aiRun.start(
        *app, "ai.rail-draft", views::TaskKind::Normal, {},
        [&hand](const base::Context&, const views::Stream<model::AIEvent>::Emit& e) {
          hand = e;
          return base::Err();
        },
        [this](model::AIEvent e) { app->applyAIEvent(e); }, {});
    return hand;
  }

  // The draft's completion: the turn's state goes, the reply stays as the
  // suggestion.
  void endTurn(std::string suggestion) {
    app->aiBusy = false;
    app->aiStatus.clear();
    app->aiStreamChunks.clear();
    app->aiStream.clear();
    app->aiStreamJoined = 0;
    app->aiStreamDirty = false;
    app->aiPreview = std::move(suggestion);
    ++app->aiPreviewRevision;
  }

  static service::Services services(bool offered) {
    service::Services s;
    if (offered) s.AI = std::make_shared<views::PlainAI>();
    return s;
  }

  views::FakeHost host;
  std::unique_ptr<views::App> app;
  views::WindowView view{*app};
};

void BM_LongReplyInTheWindow(benchmark::State& state) {
  const auto total = static_cast<size_t>(state.range(0));
  const bool lines = state.range(1) != 0;
  const bool explanation = state.range(2) != 0;
  const model::AIEvent event{
      .Kind = "message", .Text = replyChunk(lines), .Title = {}, .Status = {}};
  Window w(explanation);
  // One chunk of a turn before the timed ones: what the process pays once
  // (the fonts of the reply's scripts, the first layout of the busy rail and
  // modal) is not a cost of streaming.
  {
    const auto hand = w.beginTurn();
    hand(event);
    w.settle();
  }
  double longest = 0;
  double first = 0;
  double firstSync = 0;
  double sum = 0;
  int64_t steps = 0;
  double syncMs = 0;
  double loopMs = 0;
  for (auto _ : state) {
    const auto hand = w.beginTurn();
    w.host.Drain();  // the run's completion: the agent's side keeps handing over
    for (size_t sent = 0; sent < total; sent += kChunk) {
      const auto start = std::chrono::steady_clock::now();
      hand(event);      // the agent's thread
      w.host.RunOne();  // the posted step
      const auto t1 = std::chrono::steady_clock::now();
      w.view.sync();
      const auto t2 = std::chrono::steady_clock::now();
      QApplication::processEvents();
      const auto t3 = std::chrono::steady_clock::now();
      syncMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
      loopMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
      const double ms = std::chrono::duration<double, std::milli>(t3 - start).count();
      longest = std::max(longest, ms);
      if (steps == 0) {
        first = ms;
        firstSync = std::chrono::duration<double, std::milli>(t2 - start).count();
      }
      sum += ms;
      ++steps;
    }
    if (w.app->aiStreamText().size() != total) {
      state.SkipWithError("the reply did not arrive whole");
      break;
    }
  }
  const double n = std::max<double>(1, static_cast<double>(steps));
  state.counters["longest_ms"] = longest;
  state.counters["first_ms"] = first;
  state.counters["first_sync_ms"] = firstSync;
  state.counters["mean_ms"] = sum / n;
  state.counters["sync_ms"] = syncMs / n;
  state.counters["loop_ms"] = loopMs / n;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}
BENCHMARK(BM_LongReplyInTheWindow)
    ->ArgNames({"bytes", "lines", "modal"})
    ->Args({40 << 20, 1, 0})
    ->Args({40 << 20, 0, 0})
    ->Args({40 << 20, 1, 1})
    ->Args({40 << 20, 0, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_KeptReplyInTheWindow(benchmark::State& state) {
  constexpr int kAfterSteps = 60;
  const auto total = static_cast<size_t>(state.range(0));
  const bool thoughts = state.range(1) != 0;
  const model::AIEvent event{.Kind = thoughts ? "thought" : "message",
                             .Text = replyChunk(true),
                             .Title = {},
                             .Status = {}};
  Window w(false, true);
  // One chunk of a turn and its end before the timed ones.
  {
    const auto hand = w.beginTurn();
    hand(event);
    w.settle();
    w.endTurn({});
    w.settle();
  }
  double during = 0, end = 0, after = 0, afterSum = 0;
  for (auto _ : state) {
    const auto hand = w.beginTurn();
    w.host.Drain();  // the run's completion: the agent's side keeps handing over
    std::string reply;
    if (!thoughts) reply.reserve(total);
    for (size_t sent = 0; sent < total; sent += kChunk) {
      const auto start = std::chrono::steady_clock::now();
      hand(event);      // the agent's thread
      w.host.RunOne();  // the posted step
      w.view.sync();
      QApplication::processEvents();
      during = std::max(during, msSince(start));
      if (!thoughts) reply += event.Text;
    }
    auto start = std::chrono::steady_clock::now();
    w.endTurn(std::move(reply));
    w.settle();
    end = msSince(start);
    for (int i = 0; i < kAfterSteps; ++i) {
      start = std::chrono::steady_clock::now();
      w.settle();
      const double ms = msSince(start);
      after = std::max(after, ms);
      afterSum += ms;
    }
  }
  state.counters["during_ms"] = during;
  state.counters["end_ms"] = end;
  state.counters["after_ms"] = after;
  state.counters["after_mean_ms"] =
      afterSum / std::max<double>(1, static_cast<double>(state.iterations()) * kAfterSteps);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}
BENCHMARK(BM_KeptReplyInTheWindow)
    ->ArgNames({"bytes", "thoughts"})
    ->Args({40 << 20, 0})
    ->Args({40 << 20, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// BM_UseLongReply: a suggestion of the given size, one line without a line
// feed or as prose lines, goes into the commit-message box with Use; the
// counter "use_ms" is the step from the click to the window laid out and
// painted with the new message, "after_ms" the longest of 20 later steps.
void BM_UseLongReply(benchmark::State& state) {
  constexpr int kAfterSteps = 20;
  const auto total = static_cast<size_t>(state.range(0));
  const bool lines = state.range(1) != 0;
  std::string reply;
  while (reply.size() < total) reply += replyChunk(lines);
  reply.resize(total, '.');
  Window w(false, true);
  double use = 0, after = 0;
  for (auto _ : state) {
    w.app->gitCommitMessage.clear();
    w.endTurn(reply);
    w.settle();
    const auto start = std::chrono::steady_clock::now();
    w.app->useAISuggestion();
    w.settle();
    use = std::max(use, msSince(start));
    for (int i = 0; i < kAfterSteps; ++i) {
      const auto step = std::chrono::steady_clock::now();
      w.settle();
      after = std::max(after, msSince(step));
    }
    if (w.app->gitCommitMessage.empty()) {
      state.SkipWithError("Use wrote nothing into the message box");
      break;
    }
  }
  state.counters["use_ms"] = use;
  state.counters["after_ms"] = after;
}
BENCHMARK(BM_UseLongReply)
    ->ArgNames({"bytes", "lines"})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
