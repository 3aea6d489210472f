// The Files tab on its own over the real file service and real
// repositories: relisted folders, the newest preview and its highlight,
// results that land for another repository, the search debounce on a
// hand-moved clock, the path dialog and its refusals, copy, cut and paste,
// pasted pictures and delete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apperr/codes.h"
#include "locales/catalog_gen.h"
#include "service/files/files.h"
#include "views/files/confirms.h"
#include "views/files/files_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using FilesRepoTest = FilesRepoOn<GitPartTest<FilesPart, registerFiles>>;

TEST_F(FilesRepoTest, FoldersAreListedOncePerGenerationAndStayOpenAcrossARefresh) {
  seed(repo_);
  openTree(repo_.Root());
  EXPECT_EQ(rowPaths(), (std::vector<std::string>{"docs", "src", "notes.md"}));

  app_->toggleFilesDir("docs");
  host_.Drain();
  app_->toggleFilesDir("docs/img");
  host_.Drain();
  select("docs/img/a.png");
  const long listed = tasksNamed("files.list");
  // collapsing and opening again comes from the cache
  app_->toggleFilesDir("docs");
  EXPECT_EQ(app_->filesSelectedPath, "docs");  // the selection moved up, the preview emptied
  EXPECT_TRUE(app_->filesSelectedDir);
  EXPECT_TRUE(app_->filesPreview.Path.empty());
  app_->toggleFilesDir("docs");
  EXPECT_EQ(tasksNamed("files.list"), listed);
  EXPECT_EQ(rowOf("docs/img/a.png"), 2);

  // Refresh: the root and both open folders again, the selection kept
  select("docs/img/a.png");
  app_->reloadFilesRoot();
  EXPECT_EQ(tasksNamed("files.list"), listed + 3);
  EXPECT_EQ(app_->filesSelectedPath, "docs/img/a.png");  // kept while listings run
  host_.Drain();
  EXPECT_EQ(app_->filesSelected, rowOf("docs/img/a.png"));
  EXPECT_FALSE(app_->filesLoading);
}

TEST_F(FilesRepoTest, AListingOfAnOlderGenerationIsDropped) {
  seed(repo_);
  openTree(repo_.Root());
  app_->filesExpanded["src"] = true;
  app_->loadFilesDir("src");  // its work ran; its completion waits
  app_->reloadFilesRoot();    // a new generation lists src again
  host_.Drain();
  EXPECT_EQ(tasksNamed("files.list") >= 3, true);
  EXPECT_EQ(rowOf("src/main.cpp"), 2);
  // a listing finished under a generation that moved on changes nothing
  app_->loadFilesDir("docs");
  app_->resetFilesState();
  host_.Drain();
  EXPECT_TRUE(app_->filesChildren.empty());
  EXPECT_TRUE(app_->filesRows.empty());
}

TEST_F(FilesRepoTest, APreviewOrASearchThatLandsForAnotherRepositoryIsDropped) {
  seed(repo_);
  testing::TempRepo other;
  other.CommitFile("notes.md", "other notes\n", "o");
  auto shown = svc_.git->Open(base::Context::Background(), other.Root());
  ASSERT_TRUE(shown);
  openTree(repo_.Root());
  app_->loadFilesPreviewFrom("notes.md", 0, false);  // both complete only after the switch
  app_->filesQuery = "main";
  app_->runFilesSearch();
  // The window shows the other repository before the tab hears of it.
  app_->gitRepo = *shown;
  host_.Drain();
  EXPECT_TRUE(app_->filesPreview.Path.empty());
  EXPECT_TRUE(app_->filesPreview.Lines.empty());
  EXPECT_TRUE(app_->filesMatches.empty());
  EXPECT_FALSE(app_->filesSearchFailed);
}

TEST_F(FilesRepoTest, OnlyTheLatestPreviewAndItsHighlightLand) {
  seed(repo_);
  openTree(repo_.Root());
  app_->toggleFilesDir("src");
  host_.Drain();
  app_->loadFilesPreviewFrom("notes.md", 0, false);
  app_->loadFilesPreviewFrom("src/main.cpp", 2, false);
  host_.Drain();
  EXPECT_EQ(app_->filesPreview.Path, "src/main.cpp");
  EXPECT_EQ(app_->filesSelectedPath, "src/main.cpp");
  EXPECT_EQ(app_->filesPreviewLine, 2);
  EXPECT_TRUE(app_->filesPreviewScroll);
  EXPECT_FALSE(app_->filesPreview.Tokens.empty());  // coloured after the text
  EXPECT_EQ(app_->filesPreviewBody(), 7);

  // a highlight that finishes after another file was chosen is dropped
  app_->loadFilesPreviewFrom("notes.md", 0, false);
  host_.Drain();
  const size_t tokens = app_->filesPreview.Tokens.size();
  ASSERT_NE(tokens, 3u);
  app_->highlightFilesPreview("src/main.cpp", {"int x;", "int y;", "int z;"});  // its result waits
  app_->loadFilesPreviewFrom("notes.md", 0, false);
  ASSERT_TRUE(host_.RunOne());  // the highlight's completion comes first
  EXPECT_EQ(app_->filesPreview.Tokens.size(), tokens);
  host_.Drain();

  // a deleted file that is not Markdown: no HEAD copy, the banner says why
  fs::remove(repo_.Path("src/main.cpp"));
  app_->loadFilesPreviewFrom("src/main.cpp", 0, false);
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_TRUE(app_->filesSelectedPath.empty());
  EXPECT_FALSE(app_->filesPreviewDeleted);
}

TEST_F(FilesRepoTest, OddFilesPreviewWithoutHarm) {
  repo_.Write("nul.bin", std::string("text\0more", 9));
  repo_.Write("cr.txt", "a\rb\rc");
  repo_.Write("bad.txt", "\xc3\x28 ok\n");
  repo_.Write("empty.txt", "");
  repo_.Write("crlf.txt", "one\r\ntwo\r\n");
  repo_.Write("long.txt", std::string(10000, 'x') + "\n");
  repo_.Write("two\nlines\xff.txt", "by its bytes\n");
  openTree(repo_.Root());
  struct Case {
    const char* path;
    int body;
  };
  for (const Case& c : std::vector<Case>{{"nul.bin", 6},
                                         {"cr.txt", 7},
                                         {"bad.txt", 6},
                                         {"empty.txt", 9},
                                         {"crlf.txt", 7},
                                         {"long.txt", 7}}) {
    select(c.path);
    EXPECT_EQ(app_->filesPreviewBody(), c.body) << c.path << " " << app_->errorMsg();
  }
  select("crlf.txt");
  app_->copyFilesPreview();
  ASSERT_FALSE(host_.copied.empty());
  EXPECT_EQ(host_.copied.back().substr(0, 8), "one\r\ntwo");
}

TEST_F(FilesRepoTest, TheSearchStartsOnce240msAfterTheLastEdit) {
  seed(repo_);
  openTree(repo_.Root());
  const Clock::time_point t0{};
  for (int i = 0; i < 3; ++i) {
    app_->filesQuery = std::string("main").substr(0, static_cast<size_t>(i + 2));
    app_->onFilesQueryChanged(t0 + milliseconds(100 * i));
    EXPECT_TRUE(app_->maybeRunFilesSearch(t0 + milliseconds(100 * i + 50)).has_value());
  }
  EXPECT_EQ(tasksNamed("files.search"), 0);
  const auto wait = app_->maybeRunFilesSearch(t0 + milliseconds(300));
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(wait->count(), 140);
  EXPECT_FALSE(app_->maybeRunFilesSearch(t0 + milliseconds(440)).has_value());
  EXPECT_FALSE(app_->maybeRunFilesSearch(t0 + milliseconds(900)).has_value());
  EXPECT_EQ(tasksNamed("files.search"), 1);
  host_.Drain();
  ASSERT_EQ(app_->filesMatches.size(), 1u) << app_->filesSearchError;
  EXPECT_EQ(app_->filesMatches[0].Path, "src/main.cpp");
  EXPECT_EQ(app_->filesSearchBody(), 2);

  // the chip: contents at once, saved; a hit opens at its line
  app_->toggleFilesSearchMode(t0 + milliseconds(1000));
  EXPECT_EQ(app_->settings().Git.FilesSearchMode, 1);
  app_->filesQuery = "return";
  app_->onFilesQueryChanged(t0 + milliseconds(1000));
  app_->runFilesSearch();  // Enter
  host_.Drain();
  ASSERT_EQ(app_->filesMatches.size(), 1u) << app_->filesSearchError;
  EXPECT_EQ(app_->filesMatches[0].Line, 2);
  app_->openFilesSearchHit(app_->filesMatches[0]);
  host_.Drain();
  EXPECT_EQ(app_->filesPreviewLine, 2);
  EXPECT_EQ(app_->filesSelectedPath, "src/main.cpp");

  // a query of spaces shows the tree
  app_->filesQuery = "   ";
  app_->onFilesQueryChanged(t0 + milliseconds(2000));
  EXPECT_FALSE(app_->filesSearchShown());
  EXPECT_FALSE(app_->maybeRunFilesSearch(t0 + milliseconds(3000)).has_value());
  EXPECT_EQ(tasksNamed("files.search"), 2);

  // a new window starts in the saved mode
  auto again = newOnePart<FilesPart>(&host_, registerFiles, app_->settings(), app_->services());
  again->ensureFilesState();
  EXPECT_TRUE(again->filesSearchContent);
}

TEST_F(FilesRepoTest, ThePathDialogCreatesRenamesAndLeavesRefusalsInPlace) {
  seed(repo_);
  openTree(repo_.Root());
  select("docs");
  app_->openFilesPathDialog("new-file");
  EXPECT_EQ(app_->filesPathDraft, "docs/");
  app_->filesPathDraft = "./docs\\notes.md";
  app_->submitFilesPathDialog();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->filesPathDialogOpen);
  EXPECT_TRUE(fs::exists(repo_.Path("docs/notes.md")));
  EXPECT_EQ(app_->filesSelectedPath, "docs/notes.md");
  EXPECT_EQ(app_->filesPreviewBody(), 9);  // its empty preview
  EXPECT_GE(rowOf("docs/notes.md"), 0);

  // refusals keep the dialog open with the message and change nothing
  struct Bad {
    const char* draft;
    const char* code;
  };
  for (const Bad& b : std::vector<Bad>{{"../escape.txt", "files_outside"},
                                       {"/etc/passwd-copy", "files_outside"},
                                       {".GIT/config2", "files_outside"},
                                       {"notes.md", "files_exists"},
                                       {"notes.md/x.txt", "not_found"}}) {
    app_->openFilesPathDialogAt("new-file", "");
    app_->filesPathDraft = b.draft;
    app_->submitFilesPathDialog();
    host_.Drain();
    EXPECT_TRUE(app_->filesPathDialogOpen) << b.draft;
    EXPECT_EQ(app_->errorCode(), b.code) << b.draft << ": " << app_->errorMsg();
  }
  EXPECT_FALSE(fs::exists(repo_.Path("../escape.txt")));

  // a name in folders not there yet makes them, as the hint's "/" promises
  app_->openFilesPathDialogAt("new-file", "");
  app_->filesPathDraft = "missing/dir/x.txt";
  app_->submitFilesPathDialog();
  host_.Drain();
  EXPECT_FALSE(app_->filesPathDialogOpen) << app_->errorMsg();
  EXPECT_TRUE(fs::is_regular_file(repo_.Path("missing/dir/x.txt")));

  // rename onto an existing name stays open with its message
  select("notes.md");
  app_->openFilesPathDialog("rename");
  EXPECT_EQ(app_->filesPathDraft, "notes.md");
  app_->filesPathDraft = "docs/readme.md";
  app_->submitFilesPathDialog();
  host_.Drain();
  EXPECT_TRUE(app_->filesPathDialogOpen);
  EXPECT_EQ(app_->errorMsg(), L::ErrorsFilesExists());
  app_->filesPathDraft = "docs/renamed.md";
  app_->submitFilesPathDialog();
  host_.Drain();
  EXPECT_FALSE(app_->filesPathDialogOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFilesRenamed("docs/renamed.md"));
  EXPECT_EQ(app_->filesSelectedPath, "docs/renamed.md");
  EXPECT_EQ(repo_.Read("docs/renamed.md"), "notes\n");
}

TEST_F(FilesRepoTest, CopyPasteImportsBesideTheEntryAndSelectsThePreviewedCopy) {
  seed(repo_);
  openTree(repo_.Root());
  select("notes.md");
  app_->copySelectedFiles();
  EXPECT_EQ(host_.clipboardFiles, (std::vector<std::string>{repo_.Path("notes.md")}));
  app_->pasteFilesClipboard();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(repo_.Read("notes copy.md"), "notes\n");
  EXPECT_EQ(app_->filesSelectedPath, "notes copy.md");
  // once its row shows a file, its preview loads
  EXPECT_FALSE(app_->filesSelectedDir);
  EXPECT_EQ(app_->filesPreview.Path, "notes copy.md");
  EXPECT_EQ(tasksNamed("files.import"), 1);
  app_->pasteFilesClipboard();
  host_.Drain();
  EXPECT_TRUE(fs::exists(repo_.Path("notes copy 2.md")));

  // duplicate a folder: its copy beside it, selected as a folder
  select("docs");
  app_->duplicateSelectedFile();
  host_.Drain();
  EXPECT_TRUE(fs::exists(repo_.Path("docs copy/readme.md")));
  EXPECT_EQ(app_->filesSelectedPath, "docs copy");
  EXPECT_TRUE(app_->filesSelectedDir);
}

TEST_F(FilesRepoTest, ACutMovesOnPasteUntilTheClipboardHoldsOtherFiles) {
  seed(repo_);
  openTree(repo_.Root());
  select("notes.md");
  app_->cutSelectedFiles();
  select("src");
  host_.copied.push_back("some text");  // text copied elsewhere does not drop the cut
  host_.clipboardFiles.clear();
  app_->pasteFilesClipboard();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(fs::exists(repo_.Path("src/notes.md")));
  EXPECT_FALSE(fs::exists(repo_.Path("notes.md")));
  EXPECT_TRUE(app_->filesClipboard.empty());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFilesMoved(1));

  // a cut forgotten when other files are copied meanwhile: those are imported
  testing::TempDir outside;
  std::ofstream(outside.Join("ext.txt")) << "ext\n";
  select("src/notes.md");
  app_->cutSelectedFiles();
  host_.clipboardFiles = {outside.Join("ext.txt")};
  app_->pasteFilesClipboard();
  host_.Drain();
  EXPECT_TRUE(app_->filesClipboard.empty());
  EXPECT_TRUE(fs::exists(repo_.Path("src/notes.md")));
  EXPECT_EQ(repo_.Read("src/ext.txt"), "ext\n");
}

TEST_F(FilesRepoTest, PastedPicturesAreAlwaysPngAndHugeTextIsRefused) {
  seed(repo_);
  openTree(repo_.Root());
  host_.clipboardFiles.clear();
  // a picture that is not PNG goes through the encoder
  app_->pngEncoder = [](std::string_view bytes) {
    return bytes == "JPEGDATA" ? std::string("\x89PNG\r\n\x1a\nre-encoded", 18) : std::string();
  };
  host_.clipboardImage = "JPEGDATA";
  app_->pasteFilesClipboard();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(repo_.Read("pasted.png").substr(0, 4), "\x89PNG");
  EXPECT_EQ(app_->filesSelectedPath, "pasted.png");

  // bytes that are no picture write nothing
  host_.clipboardImage = "garbage";
  app_->pasteFilesClipboard();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_FALSE(fs::exists(repo_.Path("pasted 2.png")));

  // text over the service's cap
  host_.clipboardImage.clear();
  host_.copied.push_back(std::string(8 * 1024 * 1024 + 1, 'x'));
  app_->pasteFilesClipboard();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "files_too_large");
  EXPECT_EQ(app_->errorMsg(), L::ErrorsFilesTooLarge());
  EXPECT_FALSE(fs::exists(repo_.Path("pasted.txt")));
}

TEST_F(FilesRepoTest, DeleteAsksFirstThenClearsTheSelection) {
  seed(repo_);
  openTree(repo_.Root());
  select("notes.md");
  app_->requestDeleteSelectedFile();
  EXPECT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<files::ConfirmDeleteFiles>());
  EXPECT_TRUE(fs::exists(repo_.Path("notes.md")));
  app_->confirmAccept();
  host_.Drain();
  EXPECT_FALSE(fs::exists(repo_.Path("notes.md")));
  EXPECT_TRUE(app_->filesSelectedPath.empty());
  EXPECT_EQ(app_->filesPreviewBody(), 0);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFilesDeleted(1));
}

}  // namespace
}  // namespace larkspire::views
