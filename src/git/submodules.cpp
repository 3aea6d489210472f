#include "git/submodules.h"

#include "base/strings.h"
#include "git/parse_util.h"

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

}  // namespace larkspire::git
