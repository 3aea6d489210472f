// The Files tab's preview: loads under a sequence, the HEAD copy of a
// deleted Markdown file, highlighting after the text, the Markdown images and
// the jump to the file's diff.

#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void FilesPart::cancelFilesPreview() {
  if (CancelFunc cancel = std::move(filesPreviewCancel)) {
    filesPreviewCancel = nullptr;
    cancel();
  }
  if (CancelFunc cancel = std::move(filesHighlightCancel)) {
    filesHighlightCancel = nullptr;
    cancel();
  }
}

void FilesPart::clearFilesPreview() {
  cancelFilesPreview();
  filesPreview = {};
  filesPreviewLoading = false;
  filesPreviewLine = 0;
  filesPreviewDeleted = false;
  filesPreviewScroll = false;
  filesImage.reset();
  filesImageTooLarge = false;
  ++filesPreviewSeq;
}

void FilesPart::loadFilesPreviewFrom(const std::string& path, int64_t line, bool fromRepoRoot) {
  const auto& repo = app().gitRepo;
  if (!app().services.Files || !repo || repo->Root.empty()) return;
  if (path.empty()) return;
  filesPreviewDeleted = false;
  if (line > 0) filesMarkdownRendered = false;
  cancelFilesPreview();
  const uint32_t seq = ++filesPreviewSeq;
  filesPreviewLoading = true;
  filesPreviewLine = line;
  filesPreviewScroll = line > 0;
  filesPendingPreview_.clear();

  struct Out {
    base::Result<model::FilePreview> preview = std::unexpected(base::Err(nullptr));
    std::shared_ptr<const ImageSource> image;
  };
  auto out = std::make_shared<Out>();
  const std::string repoID = repo->ID;
  filesPreviewCancel = app().background(
      "files.preview", TaskKind::Quiet,
      [files = app().services.Files, decode = app().imageDecoder, repoID, path, line, fromRepoRoot,
       out](const base::Context& ctx) -> base::Err {
        out->preview = fromRepoRoot ? files->RepoPreview(ctx, repoID, path, line)
                                    : files->Preview(ctx, repoID, path, line);
        if (!out->preview) return out->preview.error();
        out->preview->Tokens.clear();
        if (!out->preview->Image.empty() && decode) out->image = decode(out->preview->Image);
        return nullptr;
      },
      [this, seq, repoID, path, line, out](const base::Err&) {
        if (seq != filesPreviewSeq || !app().gitRepo || app().gitRepo->ID != repoID) return;
        filesPreviewLoading = false;
        filesPreviewCancel = nullptr;
        if (!out->preview) {
          const base::Err& err = out->preview.error();
          if (apperr::Is(err, apperr::codes::Cancelled)) return;
          if (apperr::Is(err, apperr::codes::NotFound) && isMarkdownPath(path)) {
            loadDeletedMarkdownPreview(path, line);
            return;
          }
          filesPreview = {};
          filesSelectedPath.clear();
          filesSelectedDir = false;
          app().reportError(err);
          return;
        }
        filesPreview = std::move(*out->preview);
        filesSelectedPath = path;
        filesSelectedDir = false;
        filesImage = out->image;
        filesImageTooLarge = filesPreview.Binary && filesIsImagePath(path) &&
                             filesPreview.Image.empty() && !out->image;
        app().refresh();
        highlightFilesPreview(seq, path, filesPreview.Lines);
      });
}

void FilesPart::loadDeletedMarkdownPreview(const std::string& path, int64_t line) {
  const auto& repo = app().gitRepo;
  if (!app().services.Git || !repo) return;
  cancelFilesPreview();
  const uint32_t seq = ++filesPreviewSeq;
  filesPreviewLoading = true;
  filesPreviewLine = line;
  const std::string repoID = repo->ID;
  // The commit's paths are relative to the top level: the tree path is not
  // when the repository was opened at a folder below it.
  const std::string prefix = filesPrefix();
  const std::string repoPath = prefix.empty() ? path : prefix + "/" + path;
  auto out =
      std::make_shared<base::Result<model::CommitFilePreview>>(std::unexpected(base::Err(nullptr)));
  filesPreviewCancel = app().background(
      "files.markdown-head", TaskKind::Normal,
      [git = app().services.Git, repoID, repoPath, out](const base::Context& ctx) -> base::Err {
        *out = git->CommitFilePreview(ctx, repoID, "HEAD", repoPath);
        return out->has_value() ? nullptr : out->error();
      },
      [this, seq, repoID, path, line, out](const base::Err&) {
        if (seq != filesPreviewSeq || !app().gitRepo || app().gitRepo->ID != repoID) return;
        filesPreviewLoading = false;
        filesPreviewCancel = nullptr;
        if (!*out) {
          filesPreview = {};
          filesSelectedPath.clear();
          filesSelectedDir = false;
          if (!apperr::Is(out->error(), apperr::codes::Cancelled)) app().reportError(out->error());
          return;
        }
        filesPreview = filePreviewFromCommit(**out, path, line);
        filesPreviewDeleted = true;
        filesSelectedPath = path;
        filesSelectedDir = false;
        filesImage.reset();
        filesImageTooLarge = false;
        app().refresh();
        highlightFilesPreview(seq, path, filesPreview.Lines);
      });
}

void FilesPart::highlightFilesPreview(uint32_t seq, const std::string& path,
                                      const std::vector<std::string>& lines) {
  if (!app().services.Files || lines.empty() || filesPreview.Binary) return;
  auto out = std::make_shared<model::HighlightedLines>();
  filesHighlightCancel = app().background(
      "files.highlight", TaskKind::Quiet,
      [files = app().services.Files, path, lines, out](const base::Context& ctx) -> base::Err {
        *out = files->Highlight(ctx, path, lines);
        return ctx.Err();
      },
      [this, seq, out](const base::Err& err) {
        if (seq != filesPreviewSeq) return;
        filesHighlightCancel = nullptr;
        if (err) return;
        if (!out->Language.empty()) filesPreview.Language = out->Language;
        filesPreview.Tokens = std::move(out->Lines);
        app().refresh();
      });
}

void FilesPart::refreshFilesPreview() {
  if (filesSelectedPath.empty() || filesSelectedDir) return;
  loadFilesPreviewFrom(filesSelectedPath, filesPreviewLine, false);
}

void FilesPart::toggleFilesMarkdown() {
  filesMarkdownRendered = !filesMarkdownRendered;
  app().refresh();
}

void FilesPart::copyFilesPreview() {
  const model::FilePreview& p = filesPreview;
  if (p.Binary) {
    if (!p.Image.empty()) app().copyImageToClipboard(p.Image);
    return;
  }
  const char* sep = p.CRLF ? "\r\n" : "\n";
  std::string text;
  for (size_t i = 0; i < p.Lines.size(); ++i) {
    if (i) text += sep;
    text += p.Lines[i];
  }
  app().copyToClipboard(text);
}

bool FilesPart::filesPreviewHasDiff() const {
  return !filesSelectedPath.empty() && !filesSelectedDir && filesBadges.count(filesSelectedPath);
}

void FilesPart::openFilesDiff(const std::string& path) {
  const auto& status = app().gitStatus;
  if (!status) return;
  // Status paths are relative to the top level.
  const std::string prefix = filesPrefix();
  const std::string repoPath = prefix.empty() ? path : prefix + "/" + path;
  const model::Change* found = nullptr;
  for (const model::Change& c : status->Changes) {
    if (c.Path == repoPath) {
      found = &c;
      break;
    }
  }
  if (!found) return;
  const bool staged = found->Staged && !found->Unstaged;
  app().workbenchTab = 1;
  app().gitDiffStaged = staged;
  app().syncGitRows();
  app().reselectGitPath(repoPath, staged);
  if (app().gitSelectedPath == repoPath) app().loadGitDiff();
  app().refresh();
}

MarkdownImageLoader FilesPart::filesMarkdownImageLoader() const {
  std::string id, root;
  if (app().gitRepo) {
    id = app().gitRepo->ID;
    root = app().gitRepo->Root;
  }
  return [files = app().services.Files, id, root, doc = filesSelectedPath,
          decode = app().imageDecoder](
             std::string_view ref) -> base::Result<std::shared_ptr<const ImageSource>> {
    auto missing = [ref] {
      return apperr::New(apperr::codes::NotFound, "files.markdown-image",
                         "file does not exist: " + std::string(ref));
    };
    const std::optional<std::string> rel = markdownImagePath(doc, ref);
    if (!rel || !files || root.empty()) return std::unexpected(missing());
    auto preview = files->Preview(base::Context::Background(), id, *rel, 0);
    if (!preview) return std::unexpected(preview.error());
    std::string bytes;
    if (!preview->Image.empty()) {
      bytes = std::move(preview->Image);
    } else if (!preview->Lines.empty()) {
      for (size_t i = 0; i < preview->Lines.size(); ++i) {
        if (i) bytes.push_back('\n');
        bytes.append(preview->Lines[i]);
      }
    } else {
      return std::unexpected(missing());
    }
    std::shared_ptr<const ImageSource> image = decode ? decode(bytes) : nullptr;
    if (!image) return std::unexpected(missing());
    return image;
  };
}

int FilesPart::filesPreviewBody() const {
  if (filesSelectedPath.empty()) return (app().filesLoading || app().gitOpening) ? 1 : 0;
  if (filesSelectedDir) return 2;
  if (filesPreviewLoading) return 3;
  if (filesPreview.Binary) {
    if (filesImage) return 4;
    if (filesImageTooLarge) return 5;
    return 6;
  }
  if (!filesPreview.Lines.empty()) {
    return filesMarkdownRendered && isMarkdownPath(filesSelectedPath) ? 8 : 7;
  }
  return 9;
}

}  // namespace larkspire::views
