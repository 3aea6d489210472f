#pragma once

// Frees large values on a worker thread. The rows and the status a refresh
// replaces cost the main thread about as much to free as the refresh costs
// to apply; handed here, they are freed in the background, in the order
// given. Only for values that may be destroyed on any thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace larkspire::views {

// Below this many rows or changes freeing costs too little to hand over.
inline constexpr size_t kFreeOffMainFrom = 10'000;

// Runs release on the freeing thread; release frees what it holds.
void runOffMainThread(std::function<void()> release);

// Hands the heap's free pages back to the system on the freeing thread,
// after what was handed to it before: for when a read that dropped scratch of
// several times its result has been shown (base::ReturnFreedMemory).
void returnFreedMemoryOffMain();

template <class T>
void freeOffMainThread(T&& value) {
  auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
  runOffMainThread([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace larkspire::views
