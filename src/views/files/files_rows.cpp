// The Files tab's pure helpers: tree rows, badges, paths and the paste order.

#include <algorithm>

#include "base/path.h"
#include "base/strings.h"
#include "views/files/files_part.h"
#include "views/framework/markdown_paths.h"

namespace larkspire::views {
namespace {

// Walks depth first: an entry's row is pushed before its own listing is visited, so children land
// directly below their folder, one depth deeper. Rows keep the order of each listing, as nothing
// is sorted here.
void appendRows(const std::map<std::string, std::vector<model::FileEntry>>& children,
                const std::map<std::string, bool>& expanded, const std::string& dir, int depth,
                std::vector<fileTreeRow>& out) {
  auto it = children.find(dir);
  // A folder can be expanded before its listing is in the map; it keeps its row and adds nothing
  // beneath it.
  if (it == children.end()) return;
  for (const model::FileEntry& e : it->second) {
    out.push_back({e.Path, e.Name, e.Dir, depth, e.Symlink});
    if (!e.Dir) continue;
    // A folder missing from the map counts as collapsed, the same as one stored as false. An entry
    // with an empty path is not descended either, since "" is the key of the root listing.
    auto open = expanded.find(e.Path);
    // A folder never descends into itself (a listing naming its own folder).
    if (open != expanded.end() && open->second && e.Path != dir && !e.Path.empty()) {
      appendRows(children, expanded, e.Path, depth + 1, out);
    }
  }
}

}  // namespace

// The root listing sits under the key ""; without it the result is empty, whatever else is listed.
std::vector<fileTreeRow> buildFilesRows(
    const std::map<std::string, std::vector<model::FileEntry>>& children,
    const std::map<std::string, bool>& expanded) {
  std::vector<fileTreeRow> rows;
  appendRows(children, expanded, "", 0, rows);
  return rows;
}

// The result has no slash at either end: "/r/sub/deeper" in "/r" gives "sub/deeper". Empty stands
// for the same folder, a root outside gitRoot and a missing argument alike, and buildFilesBadges
// reads an empty prefix as no filter.
std::string filesRepoPrefix(std::string_view root, std::string_view gitRoot) {
  if (root.empty() || gitRoot.empty()) return {};
  const std::string r = base::CleanPath(root);
  const std::string g = base::CleanPath(gitRoot);
  if (r == g) return {};
  // The closing slash keeps "/rx" from passing as a folder below "/r". A gitRoot of "/" already
  // ends in one, and "//" would match no cleaned path.
  const std::string head = g == "/" ? g : g + "/";
  if (!r.starts_with(head)) return {};
  return r.substr(head.size());
}

// Keys are relative to the prefix. The order of changes matters: a folder reached by the walk
// keeps the badge of the first change below it.
FilesBadgeMap buildFilesBadges(const std::vector<model::Change>& changes, std::string_view prefix) {
  FilesBadgeMap badges;
  badges.reserve(changes.size() * 2);
  const std::string head = prefix.empty() ? std::string() : std::string(prefix) + "/";
  std::string folder;
  for (const model::Change& c : changes) {
    if (!head.empty() && !c.Path.starts_with(head)) continue;
    std::string_view path = std::string_view(c.Path).substr(head.size());
    // An untracked folder comes as "dir/": its badge goes on the folder.
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) continue;
    // A conflict wins over the letter, so "UU" shows as "U", the badge that filesBadgeTone maps to
    // Warning.
    std::string badge = c.Conflict ? "U" : c.StatusLetter;
    if (badge.empty()) badge = "M";
    // Plain assignment, unlike the folders below: a change's own path takes its own badge even if
    // an earlier change had already badged it.
    badges[std::string(path)] = badge;
    // Deepest folder first; a folder that has a badge already has badged
    // folders all the way up, so the walk stops there.
    for (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      folder.assign(path.substr(0, slash));  // one buffer: a lookup allocates nothing
      if (!badges.try_emplace(folder, badge).second) break;
    }
  }
  return badges;
}

// A selected folder is its own answer, while a file gives the folder that holds it. Empty means
// the root.
std::string filesParentOf(std::string_view selectedPath, bool selectedDir) {
  const std::string_view sel = base::TrimSpace(selectedPath);
  if (sel.empty()) return {};
  if (selectedDir) return std::string(sel);
  const size_t slash = sel.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(sel.substr(0, slash));
}

// Shallowest first and without the path itself: "a/b/c.txt" gives "a", then "a/b".
std::vector<std::string> filesAncestors(std::string_view path) {
  std::vector<std::string> out;
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    // A leading slash would otherwise add an empty name.
    if (slash > 0) out.emplace_back(path.substr(0, slash));
  }
  return out;
}

// The whole badge is compared, so a two-letter one such as "AM" falls through to Muted.
FilesBadgeTone filesBadgeTone(std::string_view badge) {
  if (badge == "D") return FilesBadgeTone::Danger;
  if (badge == "R") return FilesBadgeTone::Accent;
  if (badge == "U") return FilesBadgeTone::Warning;
  if (badge == "?" || badge == "A") return FilesBadgeTone::Success;
  return FilesBadgeTone::Muted;
}

bool filesIsImagePath(std::string_view path) {
  return isImagePath(path);
}

// Line counts from 1 and sets where the preview starts. Size and Truncated still describe the
// committed file, not the window cut from it.
model::FilePreview filePreviewFromCommit(const model::CommitFilePreview& file,
                                         std::string_view path, int64_t line) {
  model::FilePreview p;
  p.CRLF = file.Content.find("\r\n") != std::string::npos;
  std::string text;
  text.reserve(file.Content.size());
  // Only a CR right before an LF is dropped; a lone CR stays part of its line.
  for (size_t i = 0; i < file.Content.size(); ++i) {
    if (file.Content[i] == '\r' && i + 1 < file.Content.size() && file.Content[i + 1] == '\n')
      continue;
    text.push_back(file.Content[i]);
  }
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  // What follows the last break is a line too, even when empty, so there is at least one line and
  // the clamp below cannot reach 0.
  lines.push_back(text.substr(from));
  p.StartLine = 1;
  if (line >= 2) {
    const int64_t start = std::min<int64_t>(line, static_cast<int64_t>(lines.size()));
    lines.erase(lines.begin(), lines.begin() + (start - 1));
    p.StartLine = start;
  }
  p.Lines = std::move(lines);
  p.Path = std::string(path);
  p.Size = file.Size;
  p.Truncated = file.Truncated;
  return p;
}

// Backslashes turn first, so a draft starting with ".\" loses that prefix as well. Only one "./"
// goes: "././x" becomes "./x".
std::string filesDraftPath(std::string_view draft) {
  std::string s(draft);
  std::replace(s.begin(), s.end(), '\\', '/');
  // A name is taken literally: " a" and "a " are files of their own.
  if (s.starts_with("./")) s.erase(0, 2);
  return s;
}

// An empty file clipboard counts as still held, so copying text does not end a cut. Otherwise one
// shared path is enough, compared after cleaning.
bool filesClipboardStillHeld(const std::vector<std::string>& clipboard,
                             const std::vector<std::string>& held) {
  if (clipboard.empty()) return true;
  for (const std::string& c : clipboard) {
    const std::string cc = base::CleanPath(c);
    for (const std::string& h : held) {
      if (cc == base::CleanPath(h)) return true;
    }
  }
  return false;
}

// Only decides; the caller carries out the road and forgets the cut when dropCut is set. With no
// source at all, road keeps its default.
FilesPastePlan planFilesPaste(const std::vector<std::string>& clipboardFiles, bool hasImage,
                              bool hasText, const std::vector<std::string>& held, bool cut,
                              const std::vector<std::string>& heldAbs) {
  FilesPastePlan plan;
  bool stillHeld = !held.empty();
  if (cut && !held.empty()) {
    if (filesClipboardStillHeld(clipboardFiles, heldAbs)) {
      plan.road = FilesPasteRoad::MoveCut;
      return plan;
    }
    // Reached only when the clipboard holds files and none of them is a cut one, so the import
    // branch below follows.
    plan.dropCut = true;
    stillHeld = false;
  }
  if (!clipboardFiles.empty()) {
    plan.road = FilesPasteRoad::ImportFiles;
  } else if (hasImage) {
    plan.road = FilesPasteRoad::WriteImage;
  } else if (hasText) {
    plan.road = FilesPasteRoad::WriteText;
  } else if (stillHeld) {
    plan.road = FilesPasteRoad::CopyHeld;
  }
  return plan;
}

}  // namespace larkspire::views
