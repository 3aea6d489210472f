/*
 * Turns the catalogue's repositories into what the rail and the palette show: the visible and
 * hidden split, search matches, recency order and the folder tree. The functions take what they
 * need as arguments and keep no state between calls. The rail asks for flags, search texts and
 * lower names once per snapshot and reuses them, while projectMatchesWords works out a
 * repository's text on each call. For the tree, buildProjectTree files every usable path under its
 * folders and flattenInto walks the result depth first into rows.
 */
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include "base/strings.h"
#include "pinyin/text.h"
#include "views/projects/projects_part.h"

namespace larkspire::views {

namespace {

// Lower case: ASCII at once, other text by its Unicode simple mapping.
std::string lower(std::string_view s) {
  // The cast matters: where char is signed, a byte of 0x80 or more is negative and would pass for
  // ASCII.
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return base::ToLower(s);
  }
  return pinyin::Lower(s);
}

// The folder that holds a cleaned path: "/" for a top-level one, "." for a
// single relative element.
std::string parentOf(std::string_view p) {
  // "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". The parent of "/" is "/" again, so a loop
  // that climbs needs its own stop.
  const size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

// Keys in the tree mark a folder by a trailing slash, so the repository "/x/a" and the folder
// "/x/a/" that holds others can stand side by side.
bool isFolderKey(std::string_view key) {
  return !key.empty() && key.back() == '/';
}

// Whether the hidden entry (cleaned) covers the cleaned path: the same
// path, or a folder holding it.
bool covers(std::string_view entry, std::string_view path) {
  if (entry == path) return true;
  // The slash test keeps "/src/a" from covering "/src/ab", which merely starts with the same text.
  return path.size() > entry.size() && path.starts_with(entry) && path[entry.size()] == '/';
}

std::vector<model::ProjectRepo> filterHidden(const std::vector<model::ProjectRepo>& repos,
                                             const std::vector<std::string>& hidden,
                                             bool wantHidden) {
  // With nothing hidden, the visible side is the whole list and the hidden side is empty.
  if (hidden.empty()) return wantHidden ? std::vector<model::ProjectRepo>{} : repos;
  const projectHiddenSet set(hidden);
  std::vector<model::ProjectRepo> out;
  for (const model::ProjectRepo& r : repos) {
    if (set.covers(r.Path) == wantHidden) out.push_back(r);
  }
  return out;
}

}  // namespace

std::string projectRowID(const projectRow& row) {
  return "r:" + row.Path;
}

// Gives the first entry in list order that covers the path, cleaned, not the closest one. When
// none does, the result is the cleaned path itself.
std::string projectHideKey(std::string_view path, const std::vector<std::string>& hidden) {
  const std::string p = projectCleanPath(path);
  for (const std::string& h : hidden) {
    std::string c = projectCleanPath(h);
    if (covers(c, p)) return c;
  }
  return p;
}

// flags[i] speaks of repos[i], so the result holds only for a list in the same order.
std::vector<char> projectHiddenFlags(const std::vector<model::ProjectRepo>& repos,
                                     const std::vector<std::string>& hidden) {
  std::vector<char> flags(repos.size(), 0);
  if (hidden.empty()) return flags;
  const projectHiddenSet set(hidden);
  for (size_t i = 0; i < repos.size(); ++i) flags[i] = set.covers(repos[i].Path) ? 1 : 0;
  return flags;
}

// Joins the lowered name, path, remote and branch with line feeds, as in
// "web\n/code/web\ngit@host:team/web.git\nmain".
std::string projectSearchText(const model::ProjectRepo& r) {
  std::string text = lower(r.Name);
  for (const std::string* f : {&r.Path, &r.Remote, &r.Branch}) {
    text += '\n';
    text += lower(*f);
  }
  return text;
}

// The words may be found in different fields and in any order. Both sides must be lowered already;
// no words at all match everything.
bool projectTextMatches(std::string_view text, const std::vector<std::string>& words) {
  // A word holds no line feed (words are split at white space), so a find in
  // the joined text never spans two fields.
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string_view::npos; });
}

std::string projectLowerName(std::string_view name) {
  return lower(name);
}

std::vector<model::ProjectRepo> projectVisible(const std::vector<model::ProjectRepo>& repos,
                                               const std::vector<std::string>& hidden) {
  return filterHidden(repos, hidden, false);
}

std::vector<model::ProjectRepo> projectHiddenOnly(const std::vector<model::ProjectRepo>& repos,
                                                  const std::vector<std::string>& hidden) {
  return filterHidden(repos, hidden, true);
}

// "  WEB   Main " gives "web" and "main". A blank query gives no words, which projectMatch takes
// as no filter.
std::vector<std::string> projectQueryWords(std::string_view query) {
  return base::Fields(lower(base::TrimSpace(query)));
}

bool projectMatchesWords(const model::ProjectRepo& r, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  return projectTextMatches(projectSearchText(r), words);
}

std::vector<model::ProjectRepo> projectMatch(const std::vector<model::ProjectRepo>& repos,
                                             std::string_view query) {
  const std::vector<std::string> words = projectQueryWords(query);
  if (words.empty()) return repos;
  std::vector<model::ProjectRepo> out;
  for (const model::ProjectRepo& r : repos) {
    if (projectMatchesWords(r, words)) out.push_back(r);
  }
  return out;
}

// Repositories in the recent list come first, in that list's order, and the rest follow by lowered
// name. If either list is empty, the catalogue's order is returned unchanged.
std::vector<model::ProjectRepo> projectOrderRecent(const std::vector<model::ProjectRepo>& repos,
                                                   const std::vector<model::RecentRepo>& recent) {
  if (repos.empty() || recent.empty()) return repos;
  // Cleaned once up front, since the loop below goes over the repositories again for each recent
  // entry.
  const std::vector<std::string> clean = [&] {
    std::vector<std::string> c;
    c.reserve(repos.size());
    for (const model::ProjectRepo& r : repos) c.push_back(projectCleanPath(r.Path));
    return c;
  }();
  std::vector<model::ProjectRepo> out;
  std::set<std::string> marked;
  for (const model::RecentRepo& rr : recent) {
    const std::string want = projectCleanPath(rr.Path);
    for (size_t i = 0; i < repos.size(); ++i) {
      // Letter case counts: a recent "/r/app" doesn't bring "/r/App" forward.
      if (clean[i] != want) continue;
      if (marked.insert(repos[i].Path).second) out.push_back(repos[i]);
      break;
    }
  }
  // Keeps the lowered name beside its index, so names aren't lowered again in each comparison of
  // the sort.
  struct Rest {
    std::string lower;
    size_t at;
  };
  std::vector<Rest> rest;
  for (size_t i = 0; i < repos.size(); ++i) {
    if (!marked.contains(repos[i].Path)) rest.push_back({lower(repos[i].Name), i});
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [](const Rest& a, const Rest& b) { return a.lower < b.lower; });
  for (const Rest& r : rest) out.push_back(repos[r.at]);
  return out;
}

// Climbs from each repository to the root, filing every step under the folder above.
// "/Users/me/code/a" goes under "/Users/me/code/", that under "/Users/me/", that under "/Users/",
// and that under "/", which becomes the top.
projectTree buildProjectTree(const std::vector<model::ProjectRepo>& repos) {
  projectTree t;
  // Every child has one folder, so a child seen before was filed, and its
  // folders above it too.
  std::unordered_set<std::string> filed;
  std::vector<std::string> top;
  for (const model::ProjectRepo& r : repos) {
    std::string clean = projectCleanPath(r.Path);
    if (clean.empty() || clean == ".") continue;
    // Of entries that clean to the same path, the first is kept.
    if (!t.repos.emplace(clean, r).second) continue;
    std::string child = clean;
    std::string folder = parentOf(clean);
    for (;;) {
      // A relative path ends its climb at ".", which shares the key "/" with the real root, so
      // both kinds hang from one top.
      std::string key = folder == "/" || folder == "." ? std::string("/") : folder + "/";
      const bool fresh = filed.insert(child).second;
      if (fresh) t.children[key].push_back(child);
      const std::string up = parentOf(folder);
      if (folder == "/" || folder == "." || up == folder) {
        if (std::find(top.begin(), top.end(), key) == top.end()) top.push_back(key);
        break;
      }
      if (!fresh) break;
      // The folder is filed next as a child itself, with its trailing slash, which is what marks
      // it as a folder.
      child = std::move(key);
      folder = up;
    }
  }
  // By full text ignoring case: siblings share their folder's key, so the
  // part after it decides.
  auto order = [](std::vector<std::string>& list, size_t shared) {
    struct Item {
      std::string lower;
      size_t at;
    };
    std::vector<Item> items;
    items.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      items.push_back(
          {lower(std::string_view(list[i]).substr(std::min(shared, list[i].size()))), i});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.lower < b.lower; });
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const Item& i : items) out.push_back(std::move(list[i.at]));
    list = std::move(out);
  };
  // Below "/x/" the first three characters are cut, so "/x/a" sorts as "a" and "/x/a/" as "a/":
  // the repository lands before the folder of the same name. Nothing is cut under "/", as relative
  // children don't begin with it.
  for (auto& [key, children] : t.children) order(children, key == "/" ? 0 : key.size());
  order(top, 0);
  t.top = std::move(top);
  // The deepest folder that every entry shares heads the tree.
  while (t.top.size() == 1 && isFolderKey(t.top[0])) {
    auto it = t.children.find(t.top[0]);
    // Stops at a folder with several children, or whose one child is a repository. For
    // "/Users/me/code/a" alone the head is "/Users/me/code/".
    if (it == t.children.end() || it->second.size() != 1 || !isFolderKey(it->second[0])) break;
    t.top = {it->second[0]};
  }
  return t;
}

namespace {

std::string folderName(std::string_view key) {
  if (key == "/") return "/";
  std::string_view k = key;
  if (k.ends_with('/')) k.remove_suffix(1);
  const size_t slash = k.rfind('/');
  return std::string(slash == std::string_view::npos ? k : k.substr(slash + 1));
}

// A folder's row comes before those of its children, each one deeper.
void flattenInto(const projectTree& t, const std::string& key, int depth,
                 const std::map<std::string, bool>& collapsed, std::vector<projectRow>& out) {
  if (isFolderKey(key)) {
    projectRow row;
    row.Dir = true;
    row.Path = key;
    row.Name = folderName(key);
    row.Depth = depth;
    out.push_back(std::move(row));
    // An entry of false means open, the same as no entry.
    if (auto c = collapsed.find(key); c != collapsed.end() && c->second) return;
    if (auto it = t.children.find(key); it != t.children.end()) {
      for (const std::string& child : it->second) flattenInto(t, child, depth + 1, collapsed, out);
    }
    return;
  }
  auto it = t.repos.find(key);
  if (it == t.repos.end()) return;
  projectRow row;
  // The row's path is the cleaned key; the path as the catalogue has it stays in Repo.
  row.Path = key;
  row.Name = it->second.Name;
  row.Depth = depth;
  row.Repo = it->second;
  out.push_back(std::move(row));
}

}  // namespace

std::vector<projectRow> flattenProjectTree(const std::vector<model::ProjectRepo>& repos,
                                           const std::map<std::string, bool>& collapsed) {
  const projectTree t = buildProjectTree(repos);
  std::vector<projectRow> out;
  out.reserve(t.repos.size() * 2);
  for (const std::string& key : t.top) flattenInto(t, key, 0, collapsed, out);
  return out;
}

// A bar in the query can't make two keys equal, as the fields around it are numbers and booleans.
// The last field is just a count of folder entries.
std::string projectRowKey(uint64_t version, bool hiddenFilter, bool tree, std::string_view query,
                          size_t collapsed) {
  return fmt::format("{}|{}|{}|{}|{}", version, hiddenFilter, tree, query, collapsed);
}

std::string projectFolderTip(std::string_view key) {
  // The root keeps its slash, since cutting it would leave nothing.
  if (key == "/" || key.size() <= 1) return std::string(key);
  if (key.ends_with('/')) key.remove_suffix(1);
  return std::string(key);
}

}  // namespace larkspire::views
