/*
 * Runs git blame on one file and turns the porcelain output into a record per line. Both entry
 * points go through runBlame, which checks the arguments, measures the file and only then starts
 * blame; ParseBlameUpTo reads the result. The parser walks the text once, holding the current
 * hash, line number and description, plus a table of commits met so far, because plain porcelain
 * describes a commit just once.
 */
#include "git/blame.h"

#include <limits>
#include <optional>
#include <unordered_map>

#include "base/strings.h"
#include "git/args.h"
#include "git/parse_util.h"
#include "git/worktree_file.h"

namespace larkspire::git {
namespace {

// What git says of a commit at its first group; later groups only name it.
struct commitMeta {
  std::string author;
  std::string email;
  std::string summary;
  base::Time time;
};

constexpr size_t kMinHashLen = 40;  // SHA-1; SHA-256 names have 64

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Any length from 40 up passes, so names of both hash formats are taken without knowing which one
// the repository uses.
bool isHash(std::string_view word) {
  if (word.size() < kMinHashLen) return false;
  for (char c : word) {
    if (!isHex(c)) return false;
  }
  return true;
}

// The words of a group header ("<hash> <orig> <final> [<count>]"); nothing
// when line is no header.
std::optional<std::vector<std::string>> headerWords(std::string_view line) {
  // Cheap test first: most lines of a large blame are not headers.
  if (line.size() < kMinHashLen || !isHex(line.front())) return std::nullopt;
  auto words = base::Fields(line);
  // Three words are enough, because git gives the count only on the first line of a group.
  if (words.size() < 3 || !isHash(words[0])) return std::nullopt;
  return words;
}

std::string_view trimAngles(std::string_view v) {
  while (!v.empty() && (v.front() == '<' || v.front() == '>')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '<' || v.back() == '>')) v.remove_suffix(1);
  return v;
}

// Fills only fields that are still empty, so what the line already has wins over the table.
void fillFrom(const commitMeta& seen, BlameLine& line) {
  if (line.Author.empty()) line.Author = seen.author;
  if (line.Email.empty()) line.Email = seen.email;
  if (line.Summary.empty()) line.Summary = seen.summary;
  if (line.Time.IsZero()) line.Time = seen.time;
}

// The size of what blame would read, the object at revision or the
// work-tree file; nothing when it cannot be told (git then says why).
base::Result<std::optional<int64_t>> blamedSize(const Runner& runner, const base::Context& ctx,
                                                std::optional<std::string_view> revision,
                                                std::string_view path) {
  if (revision) {
    auto out = runner.Output(ctx, {"cat-file", "-s", "--end-of-options",
                                   std::string(*revision) + ":" + std::string(path)});
    // A context that has ended is reported as an error. Other failures give no size, so blame
    // still runs and its own message reaches the caller.
    if (!out && ctx.Err()) return base::Fail(out.error());
    if (!out) return std::optional<int64_t>();
    return parseInt64(base::TrimSpace(*out));
  }
  // Asks for zero bytes of content, since only the size is needed here.
  auto file = ReadWorktreeHead(runner.Dir, path, 0);
  // git would wait for ever on a FIFO.
  if (!file && file.error() == NotARegularFile) return base::Fail(file.error());
  if (!file) return std::optional<int64_t>();
  return std::optional<int64_t>(file->Size);
}

base::Result<std::vector<BlameLine>> runBlame(const Runner& runner, const base::Context& ctx,
                                              std::optional<std::string_view> revision,
                                              std::string_view path, bool ignoreWhitespace,
                                              bool ignoreRevs) {
  // The path is literal: a blank at either end belongs to the file name.
  if (revision) {
    // Trimmed before the option check below, so that a blank in front cannot hide a leading dash.
    revision = base::TrimSpace(*revision);
    if (revision->empty()) return base::Fail(base::New("blame revision is required"));
  }
  if (path.empty()) return base::Fail(base::New("blame path is required"));
  // blame takes no --end-of-options, and a revision that looks like an option
  // would be read as one ("--output=<file>" writes a file).
  if (revision) TRY(RefuseOptionLike("blame revision", *revision));
  // A file of exactly the cap still goes on to blame, and so does one whose size is unknown.
  if (auto size = TRY(blamedSize(runner, ctx, revision, path)); size && *size > kBlameMaxBytes) {
    return base::Fail(BlameTooLarge);
  }

  std::vector<std::string> args = {"blame", "--porcelain"};
  if (ignoreWhitespace) args.emplace_back("-w");
  if (ignoreRevs) {
    args.emplace_back("--ignore-revs-file");
    args.emplace_back(".git-blame-ignore-revs");
  }
  if (revision) args.emplace_back(*revision);
  // Ends the options and revisions, so that a file named "-rf" is read as a path.
  args.emplace_back("--");
  args.emplace_back(path);
  auto out = runner.Literal().Output(ctx, args);
  if (!out) return base::Fail(out.error());
  return ParseBlameUpTo(*out, kBlameMaxLines);
}

}  // namespace

base::Result<std::vector<BlameLine>> Blame(const Runner& runner, const base::Context& ctx,
                                           std::string_view path, const BlameOptions& opts) {
  // With no revision git blames the work-tree file, lines not yet committed included.
  return runBlame(runner, ctx, std::nullopt, path, opts.IgnoreWhitespace, opts.IgnoreRevs);
}

base::Result<std::vector<BlameLine>> BlameRev(const Runner& runner, const base::Context& ctx,
                                              std::string_view revision, std::string_view path,
                                              const BlameOptions& opts) {
  return runBlame(runner, ctx, revision, path, opts.IgnoreWhitespace, opts.IgnoreRevs);
}

std::vector<BlameLine> ParseBlame(std::string_view out) {
  // The dereference holds because the line cap is the parser's one way to fail, and no vector can
  // reach this many records.
  return *ParseBlameUpTo(out, std::numeric_limits<size_t>::max());
}

base::Result<std::vector<BlameLine>> ParseBlameUpTo(std::string_view out, size_t maxLines) {
  std::vector<BlameLine> lines;
  std::unordered_map<std::string, commitMeta> seen;
  std::string hash;
  int64_t lineNo = 0;
  commitMeta cur;

  while (!out.empty()) {
    const size_t lf = out.find('\n');
    const std::string_view line = out.substr(0, lf);
    // A last line without LF is taken whole and empties the input, which ends the loop.
    out.remove_prefix(lf == std::string_view::npos ? out.size() : lf + 1);
    if (line.empty()) continue;

    // A tab marks the file's own text and completes one record. It is tested before headers and
    // keys, so that content reading like "author x" stays text.
    if (line.front() == '\t') {
      // Checked before the record is added, so exactly maxLines records pass: with a cap of 5, the
      // sixth content line fails.
      if (lines.size() == maxLines) return base::Fail(BlameTooLarge);
      BlameLine b{.Line = lineNo,
                  .Hash = hash,
                  .Author = cur.author,
                  .Email = cur.email,
                  .Time = cur.time,
                  .Summary = cur.summary,
                  .Text = std::string(line.substr(1))};
      if (auto it = seen.find(hash); it != seen.end()) fillFrom(it->second, b);
      lines.push_back(std::move(b));
      continue;
    }

    if (auto words = headerWords(line)) {
      hash = std::move((*words)[0]);
      // The third word is the line in the blamed version, the second the line in the commit's own
      // version. A number that cannot be read, or does not fit 64 bits, becomes 0.
      lineNo = parseInt64((*words)[2]).value_or(0);
      auto it = seen.find(hash);
      // A hash met before brings its description back, as git will not repeat it. A new hash
      // starts blank, so nothing of the previous commit leaks into it.
      cur = it == seen.end() ? commitMeta{} : it->second;
      continue;
    }

    // A line without a blank, such as "boundary", is all key with an empty value. Keys not named
    // below are dropped.
    const size_t blank = line.find(' ');
    const std::string_view key = line.substr(0, blank);
    const std::string_view value =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (key == "author") {
      cur.author = value;
      // Stored under the hash as well as in cur, so that a later group of the same commit finds
      // it.
      seen[hash].author = cur.author;
    } else if (key == "author-mail") {
      cur.email = trimAngles(value);
      seen[hash].email = cur.email;
    } else if (key == "author-time") {
      cur.time = base::Time::FromUnix(parseInt64(value).value_or(0), 0);
      seen[hash].time = cur.time;
    } else if (key == "summary") {
      cur.summary = value;
      seen[hash].summary = cur.summary;
    }
  }
  return lines;
}

}  // namespace larkspire::git
