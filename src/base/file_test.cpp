#include "base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/temp_repo.h"

namespace larkspire::base {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

size_t entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(FileTest, AtomicWriteReplacesTheTargetAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  std::string path = dir.Join("settings.json");
  ASSERT_FALSE(WriteFileAtomic(path, "first"));
  ASSERT_FALSE(WriteFileAtomic(path, "second", 0640));
  EXPECT_EQ(ReadFile(path).value(), "second");
  EXPECT_EQ(modeOf(path), 0640u);
  EXPECT_EQ(entries(dir.Path()), 1u);
}

TEST(FileTest, AtomicWriteFailureKeepsTheOldFileAndCleansUp) {
  testing::TempDir dir;
  std::string target = dir.Join("taken");
  ASSERT_FALSE(MkdirAll(target + "/inside", 0755));  // a folder cannot be replaced by a file
  Err err = WriteFileAtomic(target, "data");
  ASSERT_TRUE(err);
  EXPECT_NE(err.what().find("rename"), std::string::npos) << err.what();
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(entries(dir.Path()), 1u);
  EXPECT_TRUE(WriteFileAtomic(dir.Join("missing/file"), "x"));
}

TEST(FileTest, MkdirAllSetsTheExactModeOnEveryNewFolder) {
  testing::TempDir dir;
  mode_t old = ::umask(077);
  Err err = MkdirAll(dir.Join("a/b/c"), 0755);
  ::umask(old);
  ASSERT_FALSE(err);
  EXPECT_EQ(modeOf(dir.Join("a")), 0755u);
  EXPECT_EQ(modeOf(dir.Join("a/b/c")), 0755u);
  ASSERT_FALSE(MkdirAll(dir.Join("a/b/c"), 0700));  // existing: unchanged
  EXPECT_EQ(modeOf(dir.Join("a/b/c")), 0755u);

  ASSERT_FALSE(WriteFileAtomic(dir.Join("file"), ""));
  EXPECT_TRUE(MkdirAll(dir.Join("file"), 0700));
  EXPECT_TRUE(MkdirAll(dir.Join("file/sub"), 0700));
}

TEST(FileTest, ReadFileRefusesWhatIsNotARegularFile) {
  testing::TempDir dir;
  EXPECT_FALSE(ReadFile(dir.Join("missing")));
  EXPECT_FALSE(ReadFile(dir.Path()));
  EXPECT_EQ(DirName("/a/b"), "/a");
  EXPECT_EQ(DirName("/a"), "/");
  EXPECT_EQ(DirName("a"), ".");
}

}  // namespace
}  // namespace larkspire::base
