// The History list's plain functions: the filter syntax, the graph glyphs
// and lane colours, and the texts of rows and chips.

#include <algorithm>
#include <array>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/history_list.h"
#include "views/history/history_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// Lowers byte by byte and keeps the length, so an offset found in the lowered copy also holds in
// the original. The unsigned char keeps std::tolower defined for the bytes of UTF-8 text above
// 127.
std::string historyRowsLower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// substr stops at the end of s, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool historyRowsStartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The words of text split at runs of white space.
std::vector<std::string_view> historyRowsWords(std::string_view text) {
  // The words are views into text and hold only as long as its characters do.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    // j equals i only where trailing white space ran to the end, so no empty word is stored.
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

// Date words are taken out wherever they stand; the other words are joined by single spaces, and
// the start of that rest picks one field for all of it. "Content:foo since:monday bar" gives Since
// "monday" and Content "foo bar".
historyFilter splitHistoryFilter(std::string_view text) {
  historyFilter f;
  std::string rest;
  for (std::string_view word : historyRowsWords(base::TrimSpace(text))) {
    const std::string lower = historyRowsLower(word);
    const auto after = [&] {
      // Cuts at the first colon, so "since:10:30" keeps "10:30". The value has to touch its colon:
      // "since: monday" leaves Since empty and sends "monday" to the rest.
      return std::string(base::TrimSpace(word.substr(word.find(':') + 1)));
    };
    if (historyRowsStartsWith(lower, "since:") || historyRowsStartsWith(lower, "after:")) {
      // A later since: or after: word overwrites an earlier one.
      f.Since = after();
    } else if (historyRowsStartsWith(lower, "until:") || historyRowsStartsWith(lower, "before:")) {
      f.Until = after();
    } else {
      if (!rest.empty()) rest += ' ';
      rest += word;
    }
  }
  // The prefix counts only at the start of the rest: "fix a:kim" goes whole to Grep.
  const std::string lower = historyRowsLower(rest);
  // n is the length of the matched prefix, 7 for "author:". The value is cut from rest, not from
  // the lowered copy, and so keeps its case.
  const auto tail = [&](size_t n) { return std::string(base::TrimSpace(rest.substr(n))); };
  if (historyRowsStartsWith(lower, "author:")) {
    f.Author = tail(7);
  } else if (historyRowsStartsWith(lower, "a:")) {
    f.Author = tail(2);
  } else if (historyRowsStartsWith(lower, "content:")) {
    f.Content = tail(8);
  } else if (historyRowsStartsWith(lower, "c:")) {
    f.Content = tail(2);
  } else {
    f.Grep = rest;
  }
  return f;
}

// A ref that is not blank wins over the branch; with both blank the result is empty.
std::string historyBranchFor(std::string_view ref, std::string_view branch) {
  std::string_view r = base::TrimSpace(ref);
  return std::string(r.empty() ? base::TrimSpace(branch) : r);
}

std::string graphGlyph(std::string_view cell) {
  std::string out;
  // Each drawn glyph takes three bytes in UTF-8, so this is the most the text can need.
  out.reserve(cell.size() * 3);
  for (char c : cell) {
    switch (c) {
      case '*':
        out += "\u25CF";
        break;
      case '|':
        out += "\u2502";
        break;
      case '/':
        out += "\u2571";
        break;
      case '\\':
        out += "\u2572";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string historyLaneColor(int index, bool dark) {
  static constexpr std::array<const char*, 6> light = {"#0f766e", "#b45309", "#7c3aed",
                                                       "#be123c", "#0369a1", "#4d7c0f"};
  static constexpr std::array<const char*, 6> darkPalette = {"#5eead4", "#fbbf24", "#c4b5fd",
                                                             "#fb7185", "#7dd3fc", "#a3e635"};
  // A negative index takes the first colour, and indexes past the palette wrap: 7 gives the
  // second.
  const size_t i = static_cast<size_t>(std::max(index, 0) % 6);
  return dark ? darkPalette[i] : light[i];
}

// Each single space ends a cell, so runs of spaces yield empty cells and the cells keep their
// columns: "|  *" gives "|", "" and "*". An empty graph gives one empty cell. The cells are views
// into graph.
std::vector<std::string_view> historyGraphCells(std::string_view graph) {
  std::vector<std::string_view> cells;
  size_t start = 0;
  for (;;) {
    const size_t at = graph.find(' ', start);
    if (at == std::string_view::npos) {
      cells.push_back(graph.substr(start));
      return cells;
    }
    cells.push_back(graph.substr(start, at - start));
    start = at + 1;
  }
}

std::string historyRowTooltip(const HistoryRow& commit) {
  std::string tip(commit.subject());
  if (commit.refCount() == 0) return tip;
  tip += '\n';
  for (size_t i = 0; i < commit.refCount(); ++i) {
    if (i > 0) tip += " \u00B7 ";
    tip += commit.ref(i);
  }
  return tip;
}

// Returns indexes into the refs, not names. For v1, main, HEAD with branch main and limit 2 the
// result is 2, 1.
std::vector<size_t> refsShownFirst(size_t count, const std::function<std::string_view(size_t)>& ref,
                                   std::string_view branch, size_t limit) {
  std::vector<size_t> shown;
  // count stands for not found, as no index reaches it.
  size_t head = count, current = count;
  // Stops once both are found, sparing ref calls on long lists; with an empty branch that cannot
  // happen, and the whole list is read.
  for (size_t i = 0; i < count && (head == count || current == count); ++i) {
    const std::string_view r = ref(i);
    if (head == count && r == "HEAD") head = i;
    if (current == count && !branch.empty() && r == branch) current = i;
  }
  for (size_t first : {head, current}) {
    if (first < count && shown.size() < limit) shown.push_back(first);
  }
  for (size_t i = 0; i < count && shown.size() < limit; ++i) {
    // The two put in front above are passed over, the others keep their order.
    if (i != head && i != current) shown.push_back(i);
  }
  return shown;
}

std::string historyFileChipText(std::string_view path, std::string_view ref) {
  std::string_view r = base::TrimSpace(ref);
  if (r.empty()) return std::string(path);
  return std::string(path) + " @ " + std::string(r.substr(0, 12));
}

std::string historyCompareMarkHash(std::string_view base, std::string_view shortHash) {
  if (!shortHash.empty()) return std::string(shortHash);
  return std::string(base::TrimSpace(base).substr(0, 7));
}

// The order decides: rows already loaded win over a running reload, and a reload wins over the
// search text, so no matches is not reported before the list has landed.
HistoryEmpty historyEmpty(const HistoryPart& part) {
  if (!part.gitHistory.empty()) return HistoryEmpty::None;
  if (part.session().gitOpening || part.gitHistoryReloading) return HistoryEmpty::Loading;
  if (!base::TrimSpace(part.gitHistorySearch).empty()) return HistoryEmpty::NoMatches;
  return HistoryEmpty::NoCommits;
}

HistoryEmpty commitDetailEmpty(const HistoryPart& part) {
  if (!part.gitCommitDetail.Hash.empty()) return HistoryEmpty::None;
  if (part.gitCommitLoading || part.session().gitOpening || part.gitHistoryReloading) {
    return HistoryEmpty::Loading;
  }
  // A list that has rows gives None here and so falls to NoCommits, since the pane still has no
  // commit to show.
  return historyEmpty(part) == HistoryEmpty::NoMatches ? HistoryEmpty::NoMatches
                                                       : HistoryEmpty::NoCommits;
}

std::string historyNoCommitsHint(const SessionPart& s) {
  // Either source is enough, and both may be null.
  const bool unborn = (s.gitRepo && s.gitRepo->Unborn) || (s.gitStatus && s.gitStatus->Unborn);
  return unborn ? locales::WorkbenchUnbornHistoryHint() : locales::WorkbenchNoHistoryHint();
}

}  // namespace larkspire::views
