/*
 * Screens values bound for a git command line by their first non-blank character; an empty value
 * passes.
 */
#include "git/args.h"

#include "base/strings.h"

namespace larkspire::git {

bool OptionLike(std::string_view value) {
  return base::TrimSpace(value).starts_with('-');
}

base::Err RefuseOptionLike(std::string_view what, std::string_view value) {
  if (!OptionLike(value)) return nullptr;
  return base::Errorf("{} must not begin with \"-\"", what);
}

}  // namespace larkspire::git
