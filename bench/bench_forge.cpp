// Reading forge replies: one full listing page of 30 GitHub pull requests as
// the forge sends them (each about 3 KiB of members we ignore), a reply at
// the 4 MiB cap, and the summary of a commit with 100 check runs. A listing
// decodes one page and summarises up to 30 commits' checks. Masking the
// token in an error body dense with escapes, at the 4096-byte cap of an
// error and far past it (the cost grows with the text, not its square).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "forge/internal.h"
#include "forge/redact.h"

namespace {

namespace forge = larkspire::forge;
namespace internal = larkspire::forge::internal;

// One pull request with the members we read and filler like the real ones.
std::string pull(int i) {
  std::string links;
  for (int k = 0; k < 40; ++k) {
    links += fmt::format(
        R"("link_{}": "https://api.github.com/repos/octocat/Hello-World/pulls/{}/x{}",)", k, i, k);
  }
  return fmt::format(
      R"({{{}"number": {}, "title": "Change number {}", "state": "open", "draft": false,)"
      R"("html_url": "https://github.com/octocat/Hello-World/pull/{}", "updated_at": "2024-01-02T03:04:05Z",)"
      R"("created_at": "2024-01-01T03:04:05Z", "user": {{"login": "octocat", "id": 1}},)"
      R"("head": {{"ref": "topic-{}", "sha": "{:040x}", "repo": {{"full_name": "octocat/Hello-World"}}}},)"
      R"("base": {{"ref": "main", "sha": "{:040x}"}}}})",
      links, i, i, i, i, i, i + 1);
}

std::string page(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += pull(i + 1);
  }
  return out + "]";
}

void decodePage(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    auto doc = internal::decodeBody("/repos/o/r/pulls", body);
    larkspire::base::Err err;
    std::vector<internal::githubPull> pulls;
    internal::Reader::Elements(*doc, "", &err, pulls, internal::readGitHubPull);
    std::vector<forge::PullRequest> items;
    for (const auto& p : pulls) items.push_back(internal::fromGitHubPull(p));
    benchmark::DoNotOptimize(items.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_DecodeListingPage(benchmark::State& state) {
  static const std::string body = page(30);
  decodePage(state, body);
}

void BM_DecodeCappedReply(benchmark::State& state) {
  static const std::string body = [] {
    std::string all = page(1400);
    all.resize(forge::kMaxDecodeBytes);
    return all;
  }();
  for (auto _ : state) {
    auto doc = internal::decodeBody("/repos/o/r/pulls", body);
    benchmark::DoNotOptimize(doc.has_value());
  }
}

void BM_SummarizeChecks(benchmark::State& state) {
  std::vector<forge::Check> checks;
  const char* statuses[] = {"completed", "queued", "in_progress", "completed"};
  const char* conclusions[] = {"success", "", "", "skipped"};
  for (int i = 0; i < 100; ++i) {
    checks.push_back({fmt::format("job {}", i), statuses[i % 4], conclusions[i % 4],
                      fmt::format("https://ci.example/{}", i)});
  }
  for (auto _ : state) {
    auto summary = forge::summarizeChecks(checks);
    benchmark::DoNotOptimize(summary.Passed);
  }
}

// An HTML error page of n bytes full of escapes, percent-encodings and
// references, echoing the token now and then.
std::string errorBody(std::size_t n) {
  const std::string token = "glpat-Xq7Lm2Vb9Rt4Kw8Zs3Nd";
  std::string out;
  for (int i = 0; out.size() < n; ++i) {
    out += fmt::format("<p>line {} &#84&amp;%2Fpath\\u00e9=3D\\x41 aGVsbG8=\n", i);
    if (i % 16 == 0) out += "token " + token.substr(0, 12) + "\r\n";
  }
  out.resize(n);
  return out;
}

void BM_RedactErrorBody(benchmark::State& state) {
  const std::string body = errorBody(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto masked = forge::RedactToken(body, "glpat-Xq7Lm2Vb9Rt4Kw8Zs3Nd");
    benchmark::DoNotOptimize(masked.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

BENCHMARK(BM_DecodeListingPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeCappedReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummarizeChecks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedactErrorBody)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
