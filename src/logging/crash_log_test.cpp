#include "logging/crash_log.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "base/file.h"
#include "logging/json_handler.h"
#include "logging/panic.h"
#include "logging/test_writer.h"
#include "testing/temp_repo.h"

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
    GuardMain(dir_, "1.2.3", []() -> int { throw std::runtime_error("database is locked"); });
  };
  EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGABRT), "");

  const std::string log = crashLog();
  EXPECT_TRUE(
      contains(log, "^" + titleLine("PANIC") + "Version: 1.2.3\nPanic: database is locked\n\n.+\n"))
      << log;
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
