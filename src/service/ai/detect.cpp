// Finding the installed known agents: on the search path first, then in the
// folders where their installers usually put them.

#include <sys/stat.h>

#include <set>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "platform/paths.h"
#include "service/ai/ai.h"

namespace larkspire::service {
namespace {

// path with its symbolic links resolved; path itself when that fails.
std::string resolved(std::string_view path) {
  auto r = base::EvalSymlinks(path);
  // A success that is empty counts as a failure too, so callers get an empty string only for an
  // empty path.
  if (!r || r->empty()) return std::string(path);
  return *r;
}

}  // namespace

// Row order matters twice: candidates come out in it, and when two rows reach the same program
// with the same arguments, the earlier one is kept. So cursor-agent stands before the more general
// name agent. The table is built on the first call, and the reference stays valid afterwards.
const std::vector<KnownAgent>& knownAgents() {
  static const std::vector<KnownAgent> table = {
      {"opencode", "OpenCode", "opencode", {"acp"}},
      {"cursor", "Cursor", "cursor-agent", {"acp"}},
      {"cursor", "Cursor", "agent", {"acp"}, true},
      {"kimi", "Kimi", "kimi", {"acp"}},
      {"kimi-cli", "Kimi CLI", "kimi-cli", {"acp"}},
      {"claude-agent", "Claude Code", "claude-agent-acp", {}},
      {"claude-code", "Claude Code", "claude-code-acp", {}},
      {"codex", "Codex", "codex-acp", {}},
      {"gemini", "Gemini CLI", "gemini", {"--experimental-acp"}},
      {"copilot", "GitHub Copilot", "copilot", {"--acp", "--stdio"}},
      {"goose", "Goose", "goose", {"acp"}},
      {"qwen", "Qwen Code", "qwen", {"--acp"}},
      {"auggie", "Augment", "auggie", {"--acp"}},
      {"cline", "Cline", "cline", {"--acp"}},
      {"pi", "Pi", "pi-acp", {}},
  };
  return table;
}

std::vector<std::string> agentSearchFolders(std::string_view home) {
  std::vector<std::string> folders;
  // A relative home would search below the current folder: treated as none.
  if (home.starts_with('/')) {
    for (std::string_view rel : {".opencode/bin", ".kimi-code/bin", ".local/bin", ".npm-global/bin",
                                 ".bun/bin", ".cargo/bin", "Library/pnpm", ".local/share/pnpm"}) {
      folders.push_back(base::JoinPath(home, rel));
    }
  }
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  return folders;
}

std::string findAgentCommand(std::string_view name, const std::vector<std::string>& folders) {
  // A hit on the search path ends the search, even when a folder holds the same command.
  if (auto hit = base::LookPath(name); hit && !hit->empty()) return *hit;
  for (const std::string& folder : folders) {
    std::string candidate = base::JoinPath(folder, name);
    struct stat st;
    // stat follows links: a link to a program passes, while a dangling link fails here and the
    // next folder is tried.
    if (::stat(candidate.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    // One execute bit is enough, whoever it is for: 0701 and 0710 pass, 0644 moves on to the next
    // folder. Whether the current user may run the file is not asked.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return candidate;
  }
  return {};
}

bool isCursorCLI(std::string_view path) {
  std::string real = resolved(path);
  // The slashes on both sides demand a whole folder name: /x/cursor-agent/1.2/run matches,
  // /x/my-cursor-agent/run does not.
  return base::BaseName(real) == "cursor-agent" || real.find("/cursor-agent/") != std::string::npos;
}

std::string agentDedupeKey(std::string_view path, const std::vector<std::string>& args) {
  std::string key = resolved(path);
  key += '\0';
  // A NUL cannot occur within a path or a program argument, so {"--acp", "--stdio"} and {"--acp
  // --stdio"} give different keys. The explicit length 1 is needed, since a view made from the
  // bare literal would be empty.
  key += base::Join(args, std::string_view("\0", 1));
  return key;
}

std::vector<model::AgentCandidate> detectAgentsIn(const std::vector<std::string>& folders) {
  std::vector<model::AgentCandidate> found;
  std::set<std::string> seen;
  for (const KnownAgent& row : knownAgents()) {
    std::string path = findAgentCommand(row.Command, folders);
    if (path.empty()) continue;
    if (row.CursorOnly && !isCursorCLI(path)) continue;
    // insert reports false for a key already present. Only the key uses the resolved path; the
    // candidate keeps the path as it was found.
    if (!seen.insert(agentDedupeKey(path, row.Args)).second) continue;
    found.push_back({.ID = row.ID, .Name = row.Name, .Command = path, .Args = row.Args});
  }
  return found;
}

std::vector<model::AgentCandidate> AI::DetectAgents() {
  auto home = platform::HomeDir();
  return detectAgentsIn(agentSearchFolders(home ? *home : std::string()));
}

}  // namespace larkspire::service
