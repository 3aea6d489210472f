// The image diff of a binary change and the rendered preview of a changed
// Markdown file: loading, staleness and the rules that keep a document's
// links and images inside what it may reach.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The lines of a file read from a commit, as the file browser's preview
// shows them: CR LF read as LF, at most the preview's line limit.
model::FilePreview previewOfCommitFile(const std::string& path,
                                       const model::CommitFilePreview& file) {
  // The limit counts lines, not bytes: a file of 5001 lines keeps its first 5000 and is marked
  // truncated.
  constexpr size_t kMaxLines = 5000;
  model::FilePreview p;
  p.Path = path;
  p.Size = file.Size;
  p.Binary = file.Binary;
  p.Truncated = file.Truncated;
  p.StartLine = 1;
  // One CR LF anywhere is enough, so a file of mixed line ends counts as CR LF. It is read from
  // the whole content because the loop below strips the CR from each line.
  p.CRLF = file.Content.find("\r\n") != std::string::npos;
  std::string_view rest = file.Content;
  while (!rest.empty()) {
    // Tested only while text is left, so a file of exactly 5000 lines with a final newline is not
    // marked truncated.
    if (p.Lines.size() == kMaxLines) {
      p.Truncated = true;
      break;
    }
    const size_t nl = rest.find('\n');
    // Without a further newline nl is npos and the rest is the last line. "a\r\nb" gives "a" and
    // "b"; "a\n" gives just "a", with no empty line after it.
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    p.Lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return p;
}

// A refused reference gets the same ENOENT as a file that does not exist.
base::Err notFound(std::string_view what) {
  return base::SystemError(ENOENT, "open", std::string(what));
}

}  // namespace

// Resolves root and file through their links, then compares the real paths, so both must exist.
// The root itself is refused, since the result must be longer than it.
base::Result<std::string> confinedRepoFile(const std::string& root, const std::string& rel) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return std::unexpected(base::SystemError(ec.value(), "realpath", root));
  // An absolute rel replaces the root in this join; the prefix check below then decides about it.
  const fs::path real = fs::canonical(realRoot / rel, ec);
  if (ec) return std::unexpected(base::SystemError(ec.value(), "realpath", rel));
  // The character after the prefix matters: with the root /w/repo, the file /w/repo2/a shares all
  // seven characters but has '2' where a slash must stand. A root of "/" already ends in its
  // slash.
  const std::string& top = realRoot.native();
  const std::string& got = real.native();
  // A link may lead anywhere; only what really lies under the top folder counts.
  const bool inside = got.size() > top.size() && got.compare(0, top.size(), top) == 0 &&
                      (top.back() == '/' || got[top.size()] == '/');
  if (!inside) return std::unexpected(notFound(rel));
  // The resolved name is returned, not rel: a link in.png to a.png beside it comes back as a.png.
  return real.lexically_relative(realRoot).generic_string();
}

// ---- image diff ----------------------------------------------------------------

void WorkbenchPart::clearGitImage() {
  gitImageOld.reset();
  gitImageNew.reset();
  gitImageOldData.clear();
  gitImageNewData.clear();
  gitImageLoading = gitImageTooLarge = gitImageFailed = false;
  // The completion of a cancelled load does not run, so the loading flag has to be reset here as
  // well.
  gitImageLoad.cancel();
}

// Empties the state before the load starts, so the pictures of the file shown before cannot stand
// beside the new path. Without a diff service nothing changes at all.
void WorkbenchPart::loadGitImage(std::string repoID, std::string path, bool staged) {
  if (!session().services().Diff()) return;
  gitImageLoading = true;
  gitImageTooLarge = gitImageFailed = false;
  gitImageOld.reset();
  gitImageNew.reset();
  gitImageOldData.clear();
  gitImageNewData.clear();

  model::DiffRequest req;
  req.RepoID = std::move(repoID);
  req.Path = std::move(path);
  req.Staged = staged;
  // Starting again on gitImageLoad replaces a load still under way, whose completion is then
  // dropped. The work uses only what it captured by value; the part itself is touched in the
  // completion alone.
  gitImageLoad.start(
      session(), "git.image-diff", TaskKind::Normal, "",
      [diff = session().services().Diff(), decode = session().imageDecoder,
       req](const base::Context& ctx) -> base::Result<ImageLoaded> {
        auto got = diff->ImageDiff(ctx, req);
        if (!got) return std::unexpected(got.error());
        ImageLoaded held{std::move(*got), nullptr, nullptr};
        const model::ImageDiff& d = held.diff;
        // With no decoder both pictures stay null, which the completion turns into gitImageFailed.
        if (d.TooLarge || !decode) return held;
        // Decoded here, off the main thread; the completion only stores.
        if (!d.OldMissing && !d.Old.empty()) held.before = decode(d.Old);
        if (!d.NewMissing && !d.New.empty()) held.after = decode(d.New);
        return held;
      },
      [this](base::Result<ImageLoaded> held) {
        gitImageLoading = false;
        if (!held) {
          gitImageFailed = true;  // the body says so; no banner
        } else if (held->diff.TooLarge) {
          gitImageTooLarge = true;
        } else {
          // A side's bytes are kept only together with its decoded picture, so what can be copied
          // is also what is shown.
          if (held->before) {
            gitImageOld = held->before;
            gitImageOldData = std::move(held->diff.Old);
          }
          if (held->after) {
            gitImageNew = held->after;
            gitImageNewData = std::move(held->diff.New);
          }
          // One decoded side is enough: an added image has no old side, a deleted one no new side.
          gitImageFailed = !gitImageOld && !gitImageNew;
        }
        session().refresh();
      });
}

ImageDiffBody WorkbenchPart::imageDiffBody() const {
  // The path is tested first because the image fields may still belong to a file selected earlier.
  if (!isImagePath(session().gitSelectedPath())) return ImageDiffBody::Binary;
  if (gitImageLoading) return ImageDiffBody::Loading;
  if (gitImageTooLarge) return ImageDiffBody::TooLarge;
  if (gitImageFailed || (!gitImageOld && !gitImageNew)) return ImageDiffBody::Binary;
  return ImageDiffBody::Images;
}

void WorkbenchPart::setGitImageOnion(bool onion) {
  if (gitImageOnion == onion) return;
  gitImageOnion = onion;
  session().refresh();
}

void WorkbenchPart::setGitImageOpacity(int percent) {
  // Clamped before the comparison, so asking for 150 when 100 is stored causes no refresh.
  percent = std::clamp(percent, 5, 100);
  if (gitImageOpacity == percent) return;
  gitImageOpacity = percent;
  session().refresh();
}

double WorkbenchPart::gitImageOverlayOpacity() const {
  // Zero stands for never set and gives 0.55; the setter itself stores nothing below 5.
  const int percent = gitImageOpacity <= 0 ? 55 : gitImageOpacity;
  return std::clamp(percent / 100.0, 0.05, 1.0);
}

// Falls back to the old side for a deleted image, and is empty when neither side was decoded. The
// reference is to the part's own field, which the next load or clear empties.
const std::string& WorkbenchPart::gitImageCopyBytes() const {
  return gitImageNewData.empty() ? gitImageOldData : gitImageNewData;
}

void WorkbenchPart::copyGitImage(const std::string& bytes) {
  session().copyImageToClipboard(bytes);
}

// ---- Markdown preview ----------------------------------------------------------

bool WorkbenchPart::gitMarkdownActive() const {
  // Path and side must both match. Selecting another file therefore only hides the preview, and
  // its lines are kept for the way back.
  return !gitMarkdownPath.empty() && gitMarkdownPath == session().gitSelectedPath() &&
         gitMarkdownStaged == gitDiffStaged;
}

void WorkbenchPart::toggleGitMarkdownPreview() {
  if (!isMarkdownPath(session().gitSelectedPath())) return;
  if (gitMarkdownActive()) {
    closeGitMarkdownPreview();
    session().refresh();
    return;
  }
  gitMarkdownPath = session().gitSelectedPath();
  gitMarkdownStaged = gitDiffStaged;
  gitMarkdown = {};
  gitMarkdownFailed = false;
  // Raised wherever gitMarkdown is replaced: on opening, on closing and after a load that
  // succeeded.
  ++gitMarkdownRevision;
  gitMarkdownOwner.clear();
  // A new cache, not a cleared one: loaders handed out earlier still hold the old one and cannot
  // put their pictures into this preview.
  gitMarkdownImages = std::make_shared<MarkdownImageCache>();
  // Path and side must be set by now, as the load returns at once unless the preview is active.
  loadGitMarkdownPreview();
  session().refresh();
}

// Leaves the refresh to the caller.
void WorkbenchPart::closeGitMarkdownPreview() {
  gitMarkdownPath.clear();
  gitMarkdownStaged = false;
  gitMarkdownLoad.cancel();
  gitMarkdownLoading = gitMarkdownFailed = false;
  gitMarkdown = {};
  ++gitMarkdownRevision;
  gitMarkdownOwner.clear();
  gitMarkdownImages = std::make_shared<MarkdownImageCache>();
}

void WorkbenchPart::loadGitMarkdownPreview() {
  if (!gitMarkdownActive() || !session().services().Files || !session().gitRepo) return;
  const std::string id = session().gitRepo->ID;
  const std::string path = gitMarkdownPath;
  gitMarkdownLoading = true;
  gitMarkdownFailed = false;
  gitMarkdownLoad.start(
      session(), "git.markdown-preview", TaskKind::Normal, id,
      [files = session().services().Files, patches = session().services().Patches(), id,
       path](const base::Context& ctx) -> base::Result<model::FilePreview> {
        auto got = files->RepoPreview(ctx, id, path, 0);
        if (got) return got;
        // A file deleted in the work tree is still worth reading as committed.
        if (apperr::CodeOf(got.error()) != apperr::codes::NotFound || !patches) return got;
        // When the commit lacks the file too, this second error is the one reported.
        auto head = patches->CommitFilePreview(ctx, id, "HEAD", path);
        if (!head) return std::unexpected(head.error());
        return previewOfCommitFile(path, *head);
      },
      [this](base::Result<model::FilePreview> got) {
        gitMarkdownLoading = false;
        if (!got) {
          gitMarkdownFailed = true;
          session().reportError(got.error());
        } else {
          gitMarkdown = std::move(*got);
          ++gitMarkdownRevision;
        }
        session().refresh();
      });
}

MarkdownBody WorkbenchPart::markdownBody() const {
  // The flags come before the lines because a reload keeps the old lines until it succeeds.
  if (gitMarkdownLoading) return MarkdownBody::Loading;
  if (gitMarkdownFailed) return MarkdownBody::Failed;
  if (!gitMarkdown.Lines.empty()) return MarkdownBody::Document;
  return MarkdownBody::Empty;
}

// True once for each new pair of path and side. The NUL keeps the two parts of the key apart, and
// since a key is never empty, clearing gitMarkdownOwner makes the next call claim again.
bool WorkbenchPart::claimGitMarkdownOwner() {
  std::string key = session().gitSelectedPath();
  key.push_back('\0');
  key.append(gitDiffStaged ? "true" : "false");
  if (key == gitMarkdownOwner) return false;
  gitMarkdownOwner = std::move(key);
  return true;
}

MarkdownImageLoader WorkbenchPart::gitMarkdownImageLoader() const {
  std::string id, root;
  if (session().gitRepo) {
    id = session().gitRepo->ID;
    // With no repository open the root stays empty and the loader refuses each reference.
    root =
        session().gitRepo->GitRoot.empty() ? session().gitRepo->Root : session().gitRepo->GitRoot;
  }
  return [files = session().services().Files, id, root, doc = session().gitSelectedPath(),
          cache = gitMarkdownImages, decode = session().imageDecoder](
             std::string_view ref) -> base::Result<std::shared_ptr<const ImageSource>> {
    const std::optional<std::string> rel = markdownImagePath(doc, ref);
    if (!rel || !files || root.empty()) return std::unexpected(notFound(ref));
    // The lexical rule cannot see links: the real path must stay inside too.
    auto real = confinedRepoFile(root, *rel);
    if (!real) return std::unexpected(real.error());
    std::string key = doc;
    key.push_back('\0');
    key.append(*rel);
    // Looked up only after the real path was checked, so a link that now leads outside is refused
    // even when its picture is cached. The key holds the resolved path, so "./img/a.png" and
    // "img/a.png" share one entry.
    if (auto hit = cache->find(key)) return hit;
    // Not the window's context: a closed window leaves the task to finish.
    auto preview = files->RepoPreview(base::Context::Background(), id, *real, 0);
    if (!preview) return std::unexpected(preview.error());
    std::string bytes;
    if (!preview->Image.empty()) {
      bytes = std::move(preview->Image);
    } else if (!preview->Lines.empty()) {
      // A picture that the preview returned as text is joined again, with LF between the lines and
      // none after the last.
      for (size_t i = 0; i < preview->Lines.size(); ++i) {
        if (i) bytes.push_back('\n');
        bytes.append(preview->Lines[i]);
      }
    } else {
      return std::unexpected(notFound(ref));
    }
    std::shared_ptr<const ImageSource> image = decode ? decode(bytes) : nullptr;
    // Failures are not cached, so a picture repaired on disk loads at the next request.
    if (!image) return std::unexpected(base::New("image: cannot decode " + *rel));
    cache->put(key, image);
    return image;
  };
}

}  // namespace larkspire::views
