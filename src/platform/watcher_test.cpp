/*
 * Tests the watcher at two levels. Most cases start a real watcher on a temporary folder, change
 * files and read batches through Next until the expected event is in, because batch boundaries
 * depend on timing. The decode cases use InotifyTree and BatchBuilder directly, mostly with
 * hand-made kernel records, so overflow, split renames and the system limit come up without a
 * race. Events are compared by operation, paths and folder flag; read times get their own test.
 */
#include "platform/watcher.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/inotify_tree.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::platform {

// Lets GoogleTest print events in failure messages. It is found through the namespace of
// FileWatchEvent, so it has to stay outside the unnamed namespace below. At is left out, as in
// equality. A rename prints as {rename "sub/b.txt" from "a.txt"}.
void PrintTo(const FileWatchEvent& e, std::ostream* os) {
  *os << "{" << e.Op << " \"" << e.Path << "\"";
  if (!e.OldPath.empty()) *os << " from \"" << e.OldPath << "\"";
  if (e.IsDir) *os << " dir";
  *os << "}";
}

namespace {

using ::larkspire::testing::IsOk;

using namespace std::chrono_literals;
using Events = std::vector<FileWatchEvent>;
namespace op = file_watch_op;

// Takes isDir before oldPath, the reverse of the struct's field order, since more expectations
// need the folder flag. At keeps its default, which equality does not look at.
FileWatchEvent ev(const std::string& o, const std::string& path, bool isDir = false,
                  const std::string& oldPath = {}) {
  return FileWatchEvent{o, path, oldPath, isDir};
}

std::string show(const Events& events) {
  std::ostringstream out;
  for (const auto& e : events) {
    PrintTo(e, &out);
    out << " ";
  }
  return out.str();
}

// Matches through operator==, so the folder flag and the former path must agree too: a create of
// "new" without the folder flag does not satisfy a wanted folder create.
bool contains(const Events& events, const FileWatchEvent& want) {
  return std::find(events.begin(), events.end(), want) != events.end();
}

// Leaves out folders named node_modules or build at any depth, and files
// named .DS_Store.
bool ignoreBuildTrees(std::string_view rel, bool isDir) {
  // Checks the path element by element, so a folder's verdict also covers what lies below it:
  // "src/build/b.o" passes "src" and stops with true at "build". An empty path, the watched folder
  // itself, gives one empty element and false.
  size_t start = 0;
  for (;;) {
    size_t slash = rel.find('/', start);
    // On the last element slash is npos; the length is then huge and substr cuts it to the end of
    // rel.
    std::string_view element = rel.substr(start, slash - start);
    if (element == "node_modules" || element == "build") return true;
    // Only the last element can be the file itself. "docs/.DS_Store/last.txt" is therefore kept:
    // there .DS_Store is a folder in the middle of the path.
    if (slash == std::string_view::npos) return !isDir && element == ".DS_Store";
    start = slash + 1;
  }
}

// ASSERT macros need a function returning void and leave only that function. After a failure here
// the calling test carries on, with the failure recorded.
void writeFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

void makeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  ASSERT_FALSE(ec) << path << ": " << ec.message();
}

// Uses rename so that the kernel reports one move with two halves. Copying and deleting would give
// unrelated create and remove events. Both paths must lie on the same file system.
void move(const std::string& from, const std::string& to) {
  ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from << " → " << to << ": " << errno;
}

base::Result<std::shared_ptr<FileWatcher>> start(const std::string& dir, WatchOptions options = {},
                                                 WatchIgnore ignore = ignoreBuildTrees) {
  return watchFiles(base::Context::Background(), dir, std::move(ignore), std::move(options));
}

// Reads batches until done holds for all events read so far; a watcher that
// stops, or nothing good within ten seconds, fails the test.
std::vector<Events> readUntil(FileWatcher& w, const std::function<bool(const Events&)>& done) {
  // One deadline covers the whole loop, not each Next, so a steady stream of unwanted events
  // cannot keep a test running.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 10s);
  std::vector<Events> batches;
  Events all;
  // done is first asked with an empty list, and afterwards once per batch, not per event. It sees
  // the accumulated events, so what it waits for may be spread over several batches.
  while (!done(all)) {
    auto batch = w.Next(ctx);
    if (!batch) {
      // Records the failure without returning, so the batches read so far still reach the caller
      // and cancel still runs.
      ADD_FAILURE() << "no more events (" << batch.error().what() << "); read: " << show(all);
      break;
    }
    all.insert(all.end(), batch->begin(), batch->end());
    batches.push_back(std::move(*batch));
  }
  cancel();
  return batches;
}

// Returns everything read up to and including the batch that holds want, flattened in order.
// Events after want in that batch are included and thereby consumed: a later call will not see
// them again.
Events readUntilSeen(FileWatcher& w, const FileWatchEvent& want) {
  Events all;
  for (auto& batch : readUntil(w, [&](const Events& e) { return contains(e, want); })) {
    all.insert(all.end(), batch.begin(), batch.end());
  }
  return all;
}

// Counts the inotify instances open in the whole process, by the link text Linux gives such
// descriptors. Other code may hold some, so tests compare with a count taken earlier instead of
// expecting zero.
int inotifyDescriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be gone between listing and reading its link; the error is swallowed and
    // the empty path does not match.
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string() == "anon_inode:inotify") ++n;
  }
  return n;
}

TEST(FileWatcherTest, ExactEventsCarryTheirPaths) {
  testing::TempDir dir;
  makeDirs(dir.Join("sub"));
  ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path()));

  struct Step {
    std::string name;
    std::function<void()> act;
    FileWatchEvent want;
  };
  const std::vector<Step> steps = {
      {"create a file", [&] { writeFile(dir.Join("a.txt"), "one"); }, ev(op::Create, "a.txt")},
      {"write it", [&] { writeFile(dir.Join("a.txt"), "two"); }, ev(op::Write, "a.txt")},
      {"rename it into a subfolder", [&] { move(dir.Join("a.txt"), dir.Join("sub/b.txt")); },
       ev(op::Rename, "sub/b.txt", false, "a.txt")},
      {"remove it", [&] { ASSERT_EQ(::unlink(dir.Join("sub/b.txt").c_str()), 0); },
       ev(op::Remove, "sub/b.txt")},
      {"make a folder", [&] { makeDirs(dir.Join("dir")); }, ev(op::Create, "dir", true)},
      {"rename the folder", [&] { move(dir.Join("dir"), dir.Join("sub/moved")); },
       ev(op::Rename, "sub/moved", true, "dir")},
      {"create a file in the renamed folder", [&] { writeFile(dir.Join("sub/moved/f.txt"), "x"); },
       ev(op::Create, "sub/moved/f.txt")},
      {"remove the folder",
       [&] {
         // rmdir needs an empty folder. The file's own remove event arrives as well, but the step
         // only looks for the folder's.
         ASSERT_EQ(::unlink(dir.Join("sub/moved/f.txt").c_str()), 0);
         ASSERT_EQ(::rmdir(dir.Join("sub/moved").c_str()), 0);
       },
       ev(op::Remove, "sub/moved", true)},
  };
  // Each step builds on the files left by the one before, and waiting for its event first keeps
  // the operations from merging into one batch. The create inside sub/moved shows that paths
  // follow a renamed folder.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    readUntilSeen(*w, step.want);
  }
  // The watched folder and sub remain. Polled, so that the test does not rely on the count having
  // dropped by the time the remove event is delivered.
  EXPECT_TRUE(testing::WaitUntil([&] { return (w)->Watches() == 2; }));
}

TEST(FileWatcherTest, ABurstArrivesInBatchesWithoutRepeats) {
  struct Case {
    std::string name;
    bool hintsOnly;
  };
  // c/d exists only as a parent and holds no files, so in hints mode it must not turn up: a hint
  // names the folder whose direct content changed.
  const std::vector<std::string> folders = {"", "a", "a/b", "c", "c/d/e"};
  for (const Case& c : {Case{"exact", false}, Case{"hints", true}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::set<std::string> files;
    for (const auto& folder : folders) {
      makeDirs(dir.Join(folder));
      for (int i = 0; i < 20; ++i) {
        std::string rel = (folder.empty() ? "" : folder + "/") + "f" + std::to_string(i);
        writeFile(dir.Join(rel), "old");
        files.insert(rel);
      }
    }
    WatchOptions options;
    options.HintsOnly = c.hintsOnly;
    // A long quiet spell, so that a slow machine cannot cut the burst apart.
    options.Debounce = 200ms;
    // The upper limit has to grow along with the quiet spell. With the default of 500 ms, a burst
    // lasting longer would be cut even if it never paused.
    options.MaxDelay = 5s;
    // Started only after the files exist, so their creation goes unreported and write is the only
    // exact operation to expect.
    ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path(), options));

    // Each file written in three pieces: several kernel events per file.
    for (const auto& rel : files) {
      std::ofstream out(dir.Join(rel), std::ios::binary | std::ios::trunc);
      for (const char* piece : {"n", "e", "w"}) out << piece << std::flush;
    }

    std::set<std::string> seen;
    // Re-adding earlier paths on every call is harmless in a set. Reading stops at 5 distinct
    // folders in hints mode or 5 × 20 = 100 files in exact mode; the comparison below then checks
    // the names.
    auto batches = readUntil(*w, [&](const Events& all) {
      for (const auto& e : all) seen.insert(e.Path);
      return seen.size() == (c.hintsOnly ? folders.size() : files.size());
    });
    EXPECT_EQ(seen, c.hintsOnly ? std::set<std::string>(folders.begin(), folders.end()) : files);
    bool grouped = false;
    for (const auto& batch : batches) {
      // One batch with several events is enough. Repeats are ruled out within a batch only; a path
      // may come again in a later one.
      grouped = grouped || batch.size() > 1;
      std::set<std::string> paths;
      for (const auto& e : batch) {
        EXPECT_EQ(e, c.hintsOnly ? ev(op::Hint, e.Path, true) : ev(op::Write, e.Path));
        EXPECT_TRUE(paths.insert(e.Path).second) << "repeated in one batch: " << e.Path;
      }
    }
    EXPECT_TRUE(grouped) << "one batch per event";
  }
}

TEST(FileWatcherTest, IgnoredFoldersAreNeitherWatchedNorReported) {
  testing::TempDir dir;
  testing::TempDir outside;
  // docs/.DS_Store is a folder on purpose: the ignore rule drops that name for files only, so this
  // one must be watched.
  for (const char* folder : {"src/lib", "docs/.DS_Store", "node_modules/pkg", "src/node_modules/x",
                             "src/build", "build/out"}) {
    makeDirs(dir.Join(folder));
  }
  writeFile(dir.Join(".DS_Store"), "");
  ASSERT_EQ(::symlink(outside.Path().c_str(), dir.Join("src/linked").c_str()), 0);
  ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path()));
  // The folder itself, src, src/lib, docs and the folder docs/.DS_Store;
  // never the link's target.
  EXPECT_EQ(w->Watches(), 5u);

  writeFile(dir.Join("node_modules/pkg/index.js"), "x");
  writeFile(dir.Join("src/node_modules/x/y.js"), "x");
  writeFile(dir.Join("src/build/b.o"), "x");
  writeFile(dir.Join("build/out/o"), "x");
  writeFile(dir.Join(".DS_Store"), "x");
  writeFile(dir.Join("src/lib/.DS_Store"), "x");
  writeFile(outside.Join("through-link.txt"), "x");
  // Made while the watcher runs, so the ignore rule is also checked for folders that appear later,
  // not just in the initial walk.
  makeDirs(dir.Join("src/lib/node_modules/fresh"));
  writeFile(dir.Join("src/lib/node_modules/fresh/f.js"), "x");
  // Events arrive in order: once this one is in, the others would have been.
  writeFile(dir.Join("docs/.DS_Store/last.txt"), "x");
  Events all = readUntilSeen(*w, ev(op::Create, "docs/.DS_Store/last.txt"));
  for (const auto& e : all) {
    EXPECT_TRUE(e.Path.starts_with("docs/.DS_Store/")) << "unexpected: " << show({e});
  }
  EXPECT_EQ(w->Watches(), 5u);
}

TEST(FileWatcherTest, NewFoldersAreWatchedWithWhatTheyHold) {
  struct Case {
    std::string name;
    std::function<void(const testing::TempDir& dir, const testing::TempDir& staging)> make;
  };
  // The two cases reach the same tree differently. Made in place, files can land in a folder
  // before its watch exists. Moved in, the kernel reports only the move of "new". Either way the
  // content has to be found by looking into the folder.
  const std::vector<Case> cases = {
      {"made in place",
       [](const testing::TempDir& dir, const testing::TempDir&) {
         makeDirs(dir.Join("new/deep/er"));
         writeFile(dir.Join("new/a.txt"), "a");
         writeFile(dir.Join("new/deep/er/b.txt"), "b");
       }},
      {"moved in from outside",
       [](const testing::TempDir& dir, const testing::TempDir& staging) {
         makeDirs(staging.Join("new/deep/er"));
         makeDirs(staging.Join("new/build/skipped"));
         writeFile(staging.Join("new/a.txt"), "a");
         writeFile(staging.Join("new/deep/er/b.txt"), "b");
         move(staging.Join("new"), dir.Join("new"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::TempDir staging;
    ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path()));
    c.make(dir, staging);

    const Events wanted = {ev(op::Create, "new", true), ev(op::Create, "new/a.txt"),
                           ev(op::Create, "new/deep", true), ev(op::Create, "new/deep/er", true),
                           ev(op::Create, "new/deep/er/b.txt")};
    readUntil(*w, [&](const Events& all) {
      return std::all_of(wanted.begin(), wanted.end(),
                         [&](const auto& want) { return contains(all, want); });
    });
    // The watched folder, new, new/deep and new/deep/er. In the second case new/build and what it
    // holds must not add to the count.
    EXPECT_TRUE(testing::WaitUntil([&] { return (w)->Watches() == 4; })) << w->Watches();

    // A change in the deepest folder shows that its watch really delivers, beyond being counted.
    writeFile(dir.Join("new/deep/er/b.txt"), "changed");
    readUntilSeen(*w, ev(op::Write, "new/deep/er/b.txt"));
  }
}

TEST(FileWatcherTest, RenamesAcrossTheIgnoreLineShowTheirWatchedSide) {
  struct Case {
    std::string name;
    std::string from, to;
    FileWatchEvent want;
    std::function<void(FileWatcher&, const testing::TempDir&)> then;
  };
  // With one side ignored, a rename has no second path to show: moving out becomes a create,
  // moving in becomes a remove, and OldPath stays empty.
  const std::vector<Case> cases = {
      {"file out of an ignored folder", "node_modules/x.txt", "src/x.txt",
       ev(op::Create, "src/x.txt"), nullptr},
      {"file into an ignored folder", "src/y.txt", "node_modules/y.txt",
       ev(op::Remove, "src/y.txt"), nullptr},
      {"file from an ignored name", "src/.DS_Store", "src/notes.txt",
       ev(op::Create, "src/notes.txt"), nullptr},
      {"file to an ignored name", "src/y.txt", "src/.DS_Store", ev(op::Remove, "src/y.txt"),
       nullptr},
      {"folder out of an ignored folder", "build/kit", "src/kit", ev(op::Create, "src/kit", true),
       [](FileWatcher& w, const testing::TempDir& dir) {
         // The folder had no watch under build, so a reported write inside it proves that one was
         // added after the move.
         writeFile(dir.Join("src/kit/k.txt"), "changed");
         readUntilSeen(w, ev(op::Write, "src/kit/k.txt"));
       }},
      {"folder renamed to an ignored name", "src/gone", "src/build",
       ev(op::Remove, "src/gone", true),
       [](FileWatcher& w, const testing::TempDir&) {
         // An inotify watch stays with a folder when it is renamed, so the watcher must drop it
         // itself. The count goes from 3 (the watched folder, src, src/gone) to 2.
         EXPECT_TRUE(testing::WaitUntil([&] { return w.Watches() == 2; })) << w.Watches();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    for (const char* folder : {"src/gone", "node_modules", "build/kit"}) makeDirs(dir.Join(folder));
    for (const char* file : {"node_modules/x.txt", "src/y.txt", "src/.DS_Store", "build/kit/k.txt",
                             "src/gone/g.txt"}) {
      writeFile(dir.Join(file), "x");
    }
    ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path()));
    move(dir.Join(c.from), dir.Join(c.to));
    for (const auto& e : readUntilSeen(*w, c.want)) {
      EXPECT_FALSE(ignoreBuildTrees(e.Path, e.IsDir)) << show({e});
      EXPECT_TRUE(e.OldPath.empty()) << show({e});
    }
    if (c.then) c.then(*w, dir);
  }
}

TEST(FileWatcherTest, EntriesBeyondTheCapAreLeftUnwatchedWithOneWarning) {
  testing::TempDir dir;
  for (const char* folder : {"a", "b", "c", "d"}) makeDirs(dir.Join(folder));
  testing::RecordingLogger log;
  WatchOptions options;
  // The watched folder takes one of the three places, so two of the four subfolders get a watch.
  options.MaxEntries = 3;
  options.Logger = log.logger;
  ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path(), options));
  EXPECT_EQ(w->Watches(), 3u);

  makeDirs(dir.Join("e"));
  makeDirs(dir.Join("f"));
  // Created last and directly in the watched folder, which always has a watch. Once its event is
  // in, e and f have been dealt with and any second warning would already be logged.
  writeFile(dir.Join("done.txt"), "x");
  readUntilSeen(*w, ev(op::Create, "done.txt"));
  EXPECT_EQ(w->Watches(), 3u);
  auto lines = log.handler->TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("WARN file watcher entry limit reached")) << lines[0];
  EXPECT_NE(lines[0].find("limit=3"), std::string::npos) << lines[0];
}

TEST(FileWatcherTest, StartFailsAtOnce) {
  testing::TempDir dir;
  writeFile(dir.Join("file"), "x");
  auto [cancelled, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  struct Case {
    std::string name;
    base::Context ctx;
    std::string folder;
    int errnum;  // 0: the context's error
  };
  const std::vector<Case> cases = {
      {"missing folder", base::Context::Background(), dir.Join("missing"), ENOENT},
      {"a file", base::Context::Background(), dir.Join("file"), ENOTDIR},
      {"cancelled", cancelled, dir.Path(), 0},
  };
  // A failed start must not leave its inotify instance open; the count is compared again after all
  // cases.
  int before = inotifyDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls watchFiles directly, because start always passes a background context and could not
    // carry the cancelled one.
    auto w = watchFiles(c.ctx, c.folder, ignoreBuildTrees);
    ASSERT_FALSE(w);
    if (c.errnum == 0) {
      EXPECT_TRUE(base::Is(w.error(), base::Canceled)) << w.error().what();
    } else {
      auto sys = base::As<base::SystemFailure>(w.error());
      ASSERT_TRUE(sys) << w.error().what();
      EXPECT_EQ(sys->errnum(), c.errnum) << w.error().what();
    }
  }
  EXPECT_EQ(inotifyDescriptors(), before);
}

TEST(FileWatcherTest, CloseWakesAWaitingNextAndTheThreadEnds) {
  testing::TempDir dir;
  testing::Signal waiting;
  std::atomic<bool> reading = false;  // only the reader's Next raises the signal
  WatchOptions options;
  // The hook refers to locals of this test. They are declared before w, so they outlive it.
  options.NextWaits = [&] {
    if (reading) waiting.Raise();
  };
  ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path(), options));

  // A context that ends fails only this one call. The next Next still blocks, which shows that the
  // watcher keeps running.
  auto [soon, cancel] = base::WithTimeout(base::Context::Background(), 20ms);
  auto expired = w->Next(soon);
  ASSERT_FALSE(expired);
  EXPECT_TRUE(base::Is(expired.error(), base::DeadlineExceeded)) << expired.error().what();
  cancel();

  base::Result<Events> waited;
  reading = true;
  std::thread reader([&] { waited = w->Next(base::Context::Background()); });
  // Stored instead of asserted at once: leaving the test here would destroy a joinable thread and
  // end the process. The same goes for waited, which is read only after join.
  const bool reached = waiting.Wait();
  EXPECT_FALSE(w->Close());
  reader.join();
  ASSERT_TRUE(reached);
  ASSERT_FALSE(waited);
  EXPECT_TRUE(base::Is(waited.error(), WatcherClosed)) << waited.error().what();
  EXPECT_TRUE(w->WaitDone(10s));
  EXPECT_FALSE(w->Close());
  auto after = w->Next(base::Context::Background());
  ASSERT_FALSE(after);
  EXPECT_TRUE(base::Is(after.error(), WatcherClosed)) << after.error().what();
}

TEST(FileWatcherTest, TheLastHandleGoneStopsTheWatcher) {
  testing::TempDir dir;
  int before = inotifyDescriptors();
  ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path()));
  EXPECT_EQ(inotifyDescriptors(), before + 1);
  // With the handle gone there is nothing left to call WaitDone on, so the closing of the inotify
  // descriptor is the visible sign that the watcher stopped.
  w.reset();
  EXPECT_TRUE(testing::WaitUntil([&] { return inotifyDescriptors() == before; }));
}

TEST(FileWatcherTest, RemovingTheWatchedFolderEndsTheWatcher) {
  testing::TempDir parent;
  makeDirs(parent.Join("root/sub"));
  writeFile(parent.Join("root/sub/f.txt"), "x");
  ASSERT_OK_AND_ASSIGN(auto w, start(parent.Join("root")));
  std::error_code ec;
  std::filesystem::remove_all(parent.Join("root"), ec);
  ASSERT_FALSE(ec) << ec.message();

  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 10s);
  base::Result<Events> next;
  // Next delivers what was gathered before it reports the end, so the loop reads until the first
  // failure and keeps both: the events, and the error that stopped it.
  Events all;
  while ((next = w->Next(ctx))) all.insert(all.end(), next->begin(), next->end());
  EXPECT_TRUE(base::Is(next.error(), WatchedFolderGone)) << next.error().what();
  EXPECT_TRUE(contains(all, ev(op::Remove, "sub", true))) << show(all);
  EXPECT_TRUE(w->WaitDone(10s));
}

// The decoding itself, fed with records the kernel could have written.

void appendRecord(std::vector<std::byte>& buf, int wd, uint32_t mask, uint32_t cookie,
                  std::string_view name) {
  inotify_event header{};
  header.wd = wd;
  header.mask = mask;
  header.cookie = cookie;
  // Pads the name with its closing zero up to a multiple of 16. "a.txt" needs 6 bytes and gets (5
  // + 1 + 15) / 16 * 16 = 16; a name of 16 characters gets 32. A record without a name has length
  // 0 and is just the header.
  header.len = name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1 + 15) / 16 * 16);
  const auto* raw = reinterpret_cast<const std::byte*>(&header);
  buf.insert(buf.end(), raw, raw + sizeof header);
  const auto* chars = reinterpret_cast<const std::byte*>(name.data());
  buf.insert(buf.end(), chars, chars + name.size());
  // Fills up to header.len with zeros, 11 of them for "a.txt", so that the next record starts
  // where a reader stepping by len expects it.
  buf.resize(buf.size() + header.len - name.size(), std::byte{0});
}

// An event carries when it was read: after it happened, before it reached
// the reader. A repeat merged into an earlier event, or events collapsed
// into one hint, keep the newest time: a repeat may be a later write by
// someone else.
TEST(FileWatcherTest, EventsCarryTheNewestTimeTheyWereRead) {
  testing::TempDir dir;
  ASSERT_OK_AND_ASSIGN(auto w, start(dir.Path()));
  const auto before = std::chrono::steady_clock::now();
  writeFile(dir.Join("a.txt"), "one");
  const Events got = readUntilSeen(*w, ev(op::Create, "a.txt"));
  const auto after = std::chrono::steady_clock::now();
  ASSERT_FALSE(got.empty());
  for (const FileWatchEvent& e : got) {
    EXPECT_LE(before, e.At) << e.Path;
    EXPECT_LE(e.At, after) << e.Path;
  }

  using Clock = std::chrono::steady_clock;
  // Fixed times make the order exact, and neither equals the default At, so a time that was never
  // set would show.
  const Clock::time_point t1 = Clock::time_point{} + 1s, t2 = t1 + 1s;
  auto at = [](FileWatchEvent e, Clock::time_point t) {
    e.At = t;
    return e;
  };
  detail::BatchBuilder repeats(10);
  // The newer time comes first, so simply overwriting it with the repeat's t1 would fail. The
  // merged event keeps its first place in the batch, ahead of HEAD.
  repeats.Add(at(ev(op::Write, "index"), t2));
  repeats.Add(at(ev(op::Write, "index"), t1));
  repeats.Add(at(ev(op::Write, "HEAD"), t1));
  repeats.Add(at(ev(op::Write, "index"), t2));
  const Events merged = repeats.Take();
  ASSERT_EQ(merged, (Events{ev(op::Write, "index"), ev(op::Write, "HEAD")}));
  EXPECT_EQ(merged[0].At, t2);
  EXPECT_EQ(merged[1].At, t1);

  // Room for two events: the third distinct one collapses them all into a single hint on the
  // watched folder. The newest time sits on the first event, so the hint must take in the times
  // already held.
  detail::BatchBuilder collapsing(2);
  collapsing.Add(at(ev(op::Write, "a"), t2));
  collapsing.Add(at(ev(op::Write, "b"), t1));
  collapsing.Add(at(ev(op::Write, "c"), t1));
  const Events one = collapsing.Take();
  ASSERT_EQ(one, Events{ev(op::Hint, "", true)});
  EXPECT_EQ(one[0].At, t2) << "the newest of those collapsed";
  // Take left the builder empty and usable again. This time the newest event is the fourth,
  // arriving when the batch has already collapsed at "c".
  collapsing.Add(at(ev(op::Write, "a"), t1));
  collapsing.Add(at(ev(op::Write, "b"), t1));
  collapsing.Add(at(ev(op::Write, "c"), t1));
  collapsing.Add(at(ev(op::Write, "d"), t2));
  EXPECT_EQ(collapsing.Take()[0].At, t2) << "and of those after";
}

TEST(FileWatcherDecodeTest, OverflowBecomesOneHintOnTheRootAndWatchesWhatWasMissed) {
  testing::TempDir dir;
  makeDirs(dir.Join("a"));
  ASSERT_OK_AND_ASSIGN(auto tree, detail::InotifyTree::Open(base::Context::Background(), dir.Path(),
                                                            ignoreBuildTrees, {}));
  EXPECT_EQ(tree->Watches(), 2u);
  // Made while the queue overflowed: its event is never decoded.
  makeDirs(dir.Join("a/missed"));
  makeDirs(dir.Join("node_modules/still-ignored"));

  // An overflow record belongs to no watch, hence descriptor -1 and no name.
  std::vector<std::byte> buf;
  appendRecord(buf, -1, IN_Q_OVERFLOW, 0, "");
  EXPECT_TRUE(tree->Feed(buf));
  EXPECT_EQ(tree->TakeBatch(), Events{ev(op::Hint, "", true)});
  // The watched folder, a and a/missed. The new folder was found by looking at the disk again; it
  // is covered by the hint and gets no create of its own.
  EXPECT_EQ(tree->Watches(), 3u);
}

TEST(FileWatcherDecodeTest, RenameHalvesPairAcrossReads) {
  testing::TempDir dir;
  ASSERT_OK_AND_ASSIGN(auto tree, detail::InotifyTree::Open(base::Context::Background(), dir.Path(),
                                                            ignoreBuildTrees, {}));
  auto& t = *tree;
  const int root = t.RootWd();
  // Each call stands for one read from the kernel, with all records on the watched folder. The
  // files need not exist, since only the decoding is under test.
  auto feed = [&](std::initializer_list<std::tuple<uint32_t, uint32_t, std::string_view>> records) {
    std::vector<std::byte> buf;
    for (const auto& [mask, cookie, name] : records) appendRecord(buf, root, mask, cookie, name);
    t.Feed(buf);
  };

  feed({{IN_MOVED_FROM, 7, "a.txt"}});
  // The first half stays out of the batch: whether it is a rename or a remove is not known until
  // the next record or Settle.
  EXPECT_TRUE(t.MoveHeld());
  EXPECT_TRUE(t.BatchEmpty());
  feed({{IN_MOVED_TO, 7, "b.txt"}});
  EXPECT_EQ(t.TakeBatch(), Events{ev(op::Rename, "b.txt", false, "a.txt")});

  // A half whose partner does not come next left the tree.
  feed({{IN_MOVED_FROM, 8, "c.txt"}, {IN_CREATE, 0, "d.txt"}, {IN_MOVED_TO, 8, "late.txt"}});
  // The create of d.txt settles c.txt as removed, and that remove comes first. The late half has
  // the same cookie 8 but nothing left to pair with, so it counts as a create.
  EXPECT_EQ(t.TakeBatch(),
            (Events{ev(op::Remove, "c.txt"), ev(op::Create, "d.txt"), ev(op::Create, "late.txt")}));
  feed({{IN_MOVED_FROM, 9, "e.txt"}});
  // Settle ends the wait for a partner when no further record comes.
  t.Settle();
  EXPECT_FALSE(t.MoveHeld());
  EXPECT_EQ(t.TakeBatch(), Events{ev(op::Remove, "e.txt")});

  // An unknown descriptor (a watch already given up) is passed over.
  std::vector<std::byte> buf;
  appendRecord(buf, root + 1000, IN_CREATE, 0, "x");
  EXPECT_FALSE(t.Feed(buf));
  EXPECT_TRUE(t.BatchEmpty());
}

TEST(FileWatcherDecodeTest, TheSystemLimitIsReportedOnceAndWatchingGoesOn) {
  testing::TempDir dir;
  for (const char* folder : {"a", "b", "c"}) makeDirs(dir.Join(folder));
  testing::RecordingLogger log;
  int allowed = 2;
  detail::TreeOptions options;
  options.Logger = log.logger;
  // Stands in for the system call: the first two calls get real watches, later ones fail with
  // ENOSPC, as inotify_add_watch does at the user's watch limit. It refers to allowed, which must
  // outlive the tree.
  options.AddWatch = [&](int fd, const char* path, uint32_t mask) {
    if (allowed-- > 0) return ::inotify_add_watch(fd, path, mask);
    errno = ENOSPC;
    return -1;
  };
  ASSERT_OK_AND_ASSIGN(auto tree, detail::InotifyTree::Open(base::Context::Background(), dir.Path(),
                                                            ignoreBuildTrees, options));
  auto& t = *tree;
  EXPECT_EQ(t.Watches(), 2u);

  // Watching goes on with what it has: the new folder is reported, though
  // it gets no watch, and the limit is not reported again.
  makeDirs(dir.Join("d"));
  // Drain reads the real inotify descriptor, unlike Feed. The folder was made before the call, so
  // its event is already queued.
  auto drained = t.Drain();
  ASSERT_THAT(drained, IsOk());
  EXPECT_EQ(t.TakeBatch(), Events{ev(op::Create, "d", true)});
  EXPECT_EQ(t.Watches(), 2u);

  auto records = log.handler->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Level, logging::Level::Warn);
  EXPECT_NE(records[0].Message.find("fs.inotify.max_user_watches"), std::string::npos)
      << records[0].Message;
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "watches"), 2);
  // The limit is read from the machine running the test, so only its being positive can be
  // checked.
  EXPECT_GT(testing::AttrOf<int64_t>(records[0], "max_user_watches"), 0);
}

}  // namespace
}  // namespace larkspire::platform
