// The file preview: images whole, binary files flagged, and for text a
// window of lines around the line asked for, bounded in lines, in bytes per
// line and in bytes all told.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/sys.h"
#include "files/line_reader.h"
#include "files/paths.h"
#include "files/root.h"
#include "files/tree_ops.h"

namespace larkspire::files {
namespace {

constexpr size_t kSniffBytes = 8192;
constexpr size_t kPreviewLineBytes = 4096;
// Lines shown above the one asked for.
constexpr int64_t kLinesBefore = 100;

constexpr std::string_view kImageExtensions[] = {".png", ".jpg", ".jpeg", ".gif",
                                                 ".bmp", ".svg", ".webp"};

// text with every byte that does not start a valid UTF-8 sequence written as
// U+FFFD.
std::string validUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const base::DecodedRune r = base::DecodeRune(text, i);
    if (r.invalid()) {
      out.append("\uFFFD");
    } else {
      out.append(text.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

base::Err rewind(int fd, const std::string& what) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return base::SystemError(errno, "seek", what);
  return nullptr;
}

// Fills the text window of p from fd, read from its start.
base::Err readWindow(const base::Context& ctx, int fd, const std::string& what, int64_t line,
                     int64_t maxLines, int64_t maxBytes, model::FilePreview& p) {
  const int64_t first = line > kLinesBefore ? line - kLinesBefore : 1;
  TRY(rewind(fd, what));
  ByteReader in(ByteReader::FromFd(fd, what));
  for (int64_t skipped = 1; skipped < first; ++skipped) {
    if (auto err = ctx.Err()) return err;
    if (!TRY(in.NextLine(kPreviewLineBytes))) {
      // The file ends above the window: show it from the top.
      TRY(rewind(fd, what));
      in = ByteReader(ByteReader::FromFd(fd, what));
      p.StartLine = 1;
      break;
    }
    p.StartLine = skipped + 1;
  }

  int64_t total = 0;
  while (static_cast<int64_t>(p.Lines.size()) < maxLines) {
    if (auto err = ctx.Err()) return err;
    auto next = TRY(in.NextLine(kPreviewLineBytes));
    if (!next) return nullptr;
    if (next->crlf) p.CRLF = true;
    if (!base::ValidUTF8(next->text)) {
      if (!next->cut) {
        p.Binary = true;
        p.Lines.clear();
        return nullptr;
      }
      next->text = validUTF8(next->text);  // a character split by the cut
    }
    if (next->cut) p.Truncated = true;
    total += static_cast<int64_t>(next->text.size()) + 1;
    if (total > maxBytes) {
      p.Truncated = true;
      return nullptr;
    }
    p.Lines.push_back(std::move(next->text));
  }
  if (TRY(in.NextLine(kPreviewLineBytes))) p.Truncated = true;
  return nullptr;
}

}  // namespace

bool IsImagePath(std::string_view path) {
  const std::string name = NameOf(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = base::ToLower(std::string_view(name).substr(dot));
  for (std::string_view known : kImageExtensions) {
    if (ext == known) return true;
  }
  return false;
}

base::Result<model::FilePreview> Root::Preview(const base::Context& ctx, std::string_view path,
                                               int64_t line, int64_t maxLines,
                                               int64_t maxBytes) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  if (maxLines < 1 || maxLines > kMaxPreviewLines) maxLines = kMaxPreviewLines;
  if (maxBytes < 1 || maxBytes > kMaxPreviewBytes) maxBytes = kMaxPreviewBytes;
  const std::string rel = TRY(CheckRel(path));
  const std::string what = base::JoinPath(dir_, rel);
  // A link as the last element is followed by the rules of the links on the
  // way; FIFOs and devices are refused without waiting on them.
  auto opened = fs_.OpenFollowing(rel, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (!opened) {
    const base::Err& err = opened.error();
    if (base::Is(err, base::PathEscapesRoot)) return base::Fail(Outside);
    if (ErrnoOf(err) == ENOENT || ErrnoOf(err) == ENOTDIR) return base::Fail(NotFound);
    return base::Fail(err);
  }
  const base::UniqueFd fd = std::move(*opened);
  TRY(outsideGit(fd.get()));
  const struct stat st = TRY(base::sys::Fstat(fd.get(), what));
  if (!S_ISREG(st.st_mode)) return base::Fail(InvalidPath);

  model::FilePreview p;
  p.Path = rel;
  p.Size = st.st_size;
  p.StartLine = 1;
  const std::string head = TRY(base::ReadUpTo(fd.get(), kSniffBytes, what));

  if (IsImagePath(rel) && st.st_size > 0 && st.st_size <= kMaxImageBytes) {
    TRY(rewind(fd.get(), what));
    std::string bytes = TRY(base::ReadUpTo(fd.get(), kMaxImageBytes + 1, what));
    p.Binary = true;
    if (bytes.size() <= static_cast<size_t>(kMaxImageBytes)) p.Image = std::move(bytes);
    return p;  // a file grown past the bound meanwhile: no image
  }
  if (head.find('\0') != std::string::npos) {
    p.Binary = true;
    return p;
  }
  TRY(readWindow(ctx, fd.get(), what, line, maxLines, maxBytes, p));
  return p;
}

}  // namespace larkspire::files
