/*
 * Runs OpenFolder against a fake xdg-open placed first in PATH, which records its arguments in a
 * file, and checks that non-folders are refused.
 */
#include "platform/open_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/file.h"
#include "testing/fake_exec.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::platform {
namespace {

TEST(OpenFolderTest, PassesTheFolderAsAnAbsolutePath) {
  larkspire::testing::TempDir dir;
  ASSERT_FALSE(base::MkdirAll(dir.Join("bin"), 0755));
  ASSERT_FALSE(base::MkdirAll(dir.Join("-n data"), 0755));
  std::string record = dir.Join("record");
  // The script writes a temporary file and renames it, so the waiting test never reads a
  // half-written record.
  larkspire::testing::FakeExecutable(dir.Join("bin"), "xdg-open",
                                     "printf '%s|%s\\n' \"$#\" \"$1\" > '" + record +
                                         ".tmp' && mv '" + record + ".tmp' '" + record + "'");
  // The system folders stay in PATH because the script itself runs mv.
  larkspire::testing::ScopedEnv path("PATH", (dir.Join("bin") + ":/usr/bin:/bin").c_str());
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  base::Err err = OpenFolder("-n data");
  // The working folder is restored before err is checked, so a failed check cannot leave later
  // tests elsewhere.
  ASSERT_EQ(::chdir(cwd), 0);
  ::free(cwd);
  ASSERT_FALSE(err) << err.what();

  std::string line;
  ASSERT_TRUE(larkspire::testing::WaitUntil([&] {
    std::ifstream in(record);
    return static_cast<bool>(std::getline(in, line));
  }));
  // One argument in all, and the leading "-n" is hidden behind the absolute path.
  EXPECT_EQ(line, "1|" + dir.Join("-n data"));
}

TEST(OpenFolderTest, RefusesWhatIsNotAFolder) {
  larkspire::testing::TempDir dir;
  ASSERT_FALSE(base::WriteFileAtomic(dir.Join("file"), "x"));
  for (const std::string& folder : {std::string(), dir.Join("file"), dir.Join("missing")}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(OpenFolder(folder));
  }
}

}  // namespace
}  // namespace larkspire::platform
