/*
 * Turns a status's changes into the rows of the change list. buildChangeRows puts each change's
 * index into the staged, unstaged or conflict group, sorts and filters the groups, and writes a
 * header with either flat file rows or the rows of a directory tree. The tree is built with
 * buildNode, compacted, sorted and then flattened by appendChangeTreeRows. Throughout, files are
 * carried as indexes into the same changes vector, so that vector must not be reordered between
 * these steps. The prepare functions add hashes, header positions and heights to the finished
 * rows, and the path helpers split and shorten text for display.
 */
#include "views/workbench/change_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/strings.h"
#include "views/framework/key_hash.h"

namespace larkspire::views {
namespace {

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters pass through unchanged, so a
// search for a non-ASCII letter stays case-sensitive.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Sorts indexes, not changes, and does not check them: each entry of list must be a valid index
// into changes. Any mode other than 1 or 2 sorts by path.
void sortGroup(std::vector<int>& list, const std::vector<model::Change>& changes, int mode) {
  auto byPath = [&](int a, int b) { return changes[a].Path < changes[b].Path; };
  if (mode == 1) {
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
      // Letters compare as bytes, so "?" (63) comes before "M" (77). Equal letters fall back to
      // the path.
      if (changes[a].StatusLetter != changes[b].StatusLetter) {
        return changes[a].StatusLetter < changes[b].StatusLetter;
      }
      return byPath(a, b);
    });
  } else if (mode == 2) {
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
      // The operands are swapped to put the newest first: times 9 and 5 come out as 9, 5. Equal
      // times fall back to the ascending path.
      if (changes[a].ModTime != changes[b].ModTime) return changes[b].ModTime < changes[a].ModTime;
      return byPath(a, b);
    });
  } else if (!std::is_sorted(list.begin(), list.end(), byPath)) {
    // The status lists its changes by path already: usually nothing to do.
    std::stable_sort(list.begin(), list.end(), byPath);
  }
}

// The tree while it is built: file leaves go straight into the node, and
// each directory finds its directory children by name, so a folder of many
// files is not scanned for every path below it.
struct buildNode {
  changeTreeNode node;  // its children: the file leaves, in insertion order
  std::vector<std::unique_ptr<buildNode>> subdirs;
  std::unordered_map<std::string_view, buildNode*> byName;

  // Walks one component per call. For "src/a.txt" the root finds or makes "src", which then stores
  // the leaf "a.txt". Inserting the same path twice gives two leaves, because only directories are
  // looked up by name.
  void insert(const std::vector<std::string_view>& parts, size_t from, int change) {
    if (from >= parts.size() || parts[from].empty()) return;
    if (from + 1 == parts.size()) {
      changeTreeNode leaf;
      leaf.seg = std::string(parts[from]);
      leaf.file = true;
      leaf.index = change;
      node.children.push_back(std::move(leaf));
      return;
    }
    buildNode* dir;
    if (auto it = byName.find(parts[from]); it != byName.end()) {
      dir = it->second;
    } else {
      auto made = std::make_unique<buildNode>();
      made->node.seg = std::string(parts[from]);
      made->node.dir = node.dir.empty() ? made->node.seg : node.dir + "/" + made->node.seg;
      dir = made.get();
      // The map's key is a view of the child's own seg, not of the caller's parts. It stays valid
      // while subdirs grows because the child lives on the heap and only its unique_ptr moves.
      byName.emplace(dir->node.seg, dir);
      subdirs.push_back(std::move(made));
    }
    dir->insert(parts, from + 1, change);
  }

  // Directories first (sorted later by name), then the files in order.
  changeTreeNode take() {
    // Moves everything out, so this works once per node. The names move too, which leaves the
    // views in byName unusable: no insert may follow.
    changeTreeNode out = std::move(node);
    std::vector<changeTreeNode> files = std::move(out.children);
    out.children.clear();
    out.children.reserve(subdirs.size() + files.size());
    for (auto& d : subdirs) out.children.push_back(d->take());
    for (auto& f : files) out.children.push_back(std::move(f));
    return out;
  }
};

}  // namespace

// The parts keep rows apart: a file that is both staged and unstaged gives "0:both.c" and
// "1:both.c", and "dir:" separates the directory "1:src" from a file of the same path. Dir is
// tested first because a directory row has a Header as well.
std::string workbenchRow::key() const {
  if (Dir) return "dir:" + Path;
  if (!Header.empty()) return Header;
  return std::to_string(Group) + ":" + Path;
}

// Must feed the same bytes as key() in the same order. A change to one of the two has to be made
// in the other.
uint64_t workbenchRow::keyHash() const {
  KeyHasher h;
  if (Dir) {
    h.add("dir:").add(Path);
  } else if (!Header.empty()) {
    h.add(Header);
  } else {
    const std::string group = std::to_string(Group);
    h.add(group).add(":").add(Path);
  }
  return h.done();
}

uint64_t workbenchRow::valueHash() const {
  // Each field ends with a separator no text holds, so that moving bytes
  // from one field to the next changes the hash.
  KeyHasher h;
  const auto number = [&h](int64_t n) {
    char bytes[sizeof n];
    std::memcpy(bytes, &n, sizeof n);
    h.add(std::string_view(bytes, sizeof n));
  };
  // The length is given explicitly because a view made from "\0" alone would be empty and separate
  // nothing.
  h.add(Header).add(std::string_view("\0", 1)).add(Path).add(std::string_view("\0", 1));
  // The numbers need no separator, since each adds exactly eight bytes. The two flags share one
  // number: 1 for Staged, 2 for Dir, 3 for both.
  for (const int64_t n : {int64_t{Count}, int64_t{Change}, int64_t{Group}, int64_t{Depth},
                          int64_t{(Staged ? 1 : 0) | (Dir ? 2 : 0)}}) {
    number(n);
  }
  return h.done();
}

std::string workbenchRow::label() const {
  if (Dir) {
    // For "1:src/ui" the tip is "src/ui/", and dropping the slash leaves "src/ui".
    std::string tip = changeTreeDirTip(Path);
    if (!tip.empty() && tip.back() == '/') tip.pop_back();
    return tip;
  }
  if (!Header.empty()) return Header;
  return Path;
}

changeTreeNode buildChangeTree(const std::vector<model::Change>& changes,
                               const std::vector<int>& indexes) {
  buildNode root;
  std::vector<std::string_view> parts;
  for (int i : indexes) {
    if (i < 0 || static_cast<size_t>(i) >= changes.size()) continue;
    // A view into the change's Path, trimmed for the tree only. The leaf keeps the index, so
    // "/lead/" is filed as "lead" while its row still shows the path as the status gave it.
    std::string_view p = changes[static_cast<size_t>(i)].Path;
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    if (p.empty() || p == ".") continue;
    parts.clear();
    for (size_t start = 0;;) {
      const size_t slash = p.find('/', start);
      // With no further slash the length is npos, which takes the rest of the text. "src/app/x.md"
      // gives "src", "app" and "x.md".
      parts.push_back(p.substr(start, slash == std::string_view::npos ? slash : slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    // A path with an empty component is left out of the tree.
    if (std::any_of(parts.begin(), parts.end(), [](std::string_view s) { return s.empty(); })) {
      continue;
    }
    root.insert(parts, 0, i);
  }
  changeTreeNode tree = root.take();
  // Compaction comes before sorting because directories are ordered by their joined names. "a/c"
  // sorts after "a-b", since "/" is a higher byte than "-", whereas plain "a" would sort before
  // it.
  compactChangeTree(tree);
  sortChangeTree(tree);
  return tree;
}

// Works from the leaves up. In src/app/ui/a.txt, "ui" stays because its only child is a file,
// "app" becomes "app/ui", and "src" becomes "src/app/ui". The root is left alone, as it has no
// name and draws no row.
void compactChangeTree(changeTreeNode& node, bool root) {
  for (auto& c : node.children) {
    if (!c.file) compactChangeTree(c, false);
  }
  if (root) return;
  while (node.children.size() == 1 && !node.children[0].file) {
    // The child is moved out first: assigning node.children directly would destroy the element
    // whose children are being taken.
    changeTreeNode child = std::move(node.children[0]);
    node.seg += "/" + child.seg;
    node.dir = std::move(child.dir);
    node.children = std::move(child.children);
  }
}

void sortChangeTree(changeTreeNode& node) {
  // The sort must be stable. Two files compare as equal, so only stability keeps the order
  // sortGroup gave them.
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const changeTreeNode& a, const changeTreeNode& b) {
                     if (a.file != b.file) return !a.file;
                     if (!a.file) return a.seg < b.seg;
                     return false;  // files keep the group's order
                   });
  for (auto& c : node.children) {
    if (!c.file) sortChangeTree(c);
  }
}

int countChangeTreeFiles(const changeTreeNode& node) {
  int n = 0;
  for (const auto& c : node.children) n += c.file ? 1 : countChangeTreeFiles(c);
  return n;
}

// Walks depth first, so a directory's row is directly followed by everything below it. The tree's
// indexes must refer to this same changes vector.
void appendChangeTreeRows(std::vector<workbenchRow>& rows, const changeTreeNode& node,
                          const std::vector<model::Change>& changes, int group, bool staged,
                          int depth, const std::set<std::string>* collapsed) {
  for (const auto& c : node.children) {
    if (c.file) {
      if (c.index < 0 || static_cast<size_t>(c.index) >= changes.size()) continue;
      workbenchRow r;
      r.Path = changes[static_cast<size_t>(c.index)].Path;
      r.Staged = staged;
      r.Change = c.index;
      r.Group = group;
      r.Depth = depth;
      rows.push_back(std::move(r));
      continue;
    }
    workbenchRow r;
    r.Header = c.seg + "/";
    r.Count = countChangeTreeFiles(c);
    // The group number is part of the path, so collapsing "1:src" leaves the staged group's
    // "0:src" open.
    r.Path = std::to_string(group) + ":" + c.dir;
    r.Group = group;
    r.Dir = true;
    r.Depth = depth;
    // Looked up before the row is moved away. A shut directory keeps its row and its count and
    // only loses the rows below it.
    const bool shut = collapsed && collapsed->contains(r.Path);
    rows.push_back(std::move(r));
    if (!shut) appendChangeTreeRows(rows, c, changes, group, staged, depth + 1, collapsed);
  }
}

changeRowOptions changeRowSettings::options() const {
  changeRowOptions o;
  o.sortMode = sortMode;
  o.tree = tree;
  o.showUntracked = showUntracked;
  o.search = search;
  // Points into this object, so the settings must outlive the options and must not be moved while
  // the options are in use.
  o.collapsed = &collapsed;
  std::ranges::copy(titles, o.titles);
  return o;
}

int changeRowHeight(const workbenchRow& row, bool tree) {
  // A directory row has a Header too, so Dir has to be excluded here. The heights returned, 24 to
  // 48, fit the uint8_t that changeRowHeights stores.
  if (!row.Header.empty() && !row.Dir) return 30;
  if (tree || row.Dir) return 24;
  // A folder line under the name when the folder part is not empty or "."
  // (as changePathParts splits it, without building the parts).
  const size_t slash = row.Path.rfind('/');
  // "src/a.txt" has a folder line and is 48 high. "a.txt", "/a.txt" and "./a.txt" have none and
  // are 32 high.
  const bool folder =
      slash != std::string::npos && slash > 0 && row.Path.compare(0, slash, ".") != 0;
  return folder ? 48 : 32;
}

std::vector<uint8_t> changeRowHeights(const std::vector<workbenchRow>& rows, bool tree) {
  std::vector<uint8_t> out;
  out.reserve(rows.size());
  for (const workbenchRow& r : rows) out.push_back(static_cast<uint8_t>(changeRowHeight(r, tree)));
  return out;
}

std::vector<int> changeGroupHeaderRows(const std::vector<workbenchRow>& rows) {
  std::vector<int> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].Header.empty() && !rows[i].Dir) out.push_back(static_cast<int>(i));
  }
  return out;
}

preparedChangeRows prepareChangeRows(const std::vector<model::Change>& changes,
                                     changeRowSettings settings,
                                     std::shared_ptr<const KeyedDigest> base) {
  // The rows are built before settings is moved on, because the options refer to its collapsed
  // set.
  std::vector<workbenchRow> rows = buildChangeRows(changes, settings.options());
  return prepareBuiltChangeRows(std::move(rows), std::move(settings), std::move(base));
}

preparedChangeRows prepareBuiltChangeRows(std::vector<workbenchRow> rows,
                                          changeRowSettings settings,
                                          std::shared_ptr<const KeyedDigest> base) {
  preparedChangeRows out;
  out.rows = std::move(rows);
  out.list = prepareKeyedUpdate(
      out.rows, [](const workbenchRow& r) { return r.keyHash(); },
      [](const workbenchRow& r) { return r.valueHash(); }, std::move(base));
  out.headers = changeGroupHeaderRows(out.rows);
  // Reads settings.tree, so it comes before the move of settings below.
  out.heights = changeRowHeights(out.rows, settings.tree);
  out.settings = std::move(settings);
  out.ready = true;
  return out;
}

std::vector<workbenchRow> buildChangeRows(const std::vector<model::Change>& changes,
                                          const changeRowOptions& o) {
  std::vector<int> groups[3];
  for (size_t i = 0; i < changes.size(); ++i) {
    const auto& c = changes[i];
    const int idx = static_cast<int>(i);
    // A conflict goes into the conflict group alone, whatever its other flags say. Other changes
    // can land in both groups: staged and then edited again, a file gets two rows.
    if (c.Conflict) {
      groups[2].push_back(idx);
      continue;
    }
    if (c.Staged) groups[0].push_back(idx);
    if (c.Unstaged && (!c.Untracked || o.showUntracked)) groups[1].push_back(idx);
  }
  // Only the typed text is trimmed. A search of nothing but blanks becomes empty and filters
  // nothing.
  const std::string needle = lower(base::TrimSpace(o.search));
  std::vector<workbenchRow> rows;
  // Directory rows of a tree come on top; a few reallocations of a large
  // list cost more than the slack.
  const size_t files = groups[0].size() + groups[1].size() + groups[2].size();
  rows.reserve(files + (o.tree ? files / 4 : 0) + 3);
  for (int g = 0; g < 3; ++g) {
    auto& list = groups[g];
    sortGroup(list, changes, o.sortMode);
    if (!needle.empty()) {
      std::erase_if(list, [&](int i) {
        return lower(changes[static_cast<size_t>(i)].Path).find(needle) == std::string::npos;
      });
    }
    // A group left empty by the filter gets no header either.
    if (list.empty()) continue;
    workbenchRow header;
    header.Header = o.titles[g];
    // Counted after filtering and before the collapsed check, so a shut group still shows how many
    // files it holds.
    header.Count = static_cast<int>(list.size());
    header.Path = "group:" + std::to_string(g);
    header.Group = g;
    const bool shut = o.collapsed && o.collapsed->contains(header.Path);
    rows.push_back(std::move(header));
    if (shut) continue;
    if (o.tree) {
      appendChangeTreeRows(rows, buildChangeTree(changes, list), changes, g, g == 0, 0,
                           o.collapsed);
      continue;
    }
    for (int i : list) {
      workbenchRow r;
      r.Path = changes[static_cast<size_t>(i)].Path;
      r.Staged = g == 0;
      r.Change = i;
      r.Group = g;
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

std::pair<std::string, std::string> changePathParts(std::string_view path) {
  const size_t slash = path.rfind('/');
  // A path without a slash is all name. Otherwise the last slash belongs to neither part:
  // "src/ui/a.txt" gives "src/ui" and "a.txt".
  if (slash == std::string_view::npos) return {"", std::string(path)};
  std::string dir(path.substr(0, slash));
  if (dir == ".") dir.clear();
  return {dir, std::string(path.substr(slash + 1))};
}

std::string shortenChangeDir(std::string_view directory) {
  std::string_view d = directory;
  while (!d.empty() && d.front() == '/') d.remove_prefix(1);
  while (!d.empty() && d.back() == '/') d.remove_suffix(1);
  if (d.empty() || d == ".") return {};
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t slash = d.find('/', start);
    parts.push_back(d.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() <= 2) return std::string(d);
  // "a/b/c/d" has four components and becomes "…/c/d", while "a/b" is returned whole.
  return "…/" + std::string(parts[parts.size() - 2]) + "/" + std::string(parts.back());
}

std::string changeTreeDirTip(std::string_view text) {
  // Only the first colon separates the group number, so a colon within the directory's name
  // survives: "1:a:b" gives "a:b/".
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return std::string(text);
  return std::string(text.substr(colon + 1)) + "/";
}

}  // namespace larkspire::views
