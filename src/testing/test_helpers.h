#pragma once

// Small helpers many tests use, in one place so that test files compiled
// together as one unit share them instead of each defining its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/strings.h"

namespace larkspire::testing {

// The context of a test that never cancels, under the two names tests use.
inline const base::Context bg = base::Context::Background();
inline const base::Context& ctx = bg;

// Whether path names something, following a symbolic link to its target.
inline bool PathExists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// Whether path names something itself, a dangling symbolic link included.
inline bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The permission bits of what path names, following a link.
inline mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The permission bits of path itself.
inline mode_t EntryModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Text without the blanks and line ends around it, as git output is compared.
inline std::string Trimmed(const std::string& s) {
  return std::string(base::TrimSpace(s));
}

// unit written n times after each other.
inline std::string Repeated(std::string_view unit, int n) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// How many times s is in v.
inline long CountOf(const std::vector<std::string>& v, std::string_view s) {
  return std::count(v.begin(), v.end(), s);
}

// The error of a result; none when it holds a value.
template <typename T>
base::Err ErrOf(const base::Result<T>& r) {
  return r ? base::Err() : r.error();
}

}  // namespace larkspire::testing
