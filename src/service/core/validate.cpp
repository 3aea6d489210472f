/*
 * Tests names, revisions and paths before they are used with git, and builds the validation error
 * for those refused. The Refuse functions wrap the plain tests and return nullptr when the value
 * may pass.
 */
#include "service/core/validate.h"

#include <algorithm>
#include <string>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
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

bool ObjectName(std::string_view s) {
  if (s.size() != 40 && s.size() != 64) return false;
  return s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool HasControlCharacter(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and pass for a control
    // character without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

bool NamesGitFolder(std::string_view path) {
  // Whole components are compared, so "deep/.GiT/config" matches and "a.gitx/b" does not.
  for (const std::string& element : base::SplitPath(base::ToLower(path))) {
    if (element == ".git") return true;
  }
  return false;
}

base::Err RefuseUnsafeRepoPath(std::string_view op, std::string_view path, std::string_view msg) {
  return HasControlCharacter(path) || NamesGitFolder(path) ? Invalid(op, msg) : nullptr;
}

base::Err RefuseOptionLike(std::string_view op, std::string_view value, std::string_view msg) {
  return OptionLike(value) ? Invalid(op, msg) : nullptr;
}

}  // namespace larkspire::service
