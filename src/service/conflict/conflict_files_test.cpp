/*
 * Exercises the conflict operations of the service against real temporary repositories in which a
 * merge has stopped. A test builds the conflict, opens the repository to get an id, calls the
 * service, and then compares the returned value with the bytes in the work tree and with the index
 * as Git itself reports it. Block IDs read by ConflictBlocks are what the choice and result calls
 * take, so blocks are read before they are replaced. Resolving uses the conflict up, so a case
 * that needs it again merges again or starts from a new repository.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;
using testing::Trimmed;

// Brings a merge of topic into main to a stop on f.txt (the state is reset
// first, so a case can be merged again).
void remerge(const testing::TempRepo& repo) {
  // A merge that was resolved but not committed is still in progress, and Git refuses to start
  // another on top of it. The hard reset ends it and restores f.txt to main's version.
  testing::RunGit(repo.Root(), {"reset", "-q", "--hard"});
  // Git exits with 1 when a merge stops on conflicts, so here that status is the wanted outcome
  // and 0 would mean there is nothing to test.
  auto merge = testing::RunGit(repo.Root(), {"merge", "-q", "topic"});
  ASSERT_EQ(merge.ExitStatus, 1) << merge.Stdout << merge.Stderr;
}

// A repository whose merge stops on f.txt: base on main, theirs on topic,
// ours on main, in the conflict style given.
void makeConflict(const testing::TempRepo& repo, const std::string& style, const std::string& base,
                  const std::string& ours, const std::string& theirs, bool executable = false) {
  // Set before the merge, because Git reads the style at the moment it writes the markers into the
  // file.
  repo.Git({"config", "merge.conflictStyle", style});
  repo.Write("f.txt", base);
  if (executable) {
    // Done before the base commit, so the executable bit is recorded there and both branches
    // inherit it.
    ASSERT_EQ(::chmod(repo.Path("f.txt").c_str(), 0755), 0);
  }
  // The order of commits decides the sides: topic forks from base and gets theirs, then main is
  // checked out again and gets ours, so main is HEAD when the merge runs.
  repo.Commit("base");
  repo.Git({"checkout", "-q", "-b", "topic"});
  repo.CommitFile("f.txt", theirs, "theirs");
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile("f.txt", ours, "ours");
  remerge(repo);
}

// Reads a file by its full path, for files outside the repository. A file that cannot be opened
// reads as an empty string, which a comparison with expected content then shows.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ConflictFilesTest : public ServiceRepoFixture {
 protected:
  // Opens the repository in the service and returns the id the other calls need. A failure is
  // recorded without stopping the test, and the id is then empty.
  std::string openRepo(const testing::TempRepo& repo) {
    auto r = git_->Open(ctx_, repo.Root());
    EXPECT_THAT(r, IsOk());
    return r ? r->ID : "";
  }

  // Gives each block of f.txt the same choice, keyed by block ID. When the blocks cannot be read
  // the map stays empty, and ApplyConflictChoices refuses an empty map, so the caller's own check
  // fails too.
  std::map<std::string, std::string> every(const std::string& id, const std::string& choice) {
    auto blocks = git_->ConflictBlocks(ctx_, id, "f.txt");
    EXPECT_THAT(blocks, IsOk());
    std::map<std::string, std::string> choices;
    if (blocks) {
      for (const auto& b : *blocks) choices[b.ID] = choice;
    }
    return choices;
  }
};

// One merge to run: the conflict style, the three versions of f.txt, and the number of blocks Git
// is expected to write for them.
struct FileCase {
  std::string name, style, base, ours, theirs;
  size_t blocks;
};

// The side a merge brought in is labelled as Git labelled it, except that
// a merge of a commit id (as a pull makes) names the branch at that commit,
// a local one first, else the commit's short id.
TEST_F(ConflictFilesTest, TheirSideIsNamedByItsBranchOrShortID) {
  using Repo = const testing::TempRepo&;
  // Needs -D because topic is not merged into main, and -d would refuse to delete it.
  const auto dropTopic = [](Repo r) { r.Git({"branch", "-q", "-D", "topic"}); };
  struct Case {
    std::string name;
    bool byID;                         // merged by the commit id, else by "topic"
    std::function<void(Repo)> before;  // after the commits, before the merge
    std::function<std::string(Repo, const std::string&)> want;  // of the repo, the id
  } cases[] = {
      {"a branch by its name", false, [](Repo) {}, [](Repo, auto&) { return "topic"; }},
      {"the id of a local branch's tip", true,
       [](Repo r) {
         // A second local branch at the same commit. Git lists refs by name, so topic comes before
         // zz-also and is the name shown.
         r.Git({"branch", "-q", "zz-also", "topic"});
       },
       [](Repo, auto&) { return "topic"; }},
      {"the id of a remote-tracking branch's tip", true,
       [&](Repo r) {
         // HEAD sorts before feature, so this ref is listed first and has to be passed over for
         // origin/feature to be the answer.
         r.Git({"update-ref", "refs/remotes/origin/HEAD", "topic"});
         r.Git({"update-ref", "refs/remotes/origin/feature", "topic"});
         // A local branch wins over a remote-tracking one, so topic has to go before the remote
         // name can show.
         dropTopic(r);
       },
       [](Repo, auto&) { return "origin/feature"; }},
      {"an id no branch points at", true, dropTopic,
       [](Repo r, const std::string& theirs) {
         // Asks Git for the abbreviation instead of fixing a length, since Git chooses how many
         // digits keep an id unique.
         return Trimmed(r.Git({"rev-parse", "--short", theirs}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.Write("f.txt", "base\n");
    repo.Commit("base");
    repo.Git({"checkout", "-q", "-b", "topic"});
    const std::string theirs = repo.CommitFile("f.txt", "theirs\n", "theirs");
    repo.Git({"checkout", "-q", "main"});
    repo.CommitFile("f.txt", "ours\n", "ours");
    // Runs while main is checked out, so topic can be deleted. Its commit stays in the object
    // store and can still be merged by id.
    c.before(repo);
    // Git copies the merge argument into the closing marker, so merging by id leaves the full id
    // as the label that has to be turned into a name.
    const auto merge = testing::RunGit(repo.Root(), {"merge", "-q", c.byID ? theirs : "topic"});
    ASSERT_EQ(merge.ExitStatus, 1) << merge.Stderr;
    auto blocks = git_->ConflictBlocks(ctx_, openRepo(repo), "f.txt");
    ASSERT_THAT(blocks, IsOk());
    ASSERT_EQ(blocks->size(), 1u);
    // HEAD is not a full commit id, so this label passes through unchanged in each case.
    EXPECT_EQ((*blocks)[0].OursLabel, "HEAD");
    EXPECT_EQ((*blocks)[0].TheirsLabel, c.want(repo, theirs));
  }
}

// Every block taken from one side gives what Git checks out for that side,
// and resolving the whole file by that side does too; either way the file
// ends staged.
TEST_F(ConflictFilesTest, ChoicesMatchGitsOwnSides) {
  const std::vector<FileCase> cases = {
      {"merge", "merge", "a\nb\nc\n", "a\nours\nc\n", "a\ntheirs\nc\n", 1},
      {"diff3", "diff3", "a\nb\nc\n", "a\nours\nc\n", "a\ntheirs\nc\n", 1},
      {"zdiff3", "zdiff3", "a\nb\nc\n", "a\nx\nours\ny\nc\n", "a\nx\ntheirs\ny\nc\n", 1},
      {"crlf", "diff3", "a\r\nb\r\nc\r\n", "a\r\nours\r\nc\r\n", "a\r\ntheirs\r\nc\r\n", 1},
      {"no final newline", "merge", "top\nmid\nlast", "top\nours\nlast", "top\ntheirs\nlast", 1},
      {"two blocks", "merge", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\nO\n3\n4\n5\n6\nO\n8\n",
       "1\nT\n3\n4\n5\n6\nT\n8\n", 2},
      // Lines that look like markers where the format reads them as content.
      {"nested-looking", "merge", "a\nb\nc\n", "a\n>>>>>>> not an end\nc\n",
       "a\n=======\n||||||| not a base\nc\n", 1},
      // Heading underlines longer than the separator inside both sides.
      {"heading underline", "merge", "Title\n-----\nbase\n", "Title\n=========\nours\n",
       "Title\n==========\ntheirs\n", 1},
  };
  for (const FileCase& c : cases) {
    for (const std::string side : {"ours", "theirs"}) {
      SCOPED_TRACE(c.name + " / " + side);
      testing::TempRepo repo;
      makeConflict(repo, c.style, c.base, c.ours, c.theirs);
      const std::string id = openRepo(repo);

      // What Git itself gives for the side, then the conflict back.
      repo.Git({"checkout", "--" + side, "--", "f.txt"});
      // Taken from Git's own checkout of the side, so the expectation does not depend on the code
      // under test.
      const std::string want = repo.Read("f.txt");
      repo.Git({"checkout", "-m", "--", "f.txt"});

      auto blocks = git_->ConflictBlocks(ctx_, id, "f.txt");
      ASSERT_THAT(blocks, IsOk());
      ASSERT_EQ(blocks->size(), c.blocks);
      // With no block left after the choices, the service stages the file in the same call, which
      // is why Resolved is expected at once.
      auto result = git_->ApplyConflictChoices(ctx_, id, "f.txt", every(id, side));
      ASSERT_THAT(result, IsOk());
      EXPECT_TRUE(result->Resolved);
      EXPECT_TRUE(result->Blocks.empty());
      EXPECT_EQ(repo.Read("f.txt"), want);
      // Lists unmerged entries only, so empty output means that stages 1 to 3 are gone.
      EXPECT_EQ(repo.Git({"ls-files", "-u"}), "");
      // Stage 0 is the merged index entry; comparing its blob shows that the staged bytes,
      // carriage returns included, equal the file's.
      EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:f.txt"}), want);

      // The choices above resolved the conflict, so the same merge is run again for the whole-file
      // path.
      remerge(repo);
      ASSERT_THAT(git_->ResolveConflict(ctx_, {id, "f.txt", side}), IsOk());
      EXPECT_EQ(repo.Read("f.txt"), want);
      EXPECT_EQ(repo.Git({"ls-files", "-u"}), "");
    }
  }
}

// Settles two blocks in two calls, the first by a choice and the second by written text, with
// refused calls in between that must leave the file as it is.
TEST_F(ConflictFilesTest, OneBlockAtATimeThenAWrittenResult) {
  testing::TempRepo repo;
  makeConflict(repo, "diff3", "1\n2\n3\n4\n5\n6\n7\n", "1\nO\n3\n4\n5\nO\n7\n",
               "1\nT\n3\n4\n5\nT\n7\n", true);
  // 0754 is not a mode Git would check out, so finding it after the rewrite shows that the mode
  // was carried over from the old file.
  ASSERT_EQ(::chmod(repo.Path("f.txt").c_str(), 0754), 0);
  const std::string id = openRepo(repo);
  auto blocks = git_->ConflictBlocks(ctx_, id, "f.txt");
  ASSERT_THAT(blocks, IsOk());
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0].Base, "2");
  EXPECT_TRUE((*blocks)[0].HasBase);
  // Kept from the first read to show that replacing the first block does not change the ID of the
  // second.
  const std::string second = (*blocks)[1].ID;
  struct stat before {};
  ASSERT_EQ(::stat(repo.Path("f.txt").c_str(), &before), 0);

  auto first = git_->ApplyConflictChoices(ctx_, id, "f.txt", {{(*blocks)[0].ID, "base"}});
  ASSERT_THAT(first, IsOk());
  EXPECT_FALSE(first->Resolved);
  ASSERT_EQ(first->Blocks.size(), 1u);
  EXPECT_EQ(first->Blocks[0].ID, second);
  EXPECT_NE(repo.Git({"ls-files", "-u"}), "");  // not staged yet
  // Written beside the file and renamed over it, with its mode.
  struct stat after {};
  ASSERT_EQ(::stat(repo.Path("f.txt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0754u);

  // The state after the first block, against which the three refused calls below are checked.
  const std::string kept = repo.Read("f.txt");
  // The text holds an indented line that looks like an end marker, and such a result is refused.
  EXPECT_THAT(git_->ApplyConflictResult(ctx_, id, "f.txt", second, "x\n  >>>>>>> t"),
              HasCode("git_conflict", "git.conflict.result"));
  // A blank block ID is caught before the file is read, hence a validation error, while the
  // unknown choice "mine" below is found only when it is applied and gives git_conflict.
  EXPECT_THAT(git_->ApplyConflictResult(ctx_, id, "f.txt", "", "x"),
              HasCode("validation", "git.conflict.result", "missing path or block"));
  EXPECT_THAT(git_->ApplyConflictChoices(ctx_, id, "f.txt", {{second, "mine"}}),
              HasCode("git_conflict", "git.conflict.blocks"));
  EXPECT_EQ(repo.Read("f.txt"), kept);

  // The same ID still works after the refusals. The text has no final newline, yet "written" ends
  // up as a full line before 7.
  auto done = git_->ApplyConflictResult(ctx_, id, "f.txt", second, "written");
  ASSERT_THAT(done, IsOk());
  EXPECT_TRUE(done->Resolved);
  EXPECT_EQ(repo.Read("f.txt"), "1\n2\n3\n4\n5\nwritten\n7\n");
  EXPECT_EQ(repo.Git({"ls-files", "-u"}), "");
  // The listing starts with the six-digit mode. Git records only whether the owner may execute, so
  // 0754 is staged as 100755.
  EXPECT_EQ(repo.Git({"ls-files", "-s", "f.txt"}).substr(0, 6), "100755");
}

// A result written into a CRLF file gets CRLF line ends like the rest.
TEST_F(ConflictFilesTest, WrittenResultTakesTheFileLineEnds) {
  testing::TempRepo repo;
  makeConflict(repo, "merge", "a\r\nb\r\nc\r\n", "a\r\no\r\nc\r\n", "a\r\nt\r\nc\r\n");
  const std::string id = openRepo(repo);
  auto blocks = git_->ConflictBlocks(ctx_, id, "f.txt");
  ASSERT_THAT(blocks, IsOk());
  ASSERT_EQ(blocks->size(), 1u);
  // The text is passed with a plain newline; in the file both "one" and "two" must end in CRLF.
  auto done = git_->ApplyConflictResult(ctx_, id, "f.txt", (*blocks)[0].ID, "one\ntwo");
  ASSERT_THAT(done, IsOk());
  EXPECT_TRUE(done->Resolved);
  EXPECT_EQ(repo.Read("f.txt"), "a\r\none\r\ntwo\r\nc\r\n");
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:f.txt"}), "a\r\none\r\ntwo\r\nc\r\n");
}

// Saves whole contents three times: with the block still in place, with a broken block, and with
// none, and only the last one stages the file.
TEST_F(ConflictFilesTest, SavingKeepsBlocksUntilNoneIsLeft) {
  testing::TempRepo repo;
  makeConflict(repo, "merge", "a\n", "o\n", "t\n");
  const std::string id = openRepo(repo);
  auto text = git_->ConflictFile(ctx_, id, "f.txt");
  ASSERT_THAT(text, IsOk());
  EXPECT_EQ(*text, "<<<<<<< HEAD\no\n=======\nt\n>>>>>>> topic\n");

  // The added line lies outside the block, so the content is written but the block is still there
  // and nothing is staged.
  auto partial = git_->SaveConflictFile(ctx_, id, "f.txt", *text + "more\n");
  ASSERT_THAT(partial, IsOk());
  EXPECT_FALSE(partial->Resolved);
  EXPECT_EQ(partial->Blocks.size(), 1u);
  // The block opens and never closes. The parse comes before the write and reports under
  // git.conflict.blocks, even though the call was a save.
  auto cut = git_->SaveConflictFile(ctx_, id, "f.txt", "<<<<<<< HEAD\no\n");
  EXPECT_THAT(cut, HasCode("git_conflict", "git.conflict.blocks"));
  EXPECT_EQ(repo.Read("f.txt"), *text + "more\n");  // checked before it is written
  // A leading slash is read as relative to the repository root, so this is the same f.txt.
  auto saved = git_->SaveConflictFile(ctx_, id, "/f.txt", "done\n");
  ASSERT_THAT(saved, IsOk());
  EXPECT_TRUE(saved->Resolved);
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:f.txt"}), "done\n");
  // Git has no unmerged entry for this path, so the save is refused before writing and must not
  // create the file.
  EXPECT_THAT(git_->SaveConflictFile(ctx_, id, "missing.txt", "x"),
              HasCode("git_conflict", "git.conflict.file"));
  EXPECT_FALSE(::access(repo.Path("missing.txt").c_str(), F_OK) == 0);
}

// A path outside the work tree, however it is spelled or linked, is neither
// read nor written, and Git is never asked about it.
TEST_F(ConflictFilesTest, PathsLeavingTheWorkTreeAreRefused) {
  testing::TempRepo repo;
  makeConflict(repo, "merge", "a\n", "o\n", "t\n");
  testing::TempDir outside;
  // Holds a complete block, so an operation that did reach this file would have something to parse
  // and rewrite.
  const std::string marked = "<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n";
  { std::ofstream(outside.Join("f.txt"), std::ios::binary) << marked; }
  // Two ways out through links: link.txt is itself a link to the outside file, while out is a
  // linked folder that makes out/f.txt resolve outside.
  ASSERT_EQ(::symlink(outside.Join("f.txt").c_str(), repo.Path("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(outside.Path().c_str(), repo.Path("out").c_str()), 0);
  const std::string id = openRepo(repo);
  // Belongs to no block that was read; the path has to be refused whatever ID comes with it.
  const std::string blockID = "0123456789abcdef";

  const struct {
    std::string path;
    const char* code;  // nullptr: any refusal
  } paths[] = {
      {"../f.txt", "validation"}, {"a/../../f.txt", "validation"}, {"out/f.txt", "validation"},
      {"link.txt", nullptr},      {".git/config", "validation"},   {".", "validation"},
      {"", "validation"},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    // The assertion returns from this lambda only, so the remaining operations on the same path
    // are still tried.
    auto expectRefused = [&](const base::Err& err) {
      ASSERT_TRUE(err);
      if (p.code) {
        EXPECT_THAT(err, HasCode(p.code));
      }
    };
    // The calls return results of different types, so this reduces each to its error. A success
    // becomes an empty error, which expectRefused reports as a failure.
    auto errOf = [](const auto& r) { return r ? base::Err() : r.error(); };
    expectRefused(errOf(git_->ConflictFile(ctx_, id, p.path)));
    expectRefused(errOf(git_->ConflictBlocks(ctx_, id, p.path)));
    expectRefused(errOf(git_->SaveConflictFile(ctx_, id, p.path, "pwned\n")));
    expectRefused(errOf(git_->ApplyConflictChoices(ctx_, id, p.path, {{blockID, "ours"}})));
    expectRefused(errOf(git_->ApplyConflictResult(ctx_, id, p.path, blockID, "pwned")));
    for (const char* side : {"both", "ours", "theirs"}) {
      expectRefused(git_->ResolveConflict(ctx_, {id, p.path, side}));
    }
    // Checked after each path, so a write that got out is traced to the path that caused it.
    EXPECT_EQ(readFile(outside.Join("f.txt")), marked);
  }
  struct stat st {};
  // lstat looks at the link itself. A write that renamed a new file over link.txt would leave a
  // regular file here.
  ASSERT_EQ(::lstat(repo.Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Git can still read its configuration, so the calls on .git/config did not overwrite it.
  EXPECT_EQ(repo.Git({"config", "--local", "--get", "core.bare"}), "false\n");
  EXPECT_NE(repo.Git({"ls-files", "-u"}), "");  // f.txt is still conflicted
}

// Ours deletes f.txt and theirs changes it, so the index has stages 1 and 3 but no stage 2, and
// Git leaves a file without markers.
TEST_F(ConflictFilesTest, WholeFileSidesIncludingDeletion) {
  testing::TempRepo repo;
  repo.CommitFile("f.txt", "base\n", "base");
  repo.Git({"checkout", "-q", "-b", "topic"});
  repo.CommitFile("f.txt", "theirs\n", "theirs");
  repo.Git({"checkout", "-q", "main"});
  repo.Git({"rm", "-q", "f.txt"});
  repo.Commit("ours deletes");
  ASSERT_EQ(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 1);
  const std::string id = openRepo(repo);

  auto info = git_->ConflictInfo(ctx_, id, "f.txt");
  ASSERT_THAT(info, IsOk());
  EXPECT_TRUE(info->Unmerged && info->Base && !info->Ours && info->Theirs);
  auto sides = git_->ConflictSides(ctx_, id, "f.txt");
  ASSERT_THAT(sides, IsOk());
  EXPECT_EQ(sides->Base, "base\n");
  // A side without a stage comes back as empty text, not as an error; only a path with no stage at
  // all fails, as nothing.txt does below.
  EXPECT_EQ(sides->Ours, "");
  EXPECT_EQ(sides->Theirs, "theirs\n");
  EXPECT_THAT(git_->ConflictSides(ctx_, id, "nothing.txt"),
              HasCode("git_conflict", "git.conflict.sides", "conflict stages are unavailable"));
  // No markers in the file Git left: "both" has nothing to keep.
  EXPECT_THAT(git_->ResolveConflict(ctx_, {id, "f.txt", "both"}),
              HasCode("git_conflict", "git.conflict", "both sides cannot be kept"));
  EXPECT_THAT(git_->ResolveConflict(ctx_, {id, "f.txt", "base"}),
              HasCode("validation", "git.conflict", "unknown conflict choice"));

  // Ours is the deletion, so resolving by it must remove f.txt from both the work tree and the
  // index.
  ASSERT_THAT(git_->ResolveConflict(ctx_, {id, "f.txt", "ours"}), IsOk());
  EXPECT_FALSE(::access(repo.Path("f.txt").c_str(), F_OK) == 0);
  EXPECT_EQ(repo.Git({"ls-files", "--", "f.txt"}), "");
  // A path Git no longer holds is not an error here: the answer simply says that it is not
  // unmerged.
  auto after = git_->ConflictInfo(ctx_, id, "/f.txt");
  ASSERT_THAT(after, IsOk());
  EXPECT_FALSE(after->Unmerged);
  // With the file gone there is nothing to parse, and the result is an empty list instead of a
  // failure.
  auto none = git_->ConflictBlocks(ctx_, id, "f.txt");
  ASSERT_THAT(none, IsOk());
  EXPECT_TRUE(none->empty());
}

TEST_F(ConflictFilesTest, BothKeepsEverySideInOrder) {
  testing::TempRepo repo;
  makeConflict(repo, "diff3", "a\nb\nc\n", "a\no\nc\n", "a\nt\nc\n");
  const std::string id = openRepo(repo);
  ASSERT_THAT(git_->ResolveConflict(ctx_, {id, "/f.txt", "both"}), IsOk());
  // Ours comes before theirs, and the base line b that diff3 shows inside the block is dropped.
  EXPECT_EQ(repo.Read("f.txt"), "a\no\nt\nc\n");
  EXPECT_EQ(repo.Git({"ls-files", "-u"}), "");
}

TEST_F(ConflictFilesTest, SizeLimits) {
  testing::TempRepo repo;
  // 300 KiB is 307200 bytes, above the 262144 at which a side shown is cut.
  const std::string big(300 << 10, 'o');
  // The explicit length of 7 keeps the NUL byte, at which a string built from the bare literal
  // would end. That byte is what makes theirs binary.
  makeConflict(repo, "merge", "base\n", big, std::string("bin\0ary", 7));
  const std::string id = openRepo(repo);
  auto sides = git_->ConflictSides(ctx_, id, "f.txt");
  ASSERT_THAT(sides, IsOk());
  // Ours is examined (and cut) before theirs turns out binary.
  EXPECT_TRUE(sides->Binary);
  EXPECT_TRUE(sides->Truncated);
  EXPECT_TRUE(sides->Base.empty() && sides->Ours.empty() && sides->Theirs.empty());

  testing::TempRepo cut;
  makeConflict(cut, "merge", "base\n", big, "theirs\n");
  const std::string cutID = openRepo(cut);
  auto text = git_->ConflictSides(ctx_, cutID, "f.txt");
  ASSERT_THAT(text, IsOk());
  EXPECT_FALSE(text->Binary);
  EXPECT_TRUE(text->Truncated);
  // The cut falls at exactly 256 KiB, and only the side that is too long loses text.
  EXPECT_EQ(text->Ours, big.substr(0, 256 << 10));
  EXPECT_EQ(text->Theirs, "theirs\n");

  // The limit for reading a conflict file is inclusive: 4194304 bytes still open and one byte more
  // is refused. Reading does not ask for a conflict, so an untracked file serves.
  cut.Write("edge.txt", std::string(4 << 20, 'x'));
  EXPECT_THAT(git_->ConflictFile(ctx_, cutID, "edge.txt"), IsOk());
  cut.Write("edge.txt", std::string((4 << 20) + 1, 'x'));
  EXPECT_THAT(git_->ConflictFile(ctx_, cutID, "edge.txt"),
              HasCode("git_conflict", "git.conflict.file", "file is too large to edit in place"));
  EXPECT_THAT(git_->ConflictBlocks(ctx_, cutID, "edge.txt"), HasCode("git_conflict"));
}

TEST_F(ConflictFilesTest, UnterminatedBlockIsReportedAndLeftAlone) {
  testing::TempRepo repo;
  makeConflict(repo, "merge", "a\n", "o\n", "t\n");
  // Only the work tree file is replaced. The index stays unmerged, so the calls get past the stage
  // check and reach the broken block.
  repo.Write("f.txt", "keep\n<<<<<<< HEAD\no\n=======\nt\n");
  const std::string id = openRepo(repo);
  auto blocks = git_->ConflictBlocks(ctx_, id, "f.txt");
  ASSERT_THAT(blocks, HasCode("git_conflict", "git.conflict.blocks"));
  EXPECT_NE(blocks.error().what().find("unterminated conflict block at line 2"), std::string::npos);
  EXPECT_THAT(git_->ApplyConflictChoices(ctx_, id, "f.txt", {{"0123456789abcdef", "ours"}}),
              HasCode("git_conflict", "git.conflict.blocks"));
  // This failure is met while Git's resolve step runs and is classified there, so its code is
  // "git" and not the git_conflict of the block calls.
  EXPECT_THAT(git_->ResolveConflict(ctx_, {id, "f.txt", "both"}), HasCode("git", "git.conflict"));
  EXPECT_EQ(repo.Read("f.txt"), "keep\n<<<<<<< HEAD\no\n=======\nt\n");
}

// A committed file that merely contains markers and a modified file that is
// not conflicted are ordinary files: no conflict operation rewrites or stages
// them, in or out of a merge.
TEST_F(ConflictFilesTest, PathsGitHoldsMergedAreLeftAlone) {
  testing::TempRepo repo;
  const std::string marked = "<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n";
  // Both files are committed before the branches fork, so the merge has nothing to change in them.
  repo.CommitFile("m.txt", marked, "markers");
  repo.CommitFile("w.txt", "one\n", "plain");
  makeConflict(repo, "merge", "a\n", "o\n", "t\n");
  // Written after makeConflict, whose hard reset would otherwise discard the edit.
  repo.Write("w.txt", "edited\n");
  const std::string id = openRepo(repo);
  // Reading blocks does not require a conflict, so m.txt yields a real ID and the refusals below
  // cannot be blamed on an unknown one.
  auto blocks = git_->ConflictBlocks(ctx_, id, "m.txt");
  ASSERT_THAT(blocks, IsOk());
  ASSERT_EQ(blocks->size(), 1u);
  const std::string blockID = (*blocks)[0].ID;

  const std::string notInConflict = "path is not in conflict";
  for (const std::string path : {"m.txt", "w.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_THAT(git_->SaveConflictFile(ctx_, id, path, "clean\n"),
                HasCode("git_conflict", "git.conflict.file", notInConflict));
    EXPECT_THAT(git_->ApplyConflictChoices(ctx_, id, path, {{blockID, "ours"}}),
                HasCode("git_conflict", "git.conflict.blocks", notInConflict));
    EXPECT_THAT(git_->ApplyConflictResult(ctx_, id, path, blockID, "x"),
                HasCode("git_conflict", "git.conflict.result", notInConflict));
    for (const char* side : {"ours", "theirs", "both"}) {
      EXPECT_THAT(git_->ResolveConflict(ctx_, {id, path, side}),
                  HasCode("git_conflict", "git.conflict", notInConflict));
    }
  }
  EXPECT_EQ(repo.Read("m.txt"), marked);
  EXPECT_EQ(repo.Read("w.txt"), "edited\n");
  // Empty output means the index still equals HEAD for both files, so nothing was staged, the
  // user's own edit included.
  EXPECT_EQ(repo.Git({"diff", "--cached", "--name-only", "--", "m.txt", "w.txt"}), "");
  auto snapshots = git_->Snapshots(id);
  ASSERT_THAT(snapshots, IsOk());
  // The stage check comes before a snapshot is taken, so refused calls leave none behind.
  EXPECT_TRUE(snapshots->empty());
}

// Resolving a whole file by side over a file the user has edited saves it
// first, and the snapshot brings the edits back; a file as Git left it, or
// "both", which keeps every line, saves nothing.
TEST_F(ConflictFilesTest, SideOverAnEditedFileIsSavedFirst) {
  // What the merge below leaves in f.txt. The cases cut its first two characters, the line a, with
  // substr(2) to put an extra line after it.
  const std::string pristine = "a\n<<<<<<< HEAD\no\n=======\nt\n>>>>>>> topic\nc\n";
  const struct {
    std::string name, side, edited;
    // Whether a snapshot is expected. With "added" outside the block, taking theirs gives a,
    // added, t, c where Git's own side is a, t, c; the difference marks the file as edited, so it
    // is saved.
    bool saved;
  } cases[] = {
      {"as git left it", "ours", pristine, false},
      {"as git left it", "theirs", pristine, false},
      {"edit inside a block", "ours", "a\n<<<<<<< HEAD\nmine\n=======\nt\n>>>>>>> topic\nc\n",
       true},
      {"edit outside the blocks", "theirs", "a\nadded\n" + pristine.substr(2), true},
      {"blocks resolved by hand", "ours", "a\nmerged by hand\nc\n", true},
      {"both keeps the lines", "both", "a\nnew\n" + pristine.substr(2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.side);
    testing::TempRepo repo;
    makeConflict(repo, "merge", "a\nb\nc\n", "a\no\nc\n", "a\nt\nc\n");
    // Confirms the text above is what Git wrote; otherwise the cases named "as git left it" would
    // really test an edited file.
    ASSERT_EQ(repo.Read("f.txt"), pristine);
    // The unedited cases are written too. What counts is the content, so rewriting the same bytes
    // does not make the file an edited one.
    repo.Write("f.txt", c.edited);
    const std::string id = openRepo(repo);

    ASSERT_THAT(git_->ResolveConflict(ctx_, {id, "f.txt", c.side}), IsOk());
    EXPECT_EQ(repo.Git({"ls-files", "-u"}), "");
    auto snapshots = git_->Snapshots(id);
    ASSERT_THAT(snapshots, IsOk());
    if (!c.saved) {
      EXPECT_TRUE(snapshots->empty());
      continue;
    }
    // A single snapshot, tied to the action and the path, is taken before the side replaces the
    // file.
    ASSERT_EQ(snapshots->size(), 1u);
    EXPECT_EQ((*snapshots)[0].Action, "resolve-conflict");
    EXPECT_EQ((*snapshots)[0].Path, "f.txt");
    // Restoring over the resolved file must bring back the edited text exactly, markers included
    // where it had them.
    ASSERT_THAT(git_->Restore(ctx_, id, (*snapshots)[0].ID), IsOk());
    EXPECT_EQ(repo.Read("f.txt"), c.edited);
  }
}

}  // namespace
}  // namespace larkspire::service
