/*
 * Starts fake terminals, which are shell scripts that write down how they were run, and compares
 * that record with what OpenTerminal promises. The script runs on its own after OpenTerminal
 * returns, so the test polls for the record file before it checks anything. The failure cases need
 * no record, since they look only at the returned error.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "base/file.h"
#include "testing/fake_exec.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::platform {
namespace {

// A terminal that writes, in one step, how many arguments it got, its
// session and its working folder into record, then stays open.
std::string fakeTerminal(const std::string& dir, const std::string& name,
                         const std::string& record) {
  // The sixth field of /proc/PID/stat is the session id; read splits on blanks, so the script's
  // name must hold none. The last exec keeps the process id, so a session led by the script is
  // then led by sleep.
  return larkspire::testing::FakeExecutable(
      dir, name,
      "read -r _ _ _ _ _ sid _ < /proc/$$/stat\n"
      "printf '%s\\n%s\\n%s\\n' \"$#\" \"$sid\" \"$PWD\" > '" +
          record +
          ".tmp'\n"
          "mv '" +
          record + ".tmp' '" + record +
          "'\n"
          "exec sleep 60");
}

struct Recorded {
  int argc = -1;
  pid_t sid = 0;
  std::string dir;
};

// Retries until all three lines parse. std::ws skips the newline left after the numbers, and
// getline keeps the blanks inside a folder name.
Recorded waitForRecord(const std::string& record) {
  Recorded r;
  EXPECT_TRUE(larkspire::testing::WaitUntil([&] {
    std::ifstream in(record);
    return static_cast<bool>(in >> r.argc >> r.sid) && std::getline(in >> std::ws, r.dir);
  }));
  return r;
}

TEST(TerminalTest, StartsTheTerminalDetachedInTheFolder) {
  struct Case {
    const char* name;
    bool viaVariable;  // $TERMINAL (padded with blanks), else x-terminal-emulator from PATH
  };
  for (const Case& c : {Case{"TERMINAL", true}, Case{"x-terminal-emulator", false}}) {
    SCOPED_TRACE(c.name);
    larkspire::testing::TempDir dir;
    ASSERT_FALSE(base::MkdirAll(dir.Join("bin"), 0755));
    // A folder whose name would read as an option if it were an argument.
    std::string folder = dir.Join("--help -e rm");
    ASSERT_FALSE(base::MkdirAll(folder, 0755));
    std::string record = dir.Join("record");
    std::string program =
        fakeTerminal(dir.Join("bin"), c.viaVariable ? "term" : "x-terminal-emulator", record);

    std::string padded = " " + program + "\n";
    larkspire::testing::ScopedEnv terminal("TERMINAL", c.viaVariable ? padded.c_str() : nullptr);
    // The fake's folder comes first so that it wins over an installed x-terminal-emulator; the
    // system folders stay because the script itself needs mv and sleep.
    larkspire::testing::ScopedEnv path("PATH", (dir.Join("bin") + ":/usr/bin:/bin").c_str());
    ASSERT_FALSE(OpenTerminal(folder));

    Recorded r = waitForRecord(record);
    // $# leaves out the program name, so 0 means the folder was not passed as an argument.
    EXPECT_EQ(r.argc, 0);
    EXPECT_EQ(r.dir, folder);
    EXPECT_NE(r.sid, ::getsid(0));
    ::kill(r.sid, SIGKILL);  // the fake leads its own session
  }
}

TEST(TerminalTest, Failures) {
  larkspire::testing::TempDir dir;
  std::string program = larkspire::testing::FakeExecutable(dir.Path(), "term", "exit 0");

  EXPECT_TRUE(base::Is(OpenTerminal(""), TerminalDirEmpty));

  larkspire::testing::ScopedEnv missing("TERMINAL", dir.Join("no-such-terminal").c_str());
  EXPECT_TRUE(OpenTerminal(dir.Path()));

  larkspire::testing::ScopedEnv fake("TERMINAL", program.c_str());
  // The program exists, so the lookup succeeds and it is the start that fails, which is where the
  // name gets added.
  const base::Err noFolder = OpenTerminal(dir.Join("no-such-folder"));
  ASSERT_TRUE(noFolder);
  EXPECT_NE(noFolder.what().find(program), std::string::npos) << "names the program";

  larkspire::testing::ScopedEnv none("TERMINAL", nullptr);
  // The only program in this folder is called term, so the fallback name cannot be found.
  larkspire::testing::ScopedEnv path("PATH", dir.Path().c_str());
  auto err = OpenTerminal(dir.Path());
  ASSERT_TRUE(err);
  EXPECT_NE(err.what().find("x-terminal-emulator"), std::string::npos) << err.what();
}

}  // namespace
}  // namespace larkspire::platform
