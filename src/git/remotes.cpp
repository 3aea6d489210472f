#include "git/remotes.h"

#include <algorithm>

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
  return !out.name.empty() && !out.url.empty() && !out.direction.empty();
}

}  // namespace

std::vector<Remote> parseRemotes(std::string_view out) {
  std::vector<Remote> remotes;
  while (!out.empty()) {
    std::string_view line = nextLine(out);

    remoteLine f;
    if (!splitRemoteLine(line, f)) continue;
    auto it = std::find_if(remotes.begin(), remotes.end(),
                           [&](const Remote& r) { return r.Name == f.name; });
    if (it == remotes.end()) {
      remotes.push_back(Remote{std::string(f.name), "", ""});
      it = std::prev(remotes.end());
    }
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
  TRY(RefuseOptionLike("remote name", name));
  return runner.RunOK(ctx,
                      {"remote", "add", "--end-of-options", std::string(name), std::string(url)});
}

base::Err SetRemoteURL(const Runner& runner, const base::Context& ctx, std::string_view name,
                       std::string_view url) {
  TRY(RefuseOptionLike("remote name", name));
  return runner.RunOK(
      ctx, {"remote", "set-url", "--end-of-options", std::string(name), std::string(url)});
}

base::Err RemoveRemote(const Runner& runner, const base::Context& ctx, std::string_view name) {
  TRY(RefuseOptionLike("remote name", name));
  return runner.RunOK(ctx, {"remote", "remove", "--end-of-options", std::string(name)});
}

base::Err RenameRemote(const Runner& runner, const base::Context& ctx, std::string_view oldName,
                       std::string_view newName) {
  TRY(RefuseOptionLike("remote name", oldName));
  TRY(RefuseOptionLike("new remote name", newName));
  return runner.RunOK(
      ctx, {"remote", "rename", "--end-of-options", std::string(oldName), std::string(newName)});
}

}  // namespace larkspire::git
