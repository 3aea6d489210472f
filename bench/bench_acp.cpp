// The agent client under a long streamed reply: one prompt turn of 100,000
// message chunks of 100 bytes (10 MB of text) from an agent that writes as
// fast as its pipe takes it. The agent is this program started again with
// --flood-agent: a small writer that answers initialize, session/new and
// session/prompt, so the measurement is the client's reading, parsing and
// gathering, not a scripting runtime's writing. Reports messages per second
// and the peak memory of the process next to the reply's size.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "acp/client.h"
#include "base/json.h"

namespace {

namespace acp = larkspire::acp;
namespace base = larkspire::base;
using Json = base::json::Json;

constexpr int kChunks = 100'000;
constexpr size_t kChunkBytes = 100;

std::string self;

void reply(const Json& id, Json result) {
  std::string line = base::json::Dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The agent side: a few fixed answers and one long stream of chunks.
int floodAgent() {
  std::string chunk(kChunkBytes, 'z');
  for (std::string line; std::getline(std::cin, line);) {
    auto msg = base::json::Parse(line);
    if (!msg || !msg->is_object() || !msg->contains("id")) continue;
    std::string method = msg->value("method", "");
    Json id = (*msg)["id"];
    if (method == "initialize") {
      reply(id, {{"protocolVersion", 1}, {"agentInfo", {{"name", "flood"}, {"version", "1"}}}});
    } else if (method == "session/new") {
      reply(id, {{"sessionId", "s"}});
    } else if (method == "session/prompt") {
      std::string note =
          base::json::Dump(Json{{"jsonrpc", "2.0"},
                                {"method", "session/update"},
                                {"params",
                                 {{"sessionId", "s"},
                                  {"update",
                                   {{"sessionUpdate", "agent_message_chunk"},
                                    {"content", {{"type", "text"}, {"text", chunk}}}}}}}}) +
          "\n";
      for (int i = 0; i < kChunks; ++i) std::fwrite(note.data(), 1, note.size(), stdout);
      reply(id, {{"stopReason", "end_turn"}});
    } else {
      std::string line2 =
          base::json::Dump(Json{{"jsonrpc", "2.0"},
                                {"id", id},
                                {"error", {{"code", -32601}, {"message", "Method not found"}}}});
      line2 += '\n';
      std::fwrite(line2.data(), 1, line2.size(), stdout);
      std::fflush(stdout);
    }
  }
  return 0;
}

long peakRssKiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_PromptStream100kChunks(benchmark::State& state) {
  acp::Profile p;
  p.Command = self;
  p.Args = {"--flood-agent"};
  p.Cwd = "/tmp";
  auto started = acp::Client::Start(base::Context::Background(), p);
  if (!started) {
    state.SkipWithError(started.error().what().c_str());
    return;
  }
  auto& c = *started;
  auto bg = base::Context::Background();
  if (auto info = c->Initialize(bg); !info) {
    state.SkipWithError(info.error().what().c_str());
    return;
  }
  auto session = c->NewSession(bg);
  if (!session) {
    state.SkipWithError(session.error().what().c_str());
    return;
  }
  long before = peakRssKiB();
  size_t replyBytes = 0;
  for (auto _ : state) {
    int64_t updates = 0;
    auto r = c->Prompt(bg, session->ID, "go", [&](const acp::Update&) { ++updates; });
    if (r.Err || updates != kChunks) {
      state.SkipWithError(r.Err ? r.Err.what().c_str() : "updates lost");
      return;
    }
    replyBytes = r.Text.size();
    benchmark::DoNotOptimize(r.Text.data());
  }
  state.SetItemsProcessed(state.iterations() * kChunks);
  state.counters["messages"] = benchmark::Counter(static_cast<double>(state.iterations() * kChunks),
                                                  benchmark::Counter::kIsRate);
  state.counters["reply_MB"] = static_cast<double>(replyBytes) / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(peakRssKiB()) / 1024.0;
  state.counters["rss_growth_MB"] = static_cast<double>(peakRssKiB() - before) / 1024.0;
  c->Close();
}
BENCHMARK(BM_PromptStream100kChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--flood-agent") return floodAgent();
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  self = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
