// The quick-open list and the name and content searches: git runs in the
// root's folder and its output is read while it writes, stopping it as soon
// as enough is in.

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <set>
#include <unordered_set>

#include "base/output_reader.h"
#include "base/strings.h"
#include "files/line_reader.h"
#include "files/paths.h"
#include "files/root.h"
#include "git/redact.h"
#include "pinyin/text.h"

namespace larkspire::files {
namespace {

constexpr size_t kMaxPathRecord = 8192;
constexpr size_t kMaxNumberRecord = 32;
constexpr size_t kMaxMatchLine = 8192;
constexpr size_t kMaxErrorOutput = 16 << 10;
// Name candidates collected per result before the listing stops.
constexpr int64_t kCandidatesPerResult = 8;

// Every tracked and untracked file that is not ignored, NUL-separated and
// unquoted (core.quotepath=false is pinned by the runner).
const std::vector<std::string> kListArgs = {"ls-files", "-z", "--cached", "--others",
                                            "--exclude-standard"};
// The same list in two steps: the tracked files, then the untracked ones.
const std::vector<std::string> kTrackedArgs = {"ls-files", "-z", "--cached"};
const std::vector<std::string> kUntrackedArgs = {"ls-files", "-z", "--others",
                                                 "--exclude-standard"};

// Settings that would change what the content search prints or where it
// looks: paths from the top instead of the root's folder, a search outside
// any repository, submodules (which git refuses with --untracked).
const std::vector<std::string> kGrepPins = {"-c", "grep.fullName=false",
                                            "-c", "grep.fallbackToNoIndex=false",
                                            "-c", "submodule.recurse=false"};

// One git command whose output is read as it arrives.
struct running {
  std::unique_ptr<base::OutputReader> proc;
  ByteReader out;
};

base::Result<std::unique_ptr<running>> start(const base::Context& ctx, const git::Runner& git,
                                             const std::vector<std::string>& args) {
  auto proc = TRY(git.Start(args));
  base::OutputReader* reader = proc.get();
  return std::make_unique<running>(running{
      std::move(proc),
      ByteReader([reader, ctx](std::string& out) { return reader->Read(ctx, out); }),
  });
}

// Ends the command: one the reader stopped is killed (success); otherwise
// it is waited for and its failure named after label with git's own words.
// exitOneFindsNothing takes status 1 as git's "no match".
base::Err finish(const base::Context& ctx, running& run, bool stopped, std::string_view label,
                 bool exitOneFindsNothing) {
  if (stopped) {
    run.proc.reset();  // killed and reaped
    return nullptr;
  }
  const base::ProcessResult pr = run.proc->Finish(ctx);
  if (!pr.Error) return nullptr;
  if (auto err = ctx.Err()) return err;
  if (exitOneFindsNothing && pr.Exited && pr.ExitStatus == 1) return nullptr;
  std::string detail(base::TrimSpace(
      std::string_view(pr.Stderr).substr(0, std::min(pr.Stderr.size(), kMaxErrorOutput))));
  if (detail.empty()) detail = pr.Error.what();
  return base::Errorf("{}: {}", label, git::RedactText(detail));
}

// Whether any character of text is an upper-case letter.
bool hasUpper(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const base::DecodedRune r = base::DecodeRune(text, i);
    if (!r.invalid() && u_isupper(static_cast<UChar32>(r.rune))) return true;
    i += r.size;
  }
  return false;
}

int64_t decimal(std::string_view text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

// "." then ext, built by appending: GCC 12 warns falsely about a
// concatenation here at -O3.
std::string dotted(std::string_view ext) {
  std::string out(1, '.');
  out.append(ext);
  return out;
}

// The extension a query asks for ("ext:md", "*.md"), lower-case, with its
// dot; empty when it asks for none.
std::string extensionFilter(std::string_view lowerQuery) {
  std::string_view q = base::TrimSpace(lowerQuery);
  if (q.starts_with("ext:")) {
    std::string_view ext = base::TrimSpace(q.substr(4));
    if (ext.starts_with('.')) ext.remove_prefix(1);
    if (ext.empty() || ext.find_first_of("/\\") != std::string_view::npos) return {};
    return dotted(ext);
  }
  if (q.starts_with("*.") && q.size() > 2 &&
      q.substr(2).find_first_of("/\\*.") == std::string_view::npos) {
    return dotted(q.substr(2));
  }
  return {};
}

// Whether the characters of query appear in text in order.
bool inOrder(std::string_view text, std::string_view query) {
  size_t at = 0;
  for (size_t i = 0; i < query.size();) {
    const base::DecodedRune r = base::DecodeRune(query, i);
    const std::string_view ch = query.substr(i, r.size);
    const size_t found = text.find(ch, at);
    if (found == std::string_view::npos) return false;
    at = found + ch.size();
    i += r.size;
  }
  return true;
}

// How well a path matches the lower-cased query, lower first; -1 for no match.
int nameScore(std::string_view path, std::string_view lowerQuery, const std::string& ext) {
  const std::string lowerPath = pinyin::Lower(path);
  const std::string_view name = std::string_view(lowerPath).substr(lowerPath.rfind('/') + 1);
  if (!ext.empty()) return name.ends_with(ext) ? 0 : -1;
  if (name == lowerQuery) return 0;
  if (name.starts_with(lowerQuery)) return 1;
  if (name.find(lowerQuery) != std::string_view::npos) return 2;
  if (lowerPath.find(lowerQuery) != std::string::npos) return 3;
  if (inOrder(lowerPath, lowerQuery)) return 4;
  return -1;
}

struct candidate {
  int score;
  std::string path;
};

}  // namespace

base::Result<std::vector<std::string>> Root::QuickFiles(const base::Context& ctx,
                                                        const git::Runner& git,
                                                        int64_t limit) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  const git::Runner here = TRY(runnerHere(git));
  if (limit < 1 || limit > kMaxQuickFiles) limit = kMaxQuickFiles;
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  // Tracked files come from the index as Git reads it, so a large tree
  // stops at the cap without a walk; only a list still short of the cap
  // asks for the untracked files, which take a walk of the whole tree.
  for (const std::vector<std::string>* args : {&kTrackedArgs, &kUntrackedArgs}) {
    auto run = TRY(start(ctx, here, *args));
    bool stopped = false;
    for (;;) {
      if (auto err = ctx.Err()) return base::Fail(err);
      auto record = TRY(run->out.Record('\0', kMaxPathRecord));
      if (!record) break;
      std::string& path = *record;
      // A conflicted path comes once per stage.
      if (path.empty() || path == ".git" || path.starts_with(".git/") || seen.contains(path)) {
        continue;
      }
      seen.insert(path);
      paths.push_back(std::move(path));
      if (static_cast<int64_t>(paths.size()) >= limit) {
        stopped = true;
        break;
      }
    }
    TRY(finish(ctx, *run, stopped, "git ls-files", false));
    if (stopped) break;
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

base::Result<model::FileSearchResult> Root::Search(const base::Context& ctx, const git::Runner& git,
                                                   std::string_view query, bool content, bool regex,
                                                   bool caseSensitive, int64_t limit) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  model::FileSearchResult result;
  if (base::TrimSpace(query).empty()) return result;
  if (limit < 1 || limit > kMaxSearchResults) limit = kMaxSearchResults;
  const git::Runner here = TRY(runnerHere(git));

  if (!content) {
    const std::string lower = pinyin::Lower(query);
    const std::string ext = extensionFilter(lower);
    auto run = TRY(start(ctx, here, kListArgs));
    std::vector<candidate> found;
    for (;;) {
      if (auto err = ctx.Err()) return base::Fail(err);
      auto record = TRY(run->out.Record('\0', kMaxPathRecord));
      if (!record) break;
      const int score = nameScore(*record, lower, ext);
      if (score < 0) continue;
      if (static_cast<int64_t>(found.size()) >= kCandidatesPerResult * limit) {
        result.Truncated = true;
        break;
      }
      found.push_back({score, std::move(*record)});
    }
    TRY(finish(ctx, *run, result.Truncated, "git search", true));
    std::stable_sort(found.begin(), found.end(), [](const candidate& a, const candidate& b) {
      if (a.score != b.score) return a.score < b.score;
      if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
      return a.path < b.path;
    });
    if (static_cast<int64_t>(found.size()) > limit) {
      found.resize(static_cast<size_t>(limit));
      result.Truncated = true;
    }
    for (candidate& c : found) {
      model::FileMatch m;
      m.Text = c.path;
      m.Path = std::move(c.path);
      result.Matches.push_back(std::move(m));
    }
    result.Files = static_cast<int64_t>(result.Matches.size());
    return result;
  }

  std::vector<std::string> args = kGrepPins;
  args.insert(args.end(), {"--no-pager", "grep", "--untracked", "-n", "-I", "-z", "--column",
                           "--no-color", regex ? "-E" : "-F"});
  // A capital letter in the query always asks for its case.
  if (!caseSensitive && !hasUpper(query)) args.push_back("-i");
  args.push_back("-e");  // the query is the pattern, whatever it begins with
  args.emplace_back(query);
  auto run = TRY(start(ctx, here, args));
  std::unordered_set<std::string> files;
  for (;;) {
    if (auto err = ctx.Err()) return base::Fail(err);
    auto path = TRY(run->out.Record('\0', kMaxPathRecord));
    if (!path) break;
    if (path->empty()) continue;
    if (static_cast<int64_t>(result.Matches.size()) >= limit) {
      result.Truncated = true;
      break;
    }
    auto line = TRY(run->out.Record('\0', kMaxNumberRecord));
    auto column = TRY(run->out.Record('\0', kMaxNumberRecord));
    if (!line || !column) break;
    auto text = TRY(run->out.NextLine(kMaxMatchLine));
    if (!text) break;
    model::FileMatch m;
    m.Line = decimal(*line);
    m.Column = decimal(*column);
    m.Text = std::move(text->text);
    if (files.insert(*path).second) ++result.Files;
    m.Path = std::move(*path);
    result.Matches.push_back(std::move(m));
  }
  TRY(finish(ctx, *run, result.Truncated, "git search", true));
  return result;
}

}  // namespace larkspire::files
