/*
 * Checks folder resolution, the private temporary folder and the age-based clean-up against real
 * files in a throwaway folder. ScopedEnv sets or clears the variables that Resolve and AppTemp
 * read, so results do not depend on the account running the tests. The clean-up tests share a
 * fixture that creates files and sets back their modification times, which lets them test ages of
 * days without waiting.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::platform {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using namespace std::chrono_literals;

// Uses lstat, so a link would report its own mode. The mask keeps the set-id and sticky bits
// besides the permissions, so a stray one fails the comparison.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Because of lstat, a link whose target is gone still exists here; the clean-up test relies on
// that.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(PlatformPathsTest, ResolveFollowsTheFreedesktopVariables) {
  testing::TempDir dir;
  testing::ScopedEnv home("HOME", dir.Join("home").c_str());
  testing::ScopedEnv data("XDG_DATA_HOME", dir.Join("data").c_str());
  testing::ScopedEnv state("XDG_STATE_HOME", dir.Join("state").c_str());
  // A relative value must be passed over, so the cache is expected below home further down.
  testing::ScopedEnv cache("XDG_CACHE_HOME", "relative/is/ignored");
  testing::ScopedEnv config("XDG_CONFIG_HOME", dir.Join("config").c_str());
  testing::ScopedEnv tmp("TMPDIR", dir.Join("tmp").c_str());
  ASSERT_FALSE(base::MkdirAll(dir.Join("config"), 0700));
  // Covers both accepted forms, "$HOME/…" and an absolute path, along with a comment line and a
  // trailing slash that must be cleaned away.
  ASSERT_FALSE(base::WriteFileAtomic(dir.Join("config/user-dirs.dirs"),
                                     "# written by the desktop\n"
                                     "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                     "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"));

  ASSERT_OK_AND_ASSIGN(auto p, Resolve());
  EXPECT_EQ(p.Home, dir.Join("home"));
  EXPECT_EQ(p.UserData, dir.Join("data/Larkspire"));
  EXPECT_EQ(p.Logs, dir.Join("state/Larkspire/logs"));
  EXPECT_EQ(p.Cache, dir.Join("home/.cache/Larkspire"));
  EXPECT_EQ(p.Temp, dir.Join("tmp"));
  EXPECT_EQ(p.Desktop, dir.Join("home/Schreibtisch"));
  EXPECT_EQ(p.Documents, "/srv/docs");
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(p.Resources, base::DirName(std::string_view(exe, static_cast<size_t>(n))));
  // Only these three are created by Resolve.
  for (const auto& folder : {p.UserData, p.Logs, p.Cache}) {
    EXPECT_EQ(modeOf(folder), 0755u) << folder;
  }
  EXPECT_FALSE(exists(p.Desktop));  // named folders are not created
  EXPECT_EQ(p.File("settings.json"), dir.Join("data/Larkspire/settings.json"));
  auto map = p.Map();
  EXPECT_EQ(map.size(), 6u);
  EXPECT_EQ(map["userData"], p.UserData);
  EXPECT_EQ(map["resources"], p.Resources);
}

TEST(PlatformPathsTest, ResolveFallsBackToTheHomeFolder) {
  testing::TempDir dir;
  testing::ScopedEnv home("HOME", dir.Path().c_str());
  // A null value stands for an unset variable, while TMPDIR below is set but empty; both must lead
  // to the fallback.
  testing::ScopedEnv data("XDG_DATA_HOME", nullptr);
  testing::ScopedEnv state("XDG_STATE_HOME", nullptr);
  testing::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  testing::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  testing::ScopedEnv tmp("TMPDIR", "");
  ASSERT_OK_AND_ASSIGN(auto p, Resolve());
  EXPECT_EQ(p.UserData, dir.Join(".local/share/Larkspire"));
  EXPECT_EQ(p.Logs, dir.Join(".local/state/Larkspire/logs"));
  EXPECT_EQ(p.Cache, dir.Join(".cache/Larkspire"));
  EXPECT_EQ(p.Temp, "/tmp");
  EXPECT_EQ(p.Desktop, dir.Join("Desktop"));
  EXPECT_EQ(p.Documents, dir.Join("Documents"));
}

TEST(PlatformPathsTest, ResolveReportsWhichFolderFailed) {
  testing::TempDir dir;
  ASSERT_FALSE(base::WriteFileAtomic(dir.Join("file"), ""));
  testing::ScopedEnv home("HOME", dir.Path().c_str());
  // No folder can be created below a regular file, so the user data step fails. HOME is valid,
  // which rules out the step before it.
  testing::ScopedEnv data("XDG_DATA_HOME", dir.Join("file").c_str());  // not a folder
  auto p = Resolve();
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().what().starts_with("resolve user data: ")) << p.error().what();
}

TEST(PlatformPathsTest, TheApplicationTempFolderIsPrivate) {
  testing::TempDir dir;
  Paths p;
  p.Temp = dir.Path();
  {
    // The inner scope ends this setting before the fallback is tested. AppTemp only builds the
    // name, so the "run" folder need not exist.
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Join("run").c_str());
    EXPECT_EQ(p.AppTemp(), dir.Join("run/larkspire"));
  }
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  std::string expected = dir.Join("larkspire-" + std::to_string(::geteuid()));
  EXPECT_EQ(p.AppTemp(), expected);

  EXPECT_THAT(p.EnsureAppTemp(), IsOkAndHolds(expected));
  EXPECT_EQ(modeOf(expected), 0700u);
  // Opens the folder to everyone so that the next call has something to repair.
  ASSERT_EQ(::chmod(expected.c_str(), 0777), 0);
  ASSERT_TRUE(p.EnsureAppTemp());
  EXPECT_EQ(modeOf(expected), 0700u);  // opened up by someone: closed again

  // A planted symbolic link or a folder of another user is refused.
  std::filesystem::remove_all(expected);
  // The link leads to a real folder of the same user, so only the link itself can be the reason
  // for refusal.
  ASSERT_EQ(::symlink(dir.Path().c_str(), expected.c_str()), 0);
  EXPECT_FALSE(p.EnsureAppTemp());
  // Giving a folder to another user takes root, so this part is skipped for ordinary accounts.
  if (::geteuid() == 0) {
    ASSERT_EQ(::unlink(expected.c_str()), 0);
    // A real folder with mode 0700 leaves the owner as the sole thing wrong with it.
    ASSERT_EQ(::mkdir(expected.c_str(), 0700), 0);
    ASSERT_EQ(::chown(expected.c_str(), 54321, 54321), 0);
    auto other = p.EnsureAppTemp();
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().what().find("another user"), std::string::npos);
  }
}

// Each test gets its own dir_, so files of one test never affect the counts of another.
class CleanTempTest : public ::testing::Test {
 protected:
  // A regular file whose modification time is age ago.
  std::string file(const std::string& name, std::chrono::seconds age) {
    std::string path = dir_.Join(name);
    EXPECT_FALSE(base::WriteFileAtomic(path, "x"));
    // The time is set after writing, since the write itself would make the file new again.
    age_(path, age, 0);
    return path;
  }
  static void age_(const std::string& path, std::chrono::seconds age, int flags) {
    timespec when[2];
    ::clock_gettime(CLOCK_REALTIME, &when[0]);
    when[0].tv_sec -= age.count();
    // Access and modification time get the same value; CleanTemp looks at the second.
    when[1] = when[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, flags), 0) << path;
  }

  testing::TempDir dir_;
};

TEST_F(CleanTempTest, RemovesOldRegularFilesOnly) {
  // CleanTemp reads the clock later than this helper does, so the file is at least 24 hours old by
  // then and is removed.
  auto exactly = file("a", 24h);
  auto younger = file("b", 24h - 1s);
  auto old = file("c", 48h);
  std::string sub = dir_.Join("sub");
  ASSERT_FALSE(base::MkdirAll(sub, 0700));
  age_(sub, 48h, 0);
  std::string link = dir_.Join("link");
  ASSERT_EQ(::symlink(old.c_str(), link.c_str()), 0);
  // Without this flag the call would follow the link and change the target's times instead of the
  // link's.
  age_(link, 48h, AT_SYMLINK_NOFOLLOW);

  auto removed = CleanTemp(dir_.Path(), {}, 24h);
  ASSERT_TRUE(removed);
  // The two are "a" and "c"; the old folder and the old link do not count.
  EXPECT_EQ(*removed, 2);
  EXPECT_FALSE(exists(exactly));
  EXPECT_FALSE(exists(old));
  EXPECT_TRUE(exists(younger));
  EXPECT_TRUE(exists(sub));
  // The link's target has just been removed, so it now dangles but is itself still there.
  EXPECT_TRUE(exists(link));
}

TEST_F(CleanTempTest, PrefixesAndAgeRules) {
  struct Case {
    std::string name;
    std::chrono::nanoseconds maxAge;
    bool removed;
  } cases[] = {
      {"tmp_1", 24h, true},    {"export_2", 24h, true},
      {"x_tmp_3", 24h, false},  // the prefix must lead the name
      {"tmp_4", -1h, true},     // zero or less means 24 hours
      {"tmp_5", 0ns, true},    {"tmp_6", 72h, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every file is 48 hours old, so a limit of 24 hours removes it and one of 72 hours keeps it.
    // Files that were kept are deleted at the end of each round, leaving one file per case.
    auto path = file(c.name, 48h);
    auto removed = CleanTemp(dir_.Path(), {"export_", "tmp_"}, c.maxAge);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, c.removed ? 1 : 0);
    EXPECT_EQ(exists(path), !c.removed);
    ::unlink(path.c_str());
  }
  // A missing folder is a success with nothing removed.
  auto missing = CleanTemp(dir_.Join("none"), {}, 24h);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, 0);
}

}  // namespace
}  // namespace larkspire::platform
