// The batch result's sections and rows: the paths grouped by reason and
// flattened into the rows of a virtual list.

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/batch/batch_part.h"
#include "views/framework/format.h"

namespace larkspire::views {

namespace L = locales;

std::vector<reasonGroup> groupByReason(const std::vector<std::string>& paths,
                                       const reasonFunc& reason) {
  std::vector<reasonGroup> groups;
  std::unordered_map<std::string_view, size_t> index;
  for (const std::string& path : paths) {
    const std::string_view why = reason ? reason(path) : std::string_view();
    auto [it, fresh] = index.try_emplace(why, groups.size());
    if (fresh) groups.push_back({std::string(why), {}});
    groups[it->second].paths.push_back(path);
  }
  return groups;
}

std::string batchSkipText(std::string_view code) {
  if (code == "missing") return L::WorkbenchBatchSkipMissing();
  if (code == "conflict") return L::WorkbenchBatchSkipConflict();
  if (code == "untracked") return L::WorkbenchBatchSkipUntracked();
  if (code == "nothing") return L::WorkbenchBatchSkipNothing();
  if (code == "markers") return L::WorkbenchBatchSkipMarkers();
  if (code == "unstage-state") return L::WorkbenchBatchSkipUnstageState();
  return {};
}

namespace {

// The entry of path in one of the outcome's maps; empty when it has none.
std::string_view entryOf(const std::map<std::string, std::string>& reasons,
                         const std::string& path) {
  auto it = reasons.find(path);
  return it == reasons.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

std::vector<batchSection> batchSections(const model::BatchOutcome& outcome) {
  std::vector<batchSection> out;
  auto count = [](size_t n) { return std::to_string(n); };
  if (!outcome.Failed.empty()) {
    out.push_back({L::WorkbenchBatchFailedSection(count(outcome.Failed.size())), BatchTone::Danger,
                   groupByReason(outcome.Failed, [&outcome](const std::string& path) {
                     return entryOf(outcome.FailureReasons, path);
                   })});
  }
  if (!outcome.Skipped.empty()) {
    // One text per code: the catalogue is asked once per distinct code.
    std::map<std::string, std::string, std::less<>> texts;
    out.push_back({L::WorkbenchBatchSkippedSection(count(outcome.Skipped.size())),
                   BatchTone::Warning, groupByReason(outcome.Skipped, [&](const std::string& path) {
                     const std::string_view code = entryOf(outcome.SkipReasons, path);
                     auto it = texts.find(code);
                     if (it == texts.end()) {
                       it = texts.emplace(std::string(code), batchSkipText(code)).first;
                     }
                     return std::string_view(it->second);
                   })});
  }
  if (!outcome.Succeeded.empty()) {
    out.push_back({L::WorkbenchBatchSucceededSection(count(outcome.Succeeded.size())),
                   BatchTone::Success, groupByReason(outcome.Succeeded, nullptr)});
  }
  return out;
}

namespace {

// The length of the UTF-8 sequence starting at s[0] and the cells it takes
// once drawn: a byte that is not valid UTF-8 is drawn as "⟨0xXX⟩", a
// character that would draw as nothing or act on the text (a control, a
// zero-width or other ignorable one) as its "⟨U+XXXX⟩" marker.
std::pair<size_t, int> nextChar(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n == 0 || n > s.size()) return {1, 6};
  char32_t c = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {1, 6};
    c = (c << 6) | (b & 0x3F);
  }
  // The characters the screen draws as a marker: controls, separators that
  // would break the line, the ones a renderer may draw as nothing, and the
  // blank filler. A marker has at least four hex digits.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x2800 ||
      base::DefaultIgnorable(c)) {
    int digits = 0;
    for (char32_t v = c; v != 0; v >>= 4) ++digits;
    return {n, 4 + std::max(digits, 4)};
  }
  return {n, wideRune(c) ? 2 : 1};
}

}  // namespace

std::vector<std::string> wrapReason(std::string_view text, int cells) {
  std::vector<std::string> lines;
  if (cells < 1) cells = 1;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) {
      lines.emplace_back();
      continue;
    }
    while (!line.empty()) {
      size_t at = 0;
      int used = 0;
      size_t lastSpace = std::string_view::npos;
      while (at < line.size()) {
        auto [n, w] = nextChar(line.substr(at));
        if (used + w > cells && at > 0) break;
        if (line[at] == ' ') lastSpace = at;
        used += w;
        at += n;
      }
      // Break after the last blank when the line goes on and one was seen.
      if (at < line.size() && lastSpace != std::string_view::npos && lastSpace > 0) {
        at = lastSpace + 1;
      }
      lines.emplace_back(line.substr(0, at));
      line.remove_prefix(at);
    }
  }
  return lines;
}

std::vector<batchRow> batchRows(std::vector<batchSection> sections, int wrapCells) {
  size_t total = 0;
  for (const batchSection& s : sections) {
    total += 2;
    for (const reasonGroup& g : s.groups) total += g.paths.size() + 2;
  }
  std::vector<batchRow> rows;
  rows.reserve(total);
  for (size_t si = 0; si < sections.size(); ++si) {
    batchSection& s = sections[si];
    if (si > 0) rows.push_back({batchRow::Gap, s.tone, false, false, {}});
    rows.push_back({batchRow::Title, s.tone, false, false, std::move(s.title)});
    for (size_t gi = 0; gi < s.groups.size(); ++gi) {
      reasonGroup& g = s.groups[gi];
      if (gi > 0) rows.push_back({batchRow::Gap, s.tone, false, false, {}});
      const size_t first = rows.size();
      for (std::string& line : wrapReason(g.reason, wrapCells)) {
        rows.push_back({batchRow::Reason, s.tone, false, false, std::move(line)});
      }
      for (std::string& path : g.paths) {
        rows.push_back({batchRow::Path, s.tone, false, false, std::move(path)});
      }
      if (rows.size() > first) {
        rows[first].groupTop = true;
        rows.back().groupBottom = true;
      }
    }
  }
  return rows;
}

}  // namespace larkspire::views
