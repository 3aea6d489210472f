// The fuzzy path score and the ranking of quick open, plain and fast. Both
// rankings score with the same function over folded characters and order the
// rows by the same rules, so they return the same rows.

#include <unicode/uchar.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "base/strings.h"
#include "views/quickopen/quickopen_part.h"

namespace larkspire::views {
namespace {

// A byte that is not part of a valid character stands for itself, apart
// from every character (a lone surrogate can never be decoded).
constexpr char32_t kRawByte = 0xDC00;

char32_t lowerRune(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z' ? r + ('a' - 'A') : r;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r)));
}

// Appends text lower-cased, one character at a time.
void foldInto(std::u32string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += lowerRune(c);
      ++i;
      continue;
    }
    const base::DecodedRune d = base::DecodeRune(text, i);
    out += d.invalid() ? kRawByte + c : lowerRune(d.rune);
    i += d.size;
  }
}

std::u32string foldQuery(std::string_view query) {
  std::u32string q;
  foldInto(q, base::TrimSpace(query));
  return q;
}

bool isSeparator(char32_t c) {
  return c == U'/' || c == U'\\';
}

bool isWordStart(char32_t prev) {
  return prev == U' ' || prev == U'-' || prev == U'.' || prev == U'/' || prev == U'\\' ||
         prev == U'_';
}

size_t baseOf(std::u32string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    if (isSeparator(p[i - 1])) return i;
  }
  return 0;
}

// Whether every character of q occurs in p in order.
bool subsequence(std::u32string_view q, std::u32string_view p) {
  size_t k = 0;
  for (size_t i = 0; i < p.size() && k < q.size(); ++i) {
    if (p[i] == q[k]) ++k;
  }
  return k == q.size();
}

// The score of the folded query q (not empty) for the folded path p whose
// base name starts at base; none when q is not matched.
std::optional<int> score(std::u32string_view q, std::u32string_view p, size_t base) {
  // 1. each query character matched at its first chance
  size_t k = 0;
  size_t first = 0;
  size_t prev = 0;
  int boundary = 0;
  int adjacent = 0;
  int inBase = 0;
  for (size_t i = 0; i < p.size() && k < q.size(); ++i) {
    if (p[i] != q[k]) continue;
    if (i == base || (i > 0 && isWordStart(p[i - 1]))) ++boundary;
    if (k == 0) {
      first = i;
    } else if (i == prev + 1) {
      ++adjacent;
    }
    if (i >= base) ++inBase;
    prev = i;
    ++k;
  }
  if (k < q.size()) return std::nullopt;
  const auto n = static_cast<int>(q.size());
  int s = 2000;
  s += 90 * boundary;
  s += 120 * (1 + adjacent);
  s += 70 * inBase;
  s -= 6 * (static_cast<int>(prev - first + 1) - n);
  if (first >= base) s += 900;
  if (const size_t at = p.find(q); at != std::u32string_view::npos) {
    s += 30 * n;
    if (at >= base) {
      s += 3000;
      if (at == base) s += 700;
    } else {
      s += 1800;
    }
  }
  const std::u32string_view name = p.substr(base);
  if (name == q) {
    s += 3000;
  } else if (name.starts_with(q)) {
    s += 1500;
  } else if (name.find(q) != std::u32string_view::npos) {
    s += 700;
  }
  for (size_t at = p.find(q); at != std::u32string_view::npos; at = p.find(q, at + 1)) {
    if (at == 0 || isSeparator(p[at - 1])) {
      s += 500;
      break;
    }
  }
  s -= static_cast<int>(p.size()) / 8;
  return s;
}

int clampLimit(int limit) {
  return limit >= 1 && limit <= kQuickRowLimit ? limit : kQuickRowLimit;
}

// The recent paths present in files, each with its index in recent (every
// entry counted, those no longer present too), newest first.
template <typename Has>
std::vector<std::pair<const std::string*, int>> presentRecents(
    const std::vector<std::string>& recent, Has has) {
  std::vector<std::pair<const std::string*, int>> out;
  std::set<std::string_view> seen;
  for (size_t i = 0; i < recent.size(); ++i) {
    if (!has(recent[i]) || !seen.insert(recent[i]).second) continue;
    out.emplace_back(&recent[i], static_cast<int>(i));
  }
  return out;
}

struct scoredRow {
  size_t index;  // in the file list
  int score;
  int recent;  // index in the recent list; -1 when not recent
};

// Higher score first; at equal score recent rows first, the newer one first;
// then the shorter path, then bytewise; then list order (a stable sort).
struct rowOrder {
  const std::vector<std::string>& files;
  bool operator()(const scoredRow& a, const scoredRow& b) const {
    if (a.score != b.score) return a.score > b.score;
    const bool ar = a.recent >= 0;
    const bool br = b.recent >= 0;
    if (ar != br) return ar;
    if (ar && a.recent != b.recent) return a.recent < b.recent;
    const std::string& pa = files[a.index];
    const std::string& pb = files[b.index];
    if (!ar) {
      if (pa.size() != pb.size()) return pa.size() < pb.size();
      if (pa != pb) return pa < pb;
    }
    return a.index < b.index;
  }
};

std::vector<quickRow> emptyQueryRows(const std::vector<std::string>& files,
                                     const std::vector<std::pair<const std::string*, int>>& recents,
                                     int limit) {
  std::vector<quickRow> rows;
  std::set<std::string_view> shown;
  for (const auto& [path, index] : recents) {
    if (static_cast<int>(rows.size()) >= limit) break;
    rows.push_back({*path, true});
    shown.insert(*path);
  }
  for (const std::string& f : files) {
    if (static_cast<int>(rows.size()) >= limit) break;
    if (!shown.contains(f)) rows.push_back({f, false});
  }
  return rows;
}

std::vector<quickRow> rowsOf(const std::vector<std::string>& files, std::vector<scoredRow>& scored,
                             int limit, bool partial) {
  const rowOrder order{files};
  const size_t n = std::min(scored.size(), static_cast<size_t>(limit));
  if (partial) {
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(n), scored.end(),
                      order);
  } else {
    std::stable_sort(scored.begin(), scored.end(), order);
  }
  std::vector<quickRow> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) rows.push_back({files[scored[i].index], scored[i].recent >= 0});
  return rows;
}

}  // namespace

std::pair<int, bool> quickMatchScore(std::string_view query, std::string_view path) {
  const std::u32string q = foldQuery(query);
  if (q.empty()) return {0, true};
  std::u32string p;
  foldInto(p, path);
  const auto s = score(q, p, baseOf(p));
  return s ? std::pair{*s, true} : std::pair{0, false};
}

std::vector<quickRow> rankQuickFiles(const std::vector<std::string>& files, std::string_view query,
                                     const std::vector<std::string>& recent, int limit) {
  limit = clampLimit(limit);
  const std::set<std::string_view> listed(files.begin(), files.end());
  const auto recents =
      presentRecents(recent, [&](const std::string& p) { return listed.contains(p); });
  const std::u32string q = foldQuery(query);
  if (q.empty()) return emptyQueryRows(files, recents, limit);
  std::unordered_map<std::string_view, int> recentAt;
  for (const auto& [path, index] : recents) recentAt.emplace(*path, index);
  std::vector<scoredRow> scored;
  for (size_t i = 0; i < files.size(); ++i) {
    std::u32string p;
    foldInto(p, files[i]);
    auto s = score(q, p, baseOf(p));
    if (!s) continue;
    int at = -1;
    if (auto it = recentAt.find(files[i]); it != recentAt.end()) {
      at = it->second;
      *s += 2600 - 25 * at;
    }
    scored.push_back({i, *s, at});
  }
  return rowsOf(files, scored, limit, false);
}

// ---- The fast ranking ------------------------------------------------------------

QuickRanker::QuickRanker(QuickFileList files)
    : files_(files ? std::move(files) : std::make_shared<const std::vector<std::string>>()),
      sorted_(std::is_sorted(files_->begin(), files_->end())) {}

void QuickRanker::fold() {
  if (folded_) return;
  folded_ = true;
  size_t bytes = 0;
  for (const std::string& f : *files_) bytes += f.size();
  chars_.reserve(bytes);
  starts_.reserve(files_->size() + 1);
  bases_.reserve(files_->size());
  for (const std::string& f : *files_) {
    const size_t start = chars_.size();
    starts_.push_back(static_cast<uint32_t>(start));
    foldInto(chars_, f);
    bases_.push_back(static_cast<uint32_t>(baseOf(std::u32string_view(chars_).substr(start))));
  }
  starts_.push_back(static_cast<uint32_t>(chars_.size()));
}

std::vector<quickRow> QuickRanker::rank(std::string_view query,
                                        const std::vector<std::string>& recent, int limit) {
  const std::vector<std::string>& files = *files_;
  limit = clampLimit(limit);
  // Recent paths are few: look each up in the sorted list, else scan.
  const auto recents = presentRecents(recent, [&](const std::string& p) {
    return sorted_ ? std::binary_search(files.begin(), files.end(), p)
                   : std::find(files.begin(), files.end(), p) != files.end();
  });
  const std::u32string q = foldQuery(query);
  if (q.empty()) {
    lastQuery_.clear();
    lastMatched_.clear();
    return emptyQueryRows(files, recents, limit);
  }
  fold();

  // A query that extends the last one matches only paths the last one did.
  std::vector<uint32_t> matched;
  const std::u32string_view all(chars_);
  const auto test = [&](uint32_t i) {
    if (subsequence(q, all.substr(starts_[i], starts_[i + 1] - starts_[i]))) matched.push_back(i);
  };
  if (!lastQuery_.empty() && q.starts_with(lastQuery_)) {
    for (uint32_t i : lastMatched_) test(i);
  } else {
    for (uint32_t i = 0; i < files.size(); ++i) test(i);
  }
  lastQuery_ = q;
  lastMatched_ = matched;

  std::unordered_map<std::string_view, int> recentAt;
  for (const auto& [path, index] : recents) recentAt.emplace(*path, index);
  std::vector<scoredRow> scored;
  scored.reserve(matched.size());
  for (uint32_t i : matched) {
    const std::u32string_view p = all.substr(starts_[i], starts_[i + 1] - starts_[i]);
    int s = *score(q, p, bases_[i]);
    int at = -1;
    if (!recentAt.empty()) {
      if (auto it = recentAt.find(files[i]); it != recentAt.end()) {
        at = it->second;
        s += 2600 - 25 * at;
      }
    }
    scored.push_back({i, s, at});
  }
  return rowsOf(files, scored, limit, true);
}

}  // namespace larkspire::views
