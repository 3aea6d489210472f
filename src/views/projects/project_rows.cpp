#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "base/path.h"
#include "base/strings.h"
#include "pinyin/text.h"
#include "views/projects/projects_part.h"

namespace larkspire::views {

namespace {

// The folder that holds a cleaned path: "/" for a top-level one, "." for a
// single relative element.
std::string parentOf(std::string_view p) {
  const size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

bool isFolderKey(std::string_view key) {
  return !key.empty() && key.back() == '/';
}

// Whether the hidden entry (cleaned) covers the cleaned path: the same
// path, or a folder holding it.
bool covers(std::string_view entry, std::string_view path) {
  if (entry == path) return true;
  return path.size() > entry.size() && path.starts_with(entry) && path[entry.size()] == '/';
}

std::vector<std::string> cleanedAll(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) out.push_back(base::CleanPath(p));
  return out;
}

bool coveredBy(std::string_view path, const std::vector<std::string>& cleanHidden) {
  const std::string p = base::CleanPath(path);
  return std::any_of(cleanHidden.begin(), cleanHidden.end(),
                     [&](const std::string& h) { return covers(h, p); });
}

std::vector<model::ProjectRepo> filterHidden(const std::vector<model::ProjectRepo>& repos,
                                             const std::vector<std::string>& hidden,
                                             bool wantHidden) {
  if (hidden.empty()) return wantHidden ? std::vector<model::ProjectRepo>{} : repos;
  const std::vector<std::string> clean = cleanedAll(hidden);
  std::vector<model::ProjectRepo> out;
  for (const model::ProjectRepo& r : repos) {
    if (coveredBy(r.Path, clean) == wantHidden) out.push_back(r);
  }
  return out;
}

}  // namespace

std::string projectRowID(const projectRow& row) {
  return "r:" + row.Path;
}

bool projectPathsEqual(std::string_view a, std::string_view b) {
  return base::CleanPath(a) == base::CleanPath(b);
}

bool projectPathHidden(std::string_view path, const std::vector<std::string>& hidden) {
  return coveredBy(path, cleanedAll(hidden));
}

std::string projectHideKey(std::string_view path, const std::vector<std::string>& hidden) {
  const std::string p = base::CleanPath(path);
  for (const std::string& h : hidden) {
    std::string c = base::CleanPath(h);
    if (covers(c, p)) return c;
  }
  return p;
}

std::vector<model::ProjectRepo> projectVisible(const std::vector<model::ProjectRepo>& repos,
                                               const std::vector<std::string>& hidden) {
  return filterHidden(repos, hidden, false);
}

std::vector<model::ProjectRepo> projectHiddenOnly(const std::vector<model::ProjectRepo>& repos,
                                                  const std::vector<std::string>& hidden) {
  return filterHidden(repos, hidden, true);
}

std::vector<std::string> projectQueryWords(std::string_view query) {
  return base::Fields(pinyin::Lower(base::TrimSpace(query)));
}

bool projectMatchesWords(const model::ProjectRepo& r, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  const std::string fields[] = {pinyin::Lower(r.Name), pinyin::Lower(r.Path),
                                pinyin::Lower(r.Remote), pinyin::Lower(r.Branch)};
  for (const std::string& w : words) {
    if (std::none_of(std::begin(fields), std::end(fields),
                     [&](const std::string& f) { return f.find(w) != std::string::npos; })) {
      return false;
    }
  }
  return true;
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

std::vector<model::ProjectRepo> projectOrderRecent(const std::vector<model::ProjectRepo>& repos,
                                                   const std::vector<model::RecentRepo>& recent) {
  if (repos.empty() || recent.empty()) return repos;
  const std::vector<std::string> clean = [&] {
    std::vector<std::string> c;
    c.reserve(repos.size());
    for (const model::ProjectRepo& r : repos) c.push_back(base::CleanPath(r.Path));
    return c;
  }();
  std::vector<model::ProjectRepo> out;
  std::set<std::string> marked;
  for (const model::RecentRepo& rr : recent) {
    const std::string want = base::CleanPath(rr.Path);
    for (size_t i = 0; i < repos.size(); ++i) {
      if (clean[i] != want) continue;
      if (marked.insert(repos[i].Path).second) out.push_back(repos[i]);
      break;
    }
  }
  struct Rest {
    std::string lower;
    size_t at;
  };
  std::vector<Rest> rest;
  for (size_t i = 0; i < repos.size(); ++i) {
    if (!marked.contains(repos[i].Path)) rest.push_back({pinyin::Lower(repos[i].Name), i});
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [](const Rest& a, const Rest& b) { return a.lower < b.lower; });
  for (const Rest& r : rest) out.push_back(repos[r.at]);
  return out;
}

projectTree buildProjectTree(const std::vector<model::ProjectRepo>& repos) {
  projectTree t;
  std::map<std::string, std::set<std::string>> kids;
  std::set<std::string> top;
  for (const model::ProjectRepo& r : repos) {
    std::string clean = base::CleanPath(r.Path);
    if (clean.empty() || clean == ".") continue;
    t.repos.emplace(clean, r);
    std::string child = clean;
    std::string folder = parentOf(clean);
    for (;;) {
      std::string key = folder == "/" || folder == "." ? std::string("/") : folder + "/";
      // A child already filed under its folder has had its ancestors filed too.
      const bool fresh = kids[key].insert(child).second;
      const std::string up = parentOf(folder);
      if (folder == "/" || folder == "." || up == folder) {
        top.insert(key);
        break;
      }
      if (!fresh) break;
      child = std::move(key);
      folder = up;
    }
  }
  auto ordered = [](const std::set<std::string>& s) {
    struct Item {
      std::string lower;
      const std::string* text;
    };
    std::vector<Item> items;
    items.reserve(s.size());
    for (const std::string& x : s) items.push_back({pinyin::Lower(x), &x});
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.lower < b.lower; });
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const Item& i : items) out.push_back(*i.text);
    return out;
  };
  for (const auto& [key, children] : kids) t.children[key] = ordered(children);
  t.top = ordered(top);
  // The deepest folder that every entry shares heads the tree.
  while (t.top.size() == 1 && isFolderKey(t.top[0])) {
    auto it = t.children.find(t.top[0]);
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

void flattenInto(const projectTree& t, const std::string& key, int depth,
                 const std::map<std::string, bool>& collapsed, std::vector<projectRow>& out) {
  if (isFolderKey(key)) {
    projectRow row;
    row.Dir = true;
    row.Path = key;
    row.Name = folderName(key);
    row.Depth = depth;
    out.push_back(std::move(row));
    if (auto c = collapsed.find(key); c != collapsed.end() && c->second) return;
    if (auto it = t.children.find(key); it != t.children.end()) {
      for (const std::string& child : it->second) flattenInto(t, child, depth + 1, collapsed, out);
    }
    return;
  }
  auto it = t.repos.find(key);
  if (it == t.repos.end()) return;
  projectRow row;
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

std::string projectRowKey(uint64_t version, bool hiddenFilter, bool tree, std::string_view query,
                          size_t collapsed) {
  return fmt::format("{}|{}|{}|{}|{}", version, hiddenFilter, tree, query, collapsed);
}

std::string projectFolderTip(std::string_view key) {
  if (key == "/" || key.size() <= 1) return std::string(key);
  if (key.ends_with('/')) key.remove_suffix(1);
  return std::string(key);
}

}  // namespace larkspire::views
