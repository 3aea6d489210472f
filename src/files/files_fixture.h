#pragma once

// Test-only: a file root "root" over a temporary folder with a sibling
// "outside" that nothing below the root may reach, and helpers that plant
// entries without going through the root.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/file.h"
#include "files/root.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::files {

// Whether err is, or wraps, want; the text of err otherwise.
inline ::testing::AssertionResult FailsWith(const base::Err& err, const base::Err& want) {
  if (base::Is(err, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got \"" << (err ? err.what() : "no error") << "\", want \"" << want.what() << "\"";
}
template <class T>
::testing::AssertionResult FailsWith(const base::Result<T>& r, const base::Err& want) {
  return FailsWith(r ? base::Err() : r.error(), want);
}

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : root_(dir_.Join("root")), outside_(dir_.Join("outside")) {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(outside_);
    plantAt(outside_ + "/secret", "outside secret");
  }

  static void plantAt(const std::string& path, std::string_view content) {
    ASSERT_FALSE(base::MkdirAll(base::DirName(path), 0755));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out) << path;
  }
  void write(const std::string& rel, std::string_view content) const {
    plantAt(root_ + "/" + rel, content);
  }
  void mkdir(const std::string& rel) const {
    std::filesystem::create_directories(root_ + "/" + rel);
  }
  void link(const std::string& target, const std::string& rel) const {
    ASSERT_EQ(::symlink(target.c_str(), (root_ + "/" + rel).c_str()), 0) << rel;
  }
  bool exists(const std::string& rel) const {
    struct stat st;
    return ::lstat((root_ + "/" + rel).c_str(), &st) == 0;
  }
  std::string read(const std::string& rel) const {
    auto got = base::ReadFile(root_ + "/" + rel);
    return got ? *got : "<" + got.error().what() + ">";
  }
  Root open() const {
    auto r = Root::Open(ctx_, root_);
    EXPECT_THAT(r, ::larkspire::testing::IsOk());
    return std::move(r.value());  // a failure throws, which ends the test
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir dir_;
  std::string root_;
  std::string outside_;
};

}  // namespace larkspire::files
