#include "service/core/validate.h"

#include <string>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "git/args.h"
#include "git/remotes.h"

namespace larkspire::service {

base::Err Invalid(std::string_view op, std::string_view msg) {
  return apperr::New(apperr::codes::Validation, std::string(op), std::string(msg));
}

bool OptionLike(std::string_view value) {
  return git::OptionLike(value);
}

bool UnsafeRemote(std::string_view remote) {
  return git::RefuseUnsafeRemote(remote) != nullptr;
}

bool OptionLikePath(std::string_view path) {
  return path.starts_with('-');
}

base::Err RefuseOptionLike(std::string_view op, std::string_view value, std::string_view msg) {
  return OptionLike(value) ? Invalid(op, msg) : nullptr;
}

}  // namespace larkspire::service
