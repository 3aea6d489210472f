#pragma once

// Small readers shared by several features: the content of an object or of a
// work-tree file for a preview (with a size limit), whether a path names an
// image, whether content is a Git LFS pointer, and commit ancestry.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// Fixed errors callers compare by identity.
inline const base::Err RevisionNotCommit = base::New("revision is not a commit");
inline const base::Err BlobTooLarge = base::New("blob too large for preview");

// The limit of a preview when the caller gives none (0 or less): 8 MiB.
inline constexpr int64_t kPreviewLimit = 8 << 20;

// Content for a preview. Missing means there is nothing to show, which is no
// failure.
struct PreviewBytes {
  std::string Bytes;
  bool Missing = false;
};

// The object spec of the staged copy of path. A bare ":" + path would read a
// path such as "0:x.png" as a stage number and a name, or "/x" as a search.
inline std::string IndexSpec(std::string_view path) {
  return ":0:" + std::string(path);
}

// The bytes of the object spec ("HEAD:path", IndexSpec(path) for the index)
// when it holds at most limit bytes (kPreviewLimit when limit <= 0); larger
// objects fail with BlobTooLarge. An object git cannot find or read is
// missing. The spec is taken as given: its path part is a literal file name.
base::Result<PreviewBytes> Blob(const Runner& runner, const base::Context& ctx,
                                std::string_view spec, int64_t limit);

// The bytes of the work-tree file path (relative to the runner's Dir) under
// the same limit, read with ReadWorktreeFile: a symbolic link gives its
// target text and is never followed, a FIFO or device is refused, and a path
// that leads out of the work tree fails with PathEscapesWorktree. A file that
// does not exist is missing.
base::Result<PreviewBytes> WorktreeBytes(const Runner& runner, std::string_view path,
                                         int64_t limit);

// The extension of the last path element, in small letters, is one of .png,
// .jpg, .jpeg, .gif, .bmp, .webp or .svg.
bool IsImagePath(std::string_view path);

// content (white space around it aside) is a Git LFS pointer of version 1.
bool IsLFSPointer(std::string_view content);

// The first 256 bytes of the regular work-tree file rel below root are an LFS
// pointer. Links, special files, paths leading out of root and unreadable
// files are not.
bool FileLooksLikeLFSPointer(std::string_view root, std::string_view rel);

// The full object name of the commit revision names. Fails with
// RevisionNotCommit when git names none without saying why.
base::Result<std::string> ResolveCommit(const Runner& runner, const base::Context& ctx,
                                        std::string_view revision);

// Whether commit a is an ancestor of commit b (a commit is its own ancestor).
base::Result<bool> IsAncestor(const Runner& runner, const base::Context& ctx, std::string_view a,
                              std::string_view b);

}  // namespace larkspire::git
