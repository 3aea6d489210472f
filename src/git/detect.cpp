#include "git/detect.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "base/file.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"

namespace larkspire::git {
namespace {

using namespace std::chrono_literals;

constexpr auto kProbeLimit = 5s;
const char* const kFixedCandidates[] = {"/opt/homebrew/bin/git", "/usr/local/bin/git",
                                        "/usr/bin/git"};

// The version of a git: its first line reads "git version" and a word that
// begins with a digit ("git version 2.39.3 (Apple Git-145)" gives 2.39.3).
// Other programs print a version too ("GNU GPL version 3"): not on that line.
std::string versionWord(std::string_view output) {
  const auto words = base::Fields(output.substr(0, output.find('\n')));
  if (words.size() < 3 || words[0] != "git" || words[1] != "version") return {};
  const std::string& version = words[2];
  return version.front() >= '0' && version.front() <= '9' ? version : std::string();
}

// The path of the file the kernel runs for path. Cleaning the text is safe
// without "..": a ".." after a symbolic link climbs from the link's target,
// so then the folder is resolved with its links followed instead, and one
// that cannot be resolved leaves the path as given, to fail as running it
// would.
std::string runnablePath(std::string_view path) {
  const auto elements = base::SplitPath(path);
  if (std::find(elements.begin(), elements.end(), "..") == elements.end()) {
    return base::CleanPath(path);
  }
  // A link named last stays the name run, as typed.
  const std::string& name = elements.back();
  const bool folderNamed = name == ".." || name == "." || name.empty();
  auto resolved = base::EvalSymlinks(folderNamed ? std::string(path) : base::DirName(path));
  if (!resolved) return std::string(path);
  return folderNamed ? *resolved : base::JoinPath(*resolved, name);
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
    std::string cleaned = runnablePath(r);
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
  candidate = runnablePath(candidate);
  auto found = probe(ctx, candidate);
  if (found) return found;
  if (auto ctxErr = ctx.Err()) return base::Fail(ctxErr);
  return base::Fail(base::Wrapf(found.error(), "no working git at {}", candidate));
}

}  // namespace larkspire::git
