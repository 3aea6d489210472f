// Copies, imports, moves and pasted files: free names, refusals, and what a
// batch leaves when it stops part-way.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "files/files_fixture.h"
#include "files/root.h"
#include "testing/matchers.h"

namespace larkspire::files {
namespace {

using ::larkspire::testing::IsOk;

using Paths = std::vector<std::string>;

// The cases share one root and run in order: the second expects "notes copy 2.txt" only because
// the first left "notes copy.txt" behind. The last one takes two equal names from different
// folders in a single batch.
TEST_F(FilesTest, CopyChoosesFreeNames) {
  write("notes.txt", "n");
  write(".env", "e");
  write("src/main.c", "int main;");
  write("x/a.txt", "xa");
  write("y/a.txt", "ya");
  mkdir("dest");
  const Root r = open();
  struct Case {
    Paths from;
    std::string dest;
    Paths want;
  } cases[] = {
      {{"notes.txt"}, "", {"notes copy.txt"}},
      {{"notes.txt"}, "", {"notes copy 2.txt"}},
      {{".env"}, ".", {".env copy"}},
      {{"src"}, "", {"src copy"}},
      {{"x/a.txt", "y/a.txt"}, "dest/", {"dest/a.txt", "dest/a copy.txt"}},
  };
  for (const Case& c : cases) {
    auto got = r.Copy(ctx_, c.from, c.dest);
    ASSERT_FALSE(got.Err) << got.Err.what();
    EXPECT_EQ(got.Paths, c.want);
  }
  EXPECT_EQ(read("src copy/main.c"), "int main;");
  EXPECT_EQ(read("dest/a.txt"), "xa");
  EXPECT_EQ(read("dest/a copy.txt"), "ya");
}

TEST_F(FilesTest, CopyKeepsLinksModesAndTimes) {
  // The umask belongs to the whole process, so the old value is kept and put back at the end.
  // Fixing it at 022 makes the modes below independent of the caller's setting.
  const mode_t mask = ::umask(022);
  write("tree/run.sh", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((root_ + "/tree/run.sh").c_str(), 0750), 0);
  link("../outside/secret", "tree/out");  // copied as a link, never read
  mkdir("tree/locked");
  write("tree/locked/in", "i");
  // A folder without write permission must still arrive with its content, so the copy cannot
  // simply create it as 0555 and then fill it. Both folders get 0755 back at the end, or an
  // ordinary user could not empty them.
  ASSERT_EQ(::chmod((root_ + "/tree/locked").c_str(), 0555), 0);
  // Access time first, then modification time; a value this far back cannot be mistaken for the
  // moment of the copy.
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes((root_ + "/tree/run.sh").c_str(), old), 0);
  const Root r = open();
  auto got = r.Copy(ctx_, {"tree"}, "");
  ASSERT_FALSE(got.Err) << got.Err.what();
  EXPECT_EQ(got.Paths, Paths{"tree copy"});

  struct stat st;
  ASSERT_EQ(::lstat((root_ + "/tree copy/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // The link text must be unchanged, even though it leads out of the root.
  EXPECT_EQ(std::filesystem::read_symlink(root_ + "/tree copy/out"), "../outside/secret");
  ASSERT_EQ(::lstat((root_ + "/tree copy/locked").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0555u);
  EXPECT_EQ(read("tree copy/locked/in"), "i");
  ::chmod((root_ + "/tree/locked").c_str(), 0755);
  ::chmod((root_ + "/tree copy/locked").c_str(), 0755);
  ::umask(mask);
}

TEST_F(FilesTest, CopyRefusesAFolderIntoItselfAndStopsAtAFailure) {
  write("dir/a", "a");
  mkdir("dir/sub");
  // Reaches dir/sub under a path that does not begin with "dir", so a comparison of path text
  // would miss it.
  link("dir/sub", "alias");
  write("ok.txt", "ok");
  const Root r = open();
  for (const char* into : {"dir", "dir/sub", "alias"}) {
    auto got = r.Copy(ctx_, {"dir"}, into);
    EXPECT_TRUE(FailsWith(got.Err, InvalidPath)) << into;
    EXPECT_TRUE(got.Paths.empty());
  }
  // Still only "a" and "sub": the refused copies left nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ + "/dir"), {}), 2);

  // The first item stays; the failing one (a FIFO inside) leaves nothing
  // half-made, and the rest is not tried.
  ASSERT_EQ(::mkfifo((root_ + "/dir/pipe").c_str(), 0644), 0);
  // Had the batch gone on after the failure, the repeated ok.txt would have become "ok copy
  // 2.txt", which is looked for below.
  auto partial = r.Copy(ctx_, {"ok.txt", "dir", "ok.txt"}, "");
  EXPECT_TRUE(FailsWith(partial.Err, InvalidPath));
  EXPECT_EQ(partial.Paths, Paths{"ok copy.txt"});
  EXPECT_FALSE(exists("dir copy"));
  EXPECT_FALSE(exists("ok copy 2.txt"));
  // An empty batch is refused, not treated as a success with nothing to do.
  EXPECT_TRUE(FailsWith(r.Copy(ctx_, {}, "").Err, InvalidPath));
}

TEST_F(FilesTest, ImportCopiesFromAnywhereOnce) {
  const std::string src = dir_.Join("import");
  plantAt(src + "/top.txt", "top");
  plantAt(src + "/inner/deep.txt", "deep");
  plantAt(src + "/.GIT/config", "never");
  ASSERT_EQ(::symlink("..", (src + "/inner/up").c_str()), 0);       // back to its parent
  ASSERT_EQ(::symlink("nowhere", (src + "/dangling").c_str()), 0);  // skipped
  // This link leads into the folder being written, so the import meets its own destination while
  // it reads.
  ASSERT_EQ(::symlink((root_ + "/dest").c_str(), (src + "/to-dest").c_str()), 0);
  write("dest/keep.txt", "k");
  const Root r = open();
  // The trailing slash must not cost the folder its name, and top.txt is imported twice, once
  // inside the folder and once by itself.
  auto got = r.Import(ctx_, {src + "/", src + "/top.txt"}, "dest");
  ASSERT_FALSE(got.Err) << got.Err.what();
  EXPECT_EQ(got.Paths, (Paths{"dest/import", "dest/top.txt"}));
  EXPECT_EQ(read("dest/import/inner/deep.txt"), "deep");
  EXPECT_EQ(read("dest/top.txt"), "top");
  EXPECT_FALSE(exists("dest/import/.GIT"));
  EXPECT_FALSE(exists("dest/import/dangling"));
  EXPECT_FALSE(exists("dest/import/inner/up"));  // its parent was read already
  // The link to the destination is read once, without the import itself.
  EXPECT_TRUE(exists("dest/import/to-dest/keep.txt"));
  EXPECT_FALSE(exists("dest/import/to-dest/import"));
  struct stat st;
  // lstat does not follow links, so this proves a real file was made.
  ASSERT_EQ(::lstat((root_ + "/dest/import/top.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  plantAt(dir_.Join("elsewhere/.git"), "x");
  EXPECT_TRUE(FailsWith(r.Import(ctx_, {dir_.Join("elsewhere/.git")}, "").Err, InsideGit));
  EXPECT_TRUE(FailsWith(r.Import(ctx_, {"relative/x"}, "").Err, InvalidPath));
  // The temporary folder holds the root and with it "dest", so this would import a folder into its
  // own descendant.
  EXPECT_TRUE(FailsWith(r.Import(ctx_, {dir_.Path()}, "dest").Err, InvalidPath));
}

// An absolute source below the root takes the copying way of Import, where a link stays a link; a
// source from elsewhere has its links read through. The name "a" is taken in the root, hence "a
// copy".
TEST_F(FilesTest, ImportFromTheWorkTreeKeepsLinks) {
  write("a/file", "f");
  link("file", "a/link");
  const Root r = open();
  auto got = r.Import(ctx_, {root_ + "/a"}, "");
  ASSERT_FALSE(got.Err) << got.Err.what();
  EXPECT_EQ(got.Paths, Paths{"a copy"});
  EXPECT_EQ(std::filesystem::read_symlink(root_ + "/a copy/link"), "file");
}

TEST_F(FilesTest, MoveChecksTheWholeBatchFirst) {
  write("a/x", "ax");
  write("b/x", "bx");
  write("b/y", "by");
  mkdir("c");
  write("c/taken", "t");
  write("taken", "t2");
  const Root r = open();
  // Each batch breaks a different rule: two items with one name, an item already in the
  // destination, a name taken there, and a folder moved into itself. In the last three b/y is
  // valid and comes first, so it would be gone if moving began before all checks were done.
  EXPECT_TRUE(FailsWith(r.Move(ctx_, {"a/x", "b/x"}, "c").Err, Exists));
  EXPECT_TRUE(FailsWith(r.Move(ctx_, {"b/y", "c/taken"}, "c").Err, Exists));
  EXPECT_TRUE(FailsWith(r.Move(ctx_, {"b/y", "taken"}, "c").Err, Exists));
  EXPECT_TRUE(FailsWith(r.Move(ctx_, {"b/y", "a"}, "a").Err, InvalidPath));
  EXPECT_TRUE(exists("a/x") && exists("b/x") && exists("b/y"));

  // The slash after "c" is cleaned away and does not show up in the returned paths.
  auto got = r.Move(ctx_, {"a/x", "b/y"}, "c/");
  ASSERT_FALSE(got.Err) << got.Err.what();
  EXPECT_EQ(got.Paths, (Paths{"c/x", "c/y"}));
  EXPECT_EQ(read("c/x"), "ax");
  EXPECT_FALSE(exists("a/x") || exists("b/y"));
}

TEST_F(FilesTest, WriteFilePlacesPastedBytes) {
  mkdir("img");
  const Root r = open();
  auto first = r.WriteFile(ctx_, "img", "pasted.png", "png");
  auto second = r.WriteFile(ctx_, "img", "pasted.png", "png2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, "img/pasted.png");
  EXPECT_EQ(*second, "img/pasted copy.png");
  EXPECT_EQ(read("img/pasted copy.png"), "png2");

  // The bound itself is allowed and one byte more is not, which pins the comparison in WriteFile.
  const std::string full(kMaxPasteBytes, 'x');
  auto exact = r.WriteFile(ctx_, "", "full.bin", full);
  ASSERT_THAT(exact, IsOk());
  EXPECT_EQ(std::filesystem::file_size(root_ + "/full.bin"), full.size());
  EXPECT_TRUE(FailsWith(r.WriteFile(ctx_, "", "big.bin", full + "x"), PayloadTooLarge));
  // The single blank is trimmed to an empty name and fails like "".
  for (const char* bad : {"a/b", "a\\b", " ", "..", ""}) {
    EXPECT_TRUE(FailsWith(r.WriteFile(ctx_, "", bad, "x"), InvalidPath)) << bad;
  }
  EXPECT_TRUE(FailsWith(r.WriteFile(ctx_, "", " .GIT ", "x"), InsideGit));
  // A missing folder gives NotFound, unlike the bad names above.
  EXPECT_TRUE(FailsWith(r.WriteFile(ctx_, "nope", "a.txt", "x"), NotFound));
}

}  // namespace
}  // namespace larkspire::files
