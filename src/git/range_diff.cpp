/*
 * Checks four revision texts, resolves them to commit names, runs git range-diff on the two ranges
 * built from those names and parses what it prints. ReadRangeDiff drives these steps in that
 * order, since ValidateRangeRev must see the text before it reaches a Git command line. The parser
 * keeps the full output beside the entries it recognises. A failed run is sorted by
 * rangeDiffUnsupported into a Git without the command or an ordinary error.
 */
#include "git/range_diff.h"

#include <re2/re2.h>

#include <array>
#include <charconv>

#include "base/strings.h"
#include "git/patterns.h"

namespace larkspire::git {
namespace {

// Kept in lower case, because rangeDiffUnsupported searches lower-cased output.
constexpr std::array<std::string_view, 5> kUnsupportedPhrases = {
    "is not a git command", "unknown subcommand", "unknown option", "unknown switch",
    "usage: git range-diff"};

// Git prints a run of "-" for the commit a side lacks.
std::string hashOrEmpty(std::string_view name) {
  return name.find_first_not_of('-') == std::string_view::npos ? std::string() : std::string(name);
}

// The full name of the commit revision names.
base::Result<std::string> commitName(const Runner& runner, const base::Context& ctx,
                                     std::string_view revision) {
  // The ^{commit} suffix makes Git follow an annotated tag to its commit and refuse an object that
  // leads to none.
  std::string out = TRY(runner.Output(
      ctx, {"rev-parse", "--verify", "--end-of-options", std::string(revision) + "^{commit}"}));
  return std::string(base::TrimSpace(out));
}

}  // namespace

base::Err ValidateRangeRev(std::string_view revision) {
  if (revision.empty()) return base::New("empty revision");
  if (base::TrimSpace(revision) != revision) {
    return base::Errorf("revision {} has surrounding whitespace", base::Quote(revision));
  }
  // The explicit length keeps the NUL in the set; without it the view would end before that
  // character.
  if (revision.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos) {
    return base::Errorf("revision {} contains whitespace", base::Quote(revision));
  }
  if (revision.starts_with('-')) {
    return base::Errorf("revision {} looks like an option", base::Quote(revision));
  }
  if (revision.find("..") != std::string_view::npos) {
    return base::Errorf("revision {} must be a single revision", base::Quote(revision));
  }
  return nullptr;
}

int64_t rangeIndex(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects partly read text such as "12x", numbers too large for int64_t and negatives, all as 0,
  // the mark for an absent side.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return 0;
  return value;
}

RangeDiff ParseRangeDiff(std::string_view oldRange, std::string_view newRange,
                         std::string_view out) {
  RangeDiff diff{std::string(oldRange), std::string(newRange), {}, std::string(out)};
  const re2::RE2& pattern = RangeDiffPairPattern();
  size_t start = 0;
  while (start <= out.size()) {
    size_t lf = out.find('\n', start);
    std::string_view line = out.substr(start, lf == std::string_view::npos ? lf : lf - start);
    // Going one past the end stops the loop; a start equal to the size still reads the empty piece
    // after a final line feed.
    start = lf == std::string_view::npos ? out.size() + 1 : lf + 1;
    while (line.ends_with('\r')) line.remove_suffix(1);

    std::string oldPos, oldName, status, newPos, newName, subject;
    if (!re2::RE2::FullMatch(line, pattern, &oldPos, &oldName, &status, &newPos, &newName,
                             &subject)) {
      continue;
    }
    while (subject.ends_with(' ') || subject.ends_with('\t')) subject.pop_back();
    diff.Entries.push_back(RangeDiffEntry{std::move(status), rangeIndex(oldPos), rangeIndex(newPos),
                                          hashOrEmpty(oldName), hashOrEmpty(newName),
                                          std::move(subject), std::string(line)});
  }
  return diff;
}

bool rangeDiffUnsupported(const base::Err& err) {
  auto cmd = base::As<CommandError>(err);
  if (!cmd) return false;
  const std::string text = base::ToLower(cmd->Stderr + "\n" + cmd->Stdout);
  for (std::string_view phrase : kUnsupportedPhrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

base::Result<RangeDiff> ReadRangeDiff(const Runner& runner, const base::Context& ctx,
                                      std::string_view oldBase, std::string_view oldTip,
                                      std::string_view newBase, std::string_view newTip) {
  const std::array<std::string_view, 4> given = {oldBase, oldTip, newBase, newTip};
  for (size_t i = 0; i < given.size(); ++i) {
    // A base may be empty: the range starts at the root commit.
    if (i % 2 == 0 && given[i].empty()) continue;
    TRY(ValidateRangeRev(given[i]));
  }
  // The ranges are built from the object names git verified, never from the
  // text as stored.
  std::array<std::string, 4> names;
  for (size_t i = 0; i < given.size(); ++i) {
    // An empty base leaves its name empty, which the range lines below test for.
    if (!given[i].empty()) names[i] = TRY(commitName(runner, ctx, given[i]));
  }
  // From the root, a range is what its tip reaches and the other tip does
  // not: a rewritten root commit leaves the two histories nothing in common.
  const std::string oldRange = (names[0].empty() ? names[3] : names[0]) + ".." + names[1];
  const std::string newRange = (names[2].empty() ? names[1] : names[2]) + ".." + names[3];

  Result r = runner.Run(ctx, {"range-diff", "--no-color", "--no-dual-color", oldRange, newRange});
  if (r.Err) {
    // A cancelled context is ruled out first, so its failure is passed on instead of being taken
    // for a missing command.
    if (!ctx.Err() && rangeDiffUnsupported(r.Err)) return base::Fail(ErrRangeDiffUnsupported);
    return base::Fail(r.Err);
  }
  return ParseRangeDiff(oldRange, newRange, r.Stdout);
}

}  // namespace larkspire::git
