/*
 * Parses a text of include rules and reports the includes in a source tree that break them.
 * ParseRules first collects the names as written, then expands groups and checks references, so a
 * line may mention packages or groups declared further down. Check walks src/ and the declared
 * trees, gives each source file a package, and does the same for the target of each include. An
 * include passes within one package, when the package table or an "also" line allows it, or under
 * a test or open-header exception; between packages, a forbid line overrides these.
 */
#include "include_rules/include_rules.h"

#include <fnmatch.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/file.h"
#include "base/strings.h"

namespace larkspire::include_rules {
namespace fs = std::filesystem;

namespace {

// Stands for Qt's headers, which have no folder under src/. Rules may list it, but ParseRules
// refuses to declare it as a package.
constexpr std::string_view kQt = "qt";

// Normalising first makes different spellings compare equal: "views/./history/" gives views and
// history, the empty part after the last slash being dropped.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  for (const auto& part : fs::path(path).lexically_normal()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  return parts;
}

// A package name is folder components under src/ joined by "/"; "*" stands
// alone for any one folder.
bool validPackageName(std::string_view name) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." ||
        (part != "*" && part.find('*') != std::string_view::npos)) {
      return false;
    }
    if (slash == name.size()) return true;
    start = slash + 1;
  }
}

// Calls fn with each line of text and its number, from 1.
template <class Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  int lineNo = 0;
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    fn(++lineNo, text.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Names as written, each with its line for error messages.
struct Named {
  int line;
  std::string name;
};
using NameList = std::vector<Named>;

struct RawRules {
  std::map<std::string, NameList> packages;
  std::map<std::string, NameList> groups;
  NameList testIncludes;
  std::map<std::string, NameList> also;
  std::vector<std::pair<std::string, NameList>> openHeaders;
  std::map<std::string, NameList> forbidden;
};

base::Err lineError(int line, std::string_view what, std::string_view name) {
  return base::Errorf("rules line {}: {} {}", line, what, base::Quote(name));
}

// Adds the packages a name stands for; groups expand recursively, and a group
// met again on its own expansion (a cycle) is refused.
base::Err expand(const RawRules& raw, const Named& n, std::vector<std::string>& path,
                 std::set<std::string>& out) {
  if (n.name.starts_with('@')) {
    const auto group = raw.groups.find(n.name);
    if (group == raw.groups.end()) return lineError(n.line, "unknown group", n.name);
    // path holds just the groups now being expanded, not all seen so far. Reaching @b twice from
    // different members is fine, but @a listing @b and @b listing @a is refused at the second @a.
    if (std::find(path.begin(), path.end(), n.name) != path.end()) {
      return lineError(n.line, "group contains itself:", n.name);
    }
    path.push_back(n.name);
    for (const auto& member : group->second) TRY(expand(raw, member, path, out));
    path.pop_back();
    return nullptr;
  }
  if (n.name != kQt && !raw.packages.contains(n.name)) {
    return lineError(n.line, "unknown package", n.name);
  }
  out.insert(n.name);
  return nullptr;
}

base::Result<std::set<std::string>> expandList(const RawRules& raw, const NameList& list) {
  std::set<std::string> out;
  std::vector<std::string> path;
  for (const auto& n : list) TRY(expand(raw, n, path, out));
  return out;
}

struct Package {
  std::string rule;  // the declared name ("views/*")
  std::string name;  // the folder it matched ("views/history")
};

// The package a path under src/ belongs to: the declared name with the most
// components that is a prefix of it. A literal beats "*" at equal length, and
// "*" never matches the last component, which names a file. wholePath lets a
// name cover the whole path (a package of one file such as "main.cpp");
// include targets need a folder.
std::optional<Package> matchPackage(const Rules& rules, const std::vector<std::string>& parts,
                                    bool wholePath) {
  std::optional<Package> best;
  std::size_t bestLen = 0, bestStars = 0;
  for (const auto& [rule, _] : rules.allowed) {
    const auto ruleParts = splitPath(rule);
    const std::size_t n = ruleParts.size();
    if (n > parts.size() || (n == parts.size() && !wholePath)) continue;
    std::size_t stars = 0;
    bool ok = true;
    for (std::size_t i = 0; i < n && ok; ++i) {
      if (ruleParts[i] == "*") {
        ++stars;
        ok = i + 1 < parts.size();
      } else {
        ok = ruleParts[i] == parts[i];
      }
    }
    if (!ok || n < bestLen || (n == bestLen && best && stars >= bestStars)) continue;
    // The name comes from the path, so each folder under a star is a package of its own.
    std::string name = parts[0];
    for (std::size_t i = 1; i < n; ++i) name += "/" + parts[i];
    best = Package{rule, std::move(name)};
    bestLen = n;
    bestStars = stars;
  }
  return best;
}

// The package of a file given relative to root: under src/ by the table,
// under a tree the tree itself; anything else is outside the rules.
std::optional<Package> packageOfFile(const Rules& rules, const fs::path& rel) {
  auto parts = splitPath(rel.generic_string());
  if (parts.size() > 1 && parts[0] == "src") {
    parts.erase(parts.begin());
    return matchPackage(rules, parts, true);
  }
  for (const auto& tree : rules.trees) {
    const auto treeParts = splitPath(tree);
    if (treeParts.size() < parts.size() &&
        std::equal(treeParts.begin(), treeParts.end(), parts.begin())) {
      return Package{tree, tree};
    }
  }
  return std::nullopt;
}

// The folders a package name took for the "*" of its rule, in order.
std::vector<std::string> starFolders(const Package& p) {
  const auto ruleParts = splitPath(p.rule);
  const auto nameParts = splitPath(p.name);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ruleParts.size() && i < nameParts.size(); ++i) {
    if (ruleParts[i] == "*") out.push_back(nameParts[i]);
  }
  return out;
}

// Whether pkg's rules let it include target. A pattern listed by a pattern
// package binds its "*" to the same folders: "views/*/widgets" may include
// "views/*" of its own feature only.
bool allows(const Rules& rules, const Package& pkg, const Package& target) {
  // at() finds an entry because pkg.rule comes from the table or is a tree, and ParseRules accepts
  // only declared packages as trees.
  if (!rules.allowed.at(pkg.rule).contains(target.rule)) {
    // An "also" line is looked up by the real folder, not by the pattern, so it widens one folder
    // and does not bind stars.
    const auto also = rules.also.find(pkg.name);
    return also != rules.also.end() && also->second.contains(target.rule);
  }
  const auto own = starFolders(pkg);
  const auto theirs = starFolders(target);
  const std::size_t n = std::min(own.size(), theirs.size());
  return std::equal(own.begin(), own.begin() + n, theirs.begin());
}

struct Include {
  int line;
  bool quoted;
  std::string header;
};

std::vector<Include> includesOf(std::string_view text) {
  std::vector<Include> out;
  // Works on the text alone, without preprocessing, so includes in every #if branch count.
  forEachLine(text, [&](int lineNo, std::string_view line) {
    line = base::TrimSpace(line);
    if (!line.starts_with('#')) return;
    line = base::TrimSpace(line.substr(1));
    if (!line.starts_with("include")) return;
    line = base::TrimSpace(line.substr(7));
    if (line.empty() || (line[0] != '"' && line[0] != '<')) return;  // include_next, macros
    const char close = line[0] == '"' ? '"' : '>';
    const std::size_t stop = line.find(close, 1);
    if (stop == std::string_view::npos) return;
    out.push_back({lineNo, close == '"', std::string(line.substr(1, stop - 1))});
  });
  return out;
}

// The package an include names, or nothing for headers of the system, the
// standard library and third parties. A quoted name that exists beside the
// including file is that file, as for the compiler; everything else is taken
// from the include root src/.
std::optional<Package> packageOfInclude(const Rules& rules, const fs::path& root,
                                        const fs::path& fileRel, const Include& inc) {
  if (inc.quoted) {
    const fs::path beside = (fileRel.parent_path() / inc.header).lexically_normal();
    std::error_code ec;
    if (fs::is_regular_file(root / beside, ec)) {
      if (beside.empty() || *beside.begin() == "..") return std::nullopt;
      return packageOfFile(rules, beside);
    }
  }
  // Tested after the neighbour check, so a quoted "Queue.h" beside the including file gets the
  // package of its own path and is not taken for Qt.
  if (inc.header.starts_with('Q')) return Package{std::string(kQt), std::string(kQt)};
  const auto parts = splitPath(inc.header);
  if (parts.empty() || parts[0] == "..") return std::nullopt;
  // <vector> has a single part and no folder, so no rule can match it and it counts as external.
  return matchPackage(rules, parts, false);
}

// The path under src/ an include names: the file beside the including one
// when a quoted name exists there, else the name itself.
std::string headerPath(const fs::path& root, const fs::path& fileRel, const Include& inc) {
  if (inc.quoted) {
    const fs::path beside = (fileRel.parent_path() / inc.header).lexically_normal();
    std::error_code ec;
    if (fs::is_regular_file(root / beside, ec)) {
      // For src/views/history/page.cpp including "row.h" beside it, the result is
      // views/history/row.h, the form that header and forbid patterns are matched against.
      auto parts = splitPath(beside.generic_string());
      if (parts.size() > 1 && parts[0] == "src") {
        parts.erase(parts.begin());
        return base::Join(parts, "/");
      }
    }
  }
  return fs::path(inc.header).lexically_normal().generic_string();
}

bool matchesAny(const std::vector<std::string>& patterns, const std::string& path) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pat) {
    return ::fnmatch(pat.c_str(), path.c_str(), FNM_PATHNAME) == 0;
  });
}

bool isSource(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".h",   ".hh",  ".hpp", ".inc",
                                                    ".ipp", ".cpp", ".cc",  ".cxx"};
  return kExtensions.contains(p.extension().string());
}

// Only the file name counts, so a pattern such as "*_test.cpp" works in whatever folder.
bool isTestFile(const Rules& rules, const fs::path& p) {
  const std::string name = p.filename().string();
  return std::any_of(rules.testFiles.begin(), rules.testFiles.end(), [&](const std::string& pat) {
    return ::fnmatch(pat.c_str(), name.c_str(), 0) == 0;
  });
}

struct Finding {
  std::string file;
  int line;
  std::string text;
  auto operator<=>(const Finding&) const = default;
};

void checkFile(const Rules& rules, const fs::path& root, const fs::path& rel,
               std::vector<Finding>& out) {
  const std::string file = rel.generic_string();
  const auto pkg = packageOfFile(rules, rel);
  if (!pkg) {
    out.push_back({file, 0, "no package of the rules holds this file"});
    return;
  }
  const auto text = base::ReadFile((root / rel).string());
  if (!text) {
    out.push_back({file, 0, "cannot be read: " + text.error().what()});
    return;
  }
  const bool test = isTestFile(rules, rel);
  const auto forbidden = rules.forbidden.find(pkg->rule);
  for (const auto& inc : includesOf(*text)) {
    const auto target = packageOfInclude(rules, root, rel, inc);
    // Headers without a package are outside the rules, so neither the table nor a forbid line
    // applies to them.
    if (!target) continue;
    const std::string path = headerPath(root, rel, inc);
    const std::string header = inc.quoted ? '"' + inc.header + '"' : '<' + inc.header + '>';
    // Comes before the permissions so that no allowance, test exception or open header can undo
    // it. It is keyed by the rule, so it covers each folder of a pattern; includes within the same
    // package are exempt.
    if (forbidden != rules.forbidden.end() && target->name != pkg->name &&
        matchesAny(forbidden->second, path)) {
      out.push_back({file, inc.line, "package " + pkg->name + " may never include " + header});
      continue;
    }
    if (target->name == pkg->name || allows(rules, *pkg, *target)) continue;
    if (test && rules.testIncludes.contains(target->rule)) continue;
    const bool open =
        std::any_of(rules.openHeaders.begin(), rules.openHeaders.end(), [&](const auto& entry) {
          return entry.second.contains(pkg->rule) && matchesAny({entry.first}, path);
        });
    if (open) continue;
    out.push_back({file, inc.line,
                   "package " + pkg->name + " may not include " + header + " (package " +
                       target->name + ")"});
  }
}

}  // namespace

base::Result<Rules> ParseRules(std::string_view text) {
  RawRules raw;
  Rules rules;
  NameList trees;
  base::Err err;
  forEachLine(text, [&](int lineNo, std::string_view line) {
    // forEachLine cannot be stopped, so later lines are skipped and the first error is the one
    // returned.
    if (err) return;
    auto fields = base::Fields(line.substr(0, line.find('#')));
    if (fields.empty()) return;
    const std::string keyword = fields[0];
    fields.erase(fields.begin());
    NameList* list = nullptr;
    if (keyword == "package" || keyword == "group") {
      const bool group = keyword == "group";
      const std::string name = fields.empty() ? "" : fields[0];
      if (group ? name.size() < 2 || !name.starts_with('@')
                : !validPackageName(name) || name == kQt) {
        err = lineError(lineNo, "bad " + keyword + " name", name);
        return;
      }
      fields.erase(fields.begin());
      // operator[] creates the entry even when no names follow, which declares a package with an
      // empty list. Repeated lines for one name add to the same list.
      list = &(group ? raw.groups : raw.packages)[name];
    } else if (keyword == "tree") {
      if (fields.size() != 1) {
        err = lineError(lineNo, "tree needs one folder, not", base::Join(fields, " "));
        return;
      }
      list = &trees;
    } else if (keyword == "test-files") {
      rules.testFiles.insert(rules.testFiles.end(), fields.begin(), fields.end());
    } else if (keyword == "test-includes") {
      list = &raw.testIncludes;
    } else if (keyword == "also") {
      const std::string name = fields.empty() ? "" : fields[0];
      if (!validPackageName(name) || name.find('*') != std::string::npos) {
        err = lineError(lineNo, "bad also folder", name);
        return;
      }
      fields.erase(fields.begin());
      list = &raw.also[name];
    } else if (keyword == "header" || keyword == "forbid") {
      if (fields.size() < 2) {
        err = lineError(lineNo, keyword + " needs a name and a list, not", base::Join(fields, " "));
        return;
      }
      const std::string name = fields[0];
      fields.erase(fields.begin());
      if (keyword == "header") {
        // The pointer stays valid because list is filled before another line can grow the vector.
        list = &raw.openHeaders.emplace_back(name, NameList{}).second;
      } else if (!validPackageName(name)) {
        err = lineError(lineNo, "bad forbid package", name);
        return;
      } else {
        list = &raw.forbidden[name];
      }
    } else {
      err = lineError(lineNo, "unknown keyword", keyword);
      return;
    }
    if (list) {
      // Each name keeps its own line number, since unknown names come to light only in the later
      // expansion.
      for (auto& f : fields) list->push_back({lineNo, std::move(f)});
    }
  });
  if (err) return base::Fail(err);

  // Must run before the "also" and forbid checks, which look packages up in rules.allowed.
  for (const auto& [name, list] : raw.packages) {
    auto names = expandList(raw, list);
    if (!names) return base::Fail(names.error());
    rules.allowed.emplace(name, std::move(*names));
  }
  // The expansions are discarded; this makes an unknown name or a cycle an error even in a group
  // that nothing uses.
  for (const auto& [name, list] : raw.groups) {
    if (auto names = expandList(raw, list); !names) return base::Fail(names.error());
  }
  for (const auto& [name, list] : raw.also) {
    auto names = expandList(raw, list);
    if (!names) return base::Fail(names.error());
    auto parts = splitPath(name);
    parts.push_back("x");  // a file in the folder
    const auto pkg = matchPackage(rules, parts, true);
    if (!pkg || pkg->name != name || pkg->rule == name) {
      return base::Fail(lineError(list.empty() ? 0 : list.front().line,
                                  "also names no folder of a pattern:", name));
    }
    rules.also[name].insert(names->begin(), names->end());
  }
  for (const auto& [pattern, list] : raw.openHeaders) {
    auto names = expandList(raw, list);
    if (!names) return base::Fail(names.error());
    rules.openHeaders.emplace_back(pattern, std::move(*names));
  }
  for (const auto& [name, list] : raw.forbidden) {
    if (!rules.allowed.contains(name)) {
      // A forbid line needs at least two fields, so list is not empty and front() is valid.
      return base::Fail(lineError(list.front().line, "forbid names an unknown package", name));
    }
    for (const auto& header : list) rules.forbidden[name].push_back(header.name);
  }
  auto testIncludes = expandList(raw, raw.testIncludes);
  if (!testIncludes) return base::Fail(testIncludes.error());
  rules.testIncludes = std::move(*testIncludes);
  for (const auto& tree : trees) {
    // allows() looks a tree up in the package table, so it must be declared. src is refused
    // because packageOfFile handles it before the trees.
    if (tree.name.starts_with('@') || !raw.packages.contains(tree.name) || tree.name == "src" ||
        tree.name.find('*') != std::string::npos) {
      return base::Fail(lineError(tree.line, "tree is not a declared package:", tree.name));
    }
    rules.trees.push_back(tree.name);
  }
  return rules;
}

std::vector<std::string> Check(const Rules& rules, const fs::path& root) {
  std::vector<Finding> findings;
  std::vector<std::string> folders = {"src"};
  folders.insert(folders.end(), rules.trees.begin(), rules.trees.end());
  for (const auto& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(root / folder, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root / folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
      // walk.
      std::error_code typeEc;
      if (it->is_regular_file(typeEc) && isSource(it->path())) {
        checkFile(rules, root, it->path().lexically_relative(root), findings);
      }
    }
    if (ec) findings.push_back({folder, 0, "cannot be listed: " + ec.message()});
  }
  // Directory iteration has no fixed order, so sorting keeps the report the same from run to run.
  std::sort(findings.begin(), findings.end());
  std::vector<std::string> out;
  for (const auto& f : findings) {
    out.push_back(f.line ? f.file + ":" + std::to_string(f.line) + ": " + f.text
                         : f.file + ": " + f.text);
  }
  return out;
}

}  // namespace larkspire::include_rules
