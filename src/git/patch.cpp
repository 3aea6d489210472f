#include "git/patch.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace larkspire::git {
namespace {

// A hunk range: the start alone when the count is 1.
std::string range(int64_t start, int64_t count) {
  return count == 1 ? fmt::format("{}", start) : fmt::format("{},{}", start, count);
}

}  // namespace

std::string_view HunkHeaderSuffix(std::string_view header) {
  size_t open = header.find("@@");
  if (open == std::string_view::npos) return {};
  size_t close = header.find("@@", open + 2);
  if (close == std::string_view::npos) return {};
  std::string_view suffix = header.substr(close + 2);
  while (suffix.ends_with('\r')) suffix.remove_suffix(1);
  return suffix;
}

std::string HunkHeader(int64_t oldStart, int64_t oldLines, int64_t newStart, int64_t newLines,
                       std::string_view suffix) {
  return fmt::format("@@ -{} +{} @@{}", range(oldStart, oldLines), range(newStart, newLines),
                     suffix);
}

namespace {

constexpr std::string_view kNoNewlineMarker = "\\ No newline at end of file\n";

// A line kind as a single-quoted character, escaped where it is not
// printable.
std::string quoteKind(char kind) {
  auto c = static_cast<unsigned char>(kind);
  switch (c) {
    case '\a':
      return "'\\a'";
    case '\b':
      return "'\\b'";
    case '\f':
      return "'\\f'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\v':
      return "'\\v'";
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    default:
      if (c >= 0x20 && c < 0x7f) return fmt::format("'{}'", kind);
      return fmt::format("'\\x{:02x}'", c);
  }
}

// The lines a hunk has on its old and on its new side.
struct sideCounts {
  int64_t old = 0;
  int64_t neu = 0;
};

sideCounts countSides(const Hunk& h) {
  sideCounts n;
  for (const DiffLine& l : h.Lines) {
    if (l.Kind != '+') ++n.old;
    if (l.Kind != '-') ++n.neu;
  }
  return n;
}

// The start of the produced side of a hunk whose matched side begins at
// start with count lines, when the hunks before it in the patch have moved
// the file by shift lines. Git writes the start of an empty side as the line
// before it, so an empty side lies one line further. Nothing on overflow.
std::optional<int64_t> producedStart(int64_t start, int64_t count, int64_t shift,
                                     int64_t producedCount) {
  int64_t at = 0;
  if (__builtin_sub_overflow(start, count > 0 ? 1 : 0, &at) ||
      __builtin_add_overflow(at, shift, &at) ||
      __builtin_add_overflow(at, producedCount > 0 ? 1 : 0, &at)) {
    return std::nullopt;
  }
  return at;
}

// The hunks with the produced side's start recomputed for the hunks that
// stand before each one in this patch; a header changes only when its
// start does.
std::vector<Hunk> placeHunks(std::span<const Hunk> hunks, PatchDirection dir) {
  std::vector<Hunk> placed(hunks.begin(), hunks.end());
  int64_t shift = 0;
  for (Hunk& h : placed) {
    sideCounts n = countSides(h);
    bool forward = dir == PatchDirection::Forward;
    int64_t matchedStart = forward ? h.OldStart : h.NewStart;
    int64_t matched = forward ? n.old : n.neu;
    int64_t produced = forward ? n.neu : n.old;
    int64_t& producedStartField = forward ? h.NewStart : h.OldStart;
    std::optional<int64_t> start = producedStart(matchedStart, matched, shift, produced);
    if (!start || __builtin_add_overflow(shift, produced - matched, &shift)) return placed;
    if (*start == producedStartField) continue;
    producedStartField = *start;
    h.OldLines = n.old;
    h.NewLines = n.neu;
    h.Header =
        HunkHeader(h.OldStart, h.OldLines, h.NewStart, h.NewLines, HunkHeaderSuffix(h.Header));
  }
  return placed;
}

constexpr std::string_view kTypeChangeWhole = "a type change applies only to the whole file";

base::Err checkHunk(const Diff& diff, int64_t hunk) {
  if (diff.TypeChange) return base::New(std::string(kTypeChangeWhole));
  if (hunk < 0 || hunk >= static_cast<int64_t>(diff.Hunks.size())) {
    return base::Errorf("hunk {} out of range", hunk);
  }
  return nullptr;
}

}  // namespace

base::Result<std::string> WritePatch(const Diff& diff, std::span<const Hunk> hunks,
                                     PatchDirection dir) {
  if (diff.Binary) return base::Fail(base::New("binary diff cannot be applied as text"));
  if (diff.TypeChange) return base::Fail(base::New(std::string(kTypeChangeWhole)));
  if (hunks.empty() && !diff.NewFile && !diff.DeletedFile && diff.OldMode == diff.NewMode) {
    return base::Fail(base::New("empty diff"));
  }
  const std::string& oldPath = diff.OldPath.empty() ? diff.Path : diff.OldPath;
  const std::string& newPath = diff.NewPath.empty() ? diff.Path : diff.NewPath;
  std::string a = QuotePath("a/" + oldPath);
  std::string b = QuotePath("b/" + newPath);
  // Git ends a "---"/"+++" name that holds a blank with a tab, so that a
  // reader never takes a blank at its end for padding.
  const std::string la = a.find(' ') == std::string::npos ? a : a + '\t';
  const std::string lb = b.find(' ') == std::string::npos ? b : b + '\t';

  std::string out = fmt::format("diff --git {} {}\n", a, b);
  if (!diff.NewFile && !diff.DeletedFile && !diff.OldMode.empty() && !diff.NewMode.empty() &&
      diff.OldMode != diff.NewMode) {
    out += fmt::format("old mode {}\nnew mode {}\n", diff.OldMode, diff.NewMode);
  }
  if (diff.NewFile) {
    if (!diff.NewMode.empty()) out += fmt::format("new file mode {}\n", diff.NewMode);
    out += fmt::format("--- /dev/null\n+++ {}\n", lb);
  } else if (diff.DeletedFile) {
    if (!diff.OldMode.empty()) out += fmt::format("deleted file mode {}\n", diff.OldMode);
    out += fmt::format("--- {}\n+++ /dev/null\n", la);
  } else if (!hunks.empty()) {
    out += fmt::format("--- {}\n+++ {}\n", la, lb);
  }

  for (const Hunk& h : placeHunks(hunks, dir)) {
    out += h.Header;
    out.push_back('\n');
    for (const DiffLine& l : h.Lines) {
      out.push_back(l.Kind);
      out += l.Text;
      if (l.CR) out.push_back('\r');
      out.push_back('\n');
      if (l.NoNewline) out += kNoNewlineMarker;
    }
  }
  return out;
}

base::Result<std::string> FilePatch(const Diff& diff, PatchDirection dir) {
  if (!diff.TypeChange || diff.Binary) return WritePatch(diff, diff.Hunks, dir);
  // Git's own form: the old type deleted, then the new one added. Git
  // applies the pair as one change in either direction.
  Diff deleted;
  deleted.Path = diff.Path;
  deleted.OldPath = diff.OldPath;
  deleted.NewPath = diff.NewPath;
  Diff added = deleted;
  deleted.OldMode = diff.OldMode;
  deleted.DeletedFile = true;
  added.NewMode = diff.NewMode;
  added.NewFile = true;
  for (const Hunk& h : diff.Hunks) {
    sideCounts n = countSides(h);
    if (n.neu == 0) {
      deleted.Hunks.push_back(h);
    } else if (n.old == 0) {
      added.Hunks.push_back(h);
    } else {
      return base::Fail(base::New("a type change hunk both removes and adds lines"));
    }
  }
  std::string out = TRY(WritePatch(deleted, deleted.Hunks, dir));
  out += TRY(WritePatch(added, added.Hunks, dir));
  return out;
}

base::Result<std::string> HunkPatch(const Diff& diff, int64_t hunk, PatchDirection dir) {
  TRY(checkHunk(diff, hunk));
  return WritePatch(diff, std::span(&diff.Hunks[static_cast<size_t>(hunk)], 1), dir);
}

base::Result<std::string> HunksPatch(const Diff& diff, std::span<const int64_t> hunks,
                                     PatchDirection dir) {
  if (hunks.empty()) return base::Fail(base::New("no hunks selected"));
  std::vector<bool> seen(diff.Hunks.size());
  std::vector<Hunk> chosen;
  for (int64_t index : hunks) {
    TRY(checkHunk(diff, index));
    auto at = static_cast<size_t>(index);
    if (seen[at]) return base::Fail(base::Errorf("hunk {} selected twice", index));
    seen[at] = true;
    chosen.push_back(diff.Hunks[at]);
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const Hunk& x, const Hunk& y) {
    if (x.OldStart != y.OldStart) return x.OldStart < y.OldStart;
    return x.NewStart < y.NewStart;
  });
  return WritePatch(diff, chosen, dir);
}

base::Result<Hunk> PartialHunk(const Diff& diff, int64_t hunk, std::span<const int64_t> lines,
                               PatchDirection dir) {
  TRY(checkHunk(diff, hunk));
  const Hunk& from = diff.Hunks[static_cast<size_t>(hunk)];
  if (lines.empty()) return base::Fail(base::New("no lines selected"));
  std::vector<bool> chosen(from.Lines.size());
  for (int64_t index : lines) {
    if (index < 0 || index >= static_cast<int64_t>(from.Lines.size())) {
      return base::Fail(base::Errorf("line {} out of range", index));
    }
    chosen[static_cast<size_t>(index)] = true;
  }

  // Going forward the patch meets the old side: an unchosen removal stays as
  // context and an unchosen addition is left out. In reverse it meets the
  // new side, so the roles swap.
  const bool forward = dir == PatchDirection::Forward;
  const char kept = forward ? '-' : '+';
  auto onMatched = [kept](char kind) { return kind == ' ' || kind == kept; };
  // Whether the side the patch meets ends in this hunk without a line feed:
  // the reduced hunk must say so too, or it will not match.
  bool matchedNoNewline = false;
  for (const DiffLine& l : from.Lines) {
    if (onMatched(l.Kind)) matchedNoNewline = l.NoNewline;
  }

  Hunk out;
  out.OldStart = from.OldStart;
  out.NewStart = from.NewStart;
  // Per line written: it had no line feed where it came from.
  std::vector<bool> noNewline;
  bool anyChange = false;
  for (size_t i = 0; i < from.Lines.size(); ++i) {
    const DiffLine& l = from.Lines[i];
    if (l.Kind != ' ' && l.Kind != '+' && l.Kind != '-') {
      return base::Fail(base::Errorf("unknown line kind {}", quoteKind(l.Kind)));
    }
    if (l.Kind == ' ' || chosen[i]) {
      anyChange = anyChange || l.Kind != ' ';
      out.Lines.push_back(l);
    } else if (l.Kind == kept) {
      DiffLine& context = out.Lines.emplace_back(l);
      context.Kind = ' ';
      int64_t number = l.Kind == '-' ? l.OldNo : l.NewNo;
      context.OldNo = number;
      context.NewNo = number;
    } else {
      continue;
    }
    noNewline.push_back(l.NoNewline);
  }
  if (!anyChange) return base::Fail(base::New("no change lines selected"));

  // Line feeds: the matched side ends as the file does; the produced side
  // ends as its last line did where it came from; every other line, one
  // that lacked its line feed included, ends in one (lines after it keep
  // their own). A context line ending its two sides differently becomes a
  // removal and an addition.
  size_t lastMatched = out.Lines.size();
  size_t lastProduced = out.Lines.size();
  for (size_t i = 0; i < out.Lines.size(); ++i) {
    if (onMatched(out.Lines[i].Kind)) lastMatched = i;
    if (out.Lines[i].Kind != kept) lastProduced = i;
  }
  const bool producedNoNewline = lastProduced < out.Lines.size() && noNewline[lastProduced];
  std::vector<DiffLine> ended;
  ended.reserve(out.Lines.size() + 1);
  for (size_t i = 0; i < out.Lines.size(); ++i) {
    DiffLine l = std::move(out.Lines[i]);
    const bool matchedEnd = i == lastMatched && matchedNoNewline;
    const bool producedEnd = i == lastProduced && producedNoNewline;
    if (l.Kind != ' ' || matchedEnd == producedEnd) {
      l.NoNewline = onMatched(l.Kind) ? matchedEnd : producedEnd;
      ended.push_back(std::move(l));
      continue;
    }
    DiffLine removed = l;
    removed.Kind = '-';
    removed.NewNo = 0;
    removed.NoNewline = forward ? matchedEnd : producedEnd;
    l.Kind = '+';
    l.OldNo = 0;
    l.NoNewline = forward ? producedEnd : matchedEnd;
    ended.push_back(std::move(removed));
    ended.push_back(std::move(l));
  }
  out.Lines = std::move(ended);

  sideCounts n = countSides(out);
  out.OldLines = n.old;
  out.NewLines = n.neu;
  out.Header = HunkHeader(out.OldStart, out.OldLines, out.NewStart, out.NewLines,
                          HunkHeaderSuffix(from.Header));
  return out;
}

base::Result<std::string> LinePatch(const Diff& diff, int64_t hunk, std::span<const int64_t> lines,
                                    PatchDirection dir) {
  Hunk reduced = TRY(PartialHunk(diff, hunk, lines, dir));
  return WritePatch(diff, std::span(&reduced, 1), dir);
}

}  // namespace larkspire::git
