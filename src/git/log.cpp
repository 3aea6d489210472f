#include "git/log.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <tuple>

#include "base/output_reader.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/parse_util.h"

namespace larkspire::git {
namespace {

constexpr char kUnitSep = '\x1f';
constexpr char kRecordSep = '\x1e';

constexpr std::string_view kShowFormat =
    "--format=%H%x1f%h%x1f%an%x1f%ae%x1f%at%x1f%P%x1f%s%x1f%b%x1f%D%x1f%G?%x1f%GS%x1e";
constexpr std::string_view kReflogFormat = "--format=%H%x1f%h%x1f%gd%x1f%gs%x1f%ct%x1e";
constexpr std::string_view kStashFormat = "--format=%gd%x1f%gs%x1f%ct%x1e";

constexpr int64_t kDefaultPage = 50;
constexpr int64_t kMaxRecentMessages = 20;
constexpr size_t kMaxMessageBytes = 4096;
constexpr int64_t kDefaultReflog = 40;
constexpr int64_t kMaxReflog = 200;

std::string_view trimLineEnds(std::string_view s) {
  auto isEnd = [](char c) { return c == '\n' || c == '\r'; };
  while (!s.empty() && isEnd(s.front())) s.remove_prefix(1);
  while (!s.empty() && isEnd(s.back())) s.remove_suffix(1);
  return s;
}

// Calls onRecord with every record of out: the pieces between 0x1E bytes,
// trimmed of the line breaks git writes after each, empty ones skipped.
template <typename OnRecord>
void forEachRecord(std::string_view out, OnRecord&& onRecord) {
  while (!out.empty()) {
    size_t end = out.find(kRecordSep);
    std::string_view record = trimLineEnds(out.substr(0, end));
    if (!record.empty()) onRecord(record);
    if (end == std::string_view::npos) break;
    out.remove_prefix(end + 1);
  }
}

// Splits text at every 0x1F byte, keeps the first out.size() fields and
// returns how many fields there are in all.
size_t splitFields(std::string_view text, std::span<std::string_view> out) {
  size_t count = 0;
  for (;;) {
    size_t sep = text.find(kUnitSep);
    if (count < out.size()) out[count] = text.substr(0, sep);
    ++count;
    if (sep == std::string_view::npos) return count;
    text.remove_prefix(sep + 1);
  }
}

// Unix seconds as a decimal integer, shown in the local zone; the zero time
// when the text does not read.
base::Time localTime(std::string_view seconds) {
  auto sec = parseInt64(base::TrimSpace(seconds));
  return sec ? base::Time::FromUnix(*sec, 0).Local() : base::Time();
}

// The integer at the start of text (sign and digits); 0 when there is none or
// it does not fit.
int64_t leadingInt(std::string_view text) {
  size_t n = 0;
  if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return parseInt64(text.substr(0, n)).value_or(0);
}

// Git's decoration text ("HEAD -> main, tag: v1, origin/main") as a list:
// "HEAD -> x" gives "HEAD" and x, every other piece is kept as it is.
std::vector<std::string> decorations(std::string_view text) {
  constexpr std::string_view kHeadArrow = "HEAD -> ";
  std::vector<std::string> refs;
  while (!text.empty()) {
    size_t sep = text.find(", ");
    std::string_view piece = base::TrimSpace(text.substr(0, sep));
    if (piece.starts_with(kHeadArrow)) {
      refs.emplace_back("HEAD");
      refs.emplace_back(piece.substr(kHeadArrow.size()));
    } else if (!piece.empty()) {
      refs.emplace_back(piece);
    }
    if (sep == std::string_view::npos) break;
    text.remove_prefix(sep + 2);
  }
  return refs;
}

// The parent names of a record, split at white space. Git writes them in
// ASCII, one space apart, so ASCII white space is all there is to split at;
// the list is made with room for all of them at once.
std::vector<std::string> parentNames(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1);
  for (size_t at = text.find_first_not_of(kSpace); at != std::string_view::npos;) {
    const size_t end = std::min(text.find_first_of(kSpace, at), text.size());
    names.emplace_back(text.substr(at, end - at));
    at = text.find_first_not_of(kSpace, end);
  }
  return names;
}

// Fills the fields a log record and a commit record share: hash, short hash,
// author, e-mail, time, parents and subject (f holds at least seven).
void fillEntry(LogEntry& e, std::span<const std::string_view> f) {
  e.Hash = f[0];
  e.Short = f[1];
  e.Author = f[2];
  e.Email = f[3];
  e.Time = localTime(f[4]);
  if (!f[5].empty()) e.Parents = parentNames(f[5]);
  e.Subject = f[6];
}

// The filter as git options, each value trimmed and joined to its option so
// that no value can become an option of its own.
void appendFilter(std::vector<std::string>& args, const LogFilter& filter) {
  if (auto v = base::TrimSpace(filter.Grep); !v.empty()) {
    args.emplace_back("--regexp-ignore-case");
    args.push_back("--grep=" + std::string(v));
  }
  if (auto v = base::TrimSpace(filter.Author); !v.empty()) {
    args.push_back("--author=" + std::string(v));
  }
  if (auto v = base::TrimSpace(filter.Content); !v.empty()) {
    args.push_back("-S" + std::string(v));
  }
  if (auto v = base::TrimSpace(filter.Since); !v.empty()) {
    args.push_back("--since=" + std::string(v));
  }
  if (auto v = base::TrimSpace(filter.Until); !v.empty()) {
    args.push_back("--until=" + std::string(v));
  }
}

// The log command: format, order, counts when paged, filter, then "--all"
// (after the refs it leaves out) or the revision (after --end-of-options), or
// nothing for HEAD; then "--" and the path when there is one.
base::Result<std::vector<std::string>> logArgs(std::string_view format, std::string_view revision,
                                               std::optional<std::string_view> path,
                                               const LogOptions& opts, bool paged) {
  std::vector<std::string> args = {"log", std::string(format), "--topo-order"};
  if (path) args.emplace_back("--follow");
  if (paged) {
    args.push_back("--skip=" + std::to_string(std::max<int64_t>(opts.Skip, 0)));
    args.push_back("--max-count=" + std::to_string(opts.Max > 0 ? opts.Max : kDefaultPage));
  }
  appendFilter(args, opts.Filter);
  if (opts.All) {
    for (const std::string& pattern : opts.ExcludeRefs) args.push_back("--exclude=" + pattern);
    args.emplace_back("--all");
  } else if (!revision.empty()) {
    TRY(RefuseOptionLike("revision", revision));
    args.emplace_back("--end-of-options");
    args.emplace_back(revision);
  }
  args.emplace_back("--");
  if (path) args.emplace_back(*path);
  return args;
}

// A path to follow, or none when empty.
std::optional<std::string_view> optionalPath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  return path;
}

// Parses the log records of text and hands each to onEntry; false once
// onEntry asked to stop.
bool parseLogRecords(std::string_view line, const std::function<bool(LogEntry&)>& onEntry) {
  bool more = true;
  forEachRecord(line, [&](std::string_view record) {
    if (!more) return;
    std::string_view f[8];
    size_t n = splitFields(record, f);
    if (n < 7) return;
    LogEntry e;
    fillEntry(e, f);
    if (n > 7) e.Refs = decorations(f[7]);
    more = onEntry(e);
  });
  return more;
}

// Runs a log command and parses its records as they stream in: a page has no
// upper bound, so the output is never held whole. Git writes one record per
// line (none of the fields can hold a line feed), so each line parses on its
// own; a record longer than the stream's line limit loses its tail, never its
// neighbours.
base::Err streamLog(const Runner& runner, const base::Context& ctx,
                    const std::vector<std::string>& args,
                    const std::function<bool(LogEntry&)>& onEntry) {
  return runner.StreamStdout(
      ctx, [&](std::string_view line) { return parseLogRecords(line, onEntry); }, args);
}

// The records a paged read may list: room for them is made at once, so that
// a long page is not moved again and again as it grows (a huge maximum gets
// the room of a long history and grows from there).
size_t pageRoom(const LogOptions& opts) {
  constexpr int64_t kMostRoom = 1 << 18;
  return static_cast<size_t>(std::min(opts.Max > 0 ? opts.Max : kDefaultPage, kMostRoom));
}

base::Result<std::vector<LogEntry>> readLog(const Runner& runner, const base::Context& ctx,
                                            const std::vector<std::string>& args, size_t room) {
  std::vector<LogEntry> entries;
  entries.reserve(room);
  TRY(streamLog(runner, ctx, args, [&](LogEntry& e) {
    entries.push_back(std::move(e));
    return true;
  }));
  return entries;
}

CommitFile fileOf(const Diff& d) {
  CommitFile f;
  f.Path = d.Path;
  if (d.NewFile) {
    f.Status = "A";
  } else if (d.DeletedFile) {
    f.Status = "D";
  } else if (d.TypeChange) {
    f.Status = "T";
  } else if (d.OldPath.empty() || d.OldPath == d.NewPath) {
    f.Status = "M";
  } else {
    f.Status = "R";
  }
  std::tie(f.Additions, f.Deletions) = d.ChangedLineCount();
  f.Binary = d.Binary;
  return f;
}

std::vector<CommitFile> filesOf(const std::vector<Diff>& diffs) {
  std::vector<CommitFile> files;
  files.reserve(diffs.size());
  for (const Diff& d : diffs) files.push_back(fileOf(d));
  return files;
}

base::Err reset(const Runner& runner, const base::Context& ctx, std::string_view mode,
                std::string_view target) {
  std::string_view trimmed = base::TrimSpace(target);
  if (trimmed.empty()) return base::New("empty reset target");
  TRY(RefuseOptionLike("reset target", trimmed));
  // reset takes no --end-of-options; the "--" keeps a target that also names
  // a file from being read as a path (which would reset that path instead).
  return runner.RunOK(ctx, {"reset", std::string(mode), std::string(trimmed), "--"});
}

}  // namespace

std::vector<LogEntry> ParseLog(std::string_view out) {
  std::vector<LogEntry> entries;
  parseLogRecords(out, [&](LogEntry& e) {
    entries.push_back(std::move(e));
    return true;
  });
  return entries;
}

std::vector<ReflogEntry> ParseReflog(std::string_view out) {
  std::vector<ReflogEntry> entries;
  forEachRecord(out, [&](std::string_view record) {
    std::string_view f[5];
    size_t n = splitFields(record, f);
    if (n < 4) return;
    ReflogEntry& e = entries.emplace_back();
    e.Hash = f[0];
    e.Short = f[1];
    e.Selector = f[2];
    e.Message = f[3];
    if (n > 4) e.Time = localTime(f[4]);
  });
  return entries;
}

std::vector<Stash> ParseStashList(std::string_view out) {
  std::vector<Stash> stashes;
  forEachRecord(out, [&](std::string_view record) {
    std::string_view f[3];
    if (splitFields(record, f) < 3) return;
    stashes.push_back(
        Stash{std::string(f[0]), std::string(f[1]), leadingInt(base::TrimSpace(f[2]))});
  });
  return stashes;
}

namespace {

// A commit body as written: the blank lines around it go, the indentation of
// its first line stays.
std::string_view bodyText(std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\n') {
      start = i + 1;
    } else if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r') {
      break;
    }
  }
  s.remove_prefix(std::min(start, s.size()));
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

CommitDetail ParseCommitMeta(std::string_view out) {
  CommitDetail d;
  auto isEnd = [](char c) { return c == '\n' || c == '\r' || c == kRecordSep; };
  while (!out.empty() && isEnd(out.front())) out.remove_prefix(1);
  while (!out.empty() && isEnd(out.back())) out.remove_suffix(1);

  // The body may span lines; the last field takes any further separators.
  std::string_view f[11];
  size_t n = splitN(out, kUnitSep, f);
  if (n < 7) return d;
  fillEntry(d, f);
  if (n > 7) d.Body = bodyText(f[7]);
  if (n > 8) d.Refs = decorations(f[8]);
  if (n > 9) d.Signature = base::TrimSpace(f[9]);
  if (n > 10) d.Signer = base::TrimSpace(f[10]);
  return d;
}

std::vector<Diff> ParseDiffFiles(std::string_view patch) {
  PatchParser parser;
  parser.Feed(patch);
  return parser.Finish();
}

bool ParseLogRecords(std::string_view text, const std::function<bool(LogEntry&)>& onEntry) {
  return parseLogRecords(text, onEntry);
}

base::Result<std::vector<std::string>> LogWalkArgs(std::string_view revision, std::string_view path,
                                                   const LogOptions& opts) {
  return logArgs(kLogFormat, revision, optionalPath(path), opts, false);
}

base::Result<std::vector<LogEntry>> Log(const Runner& runner, const base::Context& ctx,
                                        std::string_view revision, const LogOptions& opts) {
  auto args = TRY(logArgs(kLogFormat, revision, std::nullopt, opts, true));
  return readLog(runner, ctx, args, pageRoom(opts));
}

base::Result<LogEntry> HeadCommit(const Runner& runner, const base::Context& ctx) {
  // --no-walk: the one commit named, without the walk a topological order
  // makes over the whole history where no commit-graph file helps.
  auto entries = TRY(
      readLog(runner, ctx,
              {"log", std::string(kLogFormat), "--no-walk", "--end-of-options", "HEAD", "--"}, 1));
  if (entries.empty()) return base::Fail(base::New("HEAD names no commit"));
  return std::move(entries.front());
}

base::Result<std::vector<LogEntry>> LogPath(const Runner& runner, const base::Context& ctx,
                                            std::string_view revision, std::string_view path,
                                            const LogOptions& opts) {
  auto args = TRY(logArgs(kLogFormat, revision, path, opts, true));
  return readLog(runner.Literal(), ctx, args, pageRoom(opts));
}

base::Err ForEachLogEntry(const Runner& runner, const base::Context& ctx, std::string_view revision,
                          std::string_view path, const LogOptions& opts,
                          const std::function<bool(LogEntry&)>& onEntry) {
  auto args = TRY(logArgs(kLogFormat, revision, optionalPath(path), opts, true));
  return streamLog(path.empty() ? runner : runner.Literal(), ctx, args, onEntry);
}

base::Err ForEachLogCommit(const Runner& runner, const base::Context& ctx,
                           const std::vector<std::string>& hashes,
                           const std::function<bool(LogEntry&)>& onEntry) {
  if (hashes.empty()) return nullptr;
  std::string input;
  input.reserve(hashes.size() * 41);
  for (const std::string& h : hashes) {
    TRY(RefuseOptionLike("commit", h));
    input += h;
    input += '\n';
  }
  // Exactly these commits in this order: no walk, no sorting.
  Result out = runner.RunStdin(
      ctx, input, {"log", std::string(kLogFormat), "--no-walk=unsorted", "--stdin", "--"});
  if (out.Err) return out.Err;
  std::string_view rest = out.Stdout;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    if (!parseLogRecords(rest.substr(0, nl), onEntry)) break;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return nullptr;
}

std::string RecentMessageText(std::string_view message) {
  return std::string(base::TrimSpace(message).substr(0, kMaxMessageBytes));
}

base::Result<std::vector<std::string>> RecentMessages(const Runner& runner,
                                                      const base::Context& ctx, int64_t count) {
  if (count < 1 || count > kMaxRecentMessages) count = kMaxRecentMessages;
  std::string out =
      TRY(runner.Output(ctx, {"log", "-n" + std::to_string(count), "--format=%B%x00"}));
  std::vector<std::string> messages;
  std::string_view rest = out;
  while (!rest.empty()) {
    size_t nul = rest.find('\0');
    std::string message = RecentMessageText(rest.substr(0, nul));
    if (!message.empty()) messages.push_back(std::move(message));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return messages;
}

base::Result<CommitDetail> ReadCommitDetail(const Runner& runner, const base::Context& ctx,
                                            std::string_view revision, bool ignoreWhitespace) {
  std::vector<Diff> diffs;
  CommitDetail detail = TRY(ReadCommitDetail(runner, ctx, revision, ignoreWhitespace,
                                             [&](Diff& d) { diffs.push_back(std::move(d)); }));
  detail.Diffs = std::move(diffs);
  return detail;
}

base::Result<CommitDetail> ReadCommitDetail(const Runner& runner, const base::Context& ctx,
                                            std::string_view revision, bool ignoreWhitespace,
                                            const std::function<void(Diff&)>& onDiff) {
  TRY(RefuseOptionLike("revision", revision));
  if (auto err = ctx.Err()) return base::Fail(err);
  const std::string rev(revision);
  const std::vector<std::string> metaArgs = {
      "show", "-s", std::string(kShowFormat), "--end-of-options", rev, "--"};
  // The patch is read as stored: no text conversion, no external diff
  // program, so it can be parsed and applied again. A merge shows what it
  // brought against its first parent: the combined diff git shows by default
  // is empty for a clean merge, which would list no files at all.
  std::vector<std::string> patchArgs = {
      "show",          "--format=",      "--patch", "--no-color",    "--no-ext-diff",
      "--no-textconv", "--find-renames", "-m",      "--first-parent"};
  if (ignoreWhitespace) patchArgs.emplace_back("-w");
  patchArgs.insert(patchArgs.end(), {"--end-of-options", rev, "--"});

  // The metadata command runs beside the patch, which is parsed as it
  // streams in; its few lines wait in the pipe until the patch has ended.
  // Leaving early kills whichever of the two still runs.
  std::unique_ptr<base::OutputReader> metaReader = TRY(runner.Start(metaArgs));
  std::vector<CommitFile> files;
  PatchParser patch([&](Diff& d) {
    files.push_back(fileOf(d));
    onDiff(d);
  });
  const base::Err patchErr = runner.StreamChunks(
      ctx,
      [&](std::string_view chunk) {
        patch.Feed(chunk);
        return true;
      },
      [] {}, patchArgs);
  std::string meta;
  base::Err metaErr;
  for (;;) {
    auto more = metaReader->Read(ctx, meta);
    if (!more) {
      metaErr = more.error();
      break;
    }
    if (!*more) {
      metaErr = runner.Finished(ctx, metaArgs, *metaReader);
      break;
    }
  }
  // The metadata's failure comes first, as it did when it ran first.
  if (metaErr) return base::Fail(metaErr);
  if (patchErr) return base::Fail(patchErr);

  patch.Finish();
  CommitDetail detail = ParseCommitMeta(meta);
  detail.Files = std::move(files);
  return detail;
}

base::Result<std::vector<ReflogEntry>> Reflog(const Runner& runner, const base::Context& ctx,
                                              int64_t count) {
  if (count <= 0) count = kDefaultReflog;
  count = std::min(count, kMaxReflog);
  std::string out =
      TRY(runner.Output(ctx, {"reflog", std::string(kReflogFormat), "-n" + std::to_string(count)}));
  return ParseReflog(out);
}

base::Err ResetSoft(const Runner& runner, const base::Context& ctx, std::string_view target) {
  return reset(runner, ctx, "--soft", target);
}

base::Err ResetMixed(const Runner& runner, const base::Context& ctx, std::string_view target) {
  return reset(runner, ctx, "--mixed", target);
}

base::Err ResetHard(const Runner& runner, const base::Context& ctx, std::string_view target) {
  return reset(runner, ctx, "--hard", target);
}

base::Result<std::vector<Stash>> Stashes(const Runner& runner, const base::Context& ctx) {
  std::string out = TRY(runner.Output(ctx, {"stash", "list", std::string(kStashFormat)}));
  return ParseStashList(out);
}

base::Result<std::vector<StashFile>> StashFiles(const Runner& runner, const base::Context& ctx,
                                                std::string_view ref) {
  TRY(RefuseOptionLike("stash reference", ref));
  std::string out = TRY(runner.Output(
      ctx, {"stash", "show", "--patch", "--no-color", "--no-ext-diff", "--no-textconv",
            "--find-renames", "--include-untracked", "--end-of-options", std::string(ref)}));
  std::vector<StashFile> files = filesOf(ParseDiffFiles(out));
  std::stable_sort(files.begin(), files.end(),
                   [](const StashFile& a, const StashFile& b) { return a.Path < b.Path; });
  return files;
}

base::Result<int64_t> StashCount(const Runner& runner, const base::Context& ctx) {
  std::string out =
      TRY(runner.Output(ctx, {"rev-list", "--walk-reflogs", "--count", "refs/stash"}));
  std::string_view text = base::TrimSpace(out);
  auto count = parseInt64(text);
  if (!count) return base::Fail(base::Errorf("stash count {} is not a number", base::Quote(text)));
  return *count;
}

base::Result<int64_t> StashFileCount(const Runner& runner, const base::Context& ctx,
                                     std::string_view ref) {
  TRY(RefuseOptionLike("stash reference", ref));
  std::string out = TRY(runner.Output(
      ctx, {"stash", "show", "--name-only", "-z", "--format=", "--no-color", "--find-renames",
            "--include-untracked", "--end-of-options", std::string(ref)}));
  return static_cast<int64_t>(std::count(out.begin(), out.end(), '\0'));
}

}  // namespace larkspire::git
