// Reading the agent's reply to a request for conflict-block proposals.
//
// Two replies of 5 MiB (5,242,880 bytes), built once untimed, both answering
// 24 sent block ids (16 hexadecimal digits each):
// - BM_ParseConflictReplyText: one section per sent id, each about 218 KiB of
//   source-like lines of 40 to 80 bytes, with a note line; prose before the
//   first section. Mostly body lines, 24 sections accepted.
// - BM_ParseConflictReplyFences: nothing but fence lines, about 105,000 of
//   them: begin and end of ids that were not sent (each id used once, so the
//   unknown list grows to about 51,000 entries), and every 50th pair an empty
//   section of a sent id (the sent ids come round again: duplicates). The
//   worst case for the fence reader and the bookkeeping.
// Both report bytes per second over the reply's size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lcg.h"
#include "service/ai/conflict.h"

namespace {

namespace service = larkspire::service;

constexpr size_t kReplySize = 5 << 20;
constexpr int kSent = 24;

std::vector<std::string> sentIDs() {
  std::vector<std::string> ids;
  larkspire::bench::Lcg rng(62);
  for (int i = 0; i < kSent; ++i) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08x%08x", rng.Next(), rng.Next());
    ids.emplace_back(buf);
  }
  return ids;
}

std::string sourceLine(larkspire::bench::Lcg& rng) {
  static constexpr char kWords[][10] = {"auto",   "const", "value", "return", "entry",
                                        "result", "size",  "index", "count",  "name"};
  std::string line = "    ";
  const size_t want = 40 + rng.Next() % 41;
  while (line.size() < want) {
    line += kWords[rng.Next() % 10];
    line += ' ';
  }
  line.resize(want);
  return line;
}

std::string fence(const std::string& id, const char* kind) {
  return "<<<LARKSPIRE-SUGGESTION " + id + " " + kind + ">>>\n";
}

const std::string& textReply() {
  static const std::string reply = [] {
    larkspire::bench::Lcg rng(7);
    const auto ids = sentIDs();
    std::string out = "Here are the proposals.\n\n";
    out.reserve(kReplySize + 4096);
    const size_t per = kReplySize / kSent;
    for (const std::string& id : ids) {
      const size_t until = out.size() + per - 100;
      out += fence(id, "BEGIN");
      out += "LARKSPIRE-NOTE: Keeps the changes of both sides.\n";
      while (out.size() < until) out += sourceLine(rng) + "\n";
      out += fence(id, "END");
    }
    return out;
  }();
  return reply;
}

const std::string& fenceReply() {
  static const std::string reply = [] {
    const auto ids = sentIDs();
    std::string out;
    out.reserve(kReplySize + 4096);
    for (size_t n = 0; out.size() < kReplySize; ++n) {
      if (n % 50 == 49) {
        const std::string& id = ids[(n / 50) % ids.size()];
        out += fence(id, "BEGIN");
        out += fence(id, "END");
        continue;
      }
      char buf[17];
      std::snprintf(buf, sizeof buf, "u%015zu", n);
      out += fence(buf, "BEGIN");
      out += fence(buf, "END");
    }
    return out;
  }();
  return reply;
}

void run(benchmark::State& state, const std::string& reply, size_t wantAccepted) {
  const auto ids = sentIDs();
  size_t accepted = 0;
  for (auto _ : state) {
    auto out = service::parseConflictSuggestions(reply, ids);
    accepted = out.Suggestions.size();
    benchmark::DoNotOptimize(out);
  }
  if (accepted != wantAccepted) state.SkipWithError("unexpected number of proposals");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_ParseConflictReplyText(benchmark::State& state) {
  run(state, textReply(), kSent);
}
BENCHMARK(BM_ParseConflictReplyText)->Unit(benchmark::kMillisecond);

void BM_ParseConflictReplyFences(benchmark::State& state) {
  run(state, fenceReply(), kSent);
}
BENCHMARK(BM_ParseConflictReplyFences)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
