#pragma once

// The program's one coded error record. An Error names the failed operation,
// says what went wrong in a short phrase, carries a code from the closed set
// in codes.h, and may wrap the cause it was raised for.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apperr/codes.h"
#include "base/error.h"

namespace larkspire::apperr {

class Error final : public base::Failure {
 public:
  Error(apperr::Code code, std::string op, std::string msg, base::Err err)
      : Code(std::move(code)), Op(std::move(op)), Msg(std::move(msg)), Err(std::move(err)) {}

  // "<Op>: <Msg>: <cause>", leaving out whichever of Msg and cause is absent.
  // The code is for callers and the screen, never part of the text.
  std::string what() const override;
  base::Err unwrap() const override { return Err; }

  const apperr::Code Code;
  // The operation that failed, in dotted lower-case words ("config.read").
  const std::string Op;
  // A short English phrase; may be empty.
  const std::string Msg;
  // The cause; may be null.
  const base::Err Err;
};

// The cause of a git_rejected failure that the remote itself refused (its
// pre-receive or update hook, a protection rule) rather than a
// non-fast-forward, which a pull would not help: what the remote said, over
// the failed command. Its text is the command's.
class RemoteRefusal final : public base::Failure {
 public:
  RemoteRefusal(std::string said, base::Err cause)
      : Said(std::move(said)), Cause(std::move(cause)) {}
  std::string what() const override { return Cause ? Cause.what() : Said; }
  base::Err unwrap() const override { return Cause; }

  // The remote's own lines, one per line; never empty.
  const std::string Said;
  const base::Err Cause;
};

// The cause of a git_hook failure: the hook that refused and the first
// lines it printed, which are the hook's words, not Git's (bounded, secrets
// masked; empty when it printed nothing). Its text is the command's.
class HookRefusal final : public base::Failure {
 public:
  HookRefusal(std::string hook, std::string said, base::Err cause)
      : Hook(std::move(hook)), Said(std::move(said)), Cause(std::move(cause)) {}
  std::string what() const override { return Cause ? Cause.what() : Hook + " hook failed"; }
  base::Err unwrap() const override { return Cause; }

  const std::string Hook;  // "pre-commit", "commit-msg", ...
  // At most kHookLines lines, each at most kHookLineBytes; "…" ends a line
  // cut short and stands alone on the last line when lines were left out.
  const std::string Said;
  const base::Err Cause;

  static constexpr size_t kHookLines = 6;
  static constexpr size_t kHookLineBytes = 200;
};

// The cause of a git_dirty failure whose command named the files it would
// not overwrite: those paths, as Git printed them, in its order. Its text is
// the command's.
class OverwriteRefusal final : public base::Failure {
 public:
  OverwriteRefusal(std::vector<std::string> paths, base::Err cause)
      : Paths(std::move(paths)), Cause(std::move(cause)) {}
  std::string what() const override { return Cause ? Cause.what() : "local changes in the way"; }
  base::Err unwrap() const override { return Cause; }

  const std::vector<std::string> Paths;  // never empty
  const base::Err Cause;
};

// A failed Git command with the reason Git gave, in its own words (the
// last "fatal: " or "error: " line, without that word), for a screen that
// shows why. Its text is the command's.
class GitReason final : public base::Failure {
 public:
  GitReason(std::string said, base::Err cause) : Said(std::move(said)), Cause(std::move(cause)) {}
  std::string what() const override { return Cause ? Cause.what() : Said; }
  base::Err unwrap() const override { return Cause; }

  const std::string Said;  // never empty
  const base::Err Cause;
};

// An error without a cause.
base::Err New(Code code, std::string op, std::string msg);

// Wraps err as the cause of a coded failure of op. A null err is success and
// stays null, so a call's result can be wrapped without checking it first.
base::Err Wrap(Code code, std::string op, base::Err err);

// Like Wrap (a null err stays null), with Msg formatted from a compile-time
// checked format. Text from elsewhere goes in as an argument, never as the format.
template <class... Args>
base::Err Wrapf(Code code, std::string op, base::Err err, fmt::format_string<Args...> format,
                Args&&... args) {
  if (!err) return nullptr;
  return std::make_shared<const Error>(std::move(code), std::move(op),
                                       fmt::format(format, std::forward<Args>(args)...),
                                       std::move(err));
}

// The first Error in err's chain, or null.
std::shared_ptr<const Error> AsError(const base::Err& err);

// The code of the first Error in err's chain. Errors wrapped inside it are not
// consulted. "internal" when there is none, its code is empty, or err is null.
Code CodeOf(const base::Err& err);

// True when CodeOf(err) is exactly code.
bool Is(const base::Err& err, std::string_view code);

}  // namespace larkspire::apperr
