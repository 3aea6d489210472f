#pragma once

// The file root: one folder of a repository's work tree inside which the file
// browser reads, searches and changes files. Paths handed in are relative and
// "/"-separated ("" and "." name the root itself); every result path is in
// clean relative form (no "./", no "." or ".." elements, no trailing slash).
//
// A path is refused when it is absolute, climbs above the root, names a
// ".git" element in any letter case, or reaches, through symbolic links, a
// place outside the root or inside a Git folder. Each path is resolved once
// to a folder held open (base::Root), and the operation acts on one name in
// that folder, so a folder swapped for a link in between leads nowhere.
//
// The root knows nothing of error codes: failures are the named failures
// below, the context's error, or the system's own errors as they came.
// Immutable once opened; any thread may use it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "base/rooted.h"
#include "git/runner.h"
#include "model/files.h"

namespace larkspire::files {

// The named failures, compared with base::Is.
inline const base::Err InvalidPath = base::New("invalid path");
inline const base::Err Outside = base::New("path is outside the repository");
inline const base::Err InsideGit = base::New("path is inside .git");
inline const base::Err Exists = base::New("path already exists");
inline const base::Err NotFound = base::New("path not found");
inline const base::Err PayloadTooLarge = base::New("clipboard payload too large");

// Bounds of listings, pasted bytes, previews and searches.
inline constexpr int64_t kMaxListing = 2000;
inline constexpr int64_t kMaxPasteBytes = 8 << 20;
inline constexpr int64_t kMaxPreviewLines = 5000;
inline constexpr int64_t kMaxPreviewBytes = 512 << 10;
inline constexpr int64_t kMaxImageBytes = 8 << 20;
inline constexpr int64_t kMaxQuickFiles = 20000;
inline constexpr int64_t kMaxSearchResults = 500;

class Root {
 public:
  // Opens the folder dir (made absolute; it must exist and be a folder).
  static base::Result<Root> Open(const base::Context& ctx, std::string_view dir);

  // The folder as opened, and with every link resolved.
  const std::string& Dir() const { return dir_; }
  const std::string& Real() const { return real_; }

  // The entries of a folder, ".git" left out: folders first, then by name
  // ignoring case, then by the exact bytes; at most limit of them (1..2000,
  // else 2000), Truncated when more were there.
  base::Result<model::FileListing> List(const base::Context& ctx, std::string_view dir,
                                        int64_t limit) const;
  // Creates an empty file (0644) or a folder (0755) that does not exist yet,
  // making the missing folders on its way (0755), as "docs/note.md" asks;
  // folders made for a creation that then failed are removed again.
  base::Err Create(const base::Context& ctx, std::string_view path, bool dir) const;
  // Renames from to to; returns to in clean form.
  base::Result<std::string> Rename(const base::Context& ctx, std::string_view from,
                                   std::string_view to) const;
  // Copies entries of the root into destDir under free names ("a copy.txt",
  // "a copy 2.txt"); links stay links. Stops at the first failure with the
  // paths made so far.
  model::PlacedFiles Copy(const base::Context& ctx, const std::vector<std::string>& paths,
                          std::string_view destDir) const;
  // Copies files and folders from anywhere (absolute sources, links
  // followed, ".git" left out) into destDir under free names.
  model::PlacedFiles Import(const base::Context& ctx, const std::vector<std::string>& sources,
                            std::string_view destDir) const;
  // Writes bytes (at most 8 MiB) as a new file in dir under name or a free
  // variant of it; returns its path.
  base::Result<std::string> WriteFile(const base::Context& ctx, std::string_view dir,
                                      std::string_view name, std::string_view bytes) const;
  // Moves entries into destDir keeping their names. The whole batch is
  // checked before anything moves.
  model::PlacedFiles Move(const base::Context& ctx, const std::vector<std::string>& paths,
                          std::string_view destDir) const;
  // Removes entries with everything below them (a link itself, never its
  // target). The whole batch is checked before anything is removed.
  base::Err Delete(const base::Context& ctx, const std::vector<std::string>& paths) const;

  // A window of text lines of a file around line (from 1; 0 or less: the
  // start), at most maxLines (1..5000, else 5000) and maxBytes (1..512 KiB,
  // else 512 KiB); images of at most 8 MiB whole; binary files flagged.
  // Language and Tokens stay empty.
  base::Result<model::FilePreview> Preview(const base::Context& ctx, std::string_view path,
                                           int64_t line, int64_t maxLines, int64_t maxBytes) const;

  // Every tracked and untracked, not ignored file below the root, at most
  // limit (1..20000, else 20000), sorted bytewise. git runs in the root's
  // folder with the runner's executable, repository and pinned settings.
  base::Result<std::vector<std::string>> QuickFiles(const base::Context& ctx,
                                                    const git::Runner& git, int64_t limit) const;
  // Files whose names match query, best first, or with content the lines
  // that hold it; at most limit hits (1..500, else 500). A blank query finds
  // nothing without running git.
  base::Result<model::FileSearchResult> Search(const base::Context& ctx, const git::Runner& git,
                                               std::string_view query, bool content, bool regex,
                                               bool caseSensitive, int64_t limit) const;

 private:
  Root(std::string dir, std::string real, base::Root fs)
      : dir_(std::move(dir)), real_(std::move(real)), fs_(std::move(fs)) {}

  // The folder rel (cleaned) open; notFolder is the failure when rel, or a
  // folder on the way, is no folder.
  base::Result<base::UniqueFd> folder(const std::string& rel, const base::Err& notFolder) const;
  // The folder rel (cleaned) open, its missing folders made one by one below
  // the last one that exists (each existing one checked as folder checks
  // it); made lists them, outermost first.
  base::Result<base::UniqueFd> folderMaking(const std::string& rel,
                                            std::vector<std::string>& made) const;
  // The destination of a batch into destDir: its clean relative form and the
  // folder open. An empty batch, or a destination that is no folder, is an
  // invalid path.
  struct batchDest {
    std::string rel;
    base::UniqueFd fd;
  };
  base::Result<batchDest> openBatchDest(const base::Context& ctx, size_t items,
                                        std::string_view destDir) const;
  // The folder holding rel (cleaned, not the root) open, and its last name.
  base::Result<base::RootEntry> entry(const std::string& rel) const;
  // Refuses a folder or file, open on fd, that links made land inside a Git
  // folder below the root.
  base::Err outsideGit(int fd) const;
  // The runner that runs git in the root's folder.
  base::Result<git::Runner> runnerHere(const git::Runner& git) const;

  std::string dir_;
  std::string real_;
  base::Root fs_;
};

// The clean relative form of rel: one leading "./" dropped, "" and "." give
// "", anything else cleaned lexically.
std::string CleanRel(std::string_view rel);

// Whether the name of the path's last element has an image extension
// (".png", ".jpg", ".jpeg", ".gif", ".bmp", ".svg", ".webp", any case).
bool IsImagePath(std::string_view path);

}  // namespace larkspire::files
