#pragma once

// Files below a root: a folder held open by descriptor, and paths below it
// that are resolved inside it and nowhere else. The check and the use are one
// step: a path is resolved once to a folder descriptor and the operation acts
// on one name in that folder, so swapping a folder for a link between a check
// and a use leads nowhere.
//
// Rules, the same however the path is resolved:
// - rel is relative: an absolute rel, a ".." element or a NUL byte is refused
//   (PathEscapesRoot); empty and "." elements are passed over. Callers that
//   accept unclean paths clean them by text first.
// - Links on the way to the last element are followed while they stay below
//   the root (RootLinks::Inside, relative targets whose ".." never climb
//   above the root) or refused (RootLinks::Never). An absolute target, a
//   chain leading out and a /proc magic link are always refused: the first two
//   with PathEscapesRoot, a magic link (like a loop) with LinkNotFollowed.
// - The last element is never followed: a link there is looked at, read as a
//   link, removed or replaced itself, and never opened as a file.
// - The root itself is opened as given, links on its own path followed.
//
// Resolution uses openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) where the
// kernel has it, decided once per process; elsewhere a walk opens one element
// at a time with O_NOFOLLOW and follows links by reading them, keeping the
// folders walked through so ".." in a link target can never climb above the
// root.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/fd.h"

namespace larkspire::base {

// Fixed errors callers compare with Is; the texts name the path.
inline const Err PathEscapesRoot = New("path escapes its root");
inline const Err LinkNotFollowed = New("symbolic link not followed");

// Links met on the way to the last element.
enum class RootLinks {
  Inside,  // followed while they stay below the root
  Never,   // refused with LinkNotFollowed
};

// How paths are resolved. Auto takes the kernel's openat2 when it has it;
// the others force one way (tests run the same cases on both).
enum class RootResolver { Auto, Kernel, Walk };

struct RootOptions {
  RootLinks Links = RootLinks::Inside;
  RootResolver Resolver = RootResolver::Auto;
};

// Whether this kernel resolves beneath a folder itself (openat2).
bool KernelResolvesBeneath();

// One entry of a folder held open: every operation acts on the name Name in
// Dir, never following a link that stands there.
struct RootEntry {
  UniqueFd Dir;
  std::string Name;  // one element, no slash
  std::string Path;  // the root's path joined with rel, for messages

  Result<struct stat> Lstat() const;
  // A regular file opened for reading; anything else is refused without
  // blocking (NotRegularFile from base/file.h; a folder gives EISDIR).
  Result<UniqueFd> OpenRegular() const;
  Result<std::string> ReadLink() const;
  // Replaces the entry atomically (base::WriteFileAt).
  Err Write(std::string_view data, mode_t mode = 0600) const;
  // Removes a file or a link (never its target); a folder is refused.
  Err Remove() const;
};

class Root {
 public:
  // Opens the folder dir as a root.
  static Result<Root> Open(const std::string& dir, RootOptions options = {});

  const std::string& Path() const { return path_; }
  int Fd() const { return fd_.get(); }

  // The folder that holds rel, open, and rel's last element. A missing folder
  // on the way fails with ENOENT; rel must name an element below the root.
  Result<RootEntry> Entry(std::string_view rel) const;
  // Entry, making missing folders on the way with exactly folderMode.
  Result<RootEntry> EntryCreating(std::string_view rel, mode_t folderMode) const;
  // The folder rel (links as its last element followed by the same rule) as a
  // root of its own with the same options.
  Result<Root> Sub(std::string_view rel) const;
  // rel opened with flags (O_RDONLY and the like; never O_PATH or O_CREAT),
  // a link as its last element followed by the same rules as the links on
  // the way (RootLinks::Never refuses it). The empty rel opens the root.
  Result<UniqueFd> OpenFollowing(std::string_view rel, int flags) const;
  // Makes the folder rel and every missing folder on the way with exactly mode
  // (the umask does not apply); existing folders are left as they are.
  Err MkdirAll(std::string_view rel, mode_t mode) const;

  // Shorthands for the operations of Entry(rel).
  Result<struct stat> Lstat(std::string_view rel) const;
  Result<UniqueFd> OpenRegular(std::string_view rel) const;
  // At most limit bytes of the regular file rel (ask limit + 1 to tell a cut).
  Result<std::string> ReadFile(std::string_view rel, size_t limit) const;
  Result<std::string> ReadLink(std::string_view rel) const;
  Err WriteFile(std::string_view rel, std::string_view data, mode_t mode = 0600) const;
  Err Remove(std::string_view rel) const;

 private:
  Root(UniqueFd fd, std::string path, RootOptions options)
      : fd_(std::move(fd)), path_(std::move(path)), options_(options) {}

  // The folder reached through the elements, each one followed by the rules.
  Result<UniqueFd> openDir(const std::vector<std::string>& elems, const std::string& what) const;
  Result<UniqueFd> kernelOpen(const std::vector<std::string>& elems, int flags,
                              const std::string& what) const;
  Result<UniqueFd> walkOpenDir(const std::vector<std::string>& elems,
                               const std::string& what) const;
  Result<UniqueFd> walkOpenFollowing(std::vector<std::string> elems, int flags,
                                     const std::string& what) const;
  Err mkdirAll(const std::vector<std::string>& elems, mode_t mode) const;
  Result<RootEntry> entry(std::string_view rel, bool create, mode_t folderMode) const;

  UniqueFd fd_;
  std::string path_;
  RootOptions options_;
};

}  // namespace larkspire::base
