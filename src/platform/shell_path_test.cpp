/*
 * Runs LoginShellPath against small fake shells named through SHELL, which check the arguments
 * they get, fail or hang, and then checks MissingPathEntries on a table of PATH pairs.
 */
#include "platform/shell_path.h"

#include <gtest/gtest.h>

#include "testing/fake_exec.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::platform {
namespace {

using ::larkspire::testing::IsOkAndHolds;

TEST(PlatformShellPathTest, ReadsThePathOfTheLoginShell) {
  larkspire::testing::TempDir dir;
  // Prints only when called as a login shell with the expected command.
  std::string shell = larkspire::testing::FakeExecutable(
      dir.Path(), "fake-sh",
      "[ \"$1\" = -lc ] && [ \"$2\" = 'printf %s \"$PATH\"' ] || exit 7\n"
      "printf '  /login/bin:/usr/bin\\n'");
  // SHELL is padded here and the fake pads its output too, so the test fails if either trim is
  // dropped.
  std::string padded = "\t" + shell + " ";
  larkspire::testing::ScopedEnv env("SHELL", padded.c_str());
  EXPECT_THAT(LoginShellPath(base::Context::Background()), IsOkAndHolds("/login/bin:/usr/bin"));
}

TEST(PlatformShellPathTest, WithoutSHELLRunsBinSh) {
  // A blank value trims to empty and so takes the /bin/sh branch, as an unset variable does.
  larkspire::testing::ScopedEnv env("SHELL", " ");
  ASSERT_OK_AND_ASSIGN(auto path, LoginShellPath(base::Context::Background()));
  EXPECT_FALSE(path.empty());
}

TEST(PlatformShellPathTest, FailuresAreReturned) {
  larkspire::testing::TempDir dir;
  {
    larkspire::testing::ScopedEnv env(
        "SHELL", larkspire::testing::FakeExecutable(dir.Path(), "failing-sh", "exit 3").c_str());
    auto path = LoginShellPath(base::Context::Background());
    ASSERT_FALSE(path);
    // The shell's exit status comes through with nothing wrapped around it.
    EXPECT_EQ(path.error().what(), "exit status 3");
  }
  {
    // Never answers: the 3-second limit ends it.
    larkspire::testing::ScopedEnv env(
        "SHELL", larkspire::testing::FakeExecutable(dir.Path(), "slow-sh", "sleep 60").c_str());
    auto path = LoginShellPath(base::Context::Background());
    ASSERT_FALSE(path);
    // The background context has no deadline of its own, so this error comes from the limit
    // LoginShellPath adds.
    EXPECT_TRUE(base::Is(path.error(), base::DeadlineExceeded)) << path.error().what();
  }
}

TEST(PlatformShellPathTest, MissingPathEntries) {
  struct Case {
    const char* app;
    const char* login;
    std::vector<std::string> want;
  };
  // In the second row /opt/bin is new and kept, /usr/bin is already in app, the second /opt/bin
  // was seen a moment before, and /home/u/bin is new, which leaves two entries.
  const Case cases[] = {
      {"/usr/bin:/bin", "/usr/bin:/bin", {}},
      {"/usr/bin:/bin", "/opt/bin:/usr/bin:/opt/bin:/home/u/bin", {"/opt/bin", "/home/u/bin"}},
      {"/usr/bin", "::/opt/bin::/usr/bin:", {"/opt/bin"}},
      {"", "/a:/b", {"/a", "/b"}},
      {"/a:/b", "", {}},
      {"::/a", "/a/:/a", {"/a/"}},  // entries compare as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.app) + " | " + c.login);
    EXPECT_EQ(MissingPathEntries(c.app, c.login), c.want);
  }
}

}  // namespace
}  // namespace larkspire::platform
