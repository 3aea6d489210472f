/*
 * Builds each pattern once, on the first call, as a function-local static, and returns a reference
 * that later calls share.
 */
#include "git/patterns.h"

#include <re2/re2.h>

namespace larkspire::git {

const re2::RE2& BisectExitCodePattern() {
  static const re2::RE2 pattern(R"((?i)exit code (-?\d+) from)");
  return pattern;
}

const re2::RE2& RangeDiffPairPattern() {
  static const re2::RE2 pattern(R"(^(\d+|-):\s+(\S+)\s+(=|!|<|>)\s+(\d+|-):\s+(\S+)(?:\s(.*))?$)");
  return pattern;
}

}  // namespace larkspire::git
