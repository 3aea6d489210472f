#pragma once

// Panics: an exception escaping a unit of work. These helpers describe one
// and stop it at the edge of a background task.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logging/slog.h"

namespace larkspire::logging {

// The text of a panic value: what() of a standard exception, otherwise
// "unknown exception". Empty for a null pointer.
std::string PanicText(const std::exception_ptr& panic);

// The call stack of the current thread, one frame a line.
std::string StackTrace();

// In a catch block: the return addresses of the call stack where the
// exception being handled was thrown, innermost first, the throwing function
// included. Empty when that is unknown: an exception not derived from
// std::exception, or one thrown on another thread and rethrown here.
std::vector<void*> ThrownAt();

// In a catch block: the call stack where the exception being handled was
// thrown, one frame a line (by the time a handler runs, unwinding has taken
// the throwing frames off the stack); the current stack when ThrownAt knows
// nothing.
std::string PanicStack();

// To be called in a catch (...) block of a background task's body: logs the
// exception being handled at error level as "panic recovered" with the
// attributes "op", "panic" and "stack" (PanicStack). Outside a catch block, or
// with a logger that discards, nothing happens.
void Recover(const SLogger& logger, std::string_view op);

// To be called in a catch (...) block of work whose caller receives its
// failure: the exception being handled as an error whose text is "panic: ",
// its panic text, a line break and PanicStack.
base::Err PanicError();

}  // namespace larkspire::logging
