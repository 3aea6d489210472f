// The push preflight scan of a large push through the Git service: 1,000
// outgoing commits that add 5,000 files with about 30 MB of new lines, to a
// local bare remote that holds only the first commit. Beside it, the two
// halves of its longest step on their own: git producing the content diff,
// and our line scanner reading the same diff from memory.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "base/strings.h"
#include "bench_env.h"
#include "git/runner.h"
#include "model/push_safety.h"
#include "scratch_dir.h"
#include "service/core/patch_plan.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "service/pushsafety/push_content.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;

using Clock = std::chrono::steady_clock;

// The synthetic history: its first commit is on the remote, the other 990
// are outgoing, and 10 more add the large files.
constexpr int kSynthCommits = 991;
constexpr int kSynthFiles = 5'000;
constexpr int kAddCommits = 10;
constexpr int kAddedFiles = 5'000;
constexpr int kLinesPerFile = 50;
constexpr size_t kLineBytes = 110;  // about; lines end at a word
constexpr int64_t kOutgoing = kSynthCommits - 1 + kAddCommits;

constexpr std::string_view kWords[] = {
    "alpha",  "branch", "commit", "delta",  "index",  "merge", "object", "patch",
    "queue",  "rebase", "remote", "state",  "tag",    "tree",  "update", "value",
    "buffer", "cache",  "digest", "entry",  "fetch",  "graph", "hunk",   "line",
    "mark",   "node",   "offset", "parent", "config", "token", "secret", "worker",
};

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Repo;
  std::string Root;  // the first commit, all the remote has
  std::string Head;
  std::shared_ptr<service::Git> Service;
  std::shared_ptr<service::repoState> State;
  std::string ID;
  git::Runner Plain;                   // for setup and the bare diff; keeps out of the command log
  size_t Commands = 0;                 // git commands one scan runs
  model::PushPreflight Report;         // of the untimed first scan
  std::vector<std::string> DiffLines;  // the content diff, line ends removed
  int64_t DiffBytes = 0;
  std::string Error;  // set when the fixture could not be built
};

// One text file of the added kind: words in lines of about kLineBytes, with
// now and then what the scan must look at twice: a credential assignment
// with a placeholder value, or (in five files) a fake cloud access key id.
std::string addedFile(std::mt19937_64& random, int index) {
  std::string out;
  out.reserve(kLinesPerFile * (kLineBytes + 16));
  for (int line = 0; line < kLinesPerFile; ++line) {
    if (line == 7 && index % 10 == 0) {
      out += "api_key = \"your_api_key_goes_here_before_use\"\n";
      continue;
    }
    if (line == 11 && index % 1000 == 0) {
      out += fmt::format("aws_access_key_id = AKIA{:016}\n", index);
      continue;
    }
    std::string text;
    while (text.size() < kLineBytes) {
      if (!text.empty()) text += ' ';
      text += kWords[random() % std::size(kWords)];
    }
    out += text;
    out += '\n';
  }
  return out;
}

// A fast-import stream of kAddCommits commits on main after tip, each adding
// its share of the files, a hundred per folder.
std::string addedHistory(const std::string& tip) {
  std::mt19937_64 random(42);
  std::string stream;
  const int perCommit = kAddedFiles / kAddCommits;
  int64_t time = 1700000000;
  for (int c = 0; c < kAddCommits; ++c) {
    const std::string message = fmt::format("Add asset batch {}", c + 1);
    stream += fmt::format("commit refs/heads/main\nmark :{}\n", c + 1);
    stream += fmt::format("committer Bench <bench@example.com> {} +0000\n", time += 60);
    stream += fmt::format("data {}\n{}\n", message.size(), message);
    stream += c == 0 ? fmt::format("from {}\n", tip) : fmt::format("from :{}\n", c);
    for (int i = c * perCommit; i < (c + 1) * perCommit; ++i) {
      const std::string content = addedFile(random, i);
      stream += fmt::format("M 100644 inline assets/a{:02}/f{:05}.txt\ndata {}\n", i / 100, i,
                            content.size());
      stream += content;
      stream += '\n';
    }
  }
  stream += "done\n";
  return stream;
}

base::Result<std::string> trimmedOutput(const git::Runner& runner,
                                        const std::vector<std::string>& args) {
  auto ctx = base::Context::Background();
  std::string out = TRY(runner.Output(ctx, args));
  return std::string(base::TrimSpace(out));
}

std::vector<std::string> contentDiffArgs(const Fixture& f) {
  // The content scan's own command.
  return {"diff",
          "--no-ext-diff",
          "--no-textconv",
          "--no-color",
          "--no-renames",
          "--text",
          "--unified=0",
          "--diff-filter=AMT",
          "--end-of-options",
          f.Root,
          f.Head,
          "--"};
}

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  f.Repo = f.Scratch->Path() + "/repo";
  TRY(bench::GenerateRepo(ctx, {.Dir = f.Repo,
                                .Git = f.Git,
                                .Commits = kSynthCommits,
                                .Files = kSynthFiles,
                                .Changed = 0,
                                .Seed = 7,
                                .MergeEvery = 0}));

  f.Plain.Path = f.Git;
  f.Plain.Dir = f.Repo;
  f.Root = TRY(trimmedOutput(f.Plain, {"rev-list", "--max-parents=0", "main"}));
  const std::string tip = TRY(trimmedOutput(f.Plain, {"rev-parse", "main"}));
  auto imported = f.Plain.RunStdin(ctx, addedHistory(tip), {"fast-import", "--quiet"});
  if (imported.Err) return imported.Err;
  f.Head = TRY(trimmedOutput(f.Plain, {"rev-parse", "main"}));

  const std::string origin = f.Scratch->Path() + "/origin.git";
  TRY(f.Plain.RunOK(ctx, {"init", "-q", "--bare", origin}));
  TRY(f.Plain.RunOK(ctx, {"remote", "add", "origin", origin}));
  TRY(f.Plain.RunOK(ctx, {"push", "-q", "origin", f.Root + ":refs/heads/main"}));

  const service::GitParts parts = service::DefaultGitParts(nullptr, nullptr, {});
  f.Service = service::Git::NewGit(nullptr, nullptr, {}, parts);
  auto repo = TRY(f.Service->Open(ctx, f.Repo));
  f.ID = repo.ID;
  f.State = TRY(parts.Repos->state(f.ID));

  // One scan, untimed: it shows which commands a scan runs and checks that
  // the push is what it should be.
  const size_t before = f.State->recentOutput(0).size();
  model::PushPlan plan = TRY(f.Service->PreparePush(ctx, f.ID, {}));
  const size_t after = f.State->recentOutput(0).size();
  if (after <= before || after >= 100) {
    return base::New("cannot tell the scan's commands in the command log");
  }
  f.Commands = after - before;
  f.Report = plan.Report;
  if (plan.Report.Base != "origin/main" || plan.Report.Commits != kOutgoing ||
      plan.Report.Files != kAddedFiles || plan.Report.Truncated) {
    return base::Errorf("unexpected push: base {}, {} commits, {} files, truncated {}",
                        plan.Report.Base, plan.Report.Commits, plan.Report.Files,
                        plan.Report.Truncated);
  }

  TRY(f.Plain.StreamStdout(
      ctx,
      [&](std::string_view line) {
        f.DiffLines.emplace_back(line);
        f.DiffBytes += static_cast<int64_t>(line.size()) + 1;
        return true;
      },
      contentDiffArgs(f)));
  return nullptr;
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture built;
    if (auto err = build(built)) built.Error = err.what();
    return built;
  }();
  return f;
}

// Our content scanner over the whole captured diff.
std::chrono::nanoseconds scanLines(const Fixture& f) {
  const auto start = Clock::now();
  model::PushPreflight report;
  service::preflightContentScanner scanner(report);
  for (const auto& line : f.DiffLines) {
    if (!scanner.Line(line)) break;
  }
  benchmark::DoNotOptimize(report.Issues.data());
  return Clock::now() - start;
}

double millis(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// PreparePush of the branch. Counters, per scan: git_ms, the time of its git
// commands as the runner measured them (from the command log; the content
// diff's time includes our scanning of its lines, which runs while git
// writes), diff_ms, that streamed content diff alone, scanner_ms, our
// scanner over the same lines from memory, and their shares of the scan.
void BM_PushPreflight(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  Clock::duration scanTime{};
  std::chrono::nanoseconds gitTime{}, diffTime{};
  for (auto _ : state) {
    const auto start = Clock::now();
    auto plan = f.Service->PreparePush(ctx, f.ID, {});
    scanTime += Clock::now() - start;
    if (!plan) {
      state.SkipWithError(plan.error().what().c_str());
      break;
    }
    benchmark::DoNotOptimize(plan->Report.Issues.data());
    state.PauseTiming();
    for (const auto& r : f.State->recentOutput(static_cast<int64_t>(f.Commands))) {
      gitTime += r.Duration;
      if (!r.Args.empty() && r.Args[0] == "diff" &&
          std::find(r.Args.begin(), r.Args.end(), "--unified=0") != r.Args.end()) {
        diffTime += r.Duration;
      }
    }
    state.ResumeTiming();
  }
  if (state.iterations() == 0 || scanTime.count() == 0) return;
  // Untimed, after the scans: the scanner alone, best of three.
  std::chrono::nanoseconds scanner = scanLines(f);
  for (int i = 0; i < 2; ++i) scanner = std::min(scanner, scanLines(f));

  const double n = static_cast<double>(state.iterations());
  const double wallMs = millis(scanTime) / n;
  const double gitMs = millis(gitTime) / n;
  state.counters["commands"] = static_cast<double>(f.Commands);
  state.counters["git_ms"] = gitMs;
  state.counters["diff_ms"] = millis(diffTime) / n;
  state.counters["scanner_ms"] = millis(scanner);
  state.counters["git_share"] = gitMs / wallMs;
  state.counters["scanner_share"] = millis(scanner) / wallMs;
  state.counters["diff_MB"] = static_cast<double>(f.DiffBytes) / 1e6;
  state.counters["findings"] = static_cast<double>(f.Report.Issues.size());
}

// git producing the content diff with nothing scanning it: the runner with
// the same arguments, each line handed to a callback that only counts it.
void BM_ContentDiffOnly(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  const auto args = contentDiffArgs(f);
  for (auto _ : state) {
    int64_t lines = 0;
    base::Err err = f.Plain.StreamStdout(
        ctx,
        [&](std::string_view) {
          ++lines;
          return true;
        },
        args);
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * f.DiffBytes);
}

// Our content scanner over the captured diff in memory.
void BM_ContentScanner(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  for (auto _ : state) {
    model::PushPreflight report;
    service::preflightContentScanner scanner(report);
    for (const auto& line : f.DiffLines) {
      if (!scanner.Line(line)) break;
    }
    benchmark::DoNotOptimize(report.Issues.data());
  }
  state.SetBytesProcessed(state.iterations() * f.DiffBytes);
}

// Wall time, not CPU time: most of the scan happens in the git children.
// One scan per repetition: each takes about a second.
void ConfigureScan(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
}

void ConfigurePart(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PushPreflight)->Apply(ConfigureScan);
BENCHMARK(BM_ContentDiffOnly)->Apply(ConfigurePart);
BENCHMARK(BM_ContentScanner)->Apply(ConfigurePart);

}  // namespace

BENCHMARK_MAIN();
