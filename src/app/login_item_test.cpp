// The login item: an XDG autostart entry written whole or removed.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/desktop_services.h"
#include "base/file.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::app::desktop {
namespace {

TEST(LoginItem, AnEntryWrittenWholeAndRemoved) {
  testing::TempDir dir;
  // Points the entry into the temporary folder, so the user's own login item is not touched.
  testing::ScopedEnv config("XDG_CONFIG_HOME", dir.Path().c_str());
  const std::string entry = dir.Join("autostart/larkspire.desktop");
  ASSERT_EQ(*AutostartPath(), entry);
  EXPECT_FALSE(LaunchAtLogin());

  // A false Err means success. The path holds each character that needs escaping, and a space.
  ASSERT_FALSE(SetLaunchAtLogin(true, "/opt/My Apps/100% \"lark\"/$bin\\x"));
  EXPECT_TRUE(LaunchAtLogin());
  auto text = base::ReadFile(entry);
  ASSERT_TRUE(text);
  // In the file % appears as %%, the quote as \\", $ as \\$ and the single backslash as four.
  EXPECT_NE(text->find("\nExec=\"/opt/My Apps/100%% \\\\\"lark\\\\\"/\\\\$bin\\\\\\\\x\"\n"),
            std::string::npos)
      << *text;
  // Nothing of the write is left beside it.
  std::error_code ec;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Join("autostart"), ec)) {
    (void)e;
    // Counts whatever is in the folder, so a leftover temporary file would make it two.
    ++files;
  }
  EXPECT_EQ(files, 1);

  ASSERT_FALSE(SetLaunchAtLogin(false, "/opt/larkspire"));
  EXPECT_FALSE(LaunchAtLogin());
  EXPECT_FALSE(base::ReadFile(entry));
  EXPECT_FALSE(SetLaunchAtLogin(false, "/opt/larkspire"));  // already gone
}

TEST(LoginItem, PathsAnEntryCannotHoldAreRefused) {
  testing::TempDir dir;
  testing::ScopedEnv config("XDG_CONFIG_HOME", dir.Path().c_str());
  // Written unescaped, the first path would add a "Hidden=true" line of its own; the last ends in
  // a byte that is not valid UTF-8.
  for (std::string_view exe :
       {std::string_view("/opt/lark\nHidden=true"), std::string_view("/opt/lark\rspire"),
        std::string_view("/opt/lark\xff")}) {
    EXPECT_TRUE(SetLaunchAtLogin(true, exe));
    EXPECT_FALSE(LaunchAtLogin());
  }
}

TEST(LoginItem, NoFolderOutsideAnAbsoluteHome) {
  // Both variables must be relative: an absolute value in either would give a usable folder.
  testing::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
  testing::ScopedEnv home("HOME", "relative-home");
  EXPECT_FALSE(AutostartPath());
  EXPECT_TRUE(SetLaunchAtLogin(true, "/opt/larkspire"));
  EXPECT_FALSE(LaunchAtLogin());
}

}  // namespace
}  // namespace larkspire::app::desktop
