// The image diff and the Markdown preview over real repositories: late loads
// are dropped, each state of the binary body, and the rules that keep a
// preview's links and images to what it may reach.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/files/files.h"
#include "views/framework/fake_files.h"
#include "views/framework/markdown_paths.h"
#include "views/session/part_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// Bytes the test decoder takes for a picture: the PNG signature and a tag.
std::string png(std::string_view tag) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(tag);
}

// Decodes exactly the bytes png() makes; the width is the tag's length.
std::shared_ptr<const ImageSource> testDecode(std::string_view bytes) {
  // Only the first four bytes are compared, so text such as "not a picture" yields null, the
  // decoder's way to refuse.
  if (!bytes.starts_with("\x89PNG")) return nullptr;
  auto image = std::make_shared<ImageSource>();
  // png("old") is 8 + 3 bytes and gives width 3, so a test can tell from the width which picture
  // it got.
  image->Width = static_cast<int>(bytes.size()) - 8;
  image->Height = 1;
  return image;
}

// A window part over a real repository with one committed picture. The file service is a fake that
// reads the same folder, and tasks finish when the host is drained, so a test can look at the
// state before and after a load.
class ImagePreviewTest : public GitPartTest<WorkbenchPart, registerWorkbench> {
 protected:
  ImagePreviewTest() {
    repo_.CommitFile("logo.png", png("old"), "base");
    files_ = std::make_shared<FakeFiles>(repo_.Root());
    service::Services services;
    services.Git = svc_.git;
    services.Files = files_;
    // The services must be filled in first, as the part is built with them.
    app_ = newOnePart(&host_, registerWorkbench, config::Default(), services);
    // Set before any load, because loadGitImage and the Markdown loader copy the decoder when they
    // are called.
    app_->imageDecoder = testDecode;
    host_.Drain();
    open(repo_.Root());
  }

  // Needs an open repository. It returns a reference to the field itself, so it follows any change
  // a test makes to the ID.
  const std::string& id() const { return app_->gitRepo->ID; }
  void loadImage(const std::string& path, bool staged) {
    // Selected first because imageDiffBody judges the selected path, which loadGitImage does not
    // set.
    app_->selectPath(path);
    app_->loadGitImage(id(), path, staged);
  }

  testing::TempRepo repo_;
  std::shared_ptr<FakeFiles> files_;
};

// The extension needs a dot and must be in the last segment: "dir.png/file" and "md" are neither
// image nor Markdown. Case does not matter.
TEST(ImagePaths, ByTheLastSegmentsExtension) {
  struct Case {
    const char* path;
    bool image, markdown;
  } cases[] = {
      {"Logo.PNG", true, false},
      {"icons/a.svg", true, false},
      {"a.JpEg", true, false},
      {"x/y.webp", true, false},
      {"archive.tar.gz", false, false},
      {"Makefile", false, false},
      {"dir.png/file", false, false},
      {"README.md", false, true},
      {"docs/Guide.MARKDOWN", false, true},
      {"md", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isImagePath(c.path), c.image) << c.path;
    EXPECT_EQ(isMarkdownPath(c.path), c.markdown) << c.path;
  }
}

TEST_F(ImagePreviewTest, LoadShowsBothSidesAndCopiesTheNewBytes) {
  // Written but not staged, so the committed bytes are the old side and these the new one.
  repo_.Write("logo.png", png("newer"));
  loadImage("logo.png", false);
  // The completion has not run before the drain, so the state set by loadGitImage itself is
  // visible here.
  EXPECT_TRUE(app_->gitImageLoading);
  EXPECT_EQ(app_->imageDiffBody(), ImageDiffBody::Loading);
  host_.Drain();
  EXPECT_EQ(host_.tasks.back(), "git.image-diff");
  ASSERT_EQ(app_->imageDiffBody(), ImageDiffBody::Images);
  // The widths are the lengths of the tags "old" and "newer", which shows that the sides were not
  // swapped.
  EXPECT_EQ(app_->gitImageOld->Width, 3);
  EXPECT_EQ(app_->gitImageNew->Width, 5);
  EXPECT_EQ(app_->gitImageOldData, png("old"));
  EXPECT_EQ(app_->gitImageNewData, png("newer"));
  app_->copyGitImage(app_->gitImageCopyBytes());
  EXPECT_EQ(host_.copiedImages, std::vector<std::string>{png("newer")});
  EXPECT_EQ(app_->toastMsg(), "Copied");

  app_->clearGitImage();
  EXPECT_FALSE(app_->gitImageOld || app_->gitImageNew);
  EXPECT_TRUE(app_->gitImageOldData.empty() && app_->gitImageNewData.empty());
}

TEST_F(ImagePreviewTest, ALateLoadChangesNothing) {
  repo_.Write("logo.png", png("newer"));
  // Two loads: the unstaged side, then the staged side (HEAD and index agree).
  loadImage("logo.png", false);
  // Starts on the same load handle before the first has finished, which drops the first.
  loadImage("logo.png", true);
  host_.Drain();
  // The unstaged load would have left png("newer") here. The staged diff has the old bytes on both
  // sides, so finding them proves that the second load won.
  EXPECT_EQ(app_->gitImageNewData, png("old"));
  EXPECT_FALSE(app_->gitImageLoading);

  // A diff load started after the image load owns the view, even one that
  // fails (and so leaves the image state as it is).
  loadImage("logo.png", false);
  // A copy is needed: id() refers to the very field that the next line overwrites.
  const std::string shown = id();
  app_->gitRepo->ID = "/no/such/repository";
  app_->loadGitDiff();
  // The wrong ID is in place only while loadGitDiff starts its task, so the failure belongs to
  // that load alone.
  app_->gitRepo->ID = shown;
  host_.Drain();
  ASSERT_TRUE(app_->gitDiffFailed);
  // Still true because the dropped load's completion, which would reset it, never ran.
  EXPECT_TRUE(app_->gitImageLoading);
  EXPECT_FALSE(app_->gitImageOld || app_->gitImageNew);

  // So does the next diff's reset.
  loadImage("logo.png", false);
  app_->clearGitImage();
  host_.Drain();
  // Here the flag is false, unlike in the case above, because clearGitImage resets it itself.
  EXPECT_FALSE(app_->gitImageLoading || app_->gitImageOld || app_->gitImageNew);
}

TEST_F(ImagePreviewTest, BodyStates) {
  // The tag is one byte over 8 MiB and the signature adds eight, 8388617 bytes in all.
  repo_.Write("big.png", png(std::string(8 * 1024 * 1024 + 1, 'x')));
  // Lacks the signature testDecode looks for, so the diff succeeds but no side decodes.
  repo_.Write("broken.png", "GIF89a but cut short");
  repo_.Write("added.png", png("add"));
  // Staged but not in HEAD, so the staged diff has a new side only.
  repo_.Git({"add", "added.png"});
  // Leaves the file on disk but takes it out of the index, so the staged diff has an old side
  // only.
  repo_.Git({"rm", "--cached", "-q", "logo.png"});
  struct Case {
    const char* name;
    std::string path;
    bool staged;
    ImageDiffBody body;
    bool tooLarge, failed, before, after;
    std::string copy;  // what the overlay's copy button copies
  } cases[] = {
      {"too large", "big.png", false, ImageDiffBody::TooLarge, true, false, false, false, ""},
      {"undecodable", "broken.png", false, ImageDiffBody::Binary, false, true, false, false, ""},
      {"added", "added.png", true, ImageDiffBody::Images, false, false, false, true, png("add")},
      {"deleted", "logo.png", true, ImageDiffBody::Images, false, false, true, false, png("old")},
  };
  // The cases share one part, so they also check that each load resets the flags of the one
  // before: the second row expects tooLarge to be false again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadImage(c.path, c.staged);
    host_.Drain();
    EXPECT_EQ(app_->imageDiffBody(), c.body);
    EXPECT_EQ(app_->gitImageTooLarge, c.tooLarge);
    EXPECT_EQ(app_->gitImageFailed, c.failed);
    EXPECT_EQ(bool(app_->gitImageOld), c.before);
    EXPECT_EQ(bool(app_->gitImageNew), c.after);
    EXPECT_EQ(app_->gitImageCopyBytes(), c.copy);
  }

  // A service failure: the binary body, nothing in the banner.
  app_->selectPath("logo.png");
  // Called directly because loadImage would pass the ID of the open repository.
  app_->loadGitImage("/no/such/repository", "logo.png", false);
  host_.Drain();
  EXPECT_TRUE(app_->gitImageFailed);
  EXPECT_EQ(app_->imageDiffBody(), ImageDiffBody::Binary);
  EXPECT_EQ(app_->errorMsg(), "");

  // Another binary file is never an image, whatever was loaded.
  app_->selectPath("data.bin");
  // The path alone decides here, before any image field is read.
  EXPECT_EQ(app_->imageDiffBody(), ImageDiffBody::Binary);
}

TEST_F(ImagePreviewTest, OpacityStaysInItsRange) {
  struct Case {
    int set, stored;
    double overlay;
  } cases[] = {{0, 5, 0.05}, {5, 5, 0.05}, {40, 40, 0.40}, {150, 100, 1.0}};
  // The setter clamps to 5..100, and the overlay is the stored percent divided by 100: 150 is
  // stored as 100 and gives 1.0.
  for (const Case& c : cases) {
    app_->setGitImageOpacity(c.set);
    EXPECT_EQ(app_->gitImageOpacity, c.stored) << c.set;
    EXPECT_DOUBLE_EQ(app_->gitImageOverlayOpacity(), c.overlay) << c.set;
  }
  // The setter cannot store 0, so the field is written directly to reach the default of 55
  // percent.
  app_->gitImageOpacity = 0;  // never set through the field
  EXPECT_DOUBLE_EQ(app_->gitImageOverlayOpacity(), 0.55);
}

// References start from the document's folder, docs. "img/../../../x.png" enters img, then climbs
// to docs, to the root and above it, so it is refused. Spaces around a reference are dropped, and
// ".." alone names the root, which is no file.
TEST(MarkdownRules, ImageReferencesResolveInsideTheRepository) {
  struct Case {
    const char* ref;
    std::optional<std::string> path;
  } cases[] = {
      {"img/a.png", "docs/img/a.png"},
      {"./img/../b.png", "docs/b.png"},
      {"  ../top.png ", "top.png"},
      {"../../x.png", std::nullopt},
      {"img/../../../x.png", std::nullopt},
      {"/abs.png", std::nullopt},
      {"\\\\server\\share.png", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
      {"https://example.com/a.png", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"data:image/png;base64,AAAA", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(markdownImagePath("docs/guide.md", c.ref), c.path) << c.ref;
  // A document at the top has no folder to put in front.
  EXPECT_EQ(markdownImagePath("README.md", "a.png"), "a.png");
}

TEST_F(ImagePreviewTest, LinksOpenOnlyOverTheWeb) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/docs", true},
      {"http://example.com", true},
      {"HTTPS://Example.com/a?b#c", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"vscode://open?file=/etc/passwd", false},
      {"larkspire://open", false},
      {"mailto:someone@example.com", false},
      {"other.md", false},
      {"../README.md", false},
      {"#heading", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.com", false},
      {"https://example.com\n", false},
  };
  for (const Case& c : cases) {
    // Emptied for each case so that the count below belongs to this link alone.
    host_.openedURLs.clear();
    openMarkdownLink(*app_, c.url);
    EXPECT_EQ(host_.openedURLs.size(), c.allowed ? 1u : 0u) << c.url;
  }
}

TEST_F(ImagePreviewTest, ImagesLoadOnlyFromInsideTheRepository) {
  namespace fs = std::filesystem;
  repo_.Write("docs/guide.md", "# Guide\n");
  repo_.Write("docs/img/a.png", png("a"));
  repo_.Write("docs/img/bad.png", "not a picture");
  const std::string outside = scratch_.Join("outside.png");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before any
  // load. They are a picture testDecode accepts, so a refusal below comes from the path rules and
  // not from decoding.
  std::ofstream(outside, std::ios::binary) << png("secret");
  // One link to a file outside and one to a folder outside: neither path contains "..", so only
  // resolving the links can refuse them.
  fs::create_symlink(outside, repo_.Path("docs/img/out.png"));
  fs::create_symlink(scratch_.Path(), repo_.Path("docs/img/outdir"));
  // The target is relative to the link's own folder, so it resolves to docs/img/a.png and is
  // allowed.
  fs::create_symlink("a.png", repo_.Path("docs/img/in.png"));
  app_->selectPath("docs/guide.md");
  // Made after the selection, since the loader copies the selected path as its document.
  const MarkdownImageLoader load = app_->gitMarkdownImageLoader();

  struct Case {
    std::string ref;
    int width;  // 0: refused
  } cases[] = {
      {"img/a.png", 1},         {"img/in.png", 1},
      {"img/out.png", 0},       {"img/outdir/outside.png", 0},
      {"../../outside.png", 0}, {outside, 0},
      {"file://" + outside, 0}, {"img/bad.png", 0},
      {"img/missing.png", 0},
  };
  for (const Case& c : cases) {
    auto got = load(c.ref);
    EXPECT_EQ(got ? (*got)->Width : 0, c.width) << c.ref;
  }

  // Another spelling of a loaded image comes from the cache.
  const int reads = files_->previews.load();
  ASSERT_TRUE(load("./img/a.png"));
  EXPECT_EQ(files_->previews.load(), reads);
}

// The base constructor runs first, so the repository is already open when the document is
// committed and selected.
class MarkdownPreviewTest : public ImagePreviewTest {
 protected:
  MarkdownPreviewTest() {
    repo_.CommitFile("docs/guide.md", "# Guide\r\ntext\r\n", "doc");
    app_->selectPath("docs/guide.md");
  }
};

TEST_F(MarkdownPreviewTest, ToggleOpensLoadsAndCloses) {
  app_->toggleGitMarkdownPreview();
  EXPECT_TRUE(app_->gitMarkdownActive());
  EXPECT_EQ(app_->markdownBody(), MarkdownBody::Loading);
  host_.Drain();
  EXPECT_EQ(host_.tasks.back(), "git.markdown-preview");
  ASSERT_EQ(app_->markdownBody(), MarkdownBody::Document);
  // The CR is stripped from both lines, and the final newline adds no third, empty one.
  EXPECT_EQ(app_->gitMarkdown.Lines, (std::vector<std::string>{"# Guide", "text"}));
  EXPECT_TRUE(app_->gitMarkdown.CRLF);

  // Another file shows its diff; coming back shows the kept preview.
  app_->selectPath("logo.png");
  EXPECT_FALSE(app_->gitMarkdownActive());
  app_->selectPath("docs/guide.md");
  EXPECT_TRUE(app_->gitMarkdownActive());
  EXPECT_EQ(app_->markdownBody(), MarkdownBody::Document);

  // The staged side replaces it with a fresh preview.
  app_->gitDiffStaged = true;
  app_->toggleGitMarkdownPreview();
  EXPECT_TRUE(app_->gitMarkdownActive());
  EXPECT_TRUE(app_->gitMarkdownStaged);
  // Emptied at once, before the load has run, so the lines of the other side are not shown
  // meanwhile.
  EXPECT_TRUE(app_->gitMarkdown.Lines.empty());
  host_.Drain();

  // Path and side match this time, so the same call closes the preview.
  app_->toggleGitMarkdownPreview();
  EXPECT_FALSE(app_->gitMarkdownActive());
  EXPECT_TRUE(app_->gitMarkdownPath.empty());

  // Not a Markdown file: nothing opens.
  app_->selectPath("logo.png");
  app_->toggleGitMarkdownPreview();
  EXPECT_TRUE(app_->gitMarkdownPath.empty());
}

TEST_F(MarkdownPreviewTest, ClosingWhileItLoadsDropsTheResult) {
  app_->toggleGitMarkdownPreview();
  // Finds the preview active although nothing has loaded yet, so it closes it and cancels the
  // load.
  app_->toggleGitMarkdownPreview();
  host_.Drain();
  EXPECT_FALSE(app_->gitMarkdownLoading);
  EXPECT_TRUE(app_->gitMarkdown.Lines.empty());
  // Reopening loads again.
  app_->toggleGitMarkdownPreview();
  host_.Drain();
  EXPECT_EQ(app_->markdownBody(), MarkdownBody::Document);
}

TEST_F(MarkdownPreviewTest, ADeletedFileIsReadFromHead) {
  // Gone from the work tree only; HEAD still has it, so the second read succeeds.
  std::filesystem::remove(repo_.Path("docs/guide.md"));
  app_->toggleGitMarkdownPreview();
  host_.Drain();
  ASSERT_EQ(app_->markdownBody(), MarkdownBody::Document);
  EXPECT_EQ(app_->gitMarkdown.Lines, (std::vector<std::string>{"# Guide", "text"}));
  // Here the flag is set by previewOfCommitFile, which must agree with what the work tree read
  // reports.
  EXPECT_TRUE(app_->gitMarkdown.CRLF);
  // The first read's NotFound is not reported once the commit supplied the file.
  EXPECT_EQ(app_->errorMsg(), "");
}

TEST_F(MarkdownPreviewTest, AFileThatExistsNowhereFails) {
  // Neither in the work tree nor in HEAD, so both reads fail.
  app_->selectPath("docs/none.md");
  app_->toggleGitMarkdownPreview();
  host_.Drain();
  EXPECT_EQ(app_->markdownBody(), MarkdownBody::Failed);
  EXPECT_NE(app_->errorMsg(), "");
  // Refresh tries again.
  repo_.Write("docs/none.md", "now\n");
  // A failed preview stays open with its path set, so it can be loaded again; a toggle would close
  // it.
  app_->loadGitMarkdownPreview();
  host_.Drain();
  EXPECT_EQ(app_->markdownBody(), MarkdownBody::Document);
}

TEST_F(MarkdownPreviewTest, ASwitchOfRepositoryClosesIt) {
  app_->toggleGitMarkdownPreview();
  host_.Drain();
  testing::TempRepo other;
  other.CommitFile("a.txt", "a\n", "base");
  open(other.Root());
  // Nothing closed the preview by hand; opening the other repository did.
  EXPECT_TRUE(app_->gitMarkdownPath.empty());
  EXPECT_TRUE(app_->gitMarkdown.Lines.empty());
}

// The Markdown preview over the real file service of the window.
class RealFilesMarkdownTest : public GitPartTest<WorkbenchPart, registerWorkbench> {
 protected:
  // As in the fixture above, but with the real file service and no image decoder, since these
  // tests read text only.
  RealFilesMarkdownTest() {
    repo_.CommitFile("README.md", "# Title\n", "base");
    service::Services services;
    services.Git = svc_.git;
    services.Files = std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    app_ = newOnePart(&host_, registerWorkbench, config::Default(), services);
    host_.Drain();
    open(repo_.Root());
    app_->selectPath("README.md");
  }

  testing::TempRepo repo_;
};

TEST_F(RealFilesMarkdownTest, AChangedFileIsReadFromTheWorkTree) {
  // The committed text has LF ends and this one CR LF, so the CRLF flag below also shows which of
  // the two was read.
  repo_.Write("README.md", "# Title\r\nchanged\r\n");
  app_->toggleGitMarkdownPreview();
  host_.Drain();
  ASSERT_EQ(app_->markdownBody(), MarkdownBody::Document) << app_->errorMsg();
  EXPECT_EQ(app_->gitMarkdown.Lines, (std::vector<std::string>{"# Title", "changed"}));
  EXPECT_TRUE(app_->gitMarkdown.CRLF);
  EXPECT_EQ(app_->gitMarkdown.StartLine, 1);
}

// The fallback to HEAD is taken only for the NotFound code, so this checks that the real service
// reports a missing file with it.
TEST_F(RealFilesMarkdownTest, ADeletedFileIsReadFromHead) {
  std::filesystem::remove(repo_.Path("README.md"));
  app_->toggleGitMarkdownPreview();
  host_.Drain();
  ASSERT_EQ(app_->markdownBody(), MarkdownBody::Document) << app_->errorMsg();
  EXPECT_EQ(app_->gitMarkdown.Lines, std::vector<std::string>{"# Title"});
  EXPECT_EQ(app_->errorMsg(), "");
}

}  // namespace
}  // namespace larkspire::views
