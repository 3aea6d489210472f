/*
 * Runs the log writer and Tail against real folders and files, checking names, modes, sizes and
 * contents on disk. Tests of a working writer get one from newWriter, then compare what namesIn or
 * Files finds with what should be left. Files older than the writer come from writeAged, which
 * sets their modification time, because listing and pruning go by that time. They are set up
 * before the writer, whose creation already prunes.
 */
#include "logging/rotating_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "base/file.h"
#include "base/time.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::logging {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(d);
  return names;
}

// Writes a file whose modification time lies ageSeconds in the past.
void writeAged(const std::string& path, std::string_view content, int ageSeconds) {
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  ASSERT_FALSE(base::WriteFileAtomic(path, content));
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= ageSeconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::shared_ptr<RotatingWriter> newWriter(const std::string& dir, int64_t maxBytes, int maxFiles) {
  auto w = NewRotatingWriter(dir, "app", maxBytes, maxFiles);
  // EXPECT, because ASSERT cannot be used in a function that returns a value; callers test for the
  // null that a failure leaves.
  EXPECT_THAT(w, IsOk());
  return w.value_or(nullptr);
}

class LoggingRotatingTest : public ::testing::Test {
 protected:
  testing::TempDir tmp_;
  // Two levels that do not exist yet, so creating a writer has to make the parent too. Declared
  // after tmp_, from which it is built.
  std::string dir_ = tmp_.Join("a/logs");
};

TEST_F(LoggingRotatingTest, FirstFileNamedByLocalStampInPrivateFolder) {
  // A zone 5:30 east of UTC, so a name in UTC could not pass.
  constexpr int32_t kOffset = 5 * 3600 + 30 * 60;
  std::string name;
  {
    // POSIX zone strings count westward, so the minus sign means 5:30 east.
    testing::ScopedEnv tz("TZ", "IST-5:30");
    ::tzset();
    const std::string before = base::Time::Now().In(kOffset).FileStampMillis();
    auto w = newWriter(dir_, 0, 0);
    const std::string after = base::Time::Now().In(kOffset).FileStampMillis();
    ASSERT_TRUE(w);
    auto names = namesIn(dir_);
    ASSERT_EQ(names.size(), 1u);
    name = *names.begin();
    ASSERT_TRUE(RE2::FullMatch(name, R"(app-\d{8}-\d{6}\.\d{3}\.log)")) << name;
    // The stamp follows the 4 characters of "app-" and is 19 long (8 + 1 + 6 + 1 + 3). Its
    // fixed-width fields run from year to millisecond, so comparing the text compares the times,
    // and the name must fall between the two readings.
    EXPECT_GE(name.substr(4, 19), before);
    EXPECT_LE(name.substr(4, 19), after);
  }
  ::tzset();

  struct stat st;
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir_ + "/" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoggingRotatingTest, NameClashAddsCounter) {
  struct Case {
    std::vector<std::string> taken;  // suffixes already used for every stamp
    std::string want;
  };
  const Case cases[] = {{{""}, "-1"}, {{"", "-1"}, "-2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    testing::TempDir dir;
    // Take the names of every millisecond of the next few seconds, so the
    // writer's stamp is sure to clash.
    const base::Time start = base::Time::Now();
    std::set<std::string> stamps;
    for (int ms = 0; ms < 5000; ++ms) {
      std::string stamp = start.Add(std::chrono::milliseconds(ms)).FileStampMillis();
      for (const std::string& suffix : c.taken) {
        ::close(
            ::open(dir.Join("app-" + stamp + suffix + ".log").c_str(), O_CREAT | O_WRONLY, 0600));
      }
      stamps.insert(stamp);
    }
    const auto before = namesIn(dir.Path());
    // A limit above the 5000 or 10000 planted files keeps pruning from deleting them.
    auto w = newWriter(dir.Path(), 0, 100000);
    ASSERT_TRUE(w);
    std::vector<std::string> added;
    for (const std::string& name : namesIn(dir.Path())) {
      if (!before.contains(name)) added.push_back(name);
    }
    ASSERT_EQ(added.size(), 1u);
    const std::string stamp = added[0].substr(4, 19);
    // Confirms that the writer's stamp fell within the 5 seconds covered; a later one would have
    // met no clash.
    EXPECT_TRUE(stamps.contains(stamp)) << added[0];
    EXPECT_EQ(added[0], "app-" + stamp + c.want + ".log");
  }
}

TEST_F(LoggingRotatingTest, SizeLimitRotatesBetweenRecordsOnly) {
  auto w = newWriter(dir_, 100, 10);
  ASSERT_TRUE(w);
  // 500 fits a fresh file whole; 10 then opens a new one, which takes 50 and
  // 40 (exactly 100); 1 more opens a third.
  for (int size : {500, 10, 50, 40, 1}) {
    WriteResult r = w->Write(std::string(static_cast<std::size_t>(size), 'x'));
    ASSERT_FALSE(r.Err) << r.Err.what();
    EXPECT_EQ(r.Count, static_cast<std::size_t>(size));
  }
  ASSERT_OK_AND_ASSIGN(auto files, w->Files());
  std::multiset<int64_t> sizes;
  for (const auto& f : files) sizes.insert(f.Size);
  EXPECT_EQ(sizes, (std::multiset<int64_t>{1, 100, 500}));
}

TEST_F(LoggingRotatingTest, PruningKeepsNewestLogFilesCrashLogIncluded) {
  struct Case {
    int maxFiles;
    std::set<std::string> kept;  // besides the current file
  };
  // The limit counts the writer's own file: with 3, it and the two newest logs stay, and
  // panic.log, the oldest at three hours, goes.
  const Case cases[] = {
      {1, {}},
      {2, {"b.log"}},
      {3, {"b.log", "a.log"}},
      {10, {"b.log", "a.log", "panic.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxFiles);
    testing::TempDir dir;
    writeAged(dir.Join("panic.log"), "crash", 3 * 3600);
    writeAged(dir.Join("a.log"), "a", 2 * 3600);
    writeAged(dir.Join("b.log"), "b", 3600);
    // Older than the logs here yet kept at every limit, because its name does not end in ".log";
    // old.log below is kept because it is a folder.
    writeAged(dir.Join("notes.txt"), "not a log", 4 * 3600);
    ASSERT_EQ(::mkdir(dir.Join("old.log").c_str(), 0700), 0);

    auto w = newWriter(dir.Path(), 0, c.maxFiles);
    ASSERT_TRUE(w);
    std::set<std::string> want = c.kept;
    want.insert({"notes.txt", "old.log"});
    std::set<std::string> got;
    for (const std::string& name : namesIn(dir.Path())) {
      if (!name.starts_with("app-")) got.insert(name);
    }
    EXPECT_EQ(got, want);
  }
}

TEST_F(LoggingRotatingTest, SetLimitsZeroRestoresDefaultsAndPrunes) {
  ASSERT_FALSE(base::MkdirAll(dir_, 0700));
  // old0 is the newest at 60 seconds and old5 the oldest at 65, so pruning takes the highest
  // numbers first.
  for (int i = 0; i < 6; ++i) writeAged(dir_ + "/old" + std::to_string(i) + ".log", "x", 60 + i);
  auto w = newWriter(dir_, 100, 100);
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->Write(std::string(80, 'x')).Err);
  EXPECT_EQ(namesIn(dir_).size(), 7u);

  // Falls back to 5 files: the current one and old0 to old3 stay, old4 and old5 go.
  w->SetLimits(0, 0);
  EXPECT_EQ(namesIn(dir_).size(), 5u);  // 5 files, the current one counted
  EXPECT_TRUE(namesIn(dir_).contains("old0.log"));
  EXPECT_FALSE(namesIn(dir_).contains("old5.log"));
  // 10 MiB now: 160 bytes stay in one file.
  ASSERT_FALSE(w->Write(std::string(80, 'x')).Err);
  EXPECT_EQ(namesIn(dir_).size(), 5u);
}

TEST_F(LoggingRotatingTest, FilesListsLogsNewestFirst) {
  ASSERT_FALSE(base::MkdirAll(dir_, 0700));
  writeAged(dir_ + "/panic.log", "crash!", 30);
  writeAged(dir_ + "/older.log", "o", 90);
  writeAged(dir_ + "/readme.txt", "r", 10);
  ASSERT_EQ(::mkdir((dir_ + "/folder.log").c_str(), 0700), 0);
  auto w = newWriter(dir_, 0, 0);
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->Write("0123456789").Err);

  ASSERT_OK_AND_ASSIGN(auto files, w->Files());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(files[0].Name.starts_with("app-"));
  EXPECT_EQ(files[0].Size, 10);
  EXPECT_EQ(files[1].Name, "panic.log");
  EXPECT_EQ(files[1].Size, 6);
  EXPECT_EQ(files[2].Name, "older.log");
  EXPECT_GT(files[1].ModTime, files[2].ModTime);
}

TEST_F(LoggingRotatingTest, FilesFailsWhenFolderIsGone) {
  auto w = newWriter(dir_, 0, 0);
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->Close());
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  ASSERT_FALSE(ec);
  EXPECT_FALSE(w->Files().has_value());
}

TEST_F(LoggingRotatingTest, CloseThenWriteOpensNewFile) {
  auto w = newWriter(dir_, 0, 0);
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->Write("before\n").Err);
  ASSERT_FALSE(w->Close());
  ASSERT_FALSE(w->Close());  // nothing open: no error
  ASSERT_FALSE(w->Write("after\n").Err);
  ASSERT_OK_AND_ASSIGN(auto files, w->Files());
  EXPECT_EQ(files.size(), 2u);
}

// The descriptor of the open file named path, found through /proc.
int descriptorOf(const std::string& path) {
  // The descriptor namesIn used for its own listing appears here too but is closed by now, so its
  // readlink can fail; the n > 0 test passes over it.
  for (const std::string& entry : namesIn("/proc/self/fd")) {
    char target[4096];
    ssize_t n = ::readlink(("/proc/self/fd/" + entry).c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) {
      return std::stoi(entry);
    }
  }
  return -1;
}

TEST_F(LoggingRotatingTest, FailedCloseDuringRotationDoesNotStopLogging) {
  auto w = newWriter(dir_, 100, 10);
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->Write(std::string(60, 'a')).Err);
  const std::string first = *namesIn(dir_).begin();

  // Pull the descriptor out from under the writer, so its close fails.
  char real[PATH_MAX];
  // The links under /proc show resolved paths, so a temporary folder reached through a symbolic
  // link would not match otherwise.
  ASSERT_NE(::realpath((dir_ + "/" + first).c_str(), real), nullptr);
  const int fd = descriptorOf(real);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::close(fd), 0);

  // 60 + 60 bytes exceed the limit of 100, so rotate tries to close the lost descriptor, fails,
  // and returns before a new file is opened; this record is written nowhere.
  WriteResult failed = w->Write(std::string(60, 'b'));  // needs a rotation
  EXPECT_TRUE(failed.Err);
  EXPECT_EQ(failed.Count, 0u);

  WriteResult next = w->Write("logging goes on\n");
  ASSERT_FALSE(next.Err) << next.Err.what();
  auto names = namesIn(dir_);
  ASSERT_EQ(names.size(), 2u);
  names.erase(first);
  EXPECT_EQ(base::ReadFile(dir_ + "/" + *names.begin()).value_or(""), "logging goes on\n");
}

TEST_F(LoggingRotatingTest, ConcurrentRecordsStayWholeAcrossRotations) {
  // Each record is 70 bytes, so a file takes 58 of them (4060 bytes) and the 2000 records need 35
  // files, far below the 1000 at which pruning would lose some.
  auto w = newWriter(dir_, 4096, 1000);
  ASSERT_TRUE(w);
  constexpr int kThreads = 4;
  constexpr int kRecords = 500;
  {
    // jthread joins when destroyed, so the end of this block guarantees that the writing is done
    // before a file is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&w, t] {
        for (int i = 0; i < kRecords; ++i) {
          [[maybe_unused]] WriteResult r = w->Write(fmt::format("record {} {:0>60}\n", t, i));
        }
      });
    }
  }
  int records = 0;
  for (const std::string& name : namesIn(dir_)) {
    const std::string text = base::ReadFile(dir_ + "/" + name).value_or("");
    EXPECT_LE(text.size(), 4096u);
    for (std::size_t from = 0; from < text.size(); ++records) {
      const std::size_t nl = text.find('\n', from);
      // A file must end with a whole record, so each search has to find a line feed; a split or
      // mixed record fails here or at the pattern.
      ASSERT_NE(nl, std::string::npos) << name;
      ASSERT_TRUE(RE2::FullMatch(text.substr(from, nl - from), R"(record \d 0+\d+)")) << name;
      from = nl + 1;
    }
  }
  EXPECT_EQ(records, kThreads * kRecords);
}

TEST_F(LoggingRotatingTest, NewWriterFailsWhenFolderCannotBeMade) {
  ASSERT_FALSE(base::WriteFileAtomic(tmp_.Join("file"), "x"));
  // A regular file stands where the parent folder should be, so MkdirAll fails and no writer is
  // returned.
  EXPECT_FALSE(NewRotatingWriter(tmp_.Join("file/logs"), "app", 0, 0).has_value());
}

TEST_F(LoggingRotatingTest, TailWindows) {
  std::string longLines;
  for (int i = 1; i <= 600; ++i) longLines += "line " + std::to_string(i) + "\n";
  struct Case {
    std::string name;
    std::string content;
    int64_t maxBytes;
    int n;
    std::vector<std::string> want;
  };
  // A maxBytes of 0 selects the 1 MiB window, so those cases see the whole file and keep their
  // first line. In the last case, 27 bytes with a window of 10 are read from byte 17, giving
  // "xxx\nshort\n"; the cut piece "xxx" is dropped and "short" stays.
  const std::vector<Case> cases = {
      {"last n lines", "a\nb\nc\n", 0, 2, {"b", "c"}},
      {"fewer lines than n", "a\nb\n", 0, 10, {"a", "b"}},
      {"half-written last line left out", "a\nb\n{\"time\":", 0, 10, {"a", "b"}},
      {"only a half-written line", "{\"time\":", 0, 10, {}},
      {"half-written line after an empty one", "a\n\nb", 0, 10, {"a"}},
      {"window cut and half-written end", "first\nsecond\nthi", 12, 10, {"second"}},
      {"empty file", "", 0, 10, {}},
      {"two line feeds at the end", "12345678\n\n", 0, 10, {"12345678"}},
      {"carriage returns kept", "a\r\nb\r\n", 0, 10, {"a\r", "b\r"}},
      {"partial first line dropped", "first line\nsecond\nthird\n", 10, 10, {"third"}},
      {"line longer than the window", std::string(20, 'x') + "\n", 10, 10, {}},
      {"long line then a short one", std::string(20, 'x') + "\nshort\n", 10, 10, {"short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp_.Join("tail.log");
    ASSERT_FALSE(base::WriteFileAtomic(path, c.content));
    EXPECT_THAT(Tail(path, c.maxBytes, c.n), IsOkAndHolds(c.want));
  }

  ASSERT_FALSE(base::WriteFileAtomic(tmp_.Join("many.log"), longLines));
  ASSERT_OK_AND_ASSIGN(auto lines, Tail(tmp_.Join("many.log"), 0, 0));
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.front(), "line 101");
  EXPECT_EQ(lines.back(), "line 600");
}

TEST_F(LoggingRotatingTest, TailOfBigFileReadsWholeLinesOfTheLastMebibyte) {
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i) big += fmt::format("{:099}\n", i);
  const std::string path = tmp_.Join("big.log");
  ASSERT_FALSE(base::WriteFileAtomic(path, big));
  ASSERT_OK_AND_ASSIGN(auto lines, Tail(path, kTailWindow, 1 << 20));
  // The file is 3145800 bytes of 100-byte lines, so the window starts at byte 2097224, 24 bytes
  // into a line. The other 76 bytes of that line are dropped and 10485 whole lines follow, which
  // is 1048576 / 100 rounded down.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kTailWindow / 100));
  for (const std::string& line : lines) ASSERT_EQ(line.size(), 99u);
}

TEST_F(LoggingRotatingTest, TailRefusesMissingAndSpecialFiles) {
  EXPECT_FALSE(Tail(tmp_.Join("missing.log"), 0, 10).has_value());
  // No process has the FIFO open for writing, so a blocking open would wait for ever; Tail opens
  // it without blocking and then refuses it as not a regular file.
  ASSERT_EQ(::mkfifo(tmp_.Join("fifo.log").c_str(), 0600), 0);
  EXPECT_FALSE(Tail(tmp_.Join("fifo.log"), 0, 10).has_value());
}

}  // namespace
}  // namespace larkspire::logging
