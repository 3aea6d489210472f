#include "service/core/classify.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/discover.h"
#include "git/hook_trace.h"
#include "git/redact.h"
#include "git/runner.h"
#include "git/status.h"
#include "logging/secrets.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

bool has(const std::string& text, std::initializer_list<std::string_view> phrases) {
  for (auto p : phrases) {
    if (text.find(p) != std::string::npos) return true;
  }
  return false;
}

bool hasAll(const std::string& text, std::string_view a, std::string_view b) {
  return text.find(a) != std::string::npos && text.find(b) != std::string::npos;
}

// The code for a command's text, rules tried in order.
const apperr::Code& codeForText(const std::string& text, std::string_view op) {
  using namespace apperr::codes;
  if (has(text, {"not a git repository"})) return GitNotRepo;
  if (has(text, {"index.lock"}) || hasAll(text, "unable to create", "lock")) return GitLocked;
  if (has(text, {"authentication failed", "could not read username",
                 "permission denied (publickey)", "terminal prompts disabled"})) {
    return GitAuth;
  }
  if (has(text, {"could not resolve host", "network is unreachable", "connection timed out"})) {
    return GitNetwork;
  }
  if (has(text, {"non-fast-forward", "rejected", "fetch first", "protected branch"})) {
    return GitRejected;
  }
  if (has(text, {"your local changes to the following files would be overwritten",
                 "your local changes would be overwritten",
                 "please commit your changes or stash them", "you have unstaged changes",
                 "you have uncommitted changes", "cannot switch branch while"})) {
    return GitDirty;
  }
  if (has(text, {"unmerged", "needs merge", "conflict"})) return GitConflict;
  if (has(text, {"patch does not apply", "corrupt patch", "unrecognized input",
                 "patch fragment without header", "no valid patches in input",
                 "only garbage was found in the patch input"})) {
    return GitPatch;
  }
  if (has(text, {"author identity unknown", "please tell me who you are"}) ||
      hasAll(text, "user.name", "user.email")) {
    return GitIdentity;
  }
  if (has(text,
          {"failed to sign", "gpg failed", "signing failed", "no signing key", "gpg: skipped"})) {
    return GitSigning;
  }
  if (has(text, {"hook declined", "hook failure", "commit-msg hook"}) ||
      hasAll(text, "pre-commit", "failed") ||
      (op.find("commit") != std::string_view::npos && has(text, {".git/hooks/"}))) {
    return GitHook;
  }
  return Git;
}

base::Err coded(const apperr::Code& code, std::string_view op, const base::Err& err) {
  return apperr::Wrap(code, std::string(op), err);
}

// A push the remote itself refused (its pre-receive or update hook, a
// protected branch) is no non-fast-forward, and a pull would not help: its
// message is what the remote said, the lines it printed after "remote: ",
// else the reason Git gives in brackets. Empty for any other failure.
std::string remoteRefusal(const git::CommandError& ce) {
  constexpr std::string_view kMarker = "[remote rejected]";
  const std::string out = ce.Stdout + "\n" + ce.Stderr;
  const size_t at = out.find(kMarker);
  if (at == std::string::npos) return {};
  std::string said;
  std::string_view left = ce.Stderr;
  while (!left.empty()) {
    const size_t end = std::min(left.find('\n'), left.size());
    const std::string_view line = left.substr(0, end);
    left.remove_prefix(std::min(end + 1, left.size()));
    if (!line.starts_with("remote:")) continue;
    // The remote pads its lines with blanks to clear the terminal's line.
    const std::string_view text = base::TrimSpace(line.substr(7));
    if (text.empty()) continue;
    if (!said.empty()) said += '\n';
    said += text;
  }
  if (said.empty()) {
    std::string_view rest = std::string_view(out).substr(at + kMarker.size());
    rest = base::TrimSpace(rest.substr(0, rest.find('\n')));
    if (rest.starts_with('(') && rest.ends_with(')')) rest = rest.substr(1, rest.size() - 2);
    said = std::string(rest);
  }
  return git::RedactText(said);
}

// The files a refused command would have overwritten, from the list Git
// prints below "...would be overwritten by <command>:", one tab-indented
// path a line, ended by its advice or "Aborting". A path holding a line
// break goes on over the lines that are not indented. Empty when Git
// printed no such list.
std::vector<std::string> overwrittenPaths(const git::CommandError& ce) {
  constexpr std::string_view kHead = "would be overwritten by ";
  std::vector<std::string> paths;
  std::string_view left = ce.Stderr;
  bool inList = false;
  while (!left.empty()) {
    const size_t end = std::min(left.find('\n'), left.size());
    const std::string_view line = left.substr(0, end);
    left.remove_prefix(std::min(end + 1, left.size()));
    if (!inList) {
      inList = line.find(kHead) != line.npos && line.ends_with(':') &&
               base::ToLower(line).find("your local changes") != line.npos;
      continue;
    }
    if (line.starts_with('\t')) {
      paths.emplace_back(line.substr(1));
    } else if (paths.empty() || line.starts_with("Please ") || line.starts_with("Aborting") ||
               line.starts_with("error: ") || line.starts_with("hint: ")) {
      inList = false;
    } else {
      paths.back() += '\n';
      paths.back() += line;
    }
  }
  return paths;
}

// Of a refusing hook's output, no more than this is read for its lines.
constexpr size_t kHookReadBytes = 64 << 10;

// The first lines a refusing hook printed (Git passes a commit hook's
// output on as its own standard error and adds nothing), blank lines
// skipped, each cut at a character boundary: a hook may print a whole log.
// Secrets are masked first, so that a key block cut short is masked too; a
// secret scanner's hook may well print what it found.
std::string hookSaid(const git::CommandError& ce) {
  using Bound = apperr::HookRefusal;
  std::vector<std::string> lines;
  bool more = false;
  std::string_view out = ce.Stderr.empty() ? std::string_view(ce.Stdout) : ce.Stderr;
  const std::string masked = logging::MaskSecrets(out.substr(0, kHookReadBytes));
  std::string_view left = masked;
  while (!left.empty()) {
    const size_t end = std::min(left.find('\n'), left.size());
    std::string_view line = left.substr(0, end);
    left.remove_prefix(std::min(end + 1, left.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (base::TrimSpace(line).empty()) continue;
    if (lines.size() == Bound::kHookLines) {
      more = true;
      break;
    }
    size_t at = 0;
    while (at < line.size()) {
      const size_t n = base::DecodeRune(line, at).size;
      if (at + n > Bound::kHookLineBytes) break;
      at += n;
    }
    std::string shown(line.substr(0, at));
    if (at < line.size()) shown += "…";
    lines.push_back(std::move(shown));
  }
  if (more || out.size() > kHookReadBytes) lines.emplace_back("…");
  return base::Join(lines, "\n");
}

}  // namespace

base::Err classify(const base::Context&, std::string_view op, const base::Err& err) {
  if (!err) return nullptr;
  if (base::Is(err, base::Canceled) || base::Is(err, base::DeadlineExceeded)) {
    return coded(apperr::codes::Cancelled, op, err);
  }
  if (base::Is(err, git::NotARepository)) return coded(apperr::codes::GitNotRepo, op, err);
  // Git says nothing of its own when a hook refuses; the trace told which
  // hook it was, and what the hook printed is all there is to read.
  if (auto hook = base::As<git::HookFailure>(err)) {
    auto failed = base::As<git::CommandError>(err);
    return coded(apperr::codes::GitHook, op,
                 std::make_shared<const apperr::HookRefusal>(
                     hook->Hook, failed ? hookSaid(*failed) : std::string(), err));
  }
  auto ce = base::As<git::CommandError>(err);
  if (!ce) return coded(apperr::codes::Git, op, err);
  std::string text = base::ToLower(ce->Stderr + "\n" + ce->Stdout);
  const apperr::Code& code = codeForText(text, op);
  if (code == apperr::codes::GitRejected) {
    if (std::string said = remoteRefusal(*ce); !said.empty()) {
      return coded(code, op, std::make_shared<const apperr::RemoteRefusal>(std::move(said), err));
    }
  }
  if (code == apperr::codes::GitDirty) {
    if (std::vector<std::string> paths = overwrittenPaths(*ce); !paths.empty()) {
      return coded(code, op,
                   std::make_shared<const apperr::OverwriteRefusal>(std::move(paths), err));
    }
  }
  return coded(code, op, err);
}

base::Err classifyWithStatus(const base::Context& ctx, repoState& st, std::string_view op,
                             const base::Err& err) {
  if (!err) return nullptr;
  if (auto status = git::ReadStatus(st.runner, ctx)) {
    for (const auto& f : status->Files) {
      if (f.Conflict) return coded(apperr::codes::GitConflict, op, err);
    }
  }
  return classify(ctx, op, err);
}

bool isEmptyHistory(const base::Err& err) {
  auto ce = base::As<git::CommandError>(err);
  return ce && base::ToLower(ce->Stderr).find("does not have any commits yet") != std::string::npos;
}

}  // namespace larkspire::service
