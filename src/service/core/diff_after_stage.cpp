#include "service/core/diff_after_stage.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "git/index_file.h"
#include "git/patch.h"

namespace larkspire::service {
namespace {

// One line of a file as git compares it: its text, a CR before its line
// feed, and whether the line feed is missing (the last line only).
struct fileLine {
  std::string_view text;
  bool cr = false;
  bool noNewline = false;
  friend bool operator==(const fileLine&, const fileLine&) = default;
};

fileLine lineOf(const git::DiffLine& l) {
  return {l.Text, l.CR, l.NoNewline};
}

std::vector<fileLine> splitLines(std::string_view bytes) {
  std::vector<fileLine> out;
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    fileLine l{bytes.substr(0, nl), false, nl == std::string_view::npos};
    bytes.remove_prefix(l.noNewline ? bytes.size() : nl + 1);
    if (l.text.ends_with('\r')) {
      l.text.remove_suffix(1);
      l.cr = true;
    }
    out.push_back(l);
  }
  return out;
}

std::string joinLines(const std::vector<fileLine>& lines) {
  std::string out;
  for (const fileLine& l : lines) {
    out += l.text;
    if (l.cr) out += '\r';
    if (!l.noNewline) out += '\n';
  }
  return out;
}

// A line of a hunk after the stage: its kind there and the line it was.
struct entry {
  char kind;
  const git::DiffLine* line;
};

// The one run of changes of a hunk's entries: removals, then additions.
struct changeRun {
  size_t begin = 0;
  size_t end = 0;
  std::vector<fileLine> removed;
  std::vector<fileLine> added;
  bool empty() const { return begin == end; }
};

// None when the changes are not one unbroken run of removals then additions.
std::optional<changeRun> oneRun(const std::vector<entry>& entries) {
  changeRun run;
  const auto isChange = [](const entry& e) { return e.kind != ' '; };
  const auto first = std::find_if(entries.begin(), entries.end(), isChange);
  if (first == entries.end()) return run;
  const auto last = std::find_if(entries.rbegin(), entries.rend(), isChange).base();
  run.begin = static_cast<size_t>(first - entries.begin());
  run.end = static_cast<size_t>(last - entries.begin());
  for (auto it = first; it != last; ++it) {
    if (it->kind == ' ' || (it->kind == '-' && !run.added.empty())) return std::nullopt;
    (it->kind == '-' ? run.removed : run.added).push_back(lineOf(*it->line));
  }
  return run;
}

// A run of removals and one of additions with a line in common could be
// paired differently; so could long runs, which are not compared.
constexpr size_t kMaxComparedRun = 1000;

bool disjoint(const changeRun& run) {
  if (run.removed.size() > kMaxComparedRun || run.added.size() > kMaxComparedRun) return false;
  for (const fileLine& r : run.removed) {
    if (std::find(run.added.begin(), run.added.end(), r) != run.added.end()) return false;
  }
  return true;
}

// The lines of file at [at, at + size) could move up or down by one and
// still be the same change.
bool slides(const std::vector<fileLine>& file, size_t at, const std::vector<fileLine>& run) {
  if (run.empty()) return false;
  return (at > 0 && file[at - 1] == run.back()) ||
         (at + run.size() < file.size() && file[at + run.size()] == run.front());
}

// The side lines (' ' and kind) among entries[0, end).
size_t sideLines(const std::vector<entry>& entries, size_t end, char kind) {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.begin() + end, [&](auto& e) {
    return e.kind == ' ' || e.kind == kind;
  }));
}

std::vector<fileLine> side(const std::vector<entry>& entries, char kind) {
  std::vector<fileLine> out;
  for (const entry& e : entries) {
    if (e.kind == ' ' || e.kind == kind) out.push_back(lineOf(*e.line));
  }
  return out;
}

// Git's function context without a diff driver: the line, cut to 80 bytes,
// trailing blanks dropped, when it starts with a letter, '_' or '$'.
std::optional<std::string> plainFuncLine(const git::DiffLine& l) {
  const unsigned char c = l.Text.empty() ? 0 : static_cast<unsigned char>(l.Text[0]);
  if (!(std::isalpha(c) || c == '_' || c == '$')) return std::nullopt;
  std::string text = l.Text + (l.CR ? "\r" : "");
  if (text.size() > 80) text.resize(80);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

bool fullName(std::string_view oid) {
  return (oid.size() == 40 || oid.size() == 64) &&
         std::all_of(oid.begin(), oid.end(), [](char c) { return std::isxdigit(c) != 0; });
}

// The diff of the hunk's changes left after the stage; none when git might
// show them otherwise.
std::optional<git::Diff> diffLeft(const git::Diff& diff, const git::Hunk& h,
                                  const std::vector<entry>& after,
                                  const std::optional<changeRun>& left,
                                  const std::vector<fileLine>& index,
                                  const std::vector<fileLine>& work, size_t regionBegin,
                                  size_t regionEnd, int64_t context, bool plainFuncname);

}  // namespace

std::optional<stageOutcome> diffAfterStage(const git::Diff& diff, int64_t hunk,
                                           std::span<const int64_t> lines,
                                           std::string_view worktree, int64_t context,
                                           bool plainFuncname) {
  // One hunk of a plain text change (no mode change), every other line of
  // the file the same on both sides.
  if (diff.Binary || diff.Submodule || diff.NewFile || diff.DeletedFile || diff.TypeChange ||
      diff.Hunks.size() != 1 || hunk != 0 || context < 0 || !diff.OldMode.empty() ||
      !diff.NewMode.empty() || diff.OldPath != diff.NewPath || !fullName(diff.OldOID)) {
    return std::nullopt;
  }
  const git::Hunk& h = diff.Hunks[0];
  const std::vector<fileLine> work = splitLines(worktree);
  const int64_t first = h.NewLines > 0 ? h.NewStart : h.NewStart + 1;
  if ((h.OldLines > 0 ? h.OldStart : h.OldStart + 1) != first || first < 1 ||
      first - 1 + h.NewLines > static_cast<int64_t>(work.size())) {
    return std::nullopt;
  }
  const auto regionBegin = static_cast<size_t>(first - 1);
  const size_t regionEnd = regionBegin + static_cast<size_t>(h.NewLines);

  std::vector<bool> chosen(h.Lines.size(), lines.empty());
  for (int64_t i : lines) {
    if (i < 0 || static_cast<size_t>(i) >= h.Lines.size()) return std::nullopt;
    chosen[static_cast<size_t>(i)] = true;
  }
  // The hunk as the index meets it (before), the changes staged, and the
  // hunk of the diff that is left (after).
  std::vector<entry> before, staged, after;
  size_t at = regionBegin;
  for (size_t i = 0; i < h.Lines.size(); ++i) {
    const git::DiffLine& l = h.Lines[i];
    if (l.Kind != '-' && (at >= regionEnd || !(work[at++] == lineOf(l)))) return std::nullopt;
    before.push_back({l.Kind, &l});
    if (l.Kind == ' ') {
      staged.push_back({' ', &l});
      after.push_back({' ', &l});
    } else if (l.Kind == '+') {
      if (chosen[i]) staged.push_back({'+', &l});
      after.push_back({chosen[i] ? ' ' : '+', &l});
    } else {
      staged.push_back({chosen[i] ? '-' : ' ', &l});
      if (!chosen[i]) after.push_back({'-', &l});
    }
  }
  if (at != regionEnd) return std::nullopt;

  auto fileWith = [&](const std::vector<entry>& region, char kind) {
    std::vector<fileLine> out(work.begin(), work.begin() + static_cast<ptrdiff_t>(regionBegin));
    for (const fileLine& l : side(region, kind)) out.push_back(l);
    out.insert(out.end(), work.begin() + static_cast<ptrdiff_t>(regionEnd), work.end());
    return out;
  };
  // The index content the diff was read against must be the one it names.
  if (git::BlobOID(joinLines(fileWith(before, '-')), diff.OldOID.size()) != diff.OldOID) {
    return std::nullopt;
  }
  const std::vector<fileLine> index = fileWith(after, '-');
  auto blob = git::BlobOID(joinLines(index), diff.OldOID.size());
  auto stagedRun = oneRun(staged);
  auto left = oneRun(after);
  if (!blob || !stagedRun || stagedRun->empty()) return std::nullopt;

  stageOutcome out;
  out.indexBlob = std::move(*blob);
  if (stagedRun->removed.empty() || stagedRun->added.empty() || disjoint(*stagedRun)) {
    out.stagedCounts = git::Stat{static_cast<int64_t>(stagedRun->added.size()),
                                 static_cast<int64_t>(stagedRun->removed.size()), false};
  }
  out.diff =
      diffLeft(diff, h, after, left, index, work, regionBegin, regionEnd, context, plainFuncname);
  if (out.diff) out.diff->OldOID = out.indexBlob;
  return out;
}

namespace {

std::optional<git::Diff> diffLeft(const git::Diff& diff, const git::Hunk& h,
                                  const std::vector<entry>& after,
                                  const std::optional<changeRun>& left,
                                  const std::vector<fileLine>& index,
                                  const std::vector<fileLine>& work, size_t regionBegin,
                                  size_t regionEnd, int64_t context, bool plainFuncname) {
  if (!left) return std::nullopt;
  if (left->empty()) {
    git::Diff none;
    none.Path = diff.Path;
    return none;
  }
  const size_t removedAt = regionBegin + sideLines(after, left->begin, '-');
  const size_t addedAt = regionBegin + sideLines(after, left->begin, '+');
  if (slides(index, removedAt, left->removed) || slides(work, addedAt, left->added) ||
      (!left->removed.empty() && !left->added.empty() && !disjoint(*left))) {
    return std::nullopt;
  }

  // The run with its context, which the hunk cut from holds unless the file
  // ends first.
  const auto ctx = static_cast<size_t>(context);
  if (left->begin < ctx && regionBegin != 0) return std::nullopt;
  if (left->end + ctx > after.size() && regionEnd != work.size()) return std::nullopt;
  const size_t from = left->begin < ctx ? 0 : left->begin - ctx;
  const size_t to = std::min(after.size(), left->end + ctx);

  std::string suffix(git::HunkHeaderSuffix(h.Header));
  if (from > 0) {
    if (!plainFuncname) return std::nullopt;
    for (size_t i = from; i-- > 0;) {
      if (after[i].kind == '+') continue;
      if (auto func = plainFuncLine(*after[i].line)) {
        suffix = " " + *func;
        break;
      }
    }
  }
  git::Hunk nh;
  auto oldNo = static_cast<int64_t>(regionBegin) + 1;
  auto newNo = oldNo;
  for (size_t i = 0; i < to; ++i) {
    git::DiffLine l = *after[i].line;
    l.Kind = after[i].kind;
    l.OldNo = l.Kind == '+' ? 0 : oldNo++;
    l.NewNo = l.Kind == '-' ? 0 : newNo++;
    if (i < from) continue;
    if (nh.OldLines++ == 0 && l.Kind != '+') nh.OldStart = l.OldNo;
    if (nh.NewLines++ == 0 && l.Kind != '-') nh.NewStart = l.NewNo;
    nh.OldLines -= l.Kind == '+';
    nh.NewLines -= l.Kind == '-';
    nh.Lines.push_back(std::move(l));
  }
  // A side without lines starts at the line before the change.
  if (nh.OldLines == 0) nh.OldStart = oldNo - 1;
  if (nh.NewLines == 0) nh.NewStart = newNo - 1;
  nh.Header = git::HunkHeader(nh.OldStart, nh.OldLines, nh.NewStart, nh.NewLines, suffix);

  git::Diff out = diff;
  out.CRLF = std::any_of(nh.Lines.begin(), nh.Lines.end(),
                         [](const git::DiffLine& l) { return l.CR && !l.NoNewline; });
  out.Hunks = {std::move(nh)};
  return out;
}

}  // namespace

}  // namespace larkspire::service
