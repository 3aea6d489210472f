#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace larkspire::testing {

// Sets (or, with a null value, unsets) a variable of the test process's
// environment and restores it when the scope ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* key, const char* value) : key_(key) {
    if (const char* old = ::getenv(key)) old_ = old;
    if (value) {
      ::setenv(key, value, 1);
    } else {
      ::unsetenv(key);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(key_, old_->c_str(), 1);
    } else {
      ::unsetenv(key_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* key_;
  std::optional<std::string> old_;
};

}  // namespace larkspire::testing
