#include "git/status.h"

#include <fmt/format.h>

#include <functional>
#include <iterator>
#include <span>

#include "base/strings.h"
#include "git/parse_util.h"

namespace larkspire::git {
namespace {

// The NUL-separated records of an output, in order. Like a split at every
// NUL: n separators give n + 1 records, the last one empty when the output
// ends with a NUL. A copy is a saved position.
class nulRecords {
 public:
  explicit nulRecords(std::string_view out) : rest_(out) {}

  bool Next(std::string_view& record) {
    if (done_) return false;
    size_t nul = rest_.find('\0');
    if (nul == std::string_view::npos) {
      record = rest_;
      done_ = true;
    } else {
      record = rest_.substr(0, nul);
      rest_.remove_prefix(nul + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The status letter at i of the XY field; a missing one means unchanged.
char32_t letterAt(std::string_view xy, size_t i) {
  return i < xy.size() ? static_cast<unsigned char>(xy[i]) : U'.';
}

// A submodule shows in the submodule field ("S…") or as a gitlink mode.
bool isSubmodule(std::string_view state, std::string_view mode1, std::string_view mode2) {
  return state.starts_with('S') || mode1 == "160000" || mode2 == "160000";
}

void applyHeader(Status& st, std::string_view header) {
  std::string_view key = header;
  std::string_view value;
  if (size_t sp = header.find(' '); sp != std::string_view::npos) {
    key = header.substr(0, sp);
    value = header.substr(sp + 1);
  }
  if (key == "branch.oid") {
    if (value == "(initial)") {
      st.Unborn = true;
    } else {
      st.HeadOID = value;
    }
  } else if (key == "branch.head") {
    if (value == "(detached)") {
      st.Detached = true;
    } else {
      st.Branch = value;
    }
  } else if (key == "branch.upstream") {
    st.Upstream = value;
  } else if (key == "branch.ab") {
    for (const std::string& piece : base::Fields(value)) {
      if (piece.size() < 2) continue;
      auto n = parseInt64(std::string_view(piece).substr(1));
      if (!n) continue;
      if (piece.front() == '+') st.Ahead = *n;
      if (piece.front() == '-') st.Behind = *n;
    }
  }
}

// "1 XY sub mH mI mW hH hI path" and "2 XY sub mH mI mW hH hI score path":
// the fields the two kinds share.
void fillChanged(FileStatus& fs, std::span<const std::string_view> f) {
  fs.Index = letterAt(f[1], 0);
  fs.Worktree = letterAt(f[1], 1);
  fs.Submodule = isSubmodule(f[2], f[3], f[4]);
  fs.ModeIndex = f[3];
  fs.ModeWorktree = f[4];
  fs.OIDIndex = f[6];
  fs.OIDWorktree = f[7];
}

}  // namespace

StatusCounts Status::Counts() const {
  StatusCounts c;
  for (const FileStatus& f : Files) {
    if (f.Conflict) {
      ++c.Conflicted;
      continue;
    }
    if (!f.Untracked && f.Index != U'.' && f.Index != 0) ++c.Staged;
    if (f.Untracked || (f.Worktree != U'.' && f.Worktree != 0)) ++c.Unstaged;
  }
  return c;
}

Status ParseStatus(std::string_view out) {
  Status st;
  nulRecords records(out);
  std::string_view rec;
  while (records.Next(rec)) {
    if (rec.empty()) continue;
    // Paths are taken byte for byte: a name may itself end in a line feed.
    // Only a header may carry one that is not part of its text.
    if (rec.starts_with("# ")) {
      std::string_view header = rec.substr(2);
      if (header.ends_with('\n')) header.remove_suffix(1);
      applyHeader(st, header);
      continue;
    }

    std::string_view f[11];
    FileStatus fs;
    switch (rec.front()) {
      case '1':
        if (splitN(rec, ' ', std::span(f, 9)) < 9) continue;
        fillChanged(fs, f);
        fs.Path = f[8];
        break;
      case '2': {
        if (splitN(rec, ' ', std::span(f, 10)) < 10) continue;
        fillChanged(fs, f);
        fs.Score = f[8];
        fs.Path = f[9];
        // The source path follows as a record of its own.
        if (std::string_view orig; records.Next(orig)) fs.OrigPath = orig;
        break;
      }
      case 'u':
        // "u XY sub m1 m2 m3 mW h1 h2 h3 path"
        if (splitN(rec, ' ', f) < 11) continue;
        fs.Index = letterAt(f[1], 0);
        fs.Worktree = letterAt(f[1], 1);
        fs.Conflict = true;
        fs.Submodule = isSubmodule(f[2], f[3], f[4]);
        fs.ModeIndex = f[3];
        fs.Path = f[10];
        break;
      case '?':
      case '!': {
        std::string_view path = rec;
        if (path.size() > 1 && path[1] == ' ') path.remove_prefix(2);
        fs.Path = path;
        fs.Index = fs.Worktree = static_cast<unsigned char>(rec.front());
        fs.Untracked = rec.front() == '?';
        fs.Ignored = rec.front() == '!';
        break;
      }
      default:
        continue;
    }
    st.Files.push_back(std::move(fs));
  }
  return st;
}

namespace {

// One numstat record at records, its path or paths taken from the records
// that follow it. False when the record is not one; a rename cut short by the
// end of the output is skipped and the walk goes on right after it.
bool nextNumStat(nulRecords& records, std::string_view rec, Stat& st, std::string_view& from,
                 std::string_view& to) {
  // "added TAB deleted TAB path"; the path is taken byte for byte (a name
  // may end in a line feed), so no line end is removed.
  std::string_view f[3];
  if (rec.empty() || splitN(rec, '\t', f) < 3) return false;
  st = Stat();
  if (f[0] == "-" || f[1] == "-") {
    st.Binary = true;
  } else {
    st.Additions = parseInt64(f[0]).value_or(0);
    st.Deletions = parseInt64(f[1]).value_or(0);
  }
  if (!f[2].empty()) {
    from = to = f[2];
    return true;
  }
  // A rename: the source and the destination follow as records of their own.
  nulRecords ahead = records;
  if (!ahead.Next(from) || !ahead.Next(to)) return false;
  records = ahead;
  return true;
}

}  // namespace

StatTable ParseNumStat(std::string_view out) {
  StatTable table;
  nulRecords records(out);
  std::string_view rec, from, to;
  Stat st;
  while (records.Next(rec)) {
    if (!nextNumStat(records, rec, st, from, to)) continue;
    table.insert_or_assign(std::string(to), st);
    if (from != to) table.insert_or_assign(std::string(from), st);
  }
  return table;
}

std::vector<StagedStat> ParseStagedNumStat(std::string_view out) {
  // ":mH mI hH hI X" then the path, or for a rename or copy the source and
  // the destination; keyed by the destination.
  std::map<std::string, StagedStat, std::less<>> raw;
  std::vector<StagedStat> found;
  nulRecords records(out);
  std::string_view rec, from, to;
  Stat st;
  while (records.Next(rec)) {
    if (rec.starts_with(':')) {
      std::string_view f[5];
      if (splitN(rec.substr(1), ' ', f) < 5 || f[4].empty()) continue;
      StagedStat s;
      s.Blobs = fmt::format("{} {} {} {}", f[0], f[1], f[2], f[3]);
      if (!records.Next(from)) break;
      to = from;
      if ((f[4][0] == 'R' || f[4][0] == 'C') && !records.Next(to)) break;
      if (to != from) s.Source = from;
      s.Path = to;
      raw.insert_or_assign(s.Path, std::move(s));
      continue;
    }
    if (!nextNumStat(records, rec, st, from, to)) continue;
    auto it = raw.find(to);
    if (it == raw.end() || it->second.Source != (from == to ? std::string_view() : from)) continue;
    it->second.Counts = st;
    found.push_back(std::move(it->second));
    raw.erase(it);
  }
  return found;
}

std::string StagedBlobs(const FileStatus& f) {
  if (f.Untracked || f.Ignored || f.Conflict) return {};
  return fmt::format("{} {} {} {}", f.ModeIndex, f.ModeWorktree, f.OIDIndex, f.OIDWorktree);
}

base::Result<Status> ReadStatus(const Runner& runner, const base::Context& ctx) {
  std::string out = TRY(
      runner.Output(ctx, std::vector<std::string>(std::begin(kStatusArgs), std::end(kStatusArgs))));
  return ParseStatus(out);
}

base::Result<StatTable> NumStat(const Runner& runner, const base::Context& ctx, bool cached) {
  std::vector<std::string> args = {"diff", "--numstat", "-z", "--find-renames"};
  if (cached) args.push_back("--cached");
  std::string out = TRY(runner.Output(ctx, args));
  return ParseNumStat(out);
}

base::Result<std::vector<StagedStat>> StagedNumStat(const Runner& runner, const base::Context& ctx,
                                                    const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"diff",           "--raw",       "--numstat", "-z",
                                   "--find-renames", "--no-abbrev", "--cached"};
  if (!paths.empty()) {
    args.push_back("--");
    args.insert(args.end(), paths.begin(), paths.end());
  }
  std::string out = TRY((paths.empty() ? runner : runner.Literal()).Output(ctx, args));
  return ParseStagedNumStat(out);
}

}  // namespace larkspire::git
