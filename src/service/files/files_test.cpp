// The file service over repositories opened in a real registry: which
// folder each operation works in, the codes and ops of its failures, the
// quick-open cache and the log lines of changes.

#include "service/files/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "service/core/registry.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Requests name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using ::testing::HasSubstr;
using Paths = std::vector<std::string>;

// Runs Files against a real Registry and temporary Git repositories: a test writes files, opens a
// folder through the fixture, and passes the returned ID to every later call. The service reads
// its time from now_, which stands still until a test moves it, so cache expiry is tested without
// sleeping. Failures are matched by code and op together, because the op shows which step refused.
// Log lines go to a recording logger that the last test reads back.
class FilesServiceTest : public ::testing::Test {
 protected:
  FilesServiceTest() {
    // The lambda reads now_ at each call, so a test that advances now_ changes the service's time
    // at once.
    files_.Now = [this] { return now_; };
  }

  // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value; a failed
  // open therefore yields an empty ID and the test goes on.
  std::string open(const std::string& path) {
    auto r = repos_->Open(ctx_, path);
    EXPECT_THAT(r, IsOk());
    return r ? r->ID : std::string();
  }

  // Members are initialised in declaration order, so log_ and repos_ must stay above files_, whose
  // constructor takes both.
  base::Context ctx_ = base::Context::Background();
  larkspire::testing::RecordingLogger log_;
  std::shared_ptr<Registry> repos_ = std::make_shared<Registry>(nullptr, logging::SLogger());
  Files files_{repos_, log_.logger};
  Files::Clock::time_point now_ = Files::Clock::now();
  larkspire::testing::TempRepo repo_;
};

TEST_F(FilesServiceTest, QuickFilesAreKeptForThreeSeconds) {
  repo_.CommitFile("a.txt", "a", "base");
  const std::string id = open(repo_.Root());
  auto first = files_.QuickFiles(ctx_, id);
  ASSERT_THAT(first, IsOk());
  EXPECT_EQ(**first, Paths{"a.txt"});

  repo_.Write("b.txt", "b");
  // At 2.9 seconds the entry is still fresh, so b.txt must not appear yet. The next check compares
  // shared pointers, hence addresses, and pads the ID with blanks to show that they do not lead to
  // a second entry.
  now_ += std::chrono::milliseconds(2900);
  // Cached: the very list the first caller holds, not a copy.
  EXPECT_EQ(files_.QuickFiles(ctx_, " " + id + " ").value(), *first);
  files_.InvalidateQuickFiles(id);
  // b.txt was never committed, so the list covers untracked files as well as tracked ones.
  EXPECT_EQ(*files_.QuickFiles(ctx_, id).value(), (Paths{"a.txt", "b.txt"}));
  EXPECT_EQ(**first, Paths{"a.txt"});  // a list once handed out never changes

  repo_.Write("c.txt", "c");
  // An empty ID drops this repository's list too, without naming it.
  files_.InvalidateQuickFiles("");
  EXPECT_EQ(files_.QuickFiles(ctx_, id).value()->size(), 3u);
  repo_.Write("d.txt", "d");
  // The last list was made at the present now_, so its age is now exactly three seconds: an entry
  // that has reached the limit is already stale.
  now_ += std::chrono::seconds(3);
  EXPECT_EQ(files_.QuickFiles(ctx_, id).value()->size(), 4u);
}

TEST_F(FilesServiceTest, RepositoriesThatCannotServe) {
  EXPECT_THAT(files_.QuickFiles(ctx_, " "),
              HasCode("validation", "files.quick", "missing repository"));
  // The op is git.repo and not files.list: an ID that is not open fails in the repository lookup,
  // whose error comes through as it is.
  EXPECT_THAT(files_.List(ctx_, "/not/open", ""),
              HasCode("git_not_repo", "git.repo", "repository is not open"));

  // A folder without Git: files yes, Git's lists no.
  larkspire::testing::TempDir plain;
  const std::string plainID = open(plain.Path());
  EXPECT_THAT(files_.QuickFiles(ctx_, plainID),
              HasCode("git_not_repo", "files.quick", "repository is not a Git work tree"));
  EXPECT_THAT(files_.Create(ctx_, plainID, "new.txt", false), IsOk());
  EXPECT_THAT(files_.List(ctx_, plainID, ""), IsOk());
  EXPECT_THAT(files_.Preview(ctx_, plainID, "new.txt", 0), IsOk());
  model::FileSearchRequest req{.RepoID = plainID, .Query = "x", .Content = true};
  // The content search reports its own code here, not the git_not_repo that the quick-open list
  // gives.
  EXPECT_THAT(files_.Search(ctx_, req), HasCode("files_search", "files.search"));

  // A bare repository: nothing.
  larkspire::testing::TempRepo bare(true);
  const std::string bareID = open(bare.Root());
  const auto isBare = [](std::string op) { return HasCode("git_bare", op, "bare repository"); };
  // Operations on the opened folder fail with the shared op files.root, while RepoPreview and
  // QuickFiles, which need the top-level folder, put their own op on the same failure.
  EXPECT_THAT(files_.List(ctx_, bareID, ""), isBare("files.root"));
  EXPECT_THAT(files_.Preview(ctx_, bareID, "x", 0), isBare("files.root"));
  EXPECT_THAT(files_.RepoPreview(ctx_, bareID, "x", 0), isBare("files.repo-preview"));
  EXPECT_THAT(files_.QuickFiles(ctx_, bareID), isBare("files.quick"));
  EXPECT_THAT(files_.Search(ctx_, {.RepoID = bareID, .Query = "x"}), isBare("files.root"));
  EXPECT_THAT(files_.Create(ctx_, bareID, "x", false), isBare("files.root"));
  EXPECT_THAT(files_.Rename(ctx_, bareID, "x", "y"), isBare("files.root"));
  // Copy, Import and Move return their error in Err beside the placed paths, so the matcher looks
  // at that field.
  EXPECT_THAT(files_.Copy(ctx_, bareID, {"x"}, "").Err, isBare("files.root"));
  EXPECT_THAT(files_.Import(ctx_, bareID, {"/x"}, "").Err, isBare("files.root"));
  EXPECT_THAT(files_.Move(ctx_, bareID, {"x"}, "y").Err, isBare("files.root"));
  EXPECT_THAT(files_.Delete(ctx_, bareID, {"x"}), isBare("files.root"));
  EXPECT_THAT(files_.WriteFile(ctx_, bareID, "", "x", "y"), isBare("files.root"));
}

TEST_F(FilesServiceTest, ASubfolderIsTheBaseOfAllButTheRepositoryPaths) {
  repo_.Write("sub/inner.txt", "inner\n");
  repo_.CommitFile("top.md", "# Top\n", "base");
  const std::string id = open(repo_.Path("sub"));
  auto listed = files_.List(ctx_, id, "");
  ASSERT_THAT(listed, IsOk());
  ASSERT_EQ(listed->Entries.size(), 1u);
  EXPECT_EQ(listed->Entries[0].Path, "inner.txt");
  EXPECT_EQ(files_.Preview(ctx_, id, "inner.txt", 0).value().Lines, Paths{"inner"});
  // top.md does exist, so this refusal comes from leaving the opened folder and not from a missing
  // file.
  EXPECT_THAT(files_.Preview(ctx_, id, "../top.md", 0), HasCode("files_outside", "files.preview"));
  auto top = files_.RepoPreview(ctx_, id, "top.md", 0);
  ASSERT_THAT(top, IsOk());
  EXPECT_EQ(top->Lines, Paths{"# Top"});
  EXPECT_EQ(*files_.QuickFiles(ctx_, id).value(), (Paths{"sub/inner.txt", "top.md"}));
  model::FileSearchRequest req{.RepoID = id, .Query = "inner", .Content = true};
  auto found = files_.Search(ctx_, req);
  ASSERT_THAT(found, IsOk());
  ASSERT_EQ(found->Matches.size(), 1u);
  EXPECT_EQ(found->Matches[0].Path, "inner.txt");
}

TEST_F(FilesServiceTest, PreviewsAtALineAndWithTheirLanguage) {
  std::string text;
  for (int i = 1; i <= 6000; ++i) text += "int line" + std::to_string(i) + ";\n";
  repo_.Write("main.cpp", text);
  // The length is given because the text ends in a NUL byte, which a plain C string constructor
  // would drop.
  repo_.Write("blob.png", std::string("\x89PNG\0", 5));
  const std::string id = open(repo_.Root());
  auto at = files_.Preview(ctx_, id, "main.cpp", 700);
  ASSERT_THAT(at, IsOk());
  EXPECT_EQ(at->StartLine, 600);
  ASSERT_EQ(at->Lines.size(), 600u);
  EXPECT_EQ(at->Lines.back(), "int line1199;");
  EXPECT_TRUE(at->Truncated);
  EXPECT_EQ(at->Language, "cpp");
  // A preview names the language but carries no tokens here; spans come from Highlight, one entry
  // for each line passed in.
  EXPECT_TRUE(at->Tokens.empty());
  auto start = files_.RepoPreview(ctx_, id, "main.cpp", 0);
  ASSERT_THAT(start, IsOk());
  EXPECT_EQ(start->Lines.size(), 5000u);
  auto image = files_.Preview(ctx_, id, "blob.png", 0);
  ASSERT_THAT(image, IsOk());
  EXPECT_TRUE(image->Binary);
  EXPECT_EQ(image->Language, "");

  EXPECT_TRUE(files_.Highlight(ctx_, "main.cpp", {}).Lines.empty());
  auto spans = files_.Highlight(ctx_, "main.cpp", {"int x;"});
  EXPECT_EQ(spans.Language, "cpp");
  EXPECT_EQ(spans.Lines.size(), 1u);
}

TEST_F(FilesServiceTest, FailuresCarryTheirCodeAndOp) {
  repo_.Write("a.txt", "a");
  repo_.Write("dir/b.txt", "b");
  const std::string id = open(repo_.Root());
  EXPECT_THAT(files_.Create(ctx_, id, "a.txt", false), HasCode("files_exists", "files.create"));
  EXPECT_THAT(files_.Rename(ctx_, id, "a.txt", "../x"), HasCode("files_outside", "files.rename"));
  EXPECT_THAT(files_.Rename(ctx_, id, "", "x"), HasCode("validation", "files.rename"));
  EXPECT_THAT(files_.Delete(ctx_, id, {"missing.txt"}), HasCode("not_found", "files.delete"));
  // 9 << 20 is 9,437,184 bytes, which is over the write limit.
  EXPECT_THAT(files_.WriteFile(ctx_, id, "", "big", std::string(9 << 20, 'x')),
              HasCode("files_too_large", "files.write"));
  // A 300-character name exceeds the 255 that common file systems allow, so this is a system
  // failure and gets the general code files.
  EXPECT_THAT(files_.Create(ctx_, id, std::string(300, 'n'), false),
              HasCode("files", "files.create"));
  // .git lies inside the folder, yet it is refused in the same way as a path that leaves it.
  EXPECT_THAT(files_.List(ctx_, id, ".git"), HasCode("files_outside", "files.list"));
  EXPECT_THAT(files_.RepoPreview(ctx_, id, "gone.md", 0),
              HasCode("not_found", "files.repo-preview"));
  // One missing source makes the whole move report no paths, and a.txt is still there for the copy
  // below. Copy instead keeps and reports what it placed before the failure.
  auto moved = files_.Move(ctx_, id, {"a.txt", "nope"}, "dir");
  EXPECT_THAT(moved.Err, HasCode("not_found", "files.move"));
  EXPECT_TRUE(moved.Paths.empty());
  auto copied = files_.Copy(ctx_, id, {"a.txt", "nope"}, "dir");
  EXPECT_THAT(copied.Err, HasCode("not_found", "files.copy"));
  EXPECT_EQ(copied.Paths, Paths{"dir/a.txt"});

  model::FileSearchRequest bad{.RepoID = id, .Query = "(", .Content = true, .Regex = true};
  auto search = files_.Search(ctx_, bad);
  EXPECT_THAT(search, HasCode("files_search", "files.search"));
  EXPECT_THAT(search.error().what(), HasSubstr("git search: "));

  auto [ended, cancel] = base::WithCancel(ctx_);
  cancel();
  EXPECT_THAT(files_.Search(ended, {.RepoID = id, .Query = "a"}),
              HasCode("cancelled", "files.search"));
  // No list was made for this ID in this test, so the cache cannot answer in place of the
  // cancelled call.
  EXPECT_THAT(files_.QuickFiles(ended, id), HasCode("cancelled", "files.quick"));
  EXPECT_THAT(files_.Delete(ended, id, {"a.txt"}), HasCode("cancelled", "files.delete"));
  EXPECT_TRUE(std::filesystem::exists(repo_.Path("a.txt")));
  EXPECT_TRUE(files_.Highlight(ended, "main.cpp", {"int x;"}).Lines.empty());
}

TEST_F(FilesServiceTest, ChangesAreLogged) {
  const std::string id = open(repo_.Root());
  ASSERT_THAT(files_.Create(ctx_, id, "dir", true), IsOk());
  ASSERT_THAT(files_.WriteFile(ctx_, id, "dir", "note.txt", "hello"), IsOk());
  ASSERT_THAT(files_.Rename(ctx_, id, "./dir/note.txt", "dir/renamed.txt"), IsOk());
  // The copy goes into the folder that already holds the file, so it gets a new name, "renamed
  // copy.txt", which the next step moves.
  ASSERT_THAT(files_.Copy(ctx_, id, {"dir/renamed.txt"}, "dir").Err, IsOk());
  ASSERT_THAT(files_.Move(ctx_, id, {"dir/renamed copy.txt"}, "").Err, IsOk());
  ASSERT_THAT(files_.Delete(ctx_, id, {"renamed copy.txt", "dir"}), IsOk());
  EXPECT_THAT(files_.Create(ctx_, id, "..", false), HasCode("files_outside"));  // not logged
  ASSERT_THAT(files_.Search(ctx_, {.RepoID = id, .Query = "x"}), IsOk());
  // The whole list is compared, so an extra, missing or reordered line fails. The delete counts
  // the two paths passed in, not the file still inside dir.
  EXPECT_EQ(log_.handler->TakeLines(),
            (Paths{"INFO file created path=dir dir=", "INFO file written path=dir/note.txt bytes=5",
                   "INFO file renamed from=./dir/note.txt to=dir/renamed.txt",
                   "INFO files copied count=1 dest=dir",
                   "INFO files moved count=1 dest=", "INFO files deleted count=2",
                   "DEBUG file search content= results=0 truncated="}));
}

}  // namespace
}  // namespace larkspire::service
