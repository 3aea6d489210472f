#include "logging/panic.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace larkspire::logging {
namespace {

// Where this thread's latest exceptions were thrown. A plain array in
// thread-local storage, so recording a throw never allocates (std::bad_alloc
// is thrown too) and a throw inside a destructor during unwinding does not
// overwrite the record of the exception being unwound.
constexpr int kThrowFrames = 64;
constexpr unsigned kThrowRecords = 4;

struct ThrowRecord {
  const void* object;  // the exception object
  const std::type_info* type;
  const void* thrower;  // the return address into the function that threw
  int frames;           // the hook's own frames (and a sanitizer's) come first
  void* frame[kThrowFrames];
};

thread_local ThrowRecord tThrows[kThrowRecords];
thread_local unsigned tNextThrow;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

// The runtime's own __cxa_throw (or the next hook in front of it).
CxaThrow nextThrow() {
  static const auto next = reinterpret_cast<CxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  return next;
}

// backtrace(3) loads the unwinder on its first call, which allocates; done at
// start-up so that a throw on an exhausted heap can still be recorded.
[[maybe_unused]] const bool gPrimed = [] {
  void* frame[1];
  ::backtrace(frame, 1);
  return nextThrow() != nullptr;
}();

std::string render(void* const* frames, int n) {
  std::unique_ptr<char*, decltype(&::free)> symbols(::backtrace_symbols(frames, n), &::free);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += symbols ? symbols.get()[i] : "?";
    out += '\n';
  }
  return out;
}

}  // namespace
}  // namespace larkspire::logging

// Every C++ throw goes through here, before any unwinding, which is the only
// moment the throwing function's frame is still on the stack: record it, then
// throw as the runtime would. Rethrows (throw;, std::rethrow_exception) do not
// come through here and keep the first record.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using namespace larkspire::logging;
  ThrowRecord& record = tThrows[tNextThrow++ % kThrowRecords];
  record.object = object;
  record.type = type;
  record.thrower = __builtin_return_address(0);
  record.frames = ::backtrace(record.frame, kThrowFrames);
  nextThrow()(object, type, destroy);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1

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
  return render(frames, ::backtrace(frames, 128));
}

std::vector<void*> ThrownAt() {
  const std::exception_ptr panic = std::current_exception();
  if (!panic) return {};
  // The object of a class type is reached through a handler that binds to it;
  // other thrown types cannot be told apart from a stale record.
  const void* object = nullptr;
  try {
    std::rethrow_exception(panic);
  } catch (const std::exception& e) {
    object = dynamic_cast<const void*>(&e);
  } catch (...) {
    return {};
  }
  const std::type_info* type = abi::__cxa_current_exception_type();
  for (unsigned i = 1; i <= kThrowRecords; ++i) {
    const ThrowRecord& record = tThrows[(tNextThrow - i) % kThrowRecords];
    if (record.object != object || record.type == nullptr || type == nullptr ||
        *record.type != *type) {
      continue;
    }
    void* const* end = record.frame + record.frames;
    return std::vector<void*>(std::find(record.frame, end, record.thrower), end);
  }
  return {};
}

std::string PanicStack() {
  const std::vector<void*> frames = ThrownAt();
  if (frames.empty()) return StackTrace();
  return render(frames.data(), static_cast<int>(frames.size()));
}

void Recover(const SLogger& logger, std::string_view op) {
  std::exception_ptr panic = std::current_exception();
  if (!panic || !logger) return;
  logger.Error("panic recovered", "op", op, "panic", PanicText(panic), "stack", PanicStack());
}

base::Err PanicError() {
  return base::New("panic: " + PanicText(std::current_exception()) + "\n" + PanicStack());
}

}  // namespace larkspire::logging
