/*
 * Tests how Git LFS pointers are recognised, how tracked patterns are parsed and changed, how LFS
 * health is reported and how objects are pulled. The first two tests call free functions on fixed
 * text. The rest go through git_ against real temporary repositories, and those that use id_ write
 * or commit their files first and then call open(). Health and pull are checked by their results
 * and, where LFS must stay untouched, by the length of the command log before and after the call.
 */
#include "service/admin/lfs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using ::testing::IsEmpty;
using testing::IsOk;

// This line is 42 characters long. The tests cut it to 41, which drops only the final "1", to get
// text that is almost a pointer.
constexpr std::string_view kVersionLine = "version https://git-lfs.github.com/spec/v1";

// A valid pointer text for an object named by n.
std::string pointer(int n) {
  // Room for 64 hex digits, the length of a SHA-256 in hex, and the closing NUL. The digits are
  // just n padded with zeros, so different n give different object ids: pointer(1) has an oid
  // ending in 1 and size 11.
  char oid[65];
  std::snprintf(oid, sizeof oid, "%064x", n);
  return std::string(kVersionLine) + "\noid sha256:" + oid + "\nsize " + std::to_string(n + 10) +
         "\n";
}

// The version line alone is enough, without oid or size, and white space before it is skipped. The
// line must be complete, and v2 does not match.
TEST(LFSPointer, RecognisesTheVersionLineAfterWhiteSpace) {
  struct Case {
    std::string content;
    bool want;
  } cases[] = {
      {pointer(1), true},
      {"\n\n  " + pointer(1), true},
      {std::string(kVersionLine), true},
      {std::string(kVersionLine.substr(0, 41)), false},
      {"real downloaded content\n", false},
      {"", false},
      {"version https://git-lfs.github.com/spec/v2\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLFSPointer(c.content), c.want) << c.content;
}

// The excluded section adds nothing, CRLF line ends are accepted, and a pattern listed twice is
// returned once. The third case has no heading at all and its indented lines still count as
// patterns.
TEST(LFSPatterns, ParsesTrackedPatternsOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"Listing tracked patterns\n"
       "    *.psd (.gitattributes)\n"
       "    assets/*.bin (assets/.gitattributes)\n"
       "Listing excluded patterns\n"
       "    *.txt (.gitattributes)\n",
       {"*.psd", "assets/*.bin"}},
      {"Listing tracked patterns\r\n    *.psd (.gitattributes)\r\n\r\n    *.psd "
       "(.gitattributes)\r\n",
       {"*.psd"}},
      // Only the last " (" starts the source; one at the very start is text.
      {"    shot (1).png (.gitattributes)\n    (x)\n", {"shot (1).png", "(x)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLFSPatterns(c.text), c.want) << c.text;
}

class LFSServiceTest : public ServiceRepoFixture {
 protected:
  // The commands the service ran on the open repository so far.
  size_t commands() {
    auto log = git_->Output(ctx_, id_, 0);
    EXPECT_THAT(log, IsOk());
    return log ? log->size() : 0;
  }
};

// PATH without git-lfs: git itself is found at its fixed place.
class WithoutGitLFS {
 public:
  // empty_ must stay declared before path_, because members are built in declaration order and
  // path_ takes its value from the finished folder.
  WithoutGitLFS() : path_("PATH", empty_.Path().c_str()) {}

 private:
  testing::TempDir empty_;
  testing::ScopedEnv path_;
};

// The repository does not exist, so getting "invalid pattern" rather than a repository error
// proves that the pattern is checked first. Untracking reports the same operation name as
// tracking.
TEST_F(LFSServiceTest, PatternsAreRefusedBeforeTheRepositoryIsLookedUp) {
  const std::string longest(512, 'a');
  // 513 characters is one over the limit, and " --help" becomes option-like once trimmed. The NUL
  // case passes its length, since a plain literal would end at "a". A tab inside a pattern would
  // let the text after it be read as an attribute in .gitattributes.
  for (const std::string& bad : {std::string("   "), std::string(513, 'a'), std::string("-x"),
                                 std::string(" --help"), std::string("a\nb"), std::string("a\rb"),
                                 std::string("a\0b", 3), std::string("*.t\tdiff=evil")}) {
    EXPECT_THAT(git_->TrackLFS(ctx_, "/no/such/repo", bad),
                HasCode("validation", "git.lfs.track", "invalid pattern"))
        << bad;
    EXPECT_THAT(git_->UntrackLFS(ctx_, "/no/such/repo", bad),
                HasCode("validation", "git.lfs.track", "invalid pattern"))
        << bad;
  }
  // The blanks make this 516 characters, yet it passes: the limit of 512 applies after trimming.
  EXPECT_THAT(validateLFSPattern("  " + longest + "  "), IsOk());
  EXPECT_EQ(*validateLFSPattern(" *.psd\t"), "*.psd");
}

// The second pattern holds a space and brackets, so it has to survive the trip through
// .gitattributes and still be listed as one pattern. Removing the first must leave it in place.
TEST_F(LFSServiceTest, TrackListAndUntrackPatterns) {
  open();
  EXPECT_THAT(git_->LFSPatterns(ctx_, id_), ::testing::Optional(IsEmpty()));
  ASSERT_THAT(git_->TrackLFS(ctx_, id_, "  *.psd "), IsOk());
  ASSERT_THAT(git_->TrackLFS(ctx_, id_, "art/my file[1].bin"), IsOk());
  EXPECT_THAT(repo_.Read(".gitattributes"),
              ::testing::HasSubstr("*.psd filter=lfs diff=lfs merge=lfs -text"));
  auto patterns = git_->LFSPatterns(ctx_, id_);
  ASSERT_THAT(patterns, IsOk());
  ASSERT_EQ(patterns->size(), 2u);
  EXPECT_EQ((*patterns)[0], "*.psd");

  ASSERT_THAT(git_->UntrackLFS(ctx_, id_, "*.psd"), IsOk());
  patterns = git_->LFSPatterns(ctx_, id_);
  ASSERT_THAT(patterns, IsOk());
  EXPECT_EQ(patterns->size(), 1u);
  EXPECT_THAT(repo_.Read(".gitattributes"), ::testing::Not(::testing::HasSubstr("*.psd")));
}

// Use is judged loosely from the text: case does not matter, a commented-out line counts,
// merge=lfs alone counts, and so does an empty .lfsconfig. When LFS is not in use, Installed is
// reported as false whether or not git-lfs is present, so the true rows need git-lfs on the
// machine.
TEST_F(LFSServiceTest, HealthReadsAttributesAndLFSConfig) {
  struct Case {
    std::string file;
    std::string content;
    model::LFSHealth want;
  } cases[] = {
      {"", "", {false, false, 0}},
      {".gitattributes", "*.txt text\n", {false, false, 0}},
      {".gitattributes", "*.PSD FILTER=LFS\n", {true, true, 0}},
      {".gitattributes", "# *.psd filter=lfs\n", {true, true, 0}},
      {".gitattributes", "*.psd merge=lfs\n", {true, true, 0}},
      {".lfsconfig", "", {true, true, 0}},
  };
  for (const Case& c : cases) {
    // A new repository for each case keeps one case's files from counting in the next.
    testing::TempRepo repo;
    if (!c.file.empty()) repo.Write(c.file, c.content);
    auto opened = git_->Open(ctx_, repo.Root());
    ASSERT_THAT(opened, IsOk());
    const size_t before = git_->Output(ctx_, opened->ID, 0)->size();
    auto health = git_->LFSHealth(ctx_, opened->ID);
    ASSERT_THAT(health, IsOk());
    EXPECT_EQ(health->Used, c.want.Used) << c.file << ": " << c.content;
    EXPECT_EQ(health->Installed, c.want.Installed) << c.file << ": " << c.content;
    EXPECT_EQ(health->Pending, c.want.Pending) << c.file << ": " << c.content;
    if (!c.want.Used) {
      // Without LFS in use, git-lfs is not even asked.
      EXPECT_EQ(git_->Output(ctx_, opened->ID, 0)->size(), before);
    }
  }
  EXPECT_THAT(git_->LFSHealth(ctx_, "/no/such/repo"), HasCode("git_not_repo"));
}

// With 250 pointers in the work tree the count stops at 200, so Pending is a lower bound for large
// repositories.
TEST_F(LFSServiceTest, HealthCountsWorkTreePointersAmongTheFirst200) {
  repo_.Write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
  // Committed as pointer texts (no clean filter is configured), so git-lfs
  // lists every one of them.
  for (int i = 0; i < 250; ++i) repo_.Write("p" + std::to_string(1000 + i) + ".bin", pointer(i));
  repo_.Commit("pointers");
  open();
  EXPECT_EQ(git_->LFSHealth(ctx_, id_)->Pending, 200);
}

TEST_F(LFSServiceTest, HealthTellsPointersFromContent) {
  repo_.Write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
  for (const char* name : {"blank.bin", "cut.bin", "got.bin", "link.bin", "fifo.bin", "kept.bin"}) {
    // The first letters differ, so each file gets its own object id, for example 98 for
    // "blank.bin".
    repo_.Write(name, pointer(static_cast<int>(name[0])));
  }
  // All six files are committed as pointers before some are replaced, so git-lfs knows every path
  // and only the work tree decides which are pending.
  repo_.Commit("pointers");
  repo_.Write("blank.bin", "\n\n\t" + pointer('b'));
  repo_.Write("cut.bin", std::string(kVersionLine.substr(0, 41)));
  repo_.Write("got.bin", "the downloaded content\n");
  // A link to a pointer is not followed.
  testing::TempRepo scratch;
  scratch.Write("p.bin", pointer(7));
  // symlink and mkfifo fail when the name exists, so the committed file has to go first.
  ASSERT_EQ(::unlink(repo_.Path("link.bin").c_str()), 0);
  ASSERT_EQ(::symlink(scratch.Path("p.bin").c_str(), repo_.Path("link.bin").c_str()), 0);
  // A FIFO is refused, not waited on.
  ASSERT_EQ(::unlink(repo_.Path("fifo.bin").c_str()), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo(repo_.Path("fifo.bin").c_str(), 0600), 0);
  open();
  auto health = git_->LFSHealth(ctx_, id_);
  ASSERT_THAT(health, IsOk());
  EXPECT_EQ(health->Pending, 2);  // blank.bin and kept.bin
}

TEST_F(LFSServiceTest, WithoutGitLFS) {
  repo_.Write(".gitattributes", "*.bin filter=lfs\n");
  open();
  // PATH changes only after open(), and stays changed until this object goes out of scope at the
  // end of the test.
  WithoutGitLFS missing;
  auto health = git_->LFSHealth(ctx_, id_);
  ASSERT_THAT(health, IsOk());
  // Used comes from the repository's files, so it stays true without the tool. Only Installed and
  // Pending depend on git-lfs.
  EXPECT_TRUE(health->Used);
  EXPECT_FALSE(health->Installed);
  EXPECT_EQ(health->Pending, 0);
  EXPECT_THAT(git_->LFSPull(ctx_, id_),
              HasCode("git_lfs", "git.lfs.pull", "git-lfs is not installed"));
  EXPECT_THAT(git_->LFSPatterns(ctx_, id_),
              HasCode("git_lfs", "git.lfs.track", "git-lfs is not installed"));
  EXPECT_THAT(git_->TrackLFS(ctx_, id_, "*.psd"),
              HasCode("git_lfs", "git.lfs.track", "git-lfs is not installed"));
  EXPECT_THAT(git_->UntrackLFS(ctx_, id_, "*.psd"),
              HasCode("git_lfs", "git.lfs.track", "git-lfs is not installed"));
}

// A folder without Git can be opened too. Pulling there succeeds, and the unchanged log length
// shows that no command was run.
TEST_F(LFSServiceTest, PullInAFolderWithoutGitDoesNothing) {
  testing::TempDir plain;
  auto opened = git_->Open(ctx_, plain.Path());
  ASSERT_THAT(opened, IsOk());
  const size_t before = git_->Output(ctx_, opened->ID, 0)->size();
  EXPECT_THAT(git_->LFSPull(ctx_, opened->ID), IsOk());
  EXPECT_EQ(git_->Output(ctx_, opened->ID, 0)->size(), before);
}

TEST_F(LFSServiceTest, PullDownloadsWhatAClonePointsTo) {
  // A repository with one LFS file pushed to a local bare remote; git-lfs
  // stores the object in the remote's own folder.
  testing::TempRepo bare(/*bare=*/true);
  // Sets the LFS filters in this repository's own configuration, so the commit below stores a
  // pointer instead of the content.
  repo_.Git({"lfs", "install", "--local"});
  // Tracking comes before the commit, because the filter applies only to paths that .gitattributes
  // already names when they are added.
  repo_.Git({"lfs", "track", "*.bin"});
  repo_.Write("model.bin", "the real model\n");
  repo_.Commit("model");
  repo_.Git({"remote", "add", "origin", bare.Root()});
  repo_.Git({"push", "-q", "origin", "main"});

  // Without the filters configured the clone keeps the pointer.
  testing::TempDir clones;
  const std::string dest = clones.Join("clone");
  ASSERT_EQ(testing::RunGit(clones.Path(), {"clone", "-q", bare.Root(), dest}).ExitStatus, 0);
  // git show prints the blob as committed, so this checks that the filter ran at commit time,
  // whatever the clone's work tree holds.
  ASSERT_TRUE(isLFSPointer(testing::RunGit(dest, {"show", "HEAD:model.bin"}).Stdout));
  // Done after the checkout, so model.bin is still a pointer when the health is first read.
  ASSERT_EQ(testing::RunGit(dest, {"lfs", "install", "--local"}).ExitStatus, 0);

  auto opened = git_->Open(ctx_, dest);
  ASSERT_THAT(opened, IsOk());
  auto before = git_->LFSHealth(ctx_, opened->ID);
  ASSERT_THAT(before, IsOk());
  EXPECT_EQ(before->Pending, 1);

  ASSERT_THAT(git_->LFSPull(ctx_, opened->ID), IsOk());
  auto after = git_->LFSHealth(ctx_, opened->ID);
  ASSERT_THAT(after, IsOk());
  EXPECT_EQ(after->Pending, 0);
  std::ifstream pulled(dest + "/model.bin");
  // The empty braces stand for the end-of-stream iterator, so the whole file is compared.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pulled), {}), "the real model\n");
}

}  // namespace
}  // namespace larkspire::service
