#pragma once

// The layering check: which package of the sources may include which. The
// table lives in a plain text file (rules.txt beside this header) so that a
// change of the layering is a reviewed one-line edit, not code.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace larkspire::include_rules {

struct Rules {
  // Package name or pattern ("views/*") → the names it may include besides
  // itself, groups already expanded. A name is a package, a pattern or "qt".
  // A pattern in the list of a pattern binds its "*" to the folders the
  // including package's "*" matched.
  std::map<std::string, std::set<std::string>> allowed;
  // One folder a pattern matched ("views/history") → what it may include on
  // top of its pattern's list, without becoming a package of its own: the
  // others' patterns still name it.
  std::map<std::string, std::set<std::string>> also;
  // Folders beside src/ whose files form one package named like the folder.
  std::vector<std::string> trees;
  // File-name patterns (fnmatch) of test code, and what test code may include
  // on top of its package's list.
  std::vector<std::string> testFiles;
  std::set<std::string> testIncludes;
  // Headers (fnmatch patterns of their path under src/) that the listed
  // packages or patterns may include whatever their lists say: a feature's
  // declarations of what others may ask of it.
  std::vector<std::pair<std::string, std::set<std::string>>> openHeaders;
  // Package or pattern → headers (fnmatch patterns) it may not include
  // although its list allows their package; test code included.
  std::map<std::string, std::vector<std::string>> forbidden;
};

// Reads the rules text; a malformed line or a name that is neither declared
// nor "qt" fails with its line number, so a typo cannot loosen the table.
base::Result<Rules> ParseRules(std::string_view text);

// Reads every C++ source under root/src and the rules' trees and returns one
// line per include that breaks the rules, sorted:
//   <file>:<line>: package <a> may not include <header> (package <b>)
// and one line per file that no package holds. Paths are relative to root.
std::vector<std::string> Check(const Rules& rules, const std::filesystem::path& root);

}  // namespace larkspire::include_rules
