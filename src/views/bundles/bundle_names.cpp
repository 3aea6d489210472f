// The names the bundle screens propose and the prefix rule they apply.

#include <algorithm>
#include <cctype>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/bundles/bundles_part.h"

namespace larkspire::views {
namespace {

// Turns repository names, branch names and picked paths into ASCII file names and import prefixes,
// and joins ref names into short texts for the dialogs. Export names and proposed prefixes both
// pass through sanitizeBundleName. A proposed prefix must then also pass validBundlePrefix,
// because a sanitised name can still be "HEAD" or end in ".lock". The sanitiser and the rule share
// one character test, so both accept the same bytes.
bool bundleNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool trimmedChar(char c) {
  return c == '-' || c == '.' || c == '_';
}

std::string_view trimEnds(std::string_view s) {
  while (!s.empty() && trimmedChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && trimmedChar(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Takes unsigned char because std::tolower is undefined for negative values other than EOF,
  // which bytes above 127 become where char is signed.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

constexpr size_t kRefTextLines = 12;

}  // namespace

std::string sanitizeBundleName(std::string_view name, std::string_view fallback) {
  std::string out;
  // True inside a run of replaced bytes. A "-" that was in the name does not join the run: "a -b"
  // gives "a--b".
  bool run = false;
  for (const char ch : base::TrimSpace(name)) {
    const auto c = static_cast<unsigned char>(ch);
    if (bundleNameChar(c)) {
      out.push_back(ch);
      run = false;
    } else if (!run) {
      out.push_back('-');
      run = true;
    }
  }
  std::string_view cut = trimEnds(out);
  // Only ASCII is left here, so the cut cannot split a character. It can expose a "-", "." or "_"
  // at the new end, hence the second trim.
  if (cut.size() > 48) {
    cut = cut.substr(0, 48);
    while (!cut.empty() && trimmedChar(cut.back())) cut.remove_suffix(1);
  }
  return cut.empty() ? std::string(fallback) : std::string(cut);
}

std::string bundleExportName(std::string_view repoName, std::string_view scope,
                             std::string_view branch) {
  std::string name = sanitizeBundleName(repoName, "repository");
  if (scope == model::bundle_scope::Branch) {
    name += "-" + sanitizeBundleName(branch, "branch");
  } else if (scope == model::bundle_scope::Head) {
    name += "-head";
  } else {
    name += "-all";
  }
  return name + ".bundle";
}

std::string bundlePrefixFromPath(std::string_view path) {
  std::string_view base = path;
  if (const size_t slash = base.find_last_of("/\\"); slash != std::string_view::npos) {
    base = base.substr(slash + 1);
  }
  // Only the last dot counts: "archive.tar.bundle" gives "archive.tar", and ".bundle" gives an
  // empty base, so the fallback.
  if (const size_t dot = base.rfind('.'); dot != std::string_view::npos) {
    base = base.substr(0, dot);
  }
  std::string prefix = sanitizeBundleName(base, "bundle");
  return validBundlePrefix(prefix) ? prefix : "bundle";
}

bool validBundlePrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 64) return false;
  if (prefix.front() == '.' || prefix.back() == '.') return false;
  if (lower(prefix).ends_with(".lock")) return false;
  // Like a branch name: one that Git would read as an option or as HEAD.
  if (prefix.front() == '-' || prefix == "HEAD") return false;
  return std::ranges::all_of(
      prefix, [](char ch) { return bundleNameChar(static_cast<unsigned char>(ch)); });
}

std::string bundleRefText(const std::vector<std::string>& names) {
  std::string out;
  const size_t shown = std::min(names.size(), kRefTextLines);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += '\n';
    out += names[i];
  }
  // With 15 names, 12 are listed and the last line is given "3".
  if (names.size() > shown) {
    out += '\n';
    out += locales::WorkbenchBundleResultMore(std::to_string(names.size() - shown));
  }
  return out;
}

std::string bundleRefList(const std::vector<model::BundleRef>& refs) {
  std::vector<std::string> names;
  names.reserve(refs.size());
  for (const model::BundleRef& r : refs) names.push_back(r.Ref);
  return bundleRefText(names);
}

}  // namespace larkspire::views
