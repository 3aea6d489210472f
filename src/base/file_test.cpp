/*
 * Runs the file helpers on real files in a temporary folder and checks the result through the file
 * system: content, mode bits and the number of entries left. An Err is true on failure, so
 * ASSERT_FALSE around a write means it succeeded, while a Result is false on failure, so
 * EXPECT_FALSE around a read means it was refused. Each test makes its own folder, which lets it
 * count entries exactly and so notice a forgotten temporary file.
 */
#include "base/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::base {
namespace {

using ::larkspire::testing::IsOkAndHolds;

// Masks off the file type and keeps the permission, set-id and sticky bits, so the result compares
// directly with an octal literal. Links are followed.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Names starting with a dot count too, so a leftover temporary file raises the number.
size_t entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(FileTest, AtomicWriteReplacesTheTargetAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  std::string path = dir.Join("settings.json");
  ASSERT_FALSE(WriteFileAtomic(path, "first"));
  // A mode other than the default 0600 shows that the replaced file takes the mode of the latest
  // write.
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
  // Failing at the rename means the temporary file had already been made, so the entry count below
  // really tests its removal.
  EXPECT_NE(err.what().find("rename"), std::string::npos) << err.what();
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(entries(dir.Path()), 1u);
  // A missing parent folder is an error; the write does not create it.
  EXPECT_TRUE(WriteFileAtomic(dir.Join("missing/file"), "x"));
}

TEST(FileTest, ExclusiveCreationNeverReplacesWhatStandsThere) {
  testing::TempDir dir;
  UniqueFd dirFd(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dirFd.valid());
  auto create = [&](const std::string& name) {
    return CreateExclusiveAt(
        dirFd.get(), name, 0751, [&](int fd) { return WriteAll(fd, "new", name); }, name);
  };
  ASSERT_FALSE(create("fresh"));
  EXPECT_EQ(ReadFile(dir.Join("fresh")).value(), "new");
  EXPECT_EQ(modeOf(dir.Join("fresh")), 0751u);

  // A file, a link to a file and a dangling link all stay as they were; the
  // dangling link's target is not created through it.
  ASSERT_FALSE(WriteFileAtomic(dir.Join("file"), "old"));
  ASSERT_EQ(::symlink("file", dir.Join("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.Join("dangling").c_str()), 0);
  // "fresh" was made by this same call above, so a second creation must fail as well.
  for (const std::string name : {"fresh", "file", "link", "dangling"}) {
    Err err = create(name);
    auto sysErr = As<SystemFailure>(err);
    ASSERT_TRUE(sysErr) << name;
    EXPECT_EQ(sysErr->errnum(), EEXIST) << name;
  }
  EXPECT_EQ(ReadFile(dir.Join("file")).value(), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.Join("nowhere")));
  EXPECT_EQ(entries(dir.Path()), 4u);  // no temporary file left
}

// Sets the modification time of path (a link itself, not its target) to age ago.
void age(const std::string& path, std::chrono::seconds age) {
  // The first element is the access time and the second the modification time; both get the same
  // value.
  struct timespec times[2];
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
  times[0].tv_sec -= age.count();
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FileTest, RemoveStaleTemporariesTakesOnlyOldTemporariesOfThatFile) {
  using namespace std::chrono_literals;
  testing::TempDir dir;
  const std::string path = dir.Join("settings.json");
  ASSERT_FALSE(WriteFileAtomic(path, "kept"));
  ASSERT_FALSE(WriteFileAtomic(dir.Join("elsewhere"), "a link's target"));

  // The name a save really uses, seen from inside a save that is then cut short.
  std::string real;
  {
    UniqueFd folder(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    // The fill callback runs while the temporary file exists, so listing the folder there reveals
    // its name. Returning an error then abandons the save.
    Err cut = ReplaceAt(
        folder.get(), "settings.json", 0600,
        [&](int) -> Err {
          auto names = ListDir(folder.get(), dir.Path());
          for (const std::string& name : names.value()) {
            // The target itself has no leading dot and cannot match.
            if (name.starts_with(".settings.json")) real = name;
          }
          return New("cut short");
        },
        path);
    ASSERT_TRUE(cut);
    ASSERT_FALSE(real.empty());
  }

  enum Kind { File, Folder, Link, OtherUsersFile };
  // One leftover to create: its age when the cleanup runs, and whether the cleanup should take it.
  struct Case {
    std::string name;
    Kind kind;
    std::chrono::seconds age;
    bool removed;
  };
  // Against a minimum age of one minute, 2min is old enough and 0s is not. The refused names each
  // differ from the pattern in one way, such as 4 or 17 digits instead of 16, capital letters, no
  // leading dot or another file's name.
  std::vector<Case> cases = {
      {real, File, 1h, true},
      {".settings.json.tmp-0123456789abcdef", File, 2min, true},
      {".settings.json.tmp-fedcba9876543210", File, 0s, false},  // a save in progress
      {".settings.json.tmp-0123", File, 1h, false},
      {".settings.json.tmp-0123456789ABCDEF", File, 1h, false},
      {".settings.json.tmp-0123456789abcdef0", File, 1h, false},
      {"settings.json.tmp-0123456789abcdef", File, 1h, false},
      {".settings.json.bak.tmp-0123456789abcdef", File, 1h, false},
      {".other.json.tmp-0123456789abcdef", File, 1h, false},
      {".settings.json.tmp-aaaaaaaaaaaaaaaa", Folder, 1h, false},
      {".settings.json.tmp-bbbbbbbbbbbbbbbb", Link, 1h, false},
  };
  // Giving a file to another user needs root, so this case is added only then.
  if (::geteuid() == 0)
    cases.push_back({".settings.json.tmp-cccccccccccccccc", OtherUsersFile, 1h, false});
  for (const Case& c : cases) {
    const std::string p = dir.Join(c.name);
    if (c.kind == Folder) {
      ASSERT_FALSE(MkdirAll(p, 0700));
    } else if (c.kind == Link) {
      ASSERT_EQ(::symlink("elsewhere", p.c_str()), 0);
    } else {
      ASSERT_FALSE(WriteFileAtomic(p, "left over"));
      if (c.kind == OtherUsersFile) {
        ASSERT_EQ(::chown(p.c_str(), 54321, 54321), 0);
      }
    }
    // Must come after the write, which sets the modification time to now.
    age(p, c.age);
  }

  // The two are the name captured from the real save and the one aged 2min.
  EXPECT_THAT(RemoveStaleTemporaries(path, 1min), IsOkAndHolds(2));
  for (const Case& c : cases) {
    struct stat st;
    // lstat fails only when the entry itself is gone, whatever a link points to.
    EXPECT_EQ(::lstat(dir.Join(c.name).c_str(), &st) != 0, c.removed) << c.name;
  }
  EXPECT_EQ(ReadFile(path).value(), "kept");
  EXPECT_EQ(ReadFile(dir.Join("elsewhere")).value(), "a link's target");
  // A missing folder is a failure, not a count of zero.
  EXPECT_FALSE(RemoveStaleTemporaries(dir.Join("missing/settings.json"), 1min));
}

TEST(FileTest, MkdirAllSetsTheExactModeOnEveryNewFolder) {
  testing::TempDir dir;
  // Under this umask a plain mkdir with 0755 would give 0700. The umask belongs to the whole
  // process, so it is restored before any assertion can leave the test.
  mode_t old = ::umask(077);
  Err err = MkdirAll(dir.Join("a/b/c"), 0755);
  ::umask(old);
  ASSERT_FALSE(err);
  EXPECT_EQ(modeOf(dir.Join("a")), 0755u);
  EXPECT_EQ(modeOf(dir.Join("a/b/c")), 0755u);
  ASSERT_FALSE(MkdirAll(dir.Join("a/b/c"), 0700));  // existing: unchanged
  EXPECT_EQ(modeOf(dir.Join("a/b/c")), 0755u);

  ASSERT_FALSE(WriteFileAtomic(dir.Join("file"), ""));
  // A file is refused both as the last element and, below, as a parent.
  EXPECT_TRUE(MkdirAll(dir.Join("file"), 0700));
  EXPECT_TRUE(MkdirAll(dir.Join("file/sub"), 0700));
}

TEST(FileTest, ReadFileRefusesWhatIsNotARegularFile) {
  testing::TempDir dir;
  EXPECT_FALSE(ReadFile(dir.Join("missing")));
  EXPECT_FALSE(ReadFile(dir.Path()));
  EXPECT_EQ(DirName("/a/b"), "/a");
  // The parent of a top-level entry is the root, not an empty string.
  EXPECT_EQ(DirName("/a"), "/");
  EXPECT_EQ(DirName("a"), ".");
}

}  // namespace
}  // namespace larkspire::base
