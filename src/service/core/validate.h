#pragma once

// The checks of a caller's arguments that the service operations share, and
// the error they answer a bad argument with.

#include <string_view>

#include "base/error.h"

namespace larkspire::service {

// The refusal of an argument the caller got wrong: code "validation", with
// the operation and what was wrong.
base::Err Invalid(std::string_view op, std::string_view msg);

// Whether git would read a name or revision as an option: it begins with
// "-" once white space around it is trimmed (the git layer's own test).
bool OptionLike(std::string_view value);

// Whether git would read a file name as an option. A file name is literal,
// a blank at either end part of it, so only a "-" as its very first
// character counts.
bool OptionLikePath(std::string_view path);

// Invalid(op, msg) for a name or revision git would read as an option
// (OptionLike); nullptr otherwise.
base::Err RefuseOptionLike(std::string_view op, std::string_view value, std::string_view msg);

}  // namespace larkspire::service
