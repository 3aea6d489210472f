#pragma once

// The checks of a caller's arguments that the service operations share, and
// the error they answer a bad argument with.

#include <string_view>

#include "base/error.h"

namespace larkspire::service {

// The refusal of an argument the caller got wrong: code "validation", with
// the operation and what was wrong.
base::Err Invalid(std::string_view op, std::string_view msg);

// A revision a user typed that git would read as an option is refused with
// this. The git layer refuses these too; refusing here gives the caller a
// validation error instead of a Git failure. A path is never refused: it
// follows "--", so a file named "-rf" has a history like any other.
inline constexpr const char* kInvalidRevision = "invalid revision";

// Whether git would read a name or revision as an option: it begins with
// "-" once white space around it is trimmed (the git layer's own test).
bool OptionLike(std::string_view value);

// Whether git would read a file name as an option. A file name is literal,
// a blank at either end part of it, so only a "-" as its very first
// character counts.
bool OptionLikePath(std::string_view path);

// Whether git must not be handed a remote given by name or URL
// (git::RefuseUnsafeRemote): option-like, holding control characters, or in
// the "<transport>::<address>" form, whose helper git would run ("fd::17"
// waits on a descriptor, "ext::" runs any command).
bool UnsafeRemote(std::string_view remote);

// Whether s is an object name as git prints it: 40 or 64 lower-case hex
// digits.
bool ObjectName(std::string_view s);

// Whether a path inside the work tree holds a control character (a line
// break would split it in the files git writes it to).
bool HasControlCharacter(std::string_view path);

// Whether one of the components of a path inside the work tree is ".git" in
// any case: git's own folder, which no operation writes into or selects as
// work-tree content.
bool NamesGitFolder(std::string_view path);

// Invalid(op, msg) for a path that holds a control character or names the
// Git folder (HasControlCharacter, NamesGitFolder); nullptr otherwise. The
// path is checked as given: a blank at either end is part of the name.
base::Err RefuseUnsafeRepoPath(std::string_view op, std::string_view path, std::string_view msg);

// Invalid(op, msg) for a name or revision git would read as an option
// (OptionLike); nullptr otherwise.
base::Err RefuseOptionLike(std::string_view op, std::string_view value, std::string_view msg);

}  // namespace larkspire::service
