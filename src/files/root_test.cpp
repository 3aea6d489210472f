// The file root over a real folder: what it refuses, listings, creation,
// renames and deletes.

#include "files/root.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/files_fixture.h"
#include "testing/matchers.h"

namespace larkspire::files {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

// Keeps the order of the listing, so comparing the result checks the sorting too.
std::vector<std::string> names(const model::FileListing& l) {
  std::vector<std::string> out;
  for (const auto& e : l.Entries) out.push_back(e.Name);
  return out;
}

TEST_F(FilesTest, OpenNeedsAnExistingFolder) {
  EXPECT_TRUE(FailsWith(Root::Open(ctx_, "  "), InvalidPath));
  write("file.txt", "x");
  EXPECT_TRUE(FailsWith(Root::Open(ctx_, root_ + "/file.txt"), InvalidPath));
  // Open passes on the system's own error here and does not turn it into NotFound, hence the check
  // with IsNotExist.
  auto missing = Root::Open(ctx_, root_ + "/nope");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::IsNotExist(missing.error()));
  // The root is opened through a link to itself: Dir keeps the link's name and Real has it
  // resolved.
  link(".", "self");
  ASSERT_OK_AND_ASSIGN(auto viaLink, Root::Open(ctx_, root_ + "/self"));
  EXPECT_EQ(viaLink.Dir(), root_ + "/self");
  EXPECT_EQ(viaLink.Real(), root_);
}

// Every path goes through the same checks, whatever the operation. Each
// case names a folder; "probe" stands in each real folder it may lead to.
TEST_F(FilesTest, RefusesPathsThatLeaveTheRootOrEnterGit) {
  write("file.txt", "hello");
  write(".git/probe", "git");
  write(".git/hooks/probe", "hook");
  write("sub/probe", "sub");
  plantAt(outside_ + "/probe", "out");
  link("../outside", "climb");     // relative, leads out
  link(outside_, "abs-out");       // absolute, outside
  link(root_ + "/sub", "abs-in");  // absolute, even though it points inside
  link(".git", "git-alias");       // inside, but into the Git folder
  link("git-alias/hooks", "hooks-alias");
  const Root r = open();
  // The last case needs its explicit length. Without it the NUL would be lost and the path would
  // be "sub", a real folder in which these operations would succeed.
  struct Case {
    std::string folder;
    base::Err want;
  } cases[] = {
      {"../outside", Outside},
      {"/etc", Outside},
      {"sub/../../outside", Outside},
      {"climb", Outside},
      {"abs-out", Outside},
      {"abs-in", Outside},
      {".git", InsideGit},
      {"sub/.GiT", InsideGit},
      {"git-alias", InsideGit},
      {"hooks-alias", InsideGit},
      {std::string("sub\0", 4), InvalidPath},
  };
  // Rename, Copy and Move take file.txt, a valid source, so only the destination can be the reason
  // for the failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_TRUE(FailsWith(r.List(ctx_, c.folder, 0), c.want));
    EXPECT_TRUE(FailsWith(r.Preview(ctx_, c.folder + "/probe", 0, 0, 0), c.want));
    EXPECT_TRUE(FailsWith(r.Create(ctx_, c.folder + "/new", false), c.want));
    EXPECT_TRUE(FailsWith(r.Delete(ctx_, {c.folder + "/probe"}), c.want));
    EXPECT_TRUE(FailsWith(r.Rename(ctx_, "file.txt", c.folder + "/moved"), c.want));
    EXPECT_TRUE(FailsWith(r.Copy(ctx_, {"file.txt"}, c.folder).Err, c.want));
    EXPECT_TRUE(FailsWith(r.Move(ctx_, {"file.txt"}, c.folder).Err, c.want));
    EXPECT_TRUE(FailsWith(r.WriteFile(ctx_, c.folder, "pasted.txt", "x"), c.want));
  }
  EXPECT_EQ(read("file.txt"), "hello");
  EXPECT_EQ(read("sub/probe"), "sub");
  EXPECT_EQ(read(".git/hooks/probe"), "hook");
  // Counting entries shows that no operation left a new, moved or pasted file behind. The outside
  // folder holds "probe" and "secret".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_), {}), 2);
  // Still only "probe" and "hooks".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ + "/.git"), {}), 2);
}

TEST_F(FilesTest, ListsFoldersFirstThenByNameIgnoringCase) {
  write("B", "bb");
  write("a", "a");
  mkdir("c");
  // Makes a Git folder so that its absence from the names below proves something; .gitignore must
  // still be listed.
  mkdir(".git/objects");
  write(".gitignore", "x");
  link("c", "to-c");
  link("missing", "dangling");
  link("../outside", "out");
  const Root r = open();
  ASSERT_OK_AND_ASSIGN(auto got, r.List(ctx_, "./", 0));
  EXPECT_EQ(got.Path, "");
  // The links "out" and "to-c" lead to folders and so sort among them. In the second group "."
  // comes before the letters, and "B" is compared as "b".
  EXPECT_EQ(names(got),
            (std::vector<std::string>{"c", "out", "to-c", ".gitignore", "a", "B", "dangling"}));
  EXPECT_FALSE(got.Truncated);
  const model::FileEntry& toC = got.Entries[2];
  EXPECT_TRUE(toC.Dir && toC.Symlink);
  EXPECT_EQ(toC.Size, 1);  // the link's own size: its text "c"
  const model::FileEntry& b = got.Entries[5];
  EXPECT_EQ(b.Path, "B");
  EXPECT_EQ(b.Size, 2);
  EXPECT_FALSE(b.ModTime.IsZero());
  EXPECT_TRUE(got.Entries[6].Symlink && !got.Entries[6].Dir);

  // A link leading out is listed, but nothing is listed through it; a linked
  // folder inside is listed under the path asked for.
  EXPECT_TRUE(FailsWith(r.List(ctx_, "out", 0), Outside));
  write("c/inner.txt", "i");
  // The trailing slash is dropped and the link followed, but the result paths keep the link's name
  // and do not switch to "c".
  ASSERT_OK_AND_ASSIGN(auto viaLink, r.List(ctx_, "to-c/", 0));
  EXPECT_EQ(viaLink.Path, "to-c");
  ASSERT_EQ(viaLink.Entries.size(), 1u);
  EXPECT_EQ(viaLink.Entries[0].Path, "to-c/inner.txt");

  // An existing file is an invalid path for a listing, while a missing name is not found.
  EXPECT_TRUE(FailsWith(r.List(ctx_, "a", 0), InvalidPath));
  EXPECT_TRUE(FailsWith(r.List(ctx_, "nope", 0), NotFound));
}

TEST_F(FilesTest, ListStopsAtItsLimit) {
  // The numbers run from 10000 to 12499, all of five digits, so the order by name is also the
  // order by number.
  for (int i = 0; i < 2500; ++i) write("many/f" + std::to_string(10000 + i), "");
  const Root r = open();
  // Both limits are outside 1 to 2000 and fall back to 2000, which cuts 500 of the 2,500 files and
  // leaves f11999 as the last.
  for (int64_t limit : {int64_t{0}, int64_t{5000}}) {
    ASSERT_OK_AND_ASSIGN(auto all, r.List(ctx_, "many", limit));
    ASSERT_EQ(all.Entries.size(), 2000u);
    EXPECT_TRUE(all.Truncated);
    EXPECT_EQ(all.Entries.front().Name, "f10000");
    EXPECT_EQ(all.Entries.back().Name, "f11999");
  }
  auto three = r.List(ctx_, "many", 3);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->Entries.size(), 3u);
}

TEST_F(FilesTest, CreateMakesWhatIsNotThere) {
  write("taken.txt", "keep");
  link("../outside/new", "dangling-out");
  const Root r = open();
  // The process's umask takes bits away from the modes asked for. With 022 set, 0755 and 0644 come
  // through whole whatever the test was started with. It is put back before the assertions, as a
  // failed ASSERT leaves the test at once and would skip that.
  const mode_t old = ::umask(022);
  base::Err made = r.Create(ctx_, "dir/", true);
  base::Err file = r.Create(ctx_, "dir/new file ünï.txt", false);
  ::umask(old);
  ASSERT_FALSE(made) << made.what();
  ASSERT_FALSE(file) << file.what();
  struct stat st;
  ASSERT_EQ(::stat((root_ + "/dir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((root_ + "/dir/new file ünï.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_size, 0);

  EXPECT_TRUE(FailsWith(r.Create(ctx_, "taken.txt", false), Exists));
  EXPECT_TRUE(FailsWith(r.Create(ctx_, "dir", true), Exists));
  // A link standing at the name is taken too, wherever it points.
  EXPECT_TRUE(FailsWith(r.Create(ctx_, "dangling-out", false), Exists));
  EXPECT_TRUE(FailsWith(r.Create(ctx_, ".", true), InvalidPath));
  // The parent is a plain file, which Create reports as NotFound, the same as a missing one.
  EXPECT_TRUE(FailsWith(r.Create(ctx_, "taken.txt/x", false), NotFound));
  EXPECT_EQ(read("taken.txt"), "keep");
  // A plain creating open would follow the dangling link and make its target outside the root.
  EXPECT_FALSE(std::filesystem::exists(outside_ + "/new"));
}

// A nested name makes the folders it names (0755), taken literally; nothing
// is made inside a Git folder, through a link out of the tree or below a file.
TEST_F(FilesTest, CreateMakesTheMissingFoldersOnItsWay) {
  write("taken.txt", "keep");
  write(".git/probe", "git");
  write("sub/probe", "sub");
  link(".git", "git-alias");
  link("../outside", "out-alias");
  const Root r = open();
  // In "git-alias/new/x" no element is named like a Git folder, so only the check of the opened
  // folder can refuse it. For "taken.txt/more/x" a file stands where a folder is needed, and it is
  // neither replaced nor built under.
  struct Case {
    std::string path;
    bool dir;
    base::Err want;     // null: made
    std::string check;  // a folder that must (made) or must not (refused) exist after
  } cases[] = {
      {"docs/note.md", false, nullptr, "docs"},
      {" a / b /c.txt", false, nullptr, " a / b "},
      {"sub/deep/er/", true, nullptr, "sub/deep/er"},
      {"git-alias/new/x", false, InsideGit, ".git/new"},
      {"sub/.git/x", false, InsideGit, "sub/.git"},
      {"out-alias/new/x", false, Outside, "../outside/new"},
      {"taken.txt/more/x", false, NotFound, "taken.txt/more"},
  };
  const mode_t old = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    base::Err got = r.Create(ctx_, c.path, c.dir);
    struct stat st;
    const bool there = ::stat((root_ + "/" + c.check).c_str(), &st) == 0;
    // A null want means that the creation must succeed; check is then a folder made on the way, or
    // the one asked for.
    if (!c.want) {
      ASSERT_FALSE(got) << got.what();
      ASSERT_TRUE(there);
      EXPECT_EQ(st.st_mode & 0777, 0755u);
    } else {
      EXPECT_TRUE(FailsWith(got, c.want));
      // A refused creation must not leave even the first missing folder behind.
      EXPECT_FALSE(there);
    }
  }
  ::umask(old);
  EXPECT_EQ(read("docs/note.md"), "");
  EXPECT_EQ(read(" a / b /c.txt"), "");
  EXPECT_EQ(read("taken.txt"), "keep");
}

TEST_F(FilesTest, RenameMovesOneEntry) {
  write("a", "A");
  write("b", "B");
  write("dir/inner", "i");
  const Root r = open();
  EXPECT_TRUE(FailsWith(r.Rename(ctx_, "a", "b"), Exists));
  // The new parent is the very folder being moved.
  EXPECT_TRUE(FailsWith(r.Rename(ctx_, "dir", "dir/sub"), InvalidPath));
  EXPECT_TRUE(FailsWith(r.Rename(ctx_, "", "x"), InvalidPath));
  EXPECT_TRUE(FailsWith(r.Rename(ctx_, "a", "."), InvalidPath));
  // Unlike Create, Rename does not make missing folders for its target.
  EXPECT_TRUE(FailsWith(r.Rename(ctx_, "a", "nope/a"), NotFound));
  // The folder holding "nope" is the root and opens well, so the failure comes from looking at the
  // entry itself and is the system's own error.
  auto missing = r.Rename(ctx_, "nope", "x");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::IsNotExist(missing.error())) << missing.error().what();

  // Both paths clean to "a" in the same folder, so Rename returns before it can find the name
  // taken.
  EXPECT_THAT(r.Rename(ctx_, "./a", "a/"), IsOkAndHolds("a"));
  EXPECT_EQ(read("a"), "A");

  EXPECT_THAT(r.Rename(ctx_, "a", "dir/Readme.md"), IsOkAndHolds("dir/Readme.md"));
  // Only the case changes. On a volume that ignores case the new name already finds the source
  // itself, which must not count as taken.
  auto cased = r.Rename(ctx_, "dir/Readme.md", "dir/README.md");
  ASSERT_THAT(cased, IsOk());
  EXPECT_EQ(read("dir/README.md"), "A");
  EXPECT_FALSE(exists("a") || exists("dir/Readme.md"));

  // A folder cannot go below itself through a linked folder either.
  link("dir", "alias");
  // The parent "alias" opens as "dir" itself, so the check of identities refuses what the two path
  // texts would not reveal.
  EXPECT_TRUE(FailsWith(r.Rename(ctx_, "dir", "alias/moved"), InvalidPath));
  EXPECT_TRUE(exists("dir/inner"));
}

TEST_F(FilesTest, DeleteChecksTheWholeBatchFirst) {
  write("a.txt", "a");
  write("dir/deep/x", "x");
  link("../outside/secret", "out-link");
  const Root r = open();
  // The good path comes first on purpose: a delete that worked path by path would have removed
  // a.txt before it met "nope".
  auto missing = r.Delete(ctx_, {"a.txt", "nope"});
  EXPECT_TRUE(base::IsNotExist(missing)) << missing.what();
  EXPECT_TRUE(exists("a.txt"));
  // An empty path names the root, which may not be deleted, and it fails the whole batch, the
  // valid a.txt included.
  EXPECT_TRUE(FailsWith(r.Delete(ctx_, {"a.txt", ""}), InvalidPath));
  EXPECT_TRUE(FailsWith(r.Delete(ctx_, {"."}), InvalidPath));
  EXPECT_TRUE(FailsWith(r.Delete(ctx_, {}), InvalidPath));
  EXPECT_TRUE(exists("a.txt"));

  // The link leads outside the root and can still be deleted, because only the link is removed;
  // its target is read below to show that it stays. The null error of a success counts as false.
  ASSERT_FALSE(r.Delete(ctx_, {"a.txt", "dir", "out-link"}));
  EXPECT_FALSE(exists("a.txt") || exists("dir") || exists("out-link"));
  EXPECT_EQ(base::ReadFile(outside_ + "/secret").value(), "outside secret");
}

TEST_F(FilesTest, AnEndedContextStopsEveryOperation) {
  write("a.txt", "a");
  const Root r = open();
  // The context is cancelled before any call, so each operation must fail although its paths are
  // valid.
  auto [ctx, cancel] = base::WithCancel(ctx_);
  cancel();
  EXPECT_TRUE(FailsWith(r.List(ctx, "", 0), base::Canceled));
  EXPECT_TRUE(FailsWith(r.Preview(ctx, "a.txt", 0, 0, 0), base::Canceled));
  EXPECT_TRUE(FailsWith(r.Delete(ctx, {"a.txt"}), base::Canceled));
  // Copy returns its failure inside the result, beside the paths made so far, so Err is what is
  // compared.
  EXPECT_TRUE(FailsWith(r.Copy(ctx, {"a.txt"}, "").Err, base::Canceled));
  EXPECT_TRUE(exists("a.txt"));
}

}  // namespace
}  // namespace larkspire::files
