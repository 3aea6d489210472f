// The Stashes tab's pure helpers: the filter, the ref numbers, the reuse of
// file counts, the drop order and the hunk preview.

#include <algorithm>
#include <charconv>

#include "base/strings.h"
#include "views/stashes/stashes_part.h"

namespace larkspire::views {

int stashRefIndex(std::string_view ref) {
  std::string_view t = base::TrimSpace(ref);
  constexpr std::string_view head = "stash@{";
  // The prefix ends in '{', so a text that also ends in '}' has at least 8 characters and the
  // length computed below can't wrap below zero.
  if (t.size() < 7 || !t.starts_with(head) || !t.ends_with('}')) return -1;
  std::string_view num = t.substr(head.size(), t.size() - head.size() - 1);
  // std::from_chars takes no leading plus, so it is removed first.
  if (num.starts_with('+')) num.remove_prefix(1);
  if (num.empty()) return -1;
  int n = 0;
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
  // Rejects a number too large for int, and trailing characters: "stash@{1x}" stops at the x and
  // gives -1.
  if (ec != std::errc{} || end != num.data() + num.size()) return -1;
  return n;
}

std::vector<int> filterStashIndexes(const std::vector<model::Stash>& stashes,
                                    std::string_view search) {
  const std::string q = base::ToLower(base::TrimSpace(search));
  std::vector<int> out;
  out.reserve(stashes.size());
  for (int i = 0; i < std::ssize(stashes); ++i) {
    const model::Stash& s = stashes[i];
    // Refs are searched too, so "stash" matches every row whose ref has the usual form, whatever
    // its message.
    if (q.empty() || base::ToLower(s.Message).find(q) != std::string::npos ||
        base::ToLower(s.Ref).find(q) != std::string::npos) {
      out.push_back(i);
    }
  }
  return out;
}

std::map<std::string, int64_t> reusableStashCounts(const std::vector<model::Stash>& oldList,
                                                   const std::map<std::string, int64_t>& oldCounts,
                                                   const std::vector<model::Stash>& newList) {
  if (oldList.size() != newList.size()) return {};
  for (size_t i = 0; i < oldList.size(); ++i) {
    const model::Stash& a = oldList[i];
    const model::Stash& b = newList[i];
    // Refs alone prove nothing: a drop followed by a new stash leaves the same size and the same
    // refs. Message and time tell them apart, and one difference discards all the counts.
    if (a.Ref != b.Ref || a.Message != b.Message || !(a.Time == b.Time)) return {};
  }
  return oldCounts;
}

std::vector<std::string> stashDropOrder(const std::vector<std::string>& refs) {
  std::vector<std::string> out;
  for (const std::string& r : refs) {
    if (stashRefIndex(r) >= 0) out.push_back(r);
  }
  // Compares numbers, not text, so stash@{10} goes before stash@{9}. A ref given twice stays in
  // twice.
  std::ranges::stable_sort(out, [](const std::string& a, const std::string& b) {
    return stashRefIndex(a) > stashRefIndex(b);
  });
  return out;
}

int stashListHeight(int rows) {
  // No rows give 12, 3 rows 144 and 5 rows 232; 6 rows would be 276 and are held at 240. A
  // negative count is treated as none.
  return std::min(12 + 44 * std::max(rows, 0), 240);
}

bool stashFileTakesHunks(const model::CommitFile& file) {
  return !file.Binary && file.Status != "D" && file.Status != "R" &&
         file.Additions + file.Deletions > 0;
}

std::vector<std::string> stashHunkPreview(const model::Hunk& hunk, size_t limit) {
  std::vector<std::string> out;
  for (model::DiffLineView l : hunk.Lines) {
    if (out.size() >= limit) break;
    // Skipped context lines don't use up the limit, which counts lines already taken.
    if (l.Kind != '+' && l.Kind != '-') continue;
    out.push_back(std::string(1, static_cast<char>(l.Kind)) + std::string(l.Text));
  }
  return out;
}

}  // namespace larkspire::views
