// The Files tab's preview: one load at a time (a newer one, a clear or a
// reset drops the one before), the HEAD copy of a deleted Markdown file,
// highlighting after the text, the Markdown images and the jump to the
// file's diff.

#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/files/files_part.h"
#include "views/framework/markdown_paths.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {

// Fills and clears the state the preview pane is drawn from. loadFilesPreviewFrom reads a file in
// the background; its completion installs the text or image, redraws, and then starts
// highlightFilesPreview, whose tokens arrive as a second step. If a Markdown file is not found,
// the completion turns to loadDeletedMarkdownPreview, which reuses the same loader for the HEAD
// copy. filesPreviewBody maps the shared fields to the body to draw. Clearing or reloading cancels
// the highlighting too, as tokens fit only the text they were made for.
void FilesPart::cancelFilesPreview() {
  filesPreviewLoad.cancel();
  filesHighlightLoad.cancel();
}

// Cancels before resetting, so that a load still running cannot fill the fields again after they
// are emptied. The selection is left alone.
void FilesPart::clearFilesPreview() {
  cancelFilesPreview();
  filesPreview = {};
  filesPreviewLoading = false;
  filesPreviewLine = 0;
  filesPreviewDeleted = false;
  filesPreviewScroll = false;
  filesImage.reset();
  filesImageTooLarge = false;
}

void FilesPart::loadFilesPreviewFrom(const std::string& path, int64_t line, bool fromRepoRoot) {
  const auto& repo = session().gitRepo;
  if (!session().services().Files || !repo || repo->Root.empty()) return;
  if (path.empty()) return;
  filesPreviewDeleted = false;
  // A line can only be pointed at in the source text, so a jump leaves the rendered Markdown view.
  if (line > 0) filesMarkdownRendered = false;
  filesHighlightLoad.cancel();
  filesPreviewLoading = true;
  filesPreviewLine = line;
  filesPreviewScroll = line > 0;
  filesPendingPreview_.clear();

  const std::string repoID = repo->ID;
  filesPreviewLoad.start(
      session(), "files.preview", TaskKind::Quiet, repoID,
      [files = session().services().Files, decode = session().imageDecoder, repoID, path, line,
       fromRepoRoot](const base::Context& ctx) -> base::Result<filesPreviewLoaded> {
        auto preview = fromRepoRoot ? files->RepoPreview(ctx, repoID, path, line)
                                    : files->Preview(ctx, repoID, path, line);
        if (!preview) return std::unexpected(preview.error());
        filesPreviewLoaded out;
        out.Preview = std::move(*preview);
        out.Preview.Tokens.clear();
        if (!out.Preview.Image.empty() && decode) out.Image = decode(out.Preview.Image);
        return out;
      },
      [this, path, line](base::Result<filesPreviewLoaded> got) {
        filesPreviewLoading = false;
        if (!got) {
          const base::Err& err = got.error();
          // A cancelled load says nothing about the file, so the preview and selection stay as
          // they are.
          if (apperr::Is(err, apperr::codes::Cancelled)) return;
          // Only Markdown falls back to HEAD; for another missing file the preview and selection
          // are cleared below and the error is shown.
          if (apperr::Is(err, apperr::codes::NotFound) && isMarkdownPath(path)) {
            loadDeletedMarkdownPreview(path, line);
            return;
          }
          filesPreview = {};
          filesSelectedPath.clear();
          filesSelectedDir = false;
          session().reportError(err);
          return;
        }
        filesPreview = std::move(got->Preview);
        filesSelectedPath = path;
        filesSelectedDir = false;
        filesImage = std::move(got->Image);
        // True for a file named like an image that arrived binary with neither bytes nor picture.
        // If the bytes are there but cannot be decoded it stays false, and filesPreviewBody gives
        // 6 instead of 5.
        filesImageTooLarge = filesPreview.Binary && filesIsImagePath(path) &&
                             filesPreview.Image.empty() && !filesImage;
        session().refresh();
        highlightFilesPreview(path, filesPreview.Lines);
      });
}

void FilesPart::loadDeletedMarkdownPreview(const std::string& path, int64_t line) {
  const auto& repo = session().gitRepo;
  if (!session().services().Patches() || !repo) return;
  filesHighlightLoad.cancel();
  filesPreviewLoading = true;
  filesPreviewLine = line;
  const std::string repoID = repo->ID;
  // The commit's paths are relative to the top level: the tree path is not
  // when the repository was opened at a folder below it.
  const std::string prefix = filesPrefix();
  // With prefix "app", the tree path "docs/a.md" becomes "app/docs/a.md"; with none it is used as
  // it is.
  const std::string repoPath = prefix.empty() ? path : prefix + "/" + path;
  filesPreviewLoad.start(
      session(), "files.markdown-head", TaskKind::Normal, repoID,
      [patches = session().services().Patches(), repoID, repoPath, path,
       line](const base::Context& ctx) -> base::Result<filesPreviewLoaded> {
        auto file = patches->CommitFilePreview(ctx, repoID, "HEAD", repoPath);
        if (!file) return std::unexpected(file.error());
        filesPreviewLoaded out;
        out.Preview = filePreviewFromCommit(*file, path, line);
        return out;
      },
      [this, path](base::Result<filesPreviewLoaded> got) {
        filesPreviewLoading = false;
        if (!got) {
          filesPreview = {};
          filesSelectedPath.clear();
          filesSelectedDir = false;
          if (!apperr::Is(got.error(), apperr::codes::Cancelled))
            session().reportError(got.error());
          return;
        }
        filesPreview = std::move(got->Preview);
        filesPreviewDeleted = true;
        filesSelectedPath = path;
        filesSelectedDir = false;
        filesImage.reset();
        filesImageTooLarge = false;
        session().refresh();
        highlightFilesPreview(path, filesPreview.Lines);
      });
}

void FilesPart::highlightFilesPreview(const std::string& path,
                                      const std::vector<std::string>& lines) {
  if (!session().services().Files || lines.empty() || filesPreview.Binary) return;
  const std::string repoID = session().gitRepo ? session().gitRepo->ID : std::string();
  filesHighlightLoad.start(
      session(), "files.highlight", TaskKind::Quiet, repoID,
      [files = session().services().Files, path,
       lines](const base::Context& ctx) -> base::Result<model::HighlightedLines> {
        model::HighlightedLines out = files->Highlight(ctx, path, lines);
        // Highlight returns no error of its own, so the context is asked: lines from a cancelled
        // run may be incomplete and must not be used.
        if (base::Err err = ctx.Err()) return std::unexpected(err);
        return out;
      },
      [this](base::Result<model::HighlightedLines> got) {
        // Failure is silent, because the text is already shown and stays readable without tokens.
        if (!got) return;
        if (!got->Language.empty()) filesPreview.Language = got->Language;
        filesPreview.Tokens = std::move(got->Lines);
        session().refresh();
      });
}

// Reloads through the normal path, so a deleted Markdown file is looked for on disk again and
// reaches its HEAD copy only if still missing.
void FilesPart::refreshFilesPreview() {
  if (filesSelectedPath.empty() || filesSelectedDir) return;
  loadFilesPreviewFrom(filesSelectedPath, filesPreviewLine, false);
}

void FilesPart::toggleFilesMarkdown() {
  filesMarkdownRendered = !filesMarkdownRendered;
  session().refresh();
}

void FilesPart::copyFilesPreview() {
  const model::FilePreview& p = filesPreview;
  if (p.Binary) {
    if (!p.Image.empty()) session().copyImageToClipboard(p.Image);
    return;
  }
  const char* sep = p.CRLF ? "\r\n" : "\n";
  std::string text;
  for (size_t i = 0; i < p.Lines.size(); ++i) {
    if (i) text += sep;
    text += p.Lines[i];
  }
  session().copyToClipboard(text);
}

bool FilesPart::filesPreviewHasDiff() const {
  return !filesSelectedPath.empty() && !filesSelectedDir &&
         shownFilesBadges().count(filesSelectedPath);
}

void FilesPart::openFilesDiff(const std::string& path) {
  const auto& status = session().gitStatus;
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
  // The staged diff is asked for only when nothing is unstaged; a file with both kinds of change
  // opens its unstaged diff.
  const bool staged = found->Staged && !found->Unstaged;
  session().events.publish(session::ChangeDiffWanted{repoPath, staged});
}

// The returned loader holds copies and no pointer to this part: it resolves references against the
// document and repository of when it was made, and does not follow a later selection.
MarkdownImageLoader FilesPart::filesMarkdownImageLoader() const {
  std::string id, root;
  if (session().gitRepo) {
    id = session().gitRepo->ID;
    root = session().gitRepo->Root;
  }
  return [files = session().services().Files, id, root, doc = filesSelectedPath,
          decode = session().imageDecoder](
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
      // An image kept as text, such as SVG, comes back as lines and is joined again for the
      // decoder, with "\n" whatever line ends the file had.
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

// The first test that holds wins. Loading (3) comes before the content tests because filesPreview
// can still hold the previous file until the new one arrives. Codes 4 to 6 are binary: a picture,
// one too large, anything else; 7 is plain text, 8 rendered Markdown, and 9 a preview with no
// lines, such as an empty file.
int FilesPart::filesPreviewBody() const {
  if (filesSelectedPath.empty()) return (session().filesLoading || session().gitOpening) ? 1 : 0;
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
