#include "logging/crash_log.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/file.h"
#include "logging/json_handler.h"
#include "logging/panic.h"
#include "logging/test_writer.h"
#include "testing/temp_repo.h"

// Functions whose frames a panic's stack must show: external and exported
// (the test binary is linked with -rdynamic), so that the dynamic linker can
// name them.
namespace larkspire::logging::panictest {
[[gnu::noinline]] void ThrowDatabaseLocked() {
  throw std::runtime_error("database is locked");
}
[[gnu::noinline]] int IndexPastTheEnd(const std::vector<int>& v) {
  return v.at(v.size()) + 1;  // thrown inside the standard library
}
}  // namespace larkspire::logging::panictest

namespace larkspire::logging {
namespace {

// The title line of a section, time included.
std::string titleLine(const std::string& title) {
  return "\n=== " + title + R"( at \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} ===\n)";
}

// Whether pattern matches somewhere in text ("." stops at line feeds).
bool contains(const std::string& text, const std::string& pattern) {
  return RE2::PartialMatch(text, pattern);
}

// A write to memory that is mapped without access: a real segmentation fault
// that no sanitizer intercepts first.
void segfault() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class LoggingCrashLogTest : public ::testing::Test {
 protected:
  std::string crashLog() const { return base::ReadFile(dir_ + "/panic.log").value_or(""); }

  testing::TempDir tmp_;
  std::string dir_ = tmp_.Join("user/logs");
};

using LoggingCrashLogDeathTest = LoggingCrashLogTest;

TEST_F(LoggingCrashLogTest, AppendCrashAddsSectionsAndKeepsEarlierContent) {
  ASSERT_FALSE(base::MkdirAll(dir_, 0700));
  ASSERT_FALSE(base::WriteFileAtomic(dir_ + "/panic.log", "earlier run\n"));
  AppendCrash(dir_, "FIRST", "body one");
  AppendCrash(dir_, "SECOND", "body two");
  EXPECT_TRUE(RE2::FullMatch(crashLog(), "earlier run\n" + titleLine("FIRST") + "body one\n" +
                                             titleLine("SECOND") + "body two\n"))
      << crashLog();
}

TEST_F(LoggingCrashLogTest, NothingWrittenWhenFolderCannotBeMade) {
  ASSERT_FALSE(base::WriteFileAtomic(tmp_.Join("file"), "x"));
  const std::string dir = tmp_.Join("file/logs");
  AppendCrash(dir, "PANIC", "lost");
  EXPECT_THROW(GuardMain(dir, "1.0", []() -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_TRUE(InstallCrashLog(dir));
  EXPECT_EQ(base::ReadFile(tmp_.Join("file")).value_or(""), "x");
}

TEST_F(LoggingCrashLogTest, GuardMainPassesResultThroughQuietly) {
  EXPECT_EQ(GuardMain(dir_, "1.0", [] { return 7; }), 7);
  EXPECT_FALSE(base::ReadFile(dir_ + "/panic.log").has_value());
}

TEST_F(LoggingCrashLogDeathTest, PanicInStartUpLeavesSectionAndStillAborts) {
  auto run = [this]() noexcept {
    if (InstallCrashLog(dir_)) return;
    // An exception that leaves main ends the process through std::terminate.
    GuardMain(dir_, "1.2.3", []() -> int {
      panictest::ThrowDatabaseLocked();
      return 0;
    });
  };
  EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGABRT), "");

  const std::string log = crashLog();
  EXPECT_TRUE(
      contains(log, "^" + titleLine("PANIC") + "Version: 1.2.3\nPanic: database is locked\n\n.+\n"))
      << log;
  // The stack is the one of the throw, not of the handler after unwinding:
  // it begins with the throwing function.
  EXPECT_TRUE(contains(log, "Panic: database is locked\n\n[^\n]*ThrowDatabaseLocked")) << log;
  // The abort that followed is in the same file.
  EXPECT_TRUE(contains(log, titleLine("CRASH") + R"(Signal: SIGABRT \(aborted\)\n\n.+)")) << log;
}

TEST_F(LoggingCrashLogDeathTest, FatalSignalAppendsCrashSectionWithBacktrace) {
  ASSERT_FALSE(base::MkdirAll(dir_, 0700));
  ASSERT_FALSE(base::WriteFileAtomic(dir_ + "/panic.log", "earlier run\n"));
  EXPECT_EXIT(
      {
        if (!InstallCrashLog(dir_)) segfault();
      },
      ::testing::KilledBySignal(SIGSEGV), "Signal: SIGSEGV");

  const std::string log = crashLog();
  EXPECT_TRUE(contains(log, "^earlier run\n" + titleLine("CRASH") +
                                R"(Signal: SIGSEGV \(segmentation violation\), )"
                                R"(address 0x[0-9a-f]+\n\n(.+\n){2,})"))
      << log;
  EXPECT_EQ(modeOf(dir_), 0700u);
  EXPECT_EQ(modeOf(dir_ + "/panic.log"), 0600u);
}

// Whether frames hold a return address inside fn. A call that cannot return
// may be a function's last instruction, so its return address is looked up
// one byte earlier.
bool holdsFrameOf(const std::vector<void*>& frames, const void* fn) {
  return std::any_of(frames.begin(), frames.end(), [&](void* frame) {
    Dl_info info{};
    return ::dladdr(static_cast<char*>(frame) - 1, &info) != 0 && info.dli_saddr == fn;
  });
}

TEST(LoggingPanicTest, StackShowsWhereTheExceptionWasThrown) {
  struct Case {
    std::string name;
    std::function<void()> run;
    const void* thrower;
    std::string symbol;
  };
  const std::vector<int> empty;
  const std::vector<Case> cases = {
      {"thrown by our code", [] { panictest::ThrowDatabaseLocked(); },
       reinterpret_cast<const void*>(&panictest::ThrowDatabaseLocked), "ThrowDatabaseLocked"},
      {"thrown inside the standard library", [&] { (void)panictest::IndexPastTheEnd(empty); },
       reinterpret_cast<const void*>(&panictest::IndexPastTheEnd), "IndexPastTheEnd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      ADD_FAILURE() << "nothing thrown";
    } catch (...) {
      // An exception thrown and caught while handling this one keeps its own record.
      try {
        throw std::logic_error("another");
      } catch (...) {
      }
      EXPECT_TRUE(holdsFrameOf(ThrownAt(), c.thrower));
      EXPECT_THAT(PanicStack(), ::testing::HasSubstr(c.symbol));
      EXPECT_THAT(PanicError().what(), ::testing::HasSubstr(c.symbol));
      // After unwinding, the current stack has lost that frame.
      EXPECT_THAT(StackTrace(), ::testing::Not(::testing::HasSubstr(c.symbol)));
    }
  }
  // Rethrown on another thread: where it was thrown is unknown there, and the
  // current stack stands in.
  std::exception_ptr moved;
  try {
    panictest::ThrowDatabaseLocked();
  } catch (...) {
    moved = std::current_exception();
  }
  std::thread([&] {
    try {
      std::rethrow_exception(moved);
    } catch (...) {
      EXPECT_TRUE(ThrownAt().empty());
      EXPECT_FALSE(PanicStack().empty());
    }
  }).join();
}

TEST(LoggingRecoverTest, LogsPanicOfTaskAsErrorRecord) {
  auto out = std::make_shared<CaptureWriter>();
  SLogger logger(std::make_shared<JSONHandler>(out, nullptr));
  Recover(logger, "git.fetch");  // no exception: nothing
  try {
    throw std::out_of_range("index 9 out of range");
  } catch (...) {
    Recover(logger, "git.commit");
    Recover(SLogger(), "git.commit");  // no logger: stopped silently
  }
  try {
    throw 42;
  } catch (...) {
    Recover(logger, "git.push");
  }
  const std::string text = out->Text();
  EXPECT_TRUE(contains(text,
                       R"(^\{"time":"[^"]+","level":"ERROR","msg":"panic recovered",)"
                       R"("op":"git.commit","panic":"index 9 out of range","stack":"[^"]+"\}\n)"))
      << text;
  EXPECT_TRUE(contains(text, R"("op":"git.push","panic":"unknown exception")")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

}  // namespace
}  // namespace larkspire::logging
