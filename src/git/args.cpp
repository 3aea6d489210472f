#include "git/args.h"

#include "base/strings.h"

namespace larkspire::git {

base::Err RefuseOptionLike(std::string_view what, std::string_view value) {
  if (!base::TrimSpace(value).starts_with('-')) return nullptr;
  return base::Errorf("{} must not begin with \"-\"", what);
}

}  // namespace larkspire::git
