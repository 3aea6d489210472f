// The automation server's tools at scale, through the handler as an agent
// calls them: git_status over a work tree of 100,000 changed files (the
// output keeps the first 500), and git.blame of a 10,000-line file whose
// kept 1,000 lines are too long for the 256 KiB cap, so the list is halved
// until it fits. Each run checks that the output stays within its bound.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/context.h"
#include "bench_env.h"
#include "mcp/git_source.h"
#include "mcp/handler.h"
#include "mcp/tools.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "service_repo.h"
#include "synth_cache.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace mcp = larkspire::mcp;
namespace service = larkspire::service;

constexpr int kChanges = 100'000;
constexpr int kBlameLines = 10'000;
const std::string kToken(64, 't');

struct Served {
  std::shared_ptr<mcp::Handler> handler;
  std::string id;
  std::string error;
};

Served serve(std::shared_ptr<service::Git> git, std::string id) {
  auto binding = std::make_shared<mcp::SourceBinding>();
  binding->Set(std::move(git), nullptr);  // the two tools read through Git only
  Served s;
  s.handler = mcp::NewHandler([] { return kToken; }, std::make_shared<mcp::GitSource>(binding),
                              nullptr, "bench", {}, {}, {});
  s.id = std::move(id);
  return s;
}

// The tool's result text, or the failure.
std::string callTool(mcp::Handler& h, const std::string& tool, const nlohmann::json& args,
                     bool* failed) {
  mcp::HttpRequest r;
  r.Method = "POST";
  r.Headers = {{"Host", "127.0.0.1"},
               {"Content-Type", "application/json"},
               {"Authorization", "Bearer " + kToken}};
  const nlohmann::json req{{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", args}}}};
  r.ReadBody = mcp::BodyFrom(req.dump());
  mcp::HttpResponse w;
  h.ServeHTTP(w, r);
  auto reply = nlohmann::json::parse(w.Body, nullptr, false);
  if (reply.is_discarded() || !reply.contains("result")) {
    *failed = true;
    return w.Body;
  }
  *failed = reply["result"]["isError"].get<bool>();
  return reply["result"]["content"][0]["text"].get<std::string>();
}

const bench::ServiceRepo& statusRepo() {
  static const bench::ServiceRepo s =
      bench::OpenCachedRepo({.Dir = fmt::format("{}/mcp-status-{}", bench::CacheDir(), kChanges),
                             .Git = "",
                             .Commits = 2,
                             .Files = kChanges,
                             .Changed = kChanges,
                             .Seed = 1,
                             .MergeEvery = 0},
                            "bench_mcp");
  return s;
}

void BM_GitStatusTool(benchmark::State& state) {
  const auto& repo = statusRepo();
  if (!repo.Error.empty()) {
    state.SkipWithError(repo.Error.c_str());
    return;
  }
  Served s = serve(repo.Service, repo.ID);
  size_t bytes = 0;
  for (auto _ : state) {
    bool failed = false;
    const std::string text = callTool(*s.handler, "git_status", {{"repoId", s.id}}, &failed);
    if (failed) {
      state.SkipWithError(text.c_str());
      return;
    }
    auto out = nlohmann::json::parse(text);
    if (out["changes"].size() != 500 || !out["changesTruncated"].get<bool>()) {
      state.SkipWithError("the status output is not capped at 500 changes");
      return;
    }
    bytes = text.size();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GitStatusTool)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BlameRepo {
  std::optional<bench::ScratchDir> scratch;
  std::shared_ptr<service::Git> git;
  std::string id;
  std::string Error;
};

base::Err buildBlame(BlameRepo& b) {
  bench::IsolateGitConfig();
  auto gitPath = TRY(bench::FindOnPath("git"));
  b.scratch.emplace(TRY(bench::ScratchDir::Create()));
  const std::string repo = b.scratch->Path() + "/blame";
  std::string text;
  for (int i = 0; i < kBlameLines; ++i) text += fmt::format("{:06} {}\n", i, std::string(450, 'x'));
  larkspire::git::Runner plain;
  TRY(bench::MakeEditedFileRepo(base::Context::Background(), gitPath, repo, "long.txt", text, text,
                                plain));
  b.git = service::Git::NewGit(nullptr, nullptr, {});
  b.id = TRY(b.git->Open(base::Context::Background(), repo)).ID;
  return nullptr;
}

void BM_BlameHalving(benchmark::State& state) {
  auto& b = bench::BuiltOnce<BlameRepo>(buildBlame);
  if (!b.Error.empty()) {
    state.SkipWithError(b.Error.c_str());
    return;
  }
  Served s = serve(b.git, b.id);
  size_t bytes = 0, lines = 0;
  for (auto _ : state) {
    bool failed = false;
    const std::string text =
        callTool(*s.handler, "git.blame",
                 {{"repoId", s.id}, {"path", "long.txt"}, {"maxLines", 1000}}, &failed);
    if (failed) {
      state.SkipWithError(text.c_str());
      return;
    }
    auto out = nlohmann::json::parse(text);
    if (text.size() > mcp::kMaxMetadata || !out["truncated"].get<bool>()) {
      state.SkipWithError("the blame output is not halved within 256 KiB");
      return;
    }
    bytes = text.size();
    lines = out["lines"].size();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.counters["lines_kept"] = static_cast<double>(lines);
}
BENCHMARK(BM_BlameHalving)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tool call whose arguments carry 60,000 extra members (a body of about
// 900 KB): nested in one member the tool ignores (state.range(0) 0), or at
// the top of the arguments (1), where the call is refused by their number.
// Either way only the members the tool reads are decoded: the time grows
// with the body's length, not with the square of its members.
void BM_ArgumentMembers(benchmark::State& state) {
  constexpr int kMembers = 60'000;
  const bool top = state.range(0) == 1;
  nlohmann::json extra = nlohmann::json::object();
  for (int i = 0; i < kMembers; ++i) extra[fmt::format("k{}", i)] = i;
  nlohmann::json args = top ? extra : nlohmann::json{{"ignored", extra}};
  args["repoId"] = "/r";
  args["path"] = "a.txt";
  // No window is bound: a call whose arguments decode fails at the source.
  Served s = serve(nullptr, "/r");
  for (auto _ : state) {
    bool failed = false;
    const std::string text = callTool(*s.handler, "index.stage", args, &failed);
    const bool refused = text.find("more than 64 members") != std::string::npos;
    if (!failed || refused != top) {
      state.SkipWithError(text.c_str());
      return;
    }
  }
  state.counters["members"] = kMembers;
}
BENCHMARK(BM_ArgumentMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
