/*
 * Checks the conflict-marker scan first on bytes in memory, then through real files, and after
 * that the path rules that keep reads and deletions inside a work tree. The file tests share a
 * fixture whose repository state points at a temporary repository, with a second temporary folder
 * as the place a link may lead out to. Paths are refused at two stages: climbing by ".." is seen
 * in the text alone, while a linked folder shows up only once the path is resolved on disk.
 */
#include "service/core/conflict_guard.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "apperr/error.h"
#include "base/file.h"
#include "git/worktree_file.h"
#include "service/core/repo_state.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOkAndHolds;

TEST(ServiceConflictGuardTest, MarkerLineStartsWithSevenLessThanSigns) {
  struct Case {
    std::string name, bytes;
    bool want;
  } cases[] = {
      {"start marker with label", "a\n<<<<<<< HEAD\nb\n", true},
      {"bare marker at the end, no line feed", "a\n<<<<<<<", true},
      {"longer run", "<<<<<<<<<<\n", true},
      {"after a CRLF line", "a\r\n<<<<<<< ours\r\n", true},
      {"six only", "<<<<<<\n<\n", false},
      {"indented", " <<<<<<<\n", false},
      {"inside a line", "x <<<<<<< y\n", false},
      {"other markers", "=======\n>>>>>>> theirs\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ten '<' pass as well as seven, since the scan stops at the seventh and never looks at what
    // follows.
    EXPECT_EQ(bytesContainConflictMarker(c.bytes), c.want);
    // Fed in two pieces, cut at every place: the same answer.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // A new scan for each cut, because a found marker stays found. With "a\n<<<<<<<" cut at 5,
      // the first piece leaves a count of 3 and the second brings it to 7.
      conflictMarkerScan scan;
      scan.Feed(std::string_view(c.bytes).substr(0, cut));
      // The six-only case holds seven '<' in total, but the line feed sets the count back to 0, so
      // no cut may join them.
      EXPECT_EQ(scan.Feed(std::string_view(c.bytes).substr(cut)), c.want) << "cut at " << cut;
    }
  }
}

class ServiceConflictGuardFileTest : public ::testing::Test {
 protected:
  // The root is the one field the functions under test read from the state.
  ServiceConflictGuardFileTest() { st_.repo.Root = repo_.Root(); }

  testing::TempRepo repo_;
  testing::TempDir outside_;
  repoState st_;
};

TEST_F(ServiceConflictGuardFileTest, FilesAreStreamedAndOnlyRegularFilesRead) {
  // A marker that straddles the reader's 64 KiB pieces, far into a file.
  std::string big(3 * 65536 - 3, 'a');
  for (size_t i = 99; i < big.size(); i += 100) big[i] = '\n';
  // The loop's last line feed falls at 196599, so without this one the marker would follow five
  // 'a's and not start a line.
  big[big.size() - 1] = '\n';
  // The marker starts at 196605: three '<' end the third piece at 196608 and four open the next.
  repo_.Write("big.txt", big + "<<<<<<< HEAD\nx\n");
  repo_.Write("clean.txt", std::string(200000, 'x') + "\n<<<<<< six\n");
  repo_.Write("marked.txt", "<<<<<<< ours\n");
  // The target does hold a marker, so false here proves that the link was refused.
  ASSERT_EQ(::symlink(repo_.Path("marked.txt").c_str(), repo_.Path("link.txt").c_str()), 0);
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(repo_.Path("fifo").c_str(), 0600), 0);
  ::mkdir(repo_.Path("dir").c_str(), 0755);

  struct Case {
    std::string name, rel;
    bool want;
  } cases[] = {
      {"marker across pieces", "big.txt", true},
      {"no marker line", "clean.txt", false},
      {"marker", "marked.txt", true},
      {"a link is not followed", "link.txt", false},
      {"a FIFO is not read (and does not block)", "fifo", false},
      {"a folder", "dir", false},
      {"missing", "nope.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileHasConflictMarkers(repo_.Path(c.rel)), c.want);
    // A file that cannot be read is a successful false here; an error is kept for paths that
    // escape by text.
    EXPECT_THAT(worktreeHasConflictMarkers(st_, c.rel), IsOkAndHolds(c.want));
  }
}

TEST_F(ServiceConflictGuardFileTest, WorktreeReadsNeverLeaveTheTree) {
  ASSERT_FALSE(base::WriteFileAtomic(outside_.Join("secret.txt"), "<<<<<<< x\n", 0644));
  // "out/secret.txt" passes the text check of confinePath and is stopped when its folder is
  // resolved.
  ASSERT_EQ(::symlink(outside_.Path().c_str(), repo_.Path("out").c_str()), 0);

  // The marker test cannot see the file behind a linked folder.
  ASSERT_OK_AND_ASSIGN(auto markers, worktreeHasConflictMarkers(st_, "out/secret.txt"));
  EXPECT_FALSE(markers);
  std::string seen;
  auto err = streamWorktreeFile(repo_.Root(), "out/secret.txt", [&](std::string_view piece) {
    seen.append(piece);
    return true;
  });
  EXPECT_EQ(err, git::PathEscapesWorktree);
  // The refusal comes before the first piece is handed over.
  EXPECT_EQ(seen, "");

  // A path that climbs out by text is refused with a coded error.
  auto climbed = worktreeHasConflictMarkers(st_, "../x");
  ASSERT_FALSE(climbed);
  EXPECT_EQ(apperr::CodeOf(climbed.error()), apperr::codes::Validation);
}

TEST_F(ServiceConflictGuardFileTest, RemovalsNeverLeaveTheTree) {
  const std::string secret = outside_.Join("secret.txt");
  ASSERT_FALSE(base::WriteFileAtomic(secret, "keep\n", 0644));
  ASSERT_EQ(::symlink(outside_.Path().c_str(), repo_.Path("out").c_str()), 0);
  ASSERT_EQ(::symlink(secret.c_str(), repo_.Path("link.txt").c_str()), 0);
  ::mkdir(repo_.Path("dir").c_str(), 0755);
  auto exists = [](const std::string& path) {
    // lstat looks at the link itself; stat would report a link left behind as gone once its target
    // was deleted.
    struct stat sb;
    return ::lstat(path.c_str(), &sb) == 0;
  };

  // Through a linked folder, or by text: refused.
  EXPECT_EQ(removeWorktreeFile(repo_.Root(), "out/secret.txt"), git::PathEscapesWorktree);
  // Removal does not go through confinePath, so climbing by text gives the Git layer's error, not
  // the validation one.
  EXPECT_EQ(removeWorktreeFile(repo_.Root(), "../x"), git::PathEscapesWorktree);
  // A link goes, its target stays.
  ASSERT_FALSE(removeWorktreeFile(repo_.Root(), "link.txt"));
  EXPECT_FALSE(exists(repo_.Path("link.txt")));
  EXPECT_TRUE(exists(secret));
  // A folder is not a file.
  EXPECT_TRUE(removeWorktreeFile(repo_.Root(), "dir"));
  EXPECT_TRUE(exists(repo_.Path("dir")));
  auto missing = base::As<base::SystemFailure>(removeWorktreeFile(repo_.Root(), "nope.txt"));
  ASSERT_TRUE(missing);
  // Callers can tell a missing file from a refusal, as ENOENT passes through untranslated.
  EXPECT_EQ(missing->errnum(), ENOENT);
}

// None of these files exist: the path is joined and cleaned as text, so "a/../../x" is refused
// without a folder "a".
TEST_F(ServiceConflictGuardFileTest, WorktreePathConfinesToTheRoot) {
  const std::string root = repo_.Root();
  struct Case {
    std::string name, path, want, msg;
  } cases[] = {
      {"plain", "src/a.txt", root + "/src/a.txt", ""},
      {"blanks are part of the name", "  src/a.txt\t", root + "/  src/a.txt\t", ""},
      {"absolute is below the root", "/src/a.txt", root + "/src/a.txt", ""},
      {"dot-dot inside", "a/../b.txt", root + "/b.txt", ""},
      {"dot is the root", ".", root, ""},
      {"empty", "", "", "missing path"},
      {"a blank name", " \t ", root + "/ \t ", ""},
      {"climbs out", "../x", "", "path escapes the repository"},
      {"climbs out deeper", "a/../../x", "", "path escapes the repository"},
      {"dot-dot alone", "..", "", "path escapes the repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = worktreePath(st_, c.path);
    // An empty msg marks a case that must succeed.
    if (c.msg.empty()) {
      EXPECT_THAT(got, IsOkAndHolds(c.want));
      continue;
    }
    ASSERT_FALSE(got);
    auto e = apperr::AsError(got.error());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Code, apperr::codes::Validation);
    EXPECT_EQ(e->Op, "git.path");
    EXPECT_EQ(e->Msg, c.msg);
  }
}

}  // namespace
}  // namespace larkspire::service
