#include "logging/panic.h"

#include <execinfo.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>

namespace larkspire::logging {

std::string PanicText(const std::exception_ptr& panic) {
  if (!panic) return {};
  try {
    std::rethrow_exception(panic);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string StackTrace() {
  void* frames[128];
  const int n = ::backtrace(frames, 128);
  std::unique_ptr<char*, decltype(&::free)> symbols(::backtrace_symbols(frames, n), &::free);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (symbols) {
      out += symbols.get()[i];
    } else {
      out += "?";
    }
    out += '\n';
  }
  return out;
}

void Recover(const SLogger& logger, std::string_view op) {
  std::exception_ptr panic = std::current_exception();
  if (!panic || !logger) return;
  logger.Error("panic recovered", "op", op, "panic", PanicText(panic), "stack", StackTrace());
}

base::Err PanicError() {
  return base::New("panic: " + PanicText(std::current_exception()) + "\n" + StackTrace());
}

}  // namespace larkspire::logging
