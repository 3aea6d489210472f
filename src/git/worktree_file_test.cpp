/*
 * Checks ReadWorktreeFile and ReadWorktreeHead against a real folder tree holding plain files,
 * links, a linked folder that leads outside and a FIFO. The fixture builds that tree anew for each
 * test. A table then runs one path per case through ReadWorktreeFile and compares either the whole
 * record or the exact error. The remaining tests vary what the table keeps fixed: how the root is
 * spelled or reached, and reading only the start of a file.
 */
#include "git/worktree_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "base/file.h"
#include "base/strings.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Cases name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOk;

// Creates missing parent folders too, so callers need no mkdir of their own. A failed assertion
// returns from this helper only; the calling test goes on.
void plantFile(const std::string& path, std::string_view content, mode_t mode = 0644) {
  ASSERT_FALSE(base::MkdirAll(base::DirName(path), 0755));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out) << "cannot write " << path;
  }
  // Set explicitly because the stream creates files without execute bits and subject to the umask,
  // while the Executable checks need the exact mode.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The target is stored as given: a relative one is resolved from the folder holding the link, and
// the readers must return this very text.
void link(const std::string& target, const std::string& at) {
  ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

// A work tree "tree" beside a folder "outside" that it must never reach.
class GitWorktreeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.Join("tree");
    outside = dir.Join("outside");
    // Planting the files also creates both folders, so this has to come before the links and the
    // FIFO.
    plantFile(outside + "/secret", "outside secret\n");
    plantFile(root + "/plain.txt", "hello\n");
    plantFile(root + "/run.sh", "#!/bin/sh\n", 0755);
    plantFile(root + "/sub/inner.txt", "inner\n");
    // Exactly 16 bytes, so that a cap of 16 passes and one of 15 fails.
    plantFile(root + "/exact", std::string(16, 'x'));
    link("plain.txt", root + "/to-plain");
    link(outside + "/secret", root + "/to-secret");
    link(outside, root + "/out-dir");
    link("sub", root + "/in-dir");
    // Nothing ever writes to this FIFO, so a reader that opened it in blocking mode would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
  }

  testing::TempDir dir;
  std::string root;
  std::string outside;
};

struct ReadCase {
  std::string name;
  std::string rel;
  // Larger than the planted contents, so the cap matters only in cases that set it.
  int64_t max = 1024;
  // Exactly one of these is set: the file read, or the error expected.
  std::optional<WorktreeFile> want;
  base::Err wantErr;
  int wantErrno = 0;  // a system error with this errno instead
};

TEST_F(GitWorktreeFileTest, Table) {
  auto file = [](std::string bytes, bool exec = false) {
    WorktreeFile f;
    // Taken before the move below, after which the length of bytes can no longer be relied on.
    f.Size = static_cast<int64_t>(bytes.size());
    f.Bytes = std::move(bytes);
    f.Executable = exec;
    return f;
  };
  auto linkTo = [](std::string target) {
    WorktreeFile f;
    f.Size = static_cast<int64_t>(target.size());
    f.Bytes = std::move(target);
    f.Link = true;
    return f;
  };
  // Some rows depend on exact lengths. The NUL row passes 11 because "plain.txt" has 9 bytes,
  // followed by the NUL and the x; without the length the string would end at the NUL and name a
  // valid file. The link target "plain.txt" is also 9 bytes, so a cap of 8 refuses it. An absolute
  // rel is joined below the root, so the outside path becomes a missing entry inside the tree and
  // gives ENOENT, not an escape.
  const std::vector<ReadCase> cases = {
      {.name = "plain", .rel = "plain.txt", .want = file("hello\n")},
      {.name = "executable", .rel = "run.sh", .want = file("#!/bin/sh\n", true)},
      {.name = "in a folder", .rel = "sub/inner.txt", .want = file("inner\n")},
      {.name = "unclean but inside", .rel = "./sub/../plain.txt", .want = file("hello\n")},
      {.name = "absolute rel stays below the root", .rel = "/plain.txt", .want = file("hello\n")},
      {.name = "absolute rel never reaches the outside",
       .rel = outside + "/secret",
       .wantErrno = ENOENT},
      {.name = "link inside is a link", .rel = "to-plain", .want = linkTo("plain.txt")},
      {.name = "link to outside is a link, never read",
       .rel = "to-secret",
       .want = linkTo(outside + "/secret")},
      {.name = "linked folder inside is followed",
       .rel = "in-dir/inner.txt",
       .want = file("inner\n")},
      {.name = "linked folder leading outside",
       .rel = "out-dir/secret",
       .wantErr = PathEscapesWorktree},
      {.name = "dot-dot climbs out", .rel = "../outside/secret", .wantErr = PathEscapesWorktree},
      {.name = "dot-dot inside a path climbs out",
       .rel = "sub/../../outside/secret",
       .wantErr = PathEscapesWorktree},
      {.name = "NUL in the path",
       .rel = std::string("plain.txt\0x", 11),
       .wantErr = PathEscapesWorktree},
      {.name = "dot is the root", .rel = ".", .wantErr = PathIsDirectory},
      {.name = "empty is the root", .rel = "", .wantErr = PathIsDirectory},
      {.name = "folder", .rel = "sub", .wantErr = PathIsDirectory},
      {.name = "linked folder is a link", .rel = "in-dir", .want = linkTo("sub")},
      {.name = "FIFO", .rel = "pipe", .wantErr = NotARegularFile},
      {.name = "missing", .rel = "nope.txt", .wantErrno = ENOENT},
      {.name = "missing folder", .rel = "nope/x", .wantErrno = ENOENT},
      {.name = "size at the cap", .rel = "exact", .max = 16, .want = file(std::string(16, 'x'))},
      {.name = "size above the cap", .rel = "exact", .max = 15, .wantErr = FileTooLarge},
      {.name = "link target above the cap", .rel = "to-plain", .max = 8, .wantErr = FileTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ReadWorktreeFile(root, c.rel, c.max);
    if (c.want) {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(got->Bytes, c.want->Bytes);
      EXPECT_EQ(got->Link, c.want->Link);
      EXPECT_EQ(got->Executable, c.want->Executable);
      EXPECT_EQ(got->Size, c.want->Size);
      continue;
    }
    // The message is evaluated only when the assertion fails, which is when got does hold a file.
    ASSERT_FALSE(got) << "read " << base::Quote(got->Bytes);
    if (c.wantErr) {
      EXPECT_EQ(got.error(), c.wantErr) << got.error().what();
    } else {
      // System errors are made afresh for each failure, so they are matched by errno and not by
      // identity.
      auto sys = base::As<base::SystemFailure>(got.error());
      ASSERT_TRUE(sys) << got.error().what();
      EXPECT_EQ(sys->errnum(), c.wantErrno) << got.error().what();
    }
  }
}

TEST_F(GitWorktreeFileTest, RootGivenUnclean) {
  // The root is cleaned before rel is cut off behind it; with the raw length of "//./" counted in,
  // the cut would fall in the wrong place.
  ASSERT_OK_AND_ASSIGN(auto got, ReadWorktreeFile(root + "//./", "sub/inner.txt", 64));
  EXPECT_EQ(got.Bytes, "inner\n");
  // An empty root is refused before any path is formed from it.
  EXPECT_FALSE(ReadWorktreeFile("", "plain.txt", 64));
}

TEST_F(GitWorktreeFileTest, RootThroughALink) {
  // A root reached through a link reads the same files and refuses the same
  // escapes.
  std::string alias = dir.Join("alias");
  // A link in the root itself is followed, unlike one that is the last element of rel.
  link(root, alias);
  ASSERT_OK_AND_ASSIGN(auto got, ReadWorktreeFile(alias, "plain.txt", 64));
  EXPECT_EQ(got.Bytes, "hello\n");
  auto escaped = ReadWorktreeFile(alias, "out-dir/secret", 64);
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error(), PathEscapesWorktree);
}

TEST_F(GitWorktreeFileTest, HeadReadsTheStartOfAnyFile) {
  // The same cap makes ReadWorktreeFile fail with FileTooLarge; here it only shortens Bytes to 4,
  // while Size still tells the full 16.
  ASSERT_OK_AND_ASSIGN(auto got, ReadWorktreeHead(root, "exact", 4));
  EXPECT_EQ(got.Bytes, "xxxx");
  EXPECT_EQ(got.Size, 16);

  ASSERT_OK_AND_ASSIGN(auto whole, ReadWorktreeHead(root, "plain.txt", 256));
  EXPECT_EQ(whole.Bytes, "hello\n");

  // Both readers share one path check and one type check, so reading just the start loosens
  // neither refusal.
  auto pipe = ReadWorktreeHead(root, "pipe", 256);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), NotARegularFile);
  auto escaped = ReadWorktreeHead(root, "out-dir/secret", 256);
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error(), PathEscapesWorktree);
}

}  // namespace
}  // namespace larkspire::git
