#include "git/remotes.h"

#include <algorithm>
#include <filesystem>

#include "base/path.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/parse_util.h"
#include "git/redact.h"

namespace larkspire::git {
namespace {

// One line of "remote -v": the name, a tab, the URL, a blank and the
// direction. Remote names hold no white space, but URLs may, so the URL is
// everything between the first tab and the last blank.
struct remoteLine {
  std::string_view name, url, direction;
};

bool splitRemoteLine(std::string_view line, remoteLine& out) {
  size_t tab = line.find('\t');
  if (tab == std::string_view::npos) tab = line.find(' ');
  if (tab == std::string_view::npos) return false;
  std::string_view rest = line.substr(tab + 1);
  size_t blank = rest.rfind(' ');
  if (blank == std::string_view::npos) return false;
  out = {line.substr(0, tab), rest.substr(0, blank), rest.substr(blank + 1)};
  // A remote whose url is set but empty is still a remote: git lists it as
  // "<name>\t (fetch)".
  return !out.name.empty() && !out.direction.empty();
}

bool isAlpha(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether url names a remote helper as git reads it: a scheme-like word
// (a letter, then letters, digits, "+", "-" or ".") followed by "::".
bool namesHelper(std::string_view url) {
  size_t i = 0;
  while (i < url.size()) {
    unsigned char c = url[i];
    bool ok = isAlpha(c) || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) break;
    ++i;
  }
  return i > 0 && url.substr(i).starts_with("::");
}

// What RefuseUnsafeURL and RefuseUnsafeRemote refuse, what naming the value.
base::Err refuseUnsafe(std::string_view what, std::string_view value) {
  TRY(RefuseOptionLike(what, value));
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) return base::Errorf("{} must not hold control characters", what);
  }
  if (namesHelper(value) || namesHelper(base::TrimSpace(value))) {
    return base::Errorf("{} must not name a transport helper (\"<transport>::<address>\")", what);
  }
  return nullptr;
}

// The submodule Git folders below gitDir's "modules" folder, nested ones
// included: the folders there that hold a HEAD and a config.
std::vector<std::string> moduleGitDirs(const std::string& gitDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> dirs;
  std::error_code ec;
  fs::recursive_directory_iterator it(fs::path(gitDir) / "modules", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!it->is_directory(e) || it->is_symlink(e)) continue;
    if (fs::is_regular_file(it->path() / "HEAD", e) &&
        fs::is_regular_file(it->path() / "config", e)) {
      dirs.push_back(it->path().string());
    }
  }
  return dirs;
}

}  // namespace

base::Err RefuseUnsafeURL(std::string_view url) {
  return refuseUnsafe("url", url);
}

base::Err RefuseUnsafeRemote(std::string_view remote) {
  return refuseUnsafe("remote", remote);
}

std::vector<Remote> parseRemotes(std::string_view out) {
  std::vector<Remote> remotes;
  while (!out.empty()) {
    std::string_view line = nextLine(out);

    remoteLine f;
    if (!splitRemoteLine(line, f)) {
      // A remote without a fetch URL (only a push URL, or only a refspec) is
      // listed as its name and a tab.
      if (line.size() > 1 && line.find('\t') == line.size() - 1) {
        f.name = line.substr(0, line.size() - 1);
      } else {
        continue;
      }
    }
    auto it = std::find_if(remotes.begin(), remotes.end(),
                           [&](const Remote& r) { return r.Name == f.name; });
    if (it == remotes.end()) {
      remotes.push_back(Remote{std::string(f.name), "", ""});
      it = std::prev(remotes.end());
    }
    if (f.url.empty()) continue;
    if (f.direction == "(fetch)") {
      it->FetchURL = StripURLCredentials(f.url);
    } else if (f.direction == "(push)") {
      it->PushURL = StripURLCredentials(f.url);
    }
  }
  return remotes;
}

base::Result<std::vector<Remote>> Remotes(const Runner& runner, const base::Context& ctx) {
  auto out = TRY(runner.Output(ctx, {"remote", "-v"}));
  return parseRemotes(out);
}

base::Err AddRemote(const Runner& runner, const base::Context& ctx, std::string_view name,
                    std::string_view url) {
  TRY(RefuseUnsafeRemote(name));
  TRY(RefuseUnsafeURL(url));
  return runner.RunOK(ctx,
                      {"remote", "add", "--end-of-options", std::string(name), std::string(url)});
}

base::Err SetRemoteURL(const Runner& runner, const base::Context& ctx, std::string_view name,
                       std::string_view url) {
  TRY(RefuseUnsafeRemote(name));
  TRY(RefuseUnsafeURL(url));
  return runner.RunOK(
      ctx, {"remote", "set-url", "--end-of-options", std::string(name), std::string(url)});
}

base::Err RemoveRemote(const Runner& runner, const base::Context& ctx, std::string_view name) {
  TRY(RefuseUnsafeRemote(name));
  return runner.RunOK(ctx, {"remote", "remove", "--end-of-options", std::string(name)});
}

base::Err RenameRemote(const Runner& runner, const base::Context& ctx, std::string_view oldName,
                       std::string_view newName) {
  TRY(RefuseUnsafeRemote(oldName));
  TRY(RefuseOptionLike("new remote name", newName));
  return runner.RunOK(
      ctx, {"remote", "rename", "--end-of-options", std::string(oldName), std::string(newName)});
}

base::Err SetUpstream(const Runner& runner, const base::Context& ctx, std::string_view branch,
                      std::string_view upstream) {
  TRY(RefuseOptionLike("branch", branch));
  TRY(RefuseOptionLike("upstream", upstream));
  return runner.RunOK(ctx, {"branch", "--set-upstream-to=" + std::string(upstream),
                            "--end-of-options", std::string(branch)});
}

base::Err UnsetUpstream(const Runner& runner, const base::Context& ctx, std::string_view branch) {
  TRY(RefuseOptionLike("branch", branch));
  return runner.RunOK(ctx, {"branch", "--unset-upstream", "--end-of-options", std::string(branch)});
}

base::Err StripConfiguredCredentials(const Runner& runner, const base::Context& ctx) {
  // -z: "<key>\n<value>\0" per entry, so a value may hold any character.
  Result listed = runner.Run(ctx, {"config", "--local", "-z", "--get-regexp",
                                   R"(^(remote\..*\.(url|pushurl)|submodule\..*\.url)$)"});
  // Exit status 1 is git's "no such key".
  if (listed.Err && listed.ExitCode != 1) return listed.Err;
  std::string_view out = listed.Stdout;
  while (!out.empty()) {
    const configEntry entry = nextConfigEntry(out);
    std::string key(entry.key);
    std::string value(entry.value);
    std::string stripped = StripURLCredentials(value);
    if (stripped == value) continue;
    // --fixed-value replaces exactly this value of a key that may hold several.
    TRY(runner.RunOK(
        ctx, {"config", "--local", "--fixed-value", "--replace-all", key, stripped, value}));
  }
  return nullptr;
}

base::Err StripConfiguredCredentialsWithSubmodules(const Runner& runner, const base::Context& ctx) {
  TRY(StripConfiguredCredentials(runner, ctx));
  auto common = runner.Output(ctx, {"rev-parse", "--git-common-dir"});
  if (!common) return common.error();
  std::string gitDir(base::TrimSpace(*common));
  if (!gitDir.starts_with('/')) gitDir = base::JoinPath(runner.Dir, gitDir);
  for (const auto& dir : moduleGitDirs(gitDir)) {
    Runner module;
    module.Path = runner.Path;
    module.Dir = dir;
    module.GitDir = dir;
    module.Record = runner.Record;
    TRY(StripConfiguredCredentials(module, ctx));
  }
  return nullptr;
}

}  // namespace larkspire::git
