/*
 * Searches several repositories for one text or expression with git grep, a few at a time, and
 * merges the matches in the order of the paths. Query, filter and expression are checked first, so
 * bad input fails the call before git is looked up. After that a repository that cannot be
 * searched adds an error code instead of failing the call, unless the caller's context has ended.
 * Each task writes the slot of its own index, so the slots need no lock, and they are merged once
 * forEachIndex returns.
 */
#include <regex.h>

#include <string>
#include <utility>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "service/core/classify.h"
#include "service/workspace/workspace.h"
#include "service/workspace/workspace_internal.h"

namespace larkspire::service {

namespace {

constexpr const char* kSearchOp = "git.workspace.search";
constexpr size_t kSearchWorkers = 4;
constexpr size_t kQueryChars = 256;
constexpr size_t kFilterChars = 512;
constexpr size_t kMatchesPerRepo = 20;
constexpr size_t kMatchesPerSearch = 300;
constexpr size_t kPreviewChars = 300;

// Settings that would change what the search prints or where it looks:
// paths from the top instead of the folder searched, a search of a plain
// folder outside any repository, and submodules.
const std::vector<std::string> kSearchPins = {"-c", "grep.fullName=false",
                                              "-c", "grep.fallbackToNoIndex=false",
                                              "-c", "submodule.recurse=false"};

size_t charCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += base::DecodeRune(s, i).size) ++n;
  return n;
}

// s cut to its first n characters with "…" after, when longer.
std::string preview(std::string_view s, size_t n) {
  // Advances by whole characters, so the cut cannot split a multibyte one; a text of exactly n
  // characters reaches the end and gets no mark.
  size_t i = 0;
  for (size_t taken = 0; i < s.size() && taken < n; ++taken) i += base::DecodeRune(s, i).size;
  if (i >= s.size()) return std::string(s);
  return std::string(s.substr(0, i)) + "…";
}

base::Err invalid(std::string msg) {
  return apperr::New(apperr::codes::WorkspaceSearchInvalid, kSearchOp, std::move(msg));
}

// The expression as POSIX extended syntax, which is what git's -E takes.
base::Err checkExtendedRegex(const std::string& expr) {
  // c_str() ends at the first NUL, so the caller must have refused a query with one before.
  regex_t re;
  int rc = ::regcomp(&re, expr.c_str(), REG_EXTENDED | REG_NOSUB);
  if (rc == 0) {
    ::regfree(&re);
    return nullptr;
  }
  char text[256] = {};
  ::regerror(rc, &re, text, sizeof text);
  return apperr::Wrap(apperr::codes::WorkspaceSearchRegex, kSearchOp, base::New(text));
}

// What one repository gives: matches, or a code when it could not be searched. A search that found
// nothing leaves both empty.
struct searchSlot {
  std::vector<model::WorkspaceCodeMatch> matches;
  bool truncated = false;
  std::string code;
};

searchSlot searchRepo(const base::Context& ctx, const std::string& gitPath, const std::string& path,
                      const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  searchSlot slot;
  if (std::string code = folderCode(path); !code.empty()) {
    slot.code = std::move(code);
    return slot;
  }
  const std::string name = base::BaseName(path);
  auto [searchCtx, cancel] = base::WithTimeout(ctx, limit);
  auto onLine = [&](std::string_view line) {
    // A record is path, NUL, line number, NUL, text. Returning true goes on to the next line, so
    // one in another shape is skipped; false stops the read.
    size_t a = line.find('\0');
    if (a == std::string_view::npos) return true;
    size_t b = line.find('\0', a + 1);
    if (b == std::string_view::npos) return true;
    std::string_view num = line.substr(a + 1, b - a - 1);
    int64_t lineNo = 0;
    // Eighteen digits stay below 10^18, so lineNo cannot overflow.
    if (num.empty() || num.size() > 18) return true;
    for (char ch : num) {
      if (ch < '0' || ch > '9') return true;
      lineNo = lineNo * 10 + (ch - '0');
    }
    if (lineNo <= 0) return true;
    // Tested before adding, so it is the 21st match that sets truncated; exactly 20 do not.
    if (slot.matches.size() >= kMatchesPerRepo) {
      slot.truncated = true;
      return false;
    }
    std::string_view text = line.substr(b + 1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    slot.matches.push_back({
        .RepoPath = path,
        .RepoName = name,
        .AvatarSeed = name,
        .File = std::string(line.substr(0, a)),
        .Line = lineNo,
        .Preview = preview(text, kPreviewChars),
    });
    return true;
  };
  base::Err err = workspaceRunner(gitPath, path).StreamStdout(searchCtx, onLine, args);
  cancel();
  if (!err) return slot;
  // A failed read may have delivered some lines already; they are dropped so that a slot with a
  // code holds no matches.
  slot.matches.clear();
  slot.truncated = false;
  auto cmd = base::As<git::CommandError>(err);
  // git grep exits with 1 when nothing matched, which is an empty result and no error, unless the
  // caller ended meanwhile.
  if (cmd && cmd->ExitCode == 1 && !ctx.Done()) return slot;
  slot.code = workspaceErrorCode(ctx, err);
  return slot;
}

}  // namespace

base::Result<model::WorkspaceCodeSearch> Workspace::WorkspaceCodeSearch(
    const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
    const model::WorkspaceCodeSearchOptions& opts) {
  std::string q(base::TrimSpace(query));
  if (q.empty()) return base::Fail(invalid("empty query"));
  if (charCount(q) > kQueryChars || q.find('\0') != std::string::npos) {
    return base::Fail(invalid("query is too long"));
  }
  std::string filter(base::TrimSpace(opts.PathFilter));
  if (charCount(filter) > kFilterChars || filter.find('\0') != std::string::npos) {
    return base::Fail(invalid("path filter is too long"));
  }
  if (opts.Regex) {
    if (base::Err err = checkExtendedRegex(q)) return base::Fail(std::move(err));
  }

  std::vector<std::string> list = workspacePaths(paths, 0);
  if (list.empty()) return model::WorkspaceCodeSearch{};
  if (base::Err err = ctx.Err()) return base::Fail(classify(ctx, kSearchOp, err));
  git::Executable bin = TRY(binary_(ctx));

  // The -c pins are options of git itself and must stand before the subcommand.
  std::vector<std::string> args = kSearchPins;
  args.insert(args.end(), {"grep", "--null", "-n", "-I", "--no-color", opts.Regex ? "-E" : "-F"});
  if (!opts.CaseSensitive) args.push_back("-i");
  // -e and -- keep a query or filter that begins with a dash from being read as an option.
  args.insert(args.end(), {"-e", q});
  if (!filter.empty()) args.insert(args.end(), {"--", filter});

  auto start = std::chrono::steady_clock::now();
  std::vector<searchSlot> slots(list.size());
  const auto budget = Limits.Search;
  forEachIndex(list.size(), kSearchWorkers,
               [&](size_t i) { slots[i] = searchRepo(ctx, bin.Path, list[i], args, budget); });
  if (base::Err err = ctx.Err()) return base::Fail(classify(ctx, kSearchOp, err));

  model::WorkspaceCodeSearch out;
  size_t found = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    searchSlot& s = slots[i];
    if (!s.code.empty()) {
      out.Errors.push_back({.Path = list[i], .Name = base::BaseName(list[i]), .Code = s.code});
    }
    if (s.truncated) out.Truncated = true;
    // Counts the matches left out below too: 16 repositories with 20 each make 320, which sets
    // Truncated, while 15 make exactly 300 and do not.
    found += s.matches.size();
    for (auto& m : s.matches) {
      // Leaves this repository only; the later ones must still add their errors and counts.
      if (out.Matches.size() >= kMatchesPerSearch) break;
      out.Matches.push_back(std::move(m));
    }
  }
  if (found > kMatchesPerSearch) out.Truncated = true;
  out.Repos = static_cast<int64_t>(list.size());

  if (logger_) {
    logger_.Info("workspace.search", "repos", out.Repos, "matches",
                 static_cast<int64_t>(out.Matches.size()), "failed",
                 static_cast<int64_t>(out.Errors.size()), "truncated", out.Truncated, "ms",
                 elapsedMs(start));
  }
  return out;
}

}  // namespace larkspire::service
