/*
 * Runs real shell scripts through RunProcess, StartDetached and OutputReader and checks what comes
 * back: output, exit status, signals and errors. Where a script leaves a background process or
 * runs on its own, it writes process ids into a file in a temporary folder; the test waits for
 * that file and then checks whether the process is still there. LookPath is tested with a small
 * tree of tools and a changed PATH and current folder.
 */
#include "base/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "base/file.h"
#include "base/output_reader.h"
#include "base/strings.h"
#include "testing/fake_exec.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::base {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using namespace std::chrono_literals;

// Passes our environment on, because the child gets only what Env holds and the scripts need PATH
// to find tools such as sleep and cat.
ProcessSpec shell(const std::string& script) {
  ProcessSpec spec;
  spec.Path = "/bin/sh";
  spec.Args = {"sh", "-c", script};
  spec.Env = Environ();
  return spec;
}

// Polls, since the file is written by another process at its own pace. The result is 0 if no
// number could be read before the wait gave up.
pid_t readPid(const std::string& path) {
  pid_t pid = 0;
  testing::WaitUntil([&] {
    std::ifstream in(path);
    return static_cast<bool>(in >> pid);
  });
  return pid;
}

TEST(ProcessTest, CollectsOutputAndExitStatus) {
  auto r = RunProcess(Context::Background(), shell("echo out; echo err >&2; exit 3"));
  EXPECT_TRUE(r.Started);
  EXPECT_TRUE(r.Exited);
  EXPECT_EQ(r.ExitStatus, 3);
  EXPECT_EQ(r.Stdout, "out\n");
  EXPECT_EQ(r.Stderr, "err\n");
  EXPECT_EQ(r.Error.what(), "exit status 3");

  auto ok = RunProcess(Context::Background(), shell("exit 0"));
  EXPECT_FALSE(ok.Error);
  EXPECT_EQ(ok.ExitStatus, 0);
}

TEST(ProcessTest, UsesTheGivenEnvironmentAndFolder) {
  testing::TempDir dir;
  // HOME is left out of Env below, so "unset" in the output shows that nothing of our own
  // environment leaks through.
  auto spec = shell("pwd; echo \"$ONLY\"; echo \"${HOME-unset}\"; cat");
  spec.Env = {"ONLY=this", "PATH=/usr/bin:/bin"};
  spec.Dir = dir.Path();
  auto r = RunProcess(Context::Background(), spec);
  EXPECT_EQ(r.Stdout, dir.Path() + "\nthis\nunset\n");  // stdin is /dev/null: cat ends at once
}

TEST(ProcessTest, AnExecutableThatCannotStartIsNotStarted) {
  ProcessSpec spec;
  spec.Path = "/nonexistent/tool";
  spec.Args = {"tool"};
  auto r = RunProcess(Context::Background(), spec);
  EXPECT_FALSE(r.Started);
  // The failure of the exec in the child has to come back through Start as an error, with no exit
  // status involved.
  EXPECT_EQ(r.Error.what(), "fork/exec /nonexistent/tool: no such file or directory");
}

TEST(ProcessTest, LargeInputAndOutputFlowWithoutDeadlock) {
  // At 3 MiB this is far more than a pipe normally holds. It gets through only if writing and
  // reading take turns: were all input written first, cat would block on its full output pipe and
  // both sides would wait for each other.
  std::string input(3 << 20, 'x');
  for (size_t i = 0; i < input.size(); i += 97) input[i] = '\n';
  auto spec = shell("cat; cat /dev/null >&2");
  spec.Stdin = input;
  auto r = RunProcess(Context::Background(), spec);
  ASSERT_FALSE(r.Error) << r.Error.what();
  EXPECT_EQ(r.Stdout, input);
}

TEST(ProcessTest, AChildThatIgnoresItsInputDoesNotHurtUs) {
  // Too much for a pipe of normal size, so the child is gone with most of it unsent. The failing
  // write must neither end the test process by SIGPIPE nor turn up as an error of the run.
  std::string input(4 << 20, 'y');
  auto spec = shell("exit 0");
  spec.Stdin = input;
  auto r = RunProcess(Context::Background(), spec);
  EXPECT_FALSE(r.Error) << r.Error.what();
}

TEST(ProcessTest, CancellationKillsTheWholeGroup) {
  testing::TempDir dir;
  std::string pidFile = dir.Join("grandchild");
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancels only after the pid was written, so the background sleep surely exists when the group
  // is killed.
  std::thread canceller([&, cancel = cancel] {
    readPid(pidFile);
    cancel();
  });
  auto r = RunProcess(ctx, shell("sleep 60 & echo $! > " + pidFile + "; wait"));
  canceller.join();
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.Signal, SIGKILL);
  EXPECT_EQ(r.Error.what(), "signal: killed");
  // The shell's own end is already proven by the signal; this shows that the sleep it started was
  // reached too.
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(readPid(pidFile)); }));
}

TEST(ProcessTest, AnEndedContextStartsNothing) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  auto r = RunProcess(ctx, shell("exit 0"));
  EXPECT_FALSE(r.Started);
  EXPECT_TRUE(Is(r.Error, Canceled));
}

TEST(ProcessTest, OutputHeldOpenByALeftoverProcessEndsAfterTheWaitDelay) {
  // The sleep inherits the output pipe and holds it for 3 seconds, while the shell exits with
  // status 0 at once. The 100 ms delay set below runs out first, so the pipes are closed early,
  // and the text read until then is kept.
  auto spec = shell("sleep 3 & echo done");
  spec.WaitDelay = 100ms;
  auto r = RunProcess(Context::Background(), spec);
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_EQ(r.Stdout, "done\n");
  EXPECT_TRUE(Is(r.Error, WaitDelayExpired));
}

TEST(ProcessTest, StoppingTheOutputReaderClosesThePipe) {
  auto spec = shell("while :; do echo line; done");
  std::string seen;
  spec.OnStdout = [&](std::string_view chunk) {
    seen.append(chunk);
    // Refuses more after the first chunk. The script never stops by itself, so the run ends only
    // because its next write hits the closed pipe.
    return false;
  };
  auto r = RunProcess(Context::Background(), spec);
  EXPECT_FALSE(seen.empty());
  EXPECT_TRUE(r.Stdout.empty());
  EXPECT_EQ(r.Signal, SIGPIPE);  // the writer died on the broken pipe
}

// The detached child leads a session of its own (so it leaves our process
// group and terminal behind) and runs in the given folder; the call returns
// without waiting for it.
TEST(ProcessTest, StartDetachedRunsTheChildInASessionOfItsOwn) {
  testing::TempDir dir;
  std::string out = dir.Join("ids");
  // Field 5 of /proc/<pid>/stat is the process group, field 6 the session.
  auto spec =
      shell("read -r pid _ _ _ pgrp sid _ < /proc/$$/stat; echo \"$pid $pgrp $sid $PWD\" > " + out +
            ".tmp; mv " + out + ".tmp " + out + "; exec sleep 60");
  spec.Dir = dir.Path();
  ASSERT_FALSE(StartDetached(spec));
  pid_t pid = 0, pgrp = 0, sid = 0;
  std::string cwd;
  // The script writes under a temporary name and renames the file when done, so once it can be
  // opened the whole line is there.
  ASSERT_TRUE(testing::WaitUntil([&] {
    std::ifstream in(out);
    return static_cast<bool>(in >> pid >> pgrp >> sid >> cwd);
  }));
  EXPECT_EQ(pgrp, pid);
  EXPECT_EQ(sid, pid);
  // Rules out that the child merely stayed in the session the test runs in.
  EXPECT_NE(sid, ::getsid(0));
  EXPECT_EQ(cwd, dir.Path());
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(testing::WaitUntil([&] { return ::kill(pid, 0) != 0; }));  // reaped, not a zombie
}

TEST(ProcessTest, StartDetachedReportsAStartFailure) {
  auto missing = shell("exit 0");
  missing.Path = "/nonexistent/program";
  EXPECT_NE(StartDetached(missing).what().find("/nonexistent/program"), std::string::npos);

  auto noFolder = shell("exit 0");
  noFolder.Dir = "/nonexistent/folder";
  // The program itself exists here, so the error can only come from the working folder.
  EXPECT_TRUE(StartDetached(noFolder));
}

TEST(ProcessTest, LookPathFindsTheFirstExecutableFileInAbsoluteFolders) {
  testing::TempDir dir;
  // The second entry makes a folder named tool. Folders usually carry execute bits, so only the
  // regular file check turns it down, while the plain file made below with mode 0644 fails on the
  // missing execute bits.
  for (const char* folder : {"plain", "folder/tool", "first", "second"}) {
    ASSERT_FALSE(MkdirAll(dir.Join(folder), 0755));
  }
  ASSERT_FALSE(WriteFileAtomic(dir.Join("plain/tool"), "#!/bin/sh\n", 0644));
  testing::FakeExecutable(dir.Path(), "tool", "exit 0");  // found only through "."
  const std::string first = testing::FakeExecutable(dir.Join("first"), "tool", "exit 0");
  testing::FakeExecutable(dir.Join("second"), "tool", "exit 0");
  // Relative folders would find the tool in the current folder.
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);

  struct Case {
    std::string path;  // PATH; folders are relative to dir unless they begin with "/"
    std::string name;
    std::string want;  // empty: not found
  };
  const std::string d = dir.Path();
  // The third case walks through the refusals in turn: two empty folders, "." and the relative
  // "first" are skipped, plain holds a file without execute bits, folder holds a folder, and the
  // absolute first finally matches. The last case has a slash in the name, so PATH is not
  // consulted.
  const std::vector<Case> cases = {
      {d + "/first:" + d + "/second", "tool", first},
      {d + "/second:" + d + "/first", "tool", dir.Join("second/tool")},
      {"::.:first:" + d + "/plain:" + d + "/folder:" + d + "/first", "tool", first},
      {".:first:second", "tool", ""},
      {"", "tool", ""},
      {d + "/first", "other", ""},
      {"", "bin/anything", "bin/anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.name);
    testing::ScopedEnv path("PATH", c.path.c_str());
    auto got = LookPath(c.name);
    if (c.want.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().what(), c.name + ": executable file not found in PATH");
    } else {
      EXPECT_THAT(got, IsOkAndHolds(c.want));
    }
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(OutputReaderTest, ReadsEverythingAsAskedAndReportsTheEnd) {
  // The lines come to 188890 bytes, so with 65536 at most per call the loop below needs at least
  // three successful reads, and the text must join up without gaps.
  auto reader = OutputReader::Start(
      shell("i=0; while [ $i -lt 20000 ]; do echo line$i; i=$((i+1)); done; echo oops >&2; "
            "exit 3"));
  ASSERT_THAT(reader, IsOk());
  std::string out;
  for (;;) {
    ASSERT_OK_AND_ASSIGN(auto more, (*reader)->Read(Context::Background(), out));
    if (!more) break;
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20000);
  EXPECT_TRUE(out.starts_with("line0\nline1\n"));
  EXPECT_TRUE(out.ends_with("line19999\n"));
  ProcessResult end = (*reader)->Finish(Context::Background());
  EXPECT_EQ(end.ExitStatus, 3);
  EXPECT_EQ(end.Error.what(), "exit status 3");
  // Written at the very end, so it may be picked up while Read waits or only in Finish; both
  // append to the same buffer.
  EXPECT_EQ(end.Stderr, "oops\n");
}

// A child that has more to write waits between reads; an ended context stops
// a read without touching the child, and dropping the reader kills its group.
TEST(OutputReaderTest, AnEndedReadKeepsThePlaceAndDroppingTheReaderKillsTheGroup) {
  testing::TempDir dir;
  const std::string pidFile = dir.Join("grandchild");
  auto reader =
      OutputReader::Start(shell("sleep 60 & echo $! > " + pidFile + "; echo first; wait"));
  ASSERT_THAT(reader, IsOk());
  std::string out;
  // Loops because a piece may end anywhere. Once the line is complete, the shell sits in its wait
  // and writes nothing more.
  while (out != "first\n") {
    auto more = (*reader)->Read(Context::Background(), out);
    ASSERT_TRUE(more && *more);
  }
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  // The pipe is empty but open, so this read gets as far as waiting and finds the context ended
  // there. The room it had added to out must be gone again.
  auto ended = (*reader)->Read(ctx, out);
  ASSERT_FALSE(ended);
  EXPECT_TRUE(Is(ended.error(), Canceled));
  EXPECT_EQ(out, "first\n");

  const pid_t grandchild = readPid(pidFile);
  // Shows that the ended context left the group running, so its end below is due to the reader
  // being dropped.
  ASSERT_FALSE(testing::ProcessGone(grandchild));
  reader->reset();
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(grandchild); }));
}

}  // namespace
}  // namespace larkspire::base
