#pragma once

// History read out of git: pages of the commit log (of the repository or of
// one path), one commit in full with its per-file patches, recent commit
// messages, the reflog of HEAD, the stash list and the files of a stash, and
// the three kinds of reset.
//
// Logs, reflogs and stash lists are read in fixed formats whose fields are
// separated by the byte 0x1F and whose records end with 0x1E. The parsers
// never fail: records that are too short are skipped, unreadable numbers
// count 0 (times stay the zero time).
//
// Revisions and stash references from outside are refused when they begin
// with "-" and reach git after --end-of-options (reset does not take it),
// followed by "--" so that a value that also names a file is never read as a
// path. Paths follow "--" and are taken literally. Patches are read without
// text conversion and without an external diff program.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "git/diff.h"
#include "git/runner.h"

namespace larkspire::git {

// One commit of a log page.
struct LogEntry {
  std::string Hash;                  // full object name
  std::string Short;                 // abbreviated object name
  std::string Author;                // author name
  std::string Email;                 // author e-mail
  base::Time Time;                   // author time in the local zone; zero when unreadable
  std::vector<std::string> Parents;  // empty for a root commit
  std::string Subject;               // first line of the message
  // Decorations in git's order; "HEAD -> main" gives "HEAD" and "main", a tag
  // keeps its "tag: " prefix.
  std::vector<std::string> Refs;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Optional narrowing of a log read. Values are trimmed; a blank one means no
// filter.
struct LogFilter {
  std::string Grep;     // message text, case ignored
  std::string Author;   // author name or e-mail
  std::string Content;  // a string the commit adds or removes
  std::string Since;    // git date text
  std::string Until;

  friend bool operator==(const LogFilter&, const LogFilter&) = default;
};

// One file of a commit or of a stash.
struct CommitFile {
  std::string Path;
  std::string Status;  // "A", "D", "M", "R" or "T" (a type change)
  int64_t Additions = 0;
  int64_t Deletions = 0;
  bool Binary = false;

  friend bool operator==(const CommitFile&, const CommitFile&) = default;
};

// A file of a stash is described exactly like a file of a commit.
using StashFile = CommitFile;

// One commit in full.
struct CommitDetail : LogEntry {
  std::string Body;               // message body, trimmed
  std::string Signature;          // git's one-letter signature verdict ("G", "N" …)
  std::string Signer;             // signer name; empty when unsigned
  std::vector<CommitFile> Files;  // one per diff, in patch order
  std::vector<Diff> Diffs;        // one per file, in patch order

  friend bool operator==(const CommitDetail&, const CommitDetail&) = default;
};

// One entry of the reflog of HEAD.
struct ReflogEntry {
  std::string Hash;
  std::string Short;
  std::string Selector;  // the selector that names the entry ("HEAD@{2}")
  std::string Message;   // the reflog subject
  base::Time Time;       // committer time in the local zone; zero when unreadable

  friend bool operator==(const ReflogEntry&, const ReflogEntry&) = default;
};

// One stash entry.
struct Stash {
  std::string Ref;  // the selector the other stash commands take ("stash@{0}")
  std::string Message;
  int64_t Time = 0;  // committer time in Unix seconds; 0 when unreadable

  friend bool operator==(const Stash&, const Stash&) = default;
};

// The log record format: hash, short hash, author, e-mail, author time,
// parents, subject and decorations.
inline constexpr std::string_view kLogFormat =
    "--format=%H%x1f%h%x1f%an%x1f%ae%x1f%at%x1f%P%x1f%s%x1f%D%x1e";

// Which page of the log to read.
struct LogOptions {
  int64_t Skip = 0;  // commits passed over first (0 when negative)
  int64_t Max = 0;   // at most this many commits (50 when not positive)
  bool All = false;  // every ref instead of the revision
  LogFilter Filter{};
  // Ref patterns (globs over the full ref name) that All leaves out.
  std::vector<std::string> ExcludeRefs{};
};

// A page of the log of revision (HEAD when empty), as opts asks; with All the
// revision is ignored. Every log read lists children before their parents
// (--topo-order), whatever the commit dates say, so a lane never waits for a
// commit that was already listed. The output is read as it streams, one
// record at a time.
base::Result<std::vector<LogEntry>> Log(const Runner& runner, const base::Context& ctx,
                                        std::string_view revision, const LogOptions& opts);

// The commit HEAD names, read as Log reads it but without walking the
// history; fails where HEAD names no commit yet.
base::Result<LogEntry> HeadCommit(const Runner& runner, const base::Context& ctx);

// Parses the log records (kLogFormat) of text, one line of git's output or
// more, and hands each to onEntry; false once onEntry asked to stop.
bool ParseLogRecords(std::string_view text, const std::function<bool(LogEntry&)>& onEntry);

// The log command of every commit Log (or LogPath, when path is not empty)
// pages through: Skip and Max are ignored.
base::Result<std::vector<std::string>> LogWalkArgs(std::string_view revision, std::string_view path,
                                                   const LogOptions& opts);

// Hands every commit of the page Log (or LogPath, when path is not empty)
// would read to onEntry as it streams in, without collecting them; onEntry
// returns false to stop early.
base::Err ForEachLogEntry(const Runner& runner, const base::Context& ctx, std::string_view revision,
                          std::string_view path, const LogOptions& opts,
                          const std::function<bool(LogEntry&)>& onEntry);

// The log records of the given commits (full object names) in the order
// given, each as Log reads it.
base::Err ForEachLogCommit(const Runner& runner, const base::Context& ctx,
                           const std::vector<std::string>& hashes,
                           const std::function<bool(LogEntry&)>& onEntry);

// Like Log, for the commits that touch path, followed across renames.
base::Result<std::vector<LogEntry>> LogPath(const Runner& runner, const base::Context& ctx,
                                            std::string_view revision, std::string_view path,
                                            const LogOptions& opts);

// A commit's message as RecentMessages lists it: trimmed and cut to its
// first 4096 bytes.
std::string RecentMessageText(std::string_view message);

// The full messages of the last count commits (20 unless count is 1 to 20),
// newest first, each trimmed and cut to its first 4096 bytes; blank ones are
// left out.
base::Result<std::vector<std::string>> RecentMessages(const Runner& runner,
                                                      const base::Context& ctx, int64_t count);

// One commit with its files and per-file diffs; white space changes are left
// out of the patch when ignoreWhitespace is set. Named ReadCommitDetail
// because CommitDetail names the record.
base::Result<CommitDetail> ReadCommitDetail(const Runner& runner, const base::Context& ctx,
                                            std::string_view revision, bool ignoreWhitespace);

// The same, handing each file's diff to onDiff as soon as it is parsed,
// while git still writes the rest (onDiff may move it away); the result's
// Diffs stays empty, its Files are listed.
base::Result<CommitDetail> ReadCommitDetail(const Runner& runner, const base::Context& ctx,
                                            std::string_view revision, bool ignoreWhitespace,
                                            const std::function<void(Diff&)>& onDiff);

// The newest count entries of the reflog of HEAD (40 when not positive, at
// most 200).
base::Result<std::vector<ReflogEntry>> Reflog(const Runner& runner, const base::Context& ctx,
                                              int64_t count);

// Move the current branch to target (trimmed): keeping the index and the
// work tree, keeping the work tree only, or discarding both. A blank target
// fails with "empty reset target" before anything runs.
base::Err ResetSoft(const Runner& runner, const base::Context& ctx, std::string_view target);
base::Err ResetMixed(const Runner& runner, const base::Context& ctx, std::string_view target);
base::Err ResetHard(const Runner& runner, const base::Context& ctx, std::string_view target);

// The stash list, newest first.
base::Result<std::vector<Stash>> Stashes(const Runner& runner, const base::Context& ctx);

// The files a stash changes, its untracked part included, sorted by path.
base::Result<std::vector<StashFile>> StashFiles(const Runner& runner, const base::Context& ctx,
                                                std::string_view ref);

// How many entries the stash list has; git's error when there is no stash.
base::Result<int64_t> StashCount(const Runner& runner, const base::Context& ctx);

// How many files a stash changes, its untracked part included.
base::Result<int64_t> StashFileCount(const Runner& runner, const base::Context& ctx,
                                     std::string_view ref);

// Parses log records in the format of Log.
std::vector<LogEntry> ParseLog(std::string_view out);

// Parses reflog records in the format of Reflog.
std::vector<ReflogEntry> ParseReflog(std::string_view out);

// Parses stash-list records in the format of Stashes.
std::vector<Stash> ParseStashList(std::string_view out);

// Parses the metadata record of ReadCommitDetail's first command; fewer than
// seven fields leave every field empty. Files and Diffs stay empty.
CommitDetail ParseCommitMeta(std::string_view out);

// Cuts a multi-file patch into one piece per file header ("diff --git ", or
// "diff --cc " of a merge's combined diff) and parses each; the two sections
// of a type change make one diff. Text before the first header is no file,
// so an empty patch yields none.
std::vector<Diff> ParseDiffFiles(std::string_view patch);

}  // namespace larkspire::git
