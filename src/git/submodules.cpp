#include "git/submodules.h"

#include "base/strings.h"
#include "git/args.h"
#include "git/parse_util.h"
#include "git/redact.h"
#include "git/remotes.h"

namespace larkspire::git {
namespace {

const std::string& statusOf(char mark) {
  switch (mark) {
    case '+':
      return submodule_status::Modified;
    case '-':
      return submodule_status::Uninitialized;
    case 'U':
      return submodule_status::Conflict;
    default:
      return submodule_status::Current;
  }
}

// The path of a line's rest. Git follows the path with " (<description>)"
// only for a submodule that is checked out (marks blank and "+"), and the
// description is a revision name, which holds no blank; so it is the last
// " (" group, and a path that itself holds " (" keeps it.
std::string_view pathOf(char mark, std::string_view rest) {
  if ((mark == ' ' || mark == '+') && rest.ends_with(')')) {
    size_t open = rest.rfind(" (");
    if (open != std::string_view::npos) rest = rest.substr(0, open);
  }
  return base::TrimSpace(rest);
}

// The prefix of every submodule command.
std::vector<std::string> submoduleArgs(std::initializer_list<std::string_view> rest) {
  std::vector<std::string> args = {"-c", "protocol.ext.allow=never", "submodule"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// The values of the submodule URL keys of one configuration source, or none
// when it has no such key (or the file is missing). A value may hold any byte.
base::Result<std::vector<std::string>> configuredURLs(const Runner& runner,
                                                      const base::Context& ctx,
                                                      std::vector<std::string> source) {
  std::vector<std::string> args = {"config"};
  args.insert(args.end(), source.begin(), source.end());
  args.insert(args.end(), {"-z", "--get-regexp", R"(^submodule\..*\.url$)"});
  Result listed = runner.Run(ctx, args);
  // Exit status 1 is git's "no such key".
  if (listed.Err && listed.ExitCode != 1) return base::Fail(listed.Err);
  std::vector<std::string> urls;
  std::string_view out = listed.Stdout;
  while (!out.empty()) urls.emplace_back(nextConfigEntry(out).value);
  return urls;
}

}  // namespace

std::vector<Submodule> ParseSubmodules(std::string_view out) {
  std::vector<Submodule> list;
  while (!out.empty()) {
    std::string_view line = nextLine(out);
    if (line.size() <= 2) continue;

    const char mark = line[0];
    size_t blank = line.find(' ', 1);
    if (blank == std::string_view::npos || blank == 1) continue;
    std::string_view path = pathOf(mark, line.substr(blank + 1));
    if (path.empty()) continue;
    list.push_back(Submodule{.Path = std::string(path),
                             .SHA = std::string(line.substr(1, blank - 1)),
                             .Status = statusOf(mark)});
  }
  return list;
}

base::Result<std::vector<Submodule>> Submodules(const Runner& runner, const base::Context& ctx) {
  auto out = runner.Output(ctx, {"submodule", "status", "--recursive"});
  if (!out) return base::Fail(out.error());
  return ParseSubmodules(*out);
}

base::Err AddSubmodule(const Runner& runner, const base::Context& ctx, std::string_view url,
                       std::string_view path, std::string_view branch) {
  TRY(RefuseUnsafeURL(url));
  TRY(RefuseOptionLike("submodule path", path));
  std::vector<std::string> args = submoduleArgs({"add"});
  if (!branch.empty()) {
    TRY(RefuseOptionLike("branch", branch));
    args.insert(args.end(), {"-b", std::string(branch)});
  }
  args.insert(args.end(), {"--", std::string(url), std::string(path)});
  return runner.RunOK(ctx, args);
}

base::Err RemoveSubmodule(const Runner& runner, const base::Context& ctx, std::string_view path) {
  TRY(RefuseOptionLike("submodule path", path));
  const std::string p(path);
  TRY(runner.RunOK(ctx, submoduleArgs({"deinit", "-f", "--", p})));
  return runner.RunOK(ctx, {"rm", "-f", "--", p});
}

base::Err SyncSubmodules(const Runner& runner, const base::Context& ctx) {
  TRY(RefuseUnsafeSubmoduleURLs(runner, ctx));
  return runner.RunOK(ctx, submoduleArgs({"sync", "--recursive"}));
}

base::Err UpdateSubmodules(const Runner& runner, const base::Context& ctx, std::string_view path,
                           bool remote, bool merge) {
  TRY(RefuseOptionLike("submodule path", path));
  TRY(RefuseUnsafeSubmoduleURLs(runner, ctx));
  std::vector<std::string> args = submoduleArgs({"update", "--init", "--recursive"});
  if (remote) args.emplace_back("--remote");
  if (merge) args.emplace_back("--merge");
  if (!path.empty()) args.insert(args.end(), {"--", std::string(path)});
  base::Err err = runner.RunOK(ctx, args);
  // Initialising copies the URLs of .gitmodules, credentials included, into
  // the configuration, and each clone writes its URL into its own; none may
  // keep them, even after a failure or a cancellation midway.
  base::Err stripped =
      StripConfiguredCredentialsWithSubmodules(runner, base::Context::Background());
  return err ? err : stripped;
}

base::Err RefuseUnsafeSubmoduleURLs(const Runner& runner, const base::Context& ctx) {
  for (auto source :
       {std::vector<std::string>{"--file", ".gitmodules"}, std::vector<std::string>{"--local"}}) {
    for (const std::string& url : TRY(configuredURLs(runner, ctx, source))) {
      if (auto err = RefuseUnsafeURL(url)) {
        return base::Wrapf(err, "submodule url {}", base::Quote(RedactURL(url)));
      }
    }
  }
  return nullptr;
}

}  // namespace larkspire::git
