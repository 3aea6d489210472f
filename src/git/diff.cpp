#include "git/diff.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/strings.h"
#include "git/args.h"
#include "git/parse_util.h"
#include "git/worktree_file.h"

namespace larkspire::git {
namespace {

constexpr std::string_view kSubprojectCommit = "Subproject commit ";
constexpr std::string_view kGitlinkMode = "160000";

// Line numbers come from outside: they add without overflowing.
int64_t satAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return out;
}

void advance(int64_t& counter) {
  counter = satAdd(counter, 1);
}

std::string_view cutPrefix(std::string_view s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

// A path token of the "diff --git" line, quoted or not, without its "a/" or
// "b/".
std::string pathToken(std::string_view token, std::string_view prefix) {
  return std::string(cutPrefix(UnquotePath(token), prefix));
}

// The position of the quote that closes the quoted token starting at s[0],
// or npos. A backslash escapes the byte after it.
size_t closingQuote(std::string_view s) {
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// "start,count" or "start" (count 1); an unreadable number counts 0.
void readRange(std::string_view text, int64_t& start, int64_t& count) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    start = parseInt64(text).value_or(0);
    count = 1;
    return;
  }
  start = parseInt64(text.substr(0, comma)).value_or(0);
  count = parseInt64(text.substr(comma + 1)).value_or(0);
}

bool isLineMarker(char c) {
  return c == ' ' || c == '+' || c == '-';
}

// The first line of one file's section: "diff --git", or "diff --cc" and
// "diff --combined" for a combined diff.
bool startsSection(std::string_view line) {
  return line.starts_with("diff --git ") || line.starts_with("diff --cc ") ||
         line.starts_with("diff --combined ");
}

// Whether some line ends in CR LF (a CR before a missing line feed ends the
// file, not a line).
bool anyCRLF(const Diff& d) {
  for (const Hunk& h : d.Hunks) {
    for (const DiffLine& l : h.Lines) {
      if (l.CR && !l.NoNewline) return true;
    }
  }
  return false;
}

// Git writes a type change as the deletion of the path followed by its
// addition.
bool typeChangeHalves(const Diff& deleted, const Diff& added) {
  return deleted.DeletedFile && added.NewFile && !deleted.NewFile && !added.DeletedFile &&
         deleted.OldPath == added.OldPath && deleted.NewPath == added.NewPath;
}

// One pass over the lines of one file's diff, section by section.
class diffParser {
 public:
  void Line(std::string_view line) {
    if (open_ && hunkLine(line)) return;
    if (line.ends_with('\r')) line.remove_suffix(1);
    header(line);
  }

  // The sections read, as they were written; at least one.
  std::vector<Diff> Sections() {
    closeHunk();
    sections_.push_back(std::move(d_));
    return std::move(sections_);
  }

  // Makes deleted and added one record when they are the two halves of a
  // type change; false (both untouched) when they are not.
  static bool JoinTypeChange(Diff& deleted, Diff& added) {
    if (!typeChangeHalves(deleted, added)) return false;
    deleted.TypeChange = true;
    deleted.DeletedFile = false;
    deleted.NewMode = std::move(added.NewMode);
    deleted.NewOID = std::move(added.NewOID);
    deleted.Binary = deleted.Binary || added.Binary;
    deleted.Submodule = deleted.Submodule || added.Submodule;
    for (Hunk& h : added.Hunks) deleted.Hunks.push_back(std::move(h));
    return true;
  }

  // A section (or a joined pair) made a finished record: its path, line
  // ends and submodule names worked out.
  static Diff Finished(Diff d) {
    d.Path = d.NewPath.empty() ? d.OldPath : d.NewPath;
    d.CRLF = anyCRLF(d);
    submodule(d);
    return d;
  }

 private:
  // Takes a line of the open hunk; false when the line closes the hunk and
  // is to be read as a header line.
  bool hunkLine(std::string_view line) {
    if (line.starts_with("@@")) {
      closeHunk();
      return false;
    }
    if (line.starts_with('\\')) {
      if (!hunk_.Lines.empty()) hunk_.Lines.back().NoNewline = true;
      return true;
    }
    bool usedUp = oldNo_ >= oldEnd_ && newNo_ >= newEnd_;
    if (usedUp && (line.empty() || !isLineMarker(line.front()))) {
      closeHunk();
      return false;
    }
    if (columns_ > 1 && !projectCombined(line)) return true;
    DiffLine& dl = hunk_.Lines.emplace_back();
    if (line.ends_with('\r')) {
      dl.CR = true;
      line.remove_suffix(1);
    }
    if (!line.empty() && isLineMarker(line.front())) {
      dl.Kind = line.front();
      line.remove_prefix(1);
    }
    dl.Text = line;
    if (dl.Kind != '+') {
      dl.OldNo = oldNo_;
      advance(oldNo_);
    }
    if (dl.Kind != '-') {
      dl.NewNo = newNo_;
      advance(newNo_);
    }
    return true;
  }

  // A line of a combined diff (a merge, or a conflicted file in the work
  // tree) has one marker column per parent. It is rewritten in place as a
  // line of the diff from the first parent to the result; false when the
  // line is in neither (a line only another parent had).
  bool projectCombined(std::string_view& line) {
    const std::string_view marks = line.substr(0, std::min(line.size(), columns_));
    // A line some parent loses is in exactly the parents marked "-"; any
    // other line is in the result and in every parent not marked "+".
    const bool inResult = marks.find('-') == std::string_view::npos;
    const bool inFirst = !marks.empty() && (inResult ? marks.front() != '+' : marks.front() == '-');
    if (!inFirst && !inResult) return false;
    combined_ = std::string(1, inFirst == inResult ? ' ' : (inFirst ? '-' : '+'));
    combined_ += line.substr(marks.size());
    line = combined_;
    return true;
  }

  void header(std::string_view line) {
    auto rest = [&](std::string_view prefix) { return line.substr(prefix.size()); };
    if (startsSection(line)) {
      // A further section starts a new record: ParseDiff keeps the first, or
      // joins the two halves of a type change.
      if (sawGit_) {
        closeHunk();
        sections_.push_back(std::move(d_));
        d_ = Diff{};
      }
      sawGit_ = true;
      if (line.starts_with("diff --git ")) {
        gitLine(rest("diff --git "));
      } else {
        // "diff --cc <path>" or "diff --combined <path>": one path.
        d_.OldPath = d_.NewPath = UnquotePath(line.substr(line.find(' ', 7) + 1));
      }
    } else if (line.starts_with("old mode ")) {
      d_.OldMode = base::TrimSpace(rest("old mode "));
    } else if (line.starts_with("new mode ")) {
      d_.NewMode = base::TrimSpace(rest("new mode "));
    } else if (line.starts_with("new file mode ")) {
      d_.NewFile = true;
      d_.OldMode.clear();
      d_.NewMode = base::TrimSpace(rest("new file mode "));
    } else if (line.starts_with("deleted file mode ")) {
      d_.DeletedFile = true;
      d_.OldMode = base::TrimSpace(rest("deleted file mode "));
      d_.NewMode.clear();
    } else if (line.starts_with("similarity index ")) {
      std::string_view value = rest("similarity index ");
      if (value.ends_with('%')) value.remove_suffix(1);
      d_.Similarity = parseInt64(value).value_or(0);
    } else if (line.starts_with("rename from ")) {
      d_.OldPath = UnquotePath(rest("rename from "));
    } else if (line.starts_with("rename to ")) {
      d_.NewPath = UnquotePath(rest("rename to "));
    } else if (line.starts_with("copy from ")) {
      // A copy names its two paths like a rename; the "diff --git" line
      // cannot be split reliably when the names differ.
      d_.OldPath = UnquotePath(rest("copy from "));
    } else if (line.starts_with("copy to ")) {
      d_.NewPath = UnquotePath(rest("copy to "));
    } else if (line.starts_with("Binary files ") || line == "GIT binary patch") {
      d_.Binary = true;
    } else if (line.starts_with("index ")) {
      indexLine(rest("index "));
    } else if (line.starts_with("@@")) {
      openHunk(line);
    }
  }

  // "<old>..<new> [mode]"
  void indexLine(std::string_view rest) {
    std::vector<std::string> pieces = base::Fields(rest);
    if (pieces.empty()) return;
    std::string oids = pieces[0];
    // A combined diff names one object per parent: "<p1>,<p2>..<result>";
    // the first parent's is the old one.
    if (size_t comma = oids.find(','); comma != std::string::npos) {
      const size_t dots = oids.find("..");
      if (dots == std::string::npos || dots < comma) return;
      oids.erase(comma, dots - comma);
    }
    size_t dots = oids.find("..");
    if (dots != std::string_view::npos && oids.find("..", dots + 2) == std::string_view::npos) {
      if (d_.OldOID.empty()) d_.OldOID = oids.substr(0, dots);
      if (d_.NewOID.empty()) d_.NewOID = oids.substr(dots + 2);
    }
    if (pieces.size() > 1 && pieces[1] == kGitlinkMode) {
      d_.Submodule = true;
      if (d_.NewMode.empty()) d_.NewMode = kGitlinkMode;
      if (d_.OldMode.empty() && !d_.NewFile) d_.OldMode = kGitlinkMode;
    }
  }

  void gitLine(std::string_view rest) {
    // Not trimmed: a blank at either end belongs to the file name.
    d_.OldPath.clear();
    d_.NewPath.clear();
    if (rest.starts_with('"') && quotedPaths(rest)) return;

    // Plain names: the split is the " b/" whose two sides name the same
    // path, which finds it even in a path that holds " b/" itself.
    size_t first = std::string_view::npos;
    for (size_t at = rest.find(" b/"); at != std::string_view::npos;
         at = rest.find(" b/", at + 1)) {
      if (first == std::string_view::npos) first = at;
      std::string_view left = cutPrefix(rest.substr(0, at), "a/");
      std::string_view right = rest.substr(at + 3);
      if (left == right) {
        d_.OldPath = left;
        d_.NewPath = right;
        return;
      }
    }
    if (first != std::string_view::npos) {
      // Differing names (a rename or copy, whose own lines follow).
      d_.OldPath = pathToken(rest.substr(0, first), "a/");
      d_.NewPath = rest.substr(first + 3);
      return;
    }
    std::vector<std::string> pieces = base::Fields(rest);
    if (pieces.size() == 2) {
      d_.OldPath = pathToken(pieces[0], "a/");
      d_.NewPath = pathToken(pieces[1], "b/");
    }
  }

  // Both names quoted: "a/…" "b/…".
  bool quotedPaths(std::string_view rest) {
    size_t end1 = closingQuote(rest);
    if (end1 == std::string_view::npos) return false;
    std::string_view second = base::TrimSpace(rest.substr(end1 + 1));
    if (!second.starts_with('"')) return false;
    size_t end2 = closingQuote(second);
    if (end2 == std::string_view::npos || !base::TrimSpace(second.substr(end2 + 1)).empty()) {
      return false;
    }
    std::string oldPath = pathToken(rest.substr(0, end1 + 1), "a/");
    std::string newPath = pathToken(second.substr(0, end2 + 1), "b/");
    if (oldPath.empty() || newPath.empty()) return false;
    d_.OldPath = std::move(oldPath);
    d_.NewPath = std::move(newPath);
    return true;
  }

  // "@@ -old[,n] +new[,n] @@ context"; a combined diff opens with one more
  // "@" per further parent and gives one old range per parent, the first
  // parent's first.
  void openHunk(std::string_view line) {
    hunk_ = Hunk{};
    hunk_.Header = line;
    const size_t ats = std::min(line.find_first_not_of('@'), line.size());
    columns_ = ats - 1;
    const std::string marker(ats, '@');
    std::string_view ranges = line.substr(ats);
    if (size_t close = ranges.find(marker); close != std::string_view::npos) {
      ranges = ranges.substr(0, close);
    }
    bool sawOld = false;
    for (const std::string& piece : base::Fields(ranges)) {
      if (piece.size() < 2) continue;
      std::string_view range = std::string_view(piece).substr(1);
      if (piece.front() == '-' && !std::exchange(sawOld, true)) {
        readRange(range, hunk_.OldStart, hunk_.OldLines);
      }
      if (piece.front() == '+') readRange(range, hunk_.NewStart, hunk_.NewLines);
    }
    // Room for the lines the header counts, within reason: the counts come
    // from outside, and a hunk that claims more grows as its lines come.
    constexpr int64_t kMostReserved = 4096;
    hunk_.Lines.reserve(static_cast<size_t>(
        std::clamp(satAdd(hunk_.OldLines, hunk_.NewLines), int64_t{0}, kMostReserved)));
    oldNo_ = hunk_.OldStart;
    newNo_ = hunk_.NewStart;
    oldEnd_ = satAdd(hunk_.OldStart, hunk_.OldLines);
    newEnd_ = satAdd(hunk_.NewStart, hunk_.NewLines);
    open_ = true;
  }

  void closeHunk() {
    if (!open_) return;
    d_.Hunks.push_back(std::move(hunk_));
    open_ = false;
  }

  // A gitlink shows its commits as "Subproject commit <name>" lines. Only a
  // diff whose modes say gitlink is read that way: an ordinary file may hold
  // such a line too.
  static void submodule(Diff& d) {
    if (d.OldMode == kGitlinkMode || d.NewMode == kGitlinkMode) d.Submodule = true;
    if (!d.Submodule) return;
    for (const Hunk& h : d.Hunks) {
      for (const DiffLine& l : h.Lines) {
        std::string_view text = base::TrimSpace(l.Text);
        if (text.size() <= kSubprojectCommit.size() || !text.starts_with(kSubprojectCommit)) {
          continue;
        }
        std::string_view name = base::TrimSpace(text.substr(kSubprojectCommit.size()));
        if (name.empty()) continue;
        if (l.Kind == '+') d.NewOID = name;
        if (l.Kind == '-') d.OldOID = name;
      }
    }
  }

  Diff d_;                      // the section being read
  size_t columns_ = 1;          // marker columns of the open hunk's lines
  std::string combined_;        // the projected line of a combined diff
  std::vector<Diff> sections_;  // the sections read before it
  bool sawGit_ = false;
  Hunk hunk_;
  bool open_ = false;
  int64_t oldNo_ = 0;
  int64_t newNo_ = 0;
  int64_t oldEnd_ = 0;
  int64_t newEnd_ = 0;
};

// The path a staged rename of path came from; empty when path is no rename
// target.
base::Result<std::string> stagedRenameSource(const Runner& runner, const base::Context& ctx,
                                             const std::string& path) {
  const std::string out =
      TRY(runner.Literal().Output(ctx, {"diff", "--cached", "--no-ext-diff", "--find-renames",
                                        "--diff-filter=R", "--name-status", "-z"}));
  std::vector<std::string_view> tokens;
  for (size_t at = 0; at < out.size();) {
    const size_t nul = std::min(out.find('\0', at), out.size());
    tokens.push_back(std::string_view(out).substr(at, nul - at));
    at = nul + 1;
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    const bool twoPaths = tokens[i].starts_with('R') || tokens[i].starts_with('C');
    if (twoPaths && i + 2 < tokens.size() && tokens[i].starts_with('R') && tokens[i + 2] == path) {
      return std::string(tokens[i + 1]);
    }
    i += twoPaths ? 2 : 1;
  }
  return std::string();
}

}  // namespace

std::pair<int64_t, int64_t> Diff::ChangedLineCount() const {
  int64_t added = 0;
  int64_t removed = 0;
  for (const Hunk& h : Hunks) {
    for (const DiffLine& l : h.Lines) {
      if (l.Kind == '+') ++added;
      if (l.Kind == '-') ++removed;
    }
  }
  return {added, removed};
}

bool Diff::Truncate(int64_t maxLines) {
  int64_t shown = 0;
  for (size_t i = 0; i < Hunks.size(); ++i) {
    int64_t room = maxLines - shown;
    if (room <= 0) {
      Hunks.resize(i);
      return true;
    }
    auto lines = static_cast<int64_t>(Hunks[i].Lines.size());
    if (lines > room) {
      Hunks[i].Lines.resize(static_cast<size_t>(room));
      Hunks.resize(i + 1);
      return true;
    }
    shown += lines;
  }
  return false;
}

namespace {

// Cuts text that arrives in pieces of any size into lines: each whole line
// goes to take as soon as its line feed comes; the text after the last one
// waits for the next piece, and finish hands it over as a line of its own,
// even when empty.
class lineCutter {
 public:
  template <class Take>
  void feed(std::string_view bytes, Take&& take) {
    if (!partial_.empty()) {
      const size_t lf = bytes.find('\n');
      partial_.append(bytes.substr(0, lf));
      if (lf == std::string_view::npos) return;
      take(std::string_view(partial_));
      partial_.clear();
      bytes.remove_prefix(lf + 1);
    }
    for (size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
      take(bytes.substr(0, lf));
      bytes.remove_prefix(lf + 1);
    }
    partial_.assign(bytes);
  }

  template <class Take>
  void finish(Take&& take) {
    take(std::string_view(partial_));
    partial_.clear();
  }

 private:
  std::string partial_;  // the start of a line whose end has not come yet
};

// The file's record from everything parser read: a type change's two
// sections made one.
Diff finishedDiff(diffParser& parser) {
  std::vector<Diff> sections = parser.Sections();
  if (sections.size() > 1) diffParser::JoinTypeChange(sections[0], sections[1]);
  return diffParser::Finished(std::move(sections[0]));
}

// One file's diff from git, parsed line by line while git still writes it,
// as ParseDiff parses the whole output.
base::Result<Diff> streamedDiff(const Runner& runner, const base::Context& ctx,
                                const std::vector<std::string>& args) {
  diffParser parser;
  lineCutter lines;
  auto take = [&parser](std::string_view line) { parser.Line(line); };
  const base::Err err = runner.StreamChunks(
      ctx,
      [&](std::string_view chunk) {
        lines.feed(chunk, take);
        return true;
      },
      [] {}, args);
  if (err) return base::Fail(err);
  lines.finish(take);
  return finishedDiff(parser);
}

}  // namespace

Diff ParseDiff(std::string_view text) {
  diffParser parser;
  lineCutter lines;
  auto take = [&parser](std::string_view line) { parser.Line(line); };
  lines.feed(text, take);
  lines.finish(take);
  return finishedDiff(parser);
}

// Each section is parsed as it ends; the last one waits for the next, which
// may be the other half of its type change.
struct PatchParser::State {
  std::function<void(Diff&)> onDiff;
  lineCutter lines;
  std::optional<diffParser> section;
  std::optional<Diff> last;  // the section before, not finished yet
  std::vector<Diff> diffs;   // without onDiff

  void done(Diff raw) {
    Diff d = diffParser::Finished(std::move(raw));
    if (onDiff) {
      onDiff(d);
    } else {
      diffs.push_back(std::move(d));
    }
  }

  void line(std::string_view text) {
    if (startsSection(text)) {
      closeSection();
      section.emplace();
    }
    if (section) section->Line(text);
  }

  void closeSection() {
    if (!section) return;
    Diff read = std::move(section->Sections()[0]);
    section.reset();
    if (last && diffParser::JoinTypeChange(*last, read)) {
      done(std::move(*last));
      last.reset();
      return;
    }
    if (last) done(std::move(*last));
    last = std::move(read);
  }
};

PatchParser::PatchParser(std::function<void(Diff&)> onDiff) : state_(std::make_unique<State>()) {
  state_->onDiff = std::move(onDiff);
}

PatchParser::~PatchParser() = default;

void PatchParser::Feed(std::string_view bytes) {
  State& st = *state_;
  st.lines.feed(bytes, [&st](std::string_view line) { st.line(line); });
}

std::vector<Diff> PatchParser::Finish() {
  State& st = *state_;
  st.lines.finish([&st](std::string_view line) { st.line(line); });
  st.closeSection();
  if (st.last) st.done(std::move(*st.last));
  st.last.reset();
  return std::move(st.diffs);
}

std::optional<Diff> UntrackedDiff(std::string_view root, std::string_view rel) {
  base::Result<WorktreeFile> file = ReadWorktreeFile(root, rel, kUntrackedDiffMaxBytes);
  if (!file) return std::nullopt;
  const std::string& content = file->Bytes;
  if (content.find('\0') != std::string::npos) return std::nullopt;

  // A link is stored as its target text, without a line feed.
  const std::string_view mode = file->Link ? "120000" : file->Executable ? "100755" : "100644";
  // An empty file is a new file without lines, as git shows it.
  if (content.empty()) {
    Diff d;
    d.Path = rel;
    d.NewPath = rel;
    d.NewFile = true;
    d.NewMode = mode;
    return d;
  }
  std::string_view body = content;
  bool finalNewline = body.ends_with('\n');
  if (finalNewline) body.remove_suffix(1);
  // A file holding only a line break has no line to show.
  if (body.empty() || (finalNewline && body == "\r")) return std::nullopt;

  Hunk h;
  h.NewStart = 1;
  while (true) {
    size_t lf = body.find('\n');
    DiffLine& l = h.Lines.emplace_back();
    l.Kind = '+';
    l.NewNo = static_cast<int64_t>(h.Lines.size());
    std::string_view text = body.substr(0, lf);
    if (text.ends_with('\r')) {
      l.CR = true;
      text.remove_suffix(1);
    }
    l.Text = text;
    if (lf == std::string_view::npos) break;
    body.remove_prefix(lf + 1);
  }
  h.Lines.back().NoNewline = !finalNewline;
  h.NewLines = static_cast<int64_t>(h.Lines.size());
  h.Header = fmt::format("@@ -0,0 +1,{} @@", h.NewLines);

  Diff d;
  d.Path = rel;
  d.NewPath = rel;
  d.NewFile = true;
  d.NewMode = mode;
  d.Hunks.push_back(std::move(h));
  d.CRLF = anyCRLF(d);
  return d;
}

base::Result<Diff> DiffFile(const Runner& runner, const base::Context& ctx,
                            const DiffOptions& opts) {
  // Literal: a name of blanks is a file name too.
  if (opts.Path.empty()) return base::Fail(base::New("diff path is empty"));
  // The diff may become a patch: no conversion for display, no external
  // diff program, and the submodule form the parser reads whatever the
  // user's configuration says. Whole object names tell exactly which blobs
  // were compared.
  std::vector<std::string> args = {
      "diff",
      "--no-color",
      "--no-ext-diff",
      "--no-textconv",
      "--full-index",
      "--submodule=short",
      fmt::format("--unified={}", opts.Context < 0 ? 3 : opts.Context)};
  if (opts.IgnoreWhitespace) args.emplace_back("-w");
  std::string_view oldRev = base::TrimSpace(opts.OldRev);
  std::string_view newRev = base::TrimSpace(opts.NewRev);
  if (!oldRev.empty() && !newRev.empty()) {
    TRY(RefuseOptionLike("revision", oldRev));
    TRY(RefuseOptionLike("revision", newRev));
    args.emplace_back("--end-of-options");
    args.emplace_back(oldRev);
    args.emplace_back(newRev);
  } else if (opts.Staged) {
    args.emplace_back("--cached");
  }
  args.emplace_back("--");
  args.push_back(opts.Path);
  const Runner literal = runner.Literal();
  Diff d = TRY(streamedDiff(literal, ctx, args));
  if (opts.Staged && oldRev.empty() && d.NewFile) {
    // A path limit of the new name alone hides where a staged rename came
    // from: name the old path too, so the diff shows the rename. Only a new
    // file can be a rename target, so the common diff stays one command.
    const std::string from = TRY(stagedRenameSource(runner, ctx, opts.Path));
    if (!from.empty()) {
      args.pop_back();
      args.back() = "--find-renames";
      args.insert(args.end(), {"--", from, opts.Path});
      d = TRY(streamedDiff(literal, ctx, args));
    }
  }
  d.Path = opts.Path;
  return d;
}

std::vector<CompareFile> ParseNameStatus(std::string_view out) {
  std::vector<CompareFile> files;
  auto next = [&out](std::string_view& field) {
    if (out.empty()) return false;
    size_t nul = out.find('\0');
    field = out.substr(0, nul);
    out.remove_prefix(nul == std::string_view::npos ? out.size() : nul + 1);
    return true;
  };
  std::string_view status;
  while (next(status)) {
    if (status.empty()) continue;
    std::string_view path;
    if (!next(path)) break;
    // A rename or copy names its source first.
    if ((status.front() == 'R' || status.front() == 'C') && !next(path)) break;
    if (path.empty()) continue;
    files.push_back({.Path = std::string(path), .Status = std::string(status)});
  }
  return files;
}

base::Result<std::vector<CompareFile>> CompareNameStatus(const Runner& runner,
                                                         const base::Context& ctx,
                                                         std::string_view oldRev,
                                                         std::string_view newRev) {
  oldRev = base::TrimSpace(oldRev);
  newRev = base::TrimSpace(newRev);
  if (oldRev.empty() || newRev.empty()) return base::Fail(base::New("compare requires two revs"));
  TRY(RefuseOptionLike("revision", oldRev));
  TRY(RefuseOptionLike("revision", newRev));
  // NUL-separated, so a path comes back byte for byte, never quoted.
  std::string out =
      TRY(runner.Output(ctx, {"diff", "--name-status", "--no-renames", "-z", "--end-of-options",
                              std::string(oldRev), std::string(newRev), "--"}));
  return ParseNameStatus(out);
}

std::string QuotePath(std::string_view path) {
  auto special = [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == 0x7f; };
  bool quote = false;
  for (char c : path) quote = quote || special(static_cast<unsigned char>(c));
  if (!quote) return std::string(path);

  std::string out = "\"";
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\v':
        out += "\\v";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (special(c)) {
          out += fmt::format("\\{:03o}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string UnquotePath(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string_view inner = value.substr(1, value.size() - 2);
  std::string out;
  out.reserve(inner.size());
  auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '"' || c == '\n') return std::string(value);
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= inner.size()) return std::string(value);
    switch (inner[i]) {
      case 'a':
        out.push_back('\a');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default: {
        // Three octal digits: one byte.
        if (i + 2 >= inner.size() || !isOctal(inner[i]) || !isOctal(inner[i + 1]) ||
            !isOctal(inner[i + 2])) {
          return std::string(value);
        }
        int byte = (inner[i] - '0') * 64 + (inner[i + 1] - '0') * 8 + (inner[i + 2] - '0');
        if (byte > 0xff) return std::string(value);
        out.push_back(static_cast<char>(byte));
        i += 2;
      }
    }
  }
  return out;
}

}  // namespace larkspire::git
