#include "git/detect.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"

namespace larkspire::git {
namespace {

using namespace std::chrono_literals;

constexpr auto kProbeLimit = 5s;
const char* const kFixedCandidates[] = {"/opt/homebrew/bin/git", "/usr/local/bin/git",
                                        "/usr/bin/git"};

// The word after the first "version" that has a word after it.
std::string versionWord(std::string_view output) {
  auto words = base::Fields(output);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "version") return words[i + 1];
  }
  return {};
}

}  // namespace

bool VersionAtLeast(std::string_view version, int major, int minor) {
  int parts[2] = {0, 0};
  for (int& part : parts) {
    auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), part);
    if (ec != std::errc() || end == version.data()) return false;
    version.remove_prefix(end - version.data());
    if (!version.empty() && version.front() == '.') version.remove_prefix(1);
  }
  return parts[0] != major ? parts[0] > major : parts[1] >= minor;
}

std::vector<std::string> detectCandidates(const std::vector<std::string>& preferred) {
  std::vector<std::string> raw;
  for (const auto& p : preferred) {
    if (!base::TrimSpace(p).empty()) raw.push_back(p);
  }
  if (const char* env = ::getenv("LARKSPIRE_GIT"); env && *env) raw.emplace_back(env);
  if (auto found = base::LookPath("git")) raw.push_back(*found);
  raw.insert(raw.end(), std::begin(kFixedCandidates), std::end(kFixedCandidates));

  std::vector<std::string> out;
  for (const auto& r : raw) {
    std::string cleaned = base::CleanPath(r);
    if (std::find(out.begin(), out.end(), cleaned) == out.end()) out.push_back(cleaned);
  }
  return out;
}

base::Result<Executable> probe(const base::Context& ctx, const std::string& candidate) {
  struct stat st;
  if (::stat(candidate.c_str(), &st) != 0)
    return base::Fail(base::SystemError(errno, "stat", candidate));

  auto [limited, cancel] = base::WithTimeout(ctx, kProbeLimit);
  base::ProcessSpec spec;
  spec.Path = candidate;
  spec.Args = {candidate, "--version"};
  spec.Env = base::Environ();
  auto r = base::RunProcess(limited, spec);
  base::Err ctxErr = r.Error ? limited.Err() : nullptr;
  cancel();
  if (r.Error) return base::Fail(ctxErr ? ctxErr : r.Error);

  std::string output(base::TrimSpace(r.Stdout));
  if (base::ToLower(output + r.Stderr).find("xcode-select") != std::string::npos) {
    return base::Fail(base::New("git is the Xcode command line tools stub"));
  }
  std::string version = versionWord(output);
  if (version.empty()) {
    return base::Fail(base::Errorf("unexpected git version output {}", base::Quote(output)));
  }
  return Executable{candidate, version};
}

base::Result<Executable> Detect(const base::Context& ctx,
                                const std::vector<std::string>& preferred) {
  auto candidates = detectCandidates(preferred);
  for (const auto& candidate : candidates) {
    if (auto found = probe(ctx, candidate)) return found;
    // A cancelled search found nothing out about git: say so, not "not found".
    if (auto ctxErr = ctx.Err()) return base::Fail(ctxErr);
  }
  return base::Fail(base::Errorf("git not found (tried {})", base::Join(candidates, ", ")));
}

base::Result<Executable> DetectAt(const base::Context& ctx, std::string_view path) {
  std::string candidate(path);
  if (path.find('/') == std::string_view::npos) {
    auto onPath = base::LookPath(path);
    if (!onPath) return base::Fail(base::Wrapf(onPath.error(), "no working git at {}", path));
    candidate = std::move(*onPath);
  } else if (!path.starts_with('/')) {
    // Taken from the current folder, whatever that is: not safe to run.
    return base::Fail(base::Errorf("no working git at {}: not an absolute path", path));
  }
  candidate = base::CleanPath(candidate);
  auto found = probe(ctx, candidate);
  if (found) return found;
  if (auto ctxErr = ctx.Err()) return base::Fail(ctxErr);
  return base::Fail(base::Wrapf(found.error(), "no working git at {}", candidate));
}

}  // namespace larkspire::git
