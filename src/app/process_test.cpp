// The real program, started offscreen with private folders.

#include "base/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "testing/isolation.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"
#include "version/version.h"

namespace larkspire::app {
namespace {

using namespace std::chrono_literals;

// Runs the program on one private folder tree. start() leaves it running and collects its standard
// error, which logged() searches; run() and runToEnd() wait for the end. Programs given the same
// root see each other's files, which the lock and hand-over tests depend on.
class Program {
 public:
  explicit Program(std::string root) : root_(std::move(root)) {
    // A folder that already exists must not count as an error: some tests build several Programs
    // on one root.
    for (const char* d : {"home", "config", "data", "state", "cache", "run", "tmp"}) {
      EXPECT_FALSE(base::MkdirAll(root_ + "/" + d, 0700));
    }
  }
  ~Program() {
    for (auto& t : running_) {
      // Cancelling first keeps the join from waiting for the 60 s limit. The join is needed
      // because the threads write to members of this object.
      t.cancel();
      if (t.thread.joinable()) t.thread.join();
    }
    // What the program said tells why a test of it failed.
    if (::testing::Test::HasFailure()) {
      std::lock_guard lock(mu_);
      ADD_FAILURE() << "the program's standard error:\n" << stderr_;
    }
  }

  std::string userData() const { return root_ + "/data/Larkspire"; }

  // Starts the program in the background; its standard error is collected.
  void start(std::vector<std::string> args = {}) {
    auto& r = running_.emplace_back();
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 60s);
    r.cancel = cancel;
    base::ProcessSpec spec = makeSpec(std::move(args));
    spec.OnStderr = [this](std::string_view chunk) {
      // Chunks arrive while the test thread may be searching the same string.
      std::lock_guard lock(mu_);
      stderr_ += chunk;
      return true;
    };
    r.thread = std::thread([this, ctx, spec, &r] {
      auto result = base::RunProcess(ctx, spec);
      r.status = result.Exited ? result.ExitStatus : -1;
      // Set after status, so whoever sees ended as true also reads the final status.
      r.ended = true;
    });
  }

  // Runs the program to its end (at most 20 s) and returns its exit status.
  int runToEnd(std::vector<std::string> args) {
    const base::ProcessResult result = run(std::move(args));
    return result.Exited ? result.ExitStatus : -1;
  }
  // Runs the program to its end (at most 20 s) and returns what it did.
  base::ProcessResult run(std::vector<std::string> args) {
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 20s);
    // This run's output goes into the result, not into stderr_, so logged() does not see it.
    auto result = base::RunProcess(ctx, makeSpec(std::move(args)));
    cancel();
    return result;
  }

  bool logged(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    return testing::WaitUntil(
        [&] {
          // Locked for one look at a time, so output can arrive between looks. The search covers
          // everything since the first start, so earlier text counts too.
          std::lock_guard lock(mu_);
          return stderr_.find(text) != std::string::npos;
        },
        timeout);
  }

  // The pid from run.lock.
  pid_t pid() {
    auto lock = base::ReadFile(userData() + "/run.lock");
    if (!lock) return 0;
    // Parses the number after the first colon: "x:1234" gives 1234. Without a colon, npos + 1
    // wraps to 0 and the text is read from its start.
    return static_cast<pid_t>(std::stol(lock->substr(lock->find(':') + 1)));
  }

  // Waits until the first started program ended; its exit status or -2.
  int waitEnd(std::chrono::milliseconds timeout = 20s) {
    // Needs an earlier start(). The result -2 means still running at the timeout, while -1 means
    // ended without an exit status, as after a kill.
    auto& r = running_.front();
    if (!testing::WaitUntil([&] { return r.ended.load(); }, timeout)) return -2;
    return r.status;
  }

 private:
  struct Running {
    std::thread thread;
    base::CancelFunc cancel;
    std::atomic<bool> ended{false};
    int status = -1;
  };

  base::ProcessSpec makeSpec(std::vector<std::string> args) {
    base::ProcessSpec spec;
    spec.Path = LARKSPIRE_BINARY;
    // By convention the first argument is the program itself; the real ones follow.
    spec.Args = {spec.Path};
    spec.Args.insert(spec.Args.end(), args.begin(), args.end());
    // The home, XDG and temporary folders all lie under root_, away from those of the user who
    // runs the tests.
    spec.Env = {"PATH=/usr/bin:/bin",
                "HOME=" + root_ + "/home",
                "XDG_CONFIG_HOME=" + root_ + "/config",
                "XDG_DATA_HOME=" + root_ + "/data",
                "XDG_STATE_HOME=" + root_ + "/state",
                "XDG_CACHE_HOME=" + root_ + "/cache",
                "XDG_RUNTIME_DIR=" + root_ + "/run",
                "TMPDIR=" + root_ + "/tmp",
                "QT_QPA_PLATFORM=offscreen",
                "ASAN_OPTIONS=detect_leaks=0"};
    // Relative folder arguments are resolved against this directory.
    spec.Dir = root_;
    return spec;
  }

  std::string root_;
  // A list, because each thread holds a reference to its entry; a vector would move entries as it
  // grows.
  std::list<Running> running_;
  std::mutex mu_;
  std::string stderr_;
};

// Named after the running test, so calls within one test give the same folder and different tests
// do not share one.
std::string freshRoot() {
  std::string root = testing::IsolationRoot() + "/proc-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return root;
}

// The usage and the version are printed and the program ends at once: no
// window, no run lock, no log.
TEST(Program, HelpAndVersionPrintAndExit) {
  const struct {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{"--help"}, "Usage: larkspire"},
      {{"-h", "/some/folder"}, "Usage: larkspire"},
      {{"--version"}, "Larkspire " + version::Current().Version + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    Program p(freshRoot());
    const base::ProcessResult result = p.run(c.args);
    ASSERT_TRUE(result.Exited) << result.Error.what();
    EXPECT_EQ(result.ExitStatus, 0);
    // Position 0 means the output starts with this text; more may follow.
    EXPECT_EQ(result.Stdout.find(c.printed), 0u) << result.Stdout;
    EXPECT_FALSE(std::filesystem::exists(p.userData() + "/run.lock"));
  }
}

TEST(Program, RunLockLivesWhileRunningAndGoesOnTerm) {
  Program p(freshRoot());
  p.start();
  ASSERT_TRUE(p.logged("window.opened"));
  struct stat st {};
  ASSERT_EQ(::stat((p.userData() + "/run.lock").c_str(), &st), 0);
  // The mask leaves the permission bits: the lock may be read and written by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  pid_t pid = p.pid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  // Status 0 shows that the program handled SIGTERM and exited; dying from the signal would give
  // -1.
  EXPECT_EQ(p.waitEnd(), 0);
  EXPECT_TRUE(p.logged("app stopped", 1s));
  EXPECT_NE(::access((p.userData() + "/run.lock").c_str(), F_OK), 0);
}

TEST(Program, KilledRunIsReportedNextTime) {
  std::string root = freshRoot();
  {
    // The inner scope ends the first Program, joining its thread, before the next one starts on
    // the same folders.
    Program p(root);
    p.start();
    ASSERT_TRUE(p.logged("window.opened"));
    ::kill(p.pid(), SIGKILL);
    // SIGKILL cannot be caught, so the program neither cleans up nor has an exit status.
    EXPECT_EQ(p.waitEnd(), -1);
  }
  Program again(root);
  again.start();
  // This object began with an empty log, so the message can only come from the second run.
  EXPECT_TRUE(again.logged("previous session did not exit cleanly"));
  ASSERT_TRUE(again.logged("window.opened"));
  ::kill(again.pid(), SIGTERM);
  EXPECT_EQ(again.waitEnd(), 0);
}

TEST(Program, SecondLaunchHandsOverDeepLinkAndExits) {
  Program p(freshRoot());
  p.start();
  ASSERT_TRUE(p.logged("window.opened"));
  std::string lockBefore = base::ReadFile(p.userData() + "/run.lock").value_or("");
  // The second launch must end by itself within 20 s; being stopped at the limit would not give 0.
  EXPECT_EQ(p.runToEnd({"larkspire://logs", "/some/file"}), 0);
  // Output of the second launch is not collected, so this line comes from the first program.
  EXPECT_TRUE(p.logged("route=/logs"));
  // An unchanged lock still names the first program as the running one.
  EXPECT_EQ(base::ReadFile(p.userData() + "/run.lock").value_or(""), lockBefore);
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.waitEnd(), 0);
}

TEST(Program, FirstLaunchActsOnDeepLink) {
  Program p(freshRoot());
  p.start({"larkspire://about"});
  EXPECT_TRUE(p.logged("route=/about"));
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.waitEnd(), 0);
}

// "larkspire <folder>" opens the folder, named relative to where it was run;
// the toolkit's own options are not taken for folders.
TEST(Program, FirstLaunchOpensTheFolderItNames) {
  const std::string root = freshRoot();
  Program p(root);
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  const std::string relative = std::filesystem::relative(repo.Root(), root).string();
  // An absolute path would open from anywhere and leave the relative case untested.
  ASSERT_FALSE(relative.starts_with('/')) << relative;
  p.start({"-style", "Fusion", relative});
  ASSERT_TRUE(p.logged("open file requested"));
  EXPECT_TRUE(p.logged("repo.switch via=open name=" + base::BaseName(repo.Root())));
  // Waits the full 300 ms when all is well, since the text is expected not to come.
  EXPECT_FALSE(p.logged("Fusion", 300ms)) << "an option's value is no folder";
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.waitEnd(), 0);
}

TEST(Program, CorruptSettingsFallBack) {
  Program p(freshRoot());
  // The folder and the broken file must be in place before the start, or the program would not
  // meet them.
  ASSERT_FALSE(base::MkdirAll(p.userData(), 0700));
  ASSERT_FALSE(base::WriteFileAtomic(p.userData() + "/settings.json", "{not json"));
  p.start();
  EXPECT_TRUE(p.logged("settings fell back to defaults"));
  ASSERT_TRUE(p.logged("window.opened"));
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.waitEnd(), 0);
}

TEST(Program, UnopenableDatabaseShowsErrorAndQuitsCleanly) {
  Program p(freshRoot());
  // A folder in the place of the database file makes opening it fail whatever the user's rights
  // are.
  ASSERT_FALSE(base::MkdirAll(p.userData() + "/app.db", 0700));
  p.start();
  ASSERT_TRUE(p.logged("database open failed"));
  EXPECT_FALSE(p.logged("window.opened", 300ms));
  ::kill(p.pid(), SIGTERM);
  // The program stays up after the error until SIGTERM, then exits normally and removes its lock.
  EXPECT_EQ(p.waitEnd(), 0);
  EXPECT_NE(::access((p.userData() + "/run.lock").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace larkspire::app
