// The batch operations of the file root: copies, imports and moves into a
// folder, and pasted bytes written as a new file.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/sys.h"
#include "files/paths.h"
#include "files/root.h"
#include "files/tree_ops.h"

namespace larkspire::files {
namespace {

// A failed batch still carries the paths placed before err, so the caller learns what is already
// on disk.
model::PlacedFiles failed(std::vector<std::string> done, base::Err err) {
  return {std::move(done), std::move(err)};
}

// The name of a pasted file: trimmed, it must be one plain element that is
// not ".git".
base::Err validatePasteName(std::string_view raw) {
  std::string_view name = base::TrimSpace(raw);
  if (name.empty() || name == "." || name == "..") return InvalidPath;
  // The length 3 is spelled out because the set ends in a NUL byte, which a view built from a
  // plain C string would lose.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return InvalidPath;
  }
  if (IsGitName(name)) return InsideGit;
  return nullptr;
}

// Places the items one after another with place, which returns the name an
// item took in the destination; the first failure ends the batch with the
// paths placed so far.
template <class Item, class Place>
model::PlacedFiles placeEach(const std::vector<Item>& items, const std::string& destRel,
                             Place place) {
  std::vector<std::string> done;
  for (const Item& item : items) {
    base::Result<std::string> made = place(item);
    if (!made) return failed(std::move(done), made.error());
    done.push_back(JoinRel(destRel, *made));
  }
  return {std::move(done), nullptr};
}

}  // namespace

// The common start of Copy, Import and Move: a cancelled context, an empty batch or a bad
// destination ends the call before any item is looked at. The folder stays open in the result, so
// the items are placed through one descriptor.
base::Result<Root::batchDest> Root::openBatchDest(const base::Context& ctx, size_t items,
                                                  std::string_view destDir) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  if (items == 0) return base::Fail(InvalidPath);
  std::string rel = TRY(CheckRel(destDir));
  base::UniqueFd fd = TRY(folder(rel, InvalidPath));
  return batchDest{std::move(rel), std::move(fd)};
}

model::PlacedFiles Root::Copy(const base::Context& ctx, const std::vector<std::string>& paths,
                              std::string_view destDir) const {
  auto dest = openBatchDest(ctx, paths.size(), destDir);
  if (!dest) return failed({}, dest.error());
  // Names this batch has used, which UniqueDestination must avoid as well as those in the folder:
  // x/a.txt and y/a.txt copied into an empty folder become "a.txt" and "a copy.txt".
  std::set<std::string> taken;
  return placeEach(paths, dest->rel, [&](const std::string& path) -> base::Result<std::string> {
    if (auto err = ctx.Err()) return base::Fail(err);
    const std::string rel = TRY(CheckRel(path));
    // "." and "./" clean to "" as well, which is the root itself and not an item in it.
    if (rel.empty()) return base::Fail(InvalidPath);
    const base::RootEntry source = TRY(entry(rel));
    const struct stat st = TRY(source.Lstat());
    const bool isDir = S_ISDIR(st.st_mode);
    // The check works from the open folder and the source's stat, not from path text, so a
    // destination named through a link into the source is caught too. Without it the copy could
    // descend into its own output.
    if (isDir && TRY(SameOrBelow(dest->fd.get(), st))) return base::Fail(InvalidPath);
    std::string name = TRY(UniqueDestination(dest->fd.get(), source.Name, isDir, taken));
    taken.insert(name);
    // A failed copy takes its partial result away before the batch stops. The removal runs under
    // the background context, because a cancelled ctx may be the very reason for the failure and
    // could then end the cleanup too.
    if (auto err =
            CopyEntry(ctx, source.Dir.get(), source.Name, dest->fd.get(), name, source.Path)) {
      (void)RemoveAll(base::Context::Background(), dest->fd.get(), name, name);
      return base::Fail(err);
    }
    return name;
  });
}

model::PlacedFiles Root::Import(const base::Context& ctx, const std::vector<std::string>& sources,
                                std::string_view destDir) const {
  auto dest = openBatchDest(ctx, sources.size(), destDir);
  if (!dest) return failed({}, dest.error());
  std::set<std::string> taken;
  return placeEach(sources, dest->rel, [&](const std::string& raw) -> base::Result<std::string> {
    if (auto err = ctx.Err()) return base::Fail(err);
    if (raw.find('\0') != std::string::npos) return base::Fail(InvalidPath);
    // Cleaning drops a trailing slash, so "/tmp/import/" still yields the leaf "import" below.
    const std::string source = base::CleanPath(raw);
    if (!source.starts_with('/')) return base::Fail(InvalidPath);
    // Flag 0 follows a link, so the type tests below judge what source points to.
    const struct stat st = TRY(base::sys::FstatAt(AT_FDCWD, source, 0, source));
    const bool isDir = S_ISDIR(st.st_mode);
    if (!isDir && !S_ISREG(st.st_mode)) return base::Fail(InvalidPath);
    if (isDir && TRY(SameOrBelow(dest->fd.get(), st))) return base::Fail(InvalidPath);
    const std::string leaf = base::BaseName(source);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf == "/") {
      return base::Fail(InvalidPath);
    }
    if (IsGitName(leaf)) return base::Fail(InsideGit);
    std::string name = TRY(UniqueDestination(dest->fd.get(), leaf, isDir, taken));
    taken.insert(name);
    base::Err err;
    // The choice is made on path text alone: a source spelled through a link elsewhere counts as
    // outside the work tree.
    if (PathInside(dir_, source)) {
      // From the work tree itself: a copy as Copy makes it, links kept.
      auto parent =
          base::sys::OpenAt(AT_FDCWD, base::DirName(source), O_RDONLY | O_DIRECTORY, 0, source);
      err = parent ? CopyEntry(ctx, parent->get(), leaf, dest->fd.get(), name, source)
                   : parent.error();
    } else {
      // Made anew for each source, so what one item visited does not count against the next.
      ImportVisits visits;
      err = ImportEntry(ctx, source, dest->fd.get(), name, visits);
    }
    if (err) {
      (void)RemoveAll(base::Context::Background(), dest->fd.get(), name, name);
      return base::Fail(err);
    }
    return name;
  });
}

base::Result<std::string> Root::WriteFile(const base::Context& ctx, std::string_view dir,
                                          std::string_view name, std::string_view bytes) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  // Exactly kMaxPasteBytes bytes are still accepted; a larger paste is refused before any folder
  // is opened.
  if (bytes.size() > static_cast<size_t>(kMaxPasteBytes)) return base::Fail(PayloadTooLarge);
  TRY(validatePasteName(name));
  const std::string destRel = TRY(CheckRel(dir));
  const base::UniqueFd dest = TRY(folder(destRel, InvalidPath));
  const std::string chosen = TRY(UniqueDestination(dest.get(), std::string(name), false, {}));
  const std::string rel = JoinRel(destRel, chosen);
  const std::string what = base::JoinPath(dir_, rel);
  // O_EXCL covers the gap between choosing the name and creating it: a file that appeared there
  // meanwhile is reported as Exists and not overwritten.
  auto fd =
      base::sys::OpenAt(dest.get(), chosen, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, what);
  if (!fd) return base::Fail(ErrnoOf(fd.error()) == EEXIST ? Exists : fd.error());
  base::Err err = base::WriteAll(fd->get(), bytes, what);
  // Closing counts as part of the write, since some file systems report a failed write only then;
  // either failure removes the file.
  if (!err) err = base::sys::Close(*fd, what);
  if (err) {
    fd->reset();
    ::unlinkat(dest.get(), chosen.c_str(), 0);
    return base::Fail(err);
  }
  return rel;
}

model::PlacedFiles Root::Move(const base::Context& ctx, const std::vector<std::string>& paths,
                              std::string_view destDir) const {
  auto dest = openBatchDest(ctx, paths.size(), destDir);
  if (!dest) return failed({}, dest.error());
  auto destSt = base::sys::Fstat(dest->fd.get(), dest->rel);
  if (!destSt) return failed({}, destSt.error());

  // Every item is checked before the first one moves.
  std::vector<base::RootEntry> plan;
  // Move keeps each item's name and never picks another as Copy does, so a/x and b/x cannot go in
  // one batch.
  std::set<std::string> names;
  for (const std::string& path : paths) {
    auto checked = [&]() -> base::Result<base::RootEntry> {
      const std::string rel = TRY(CheckRel(path));
      if (rel.empty()) return base::Fail(InvalidPath);
      base::RootEntry source = TRY(entry(rel));
      const struct stat st = TRY(source.Lstat());
      if (S_ISDIR(st.st_mode) && TRY(SameOrBelow(dest->fd.get(), st))) {
        return base::Fail(InvalidPath);
      }
      if (!names.insert(source.Name).second) return base::Fail(Exists);
      const struct stat from = TRY(base::sys::Fstat(source.Dir.get(), source.Path));
      // Device and inode identify the folder whatever path led to it.
      if (from.st_dev == destSt->st_dev && from.st_ino == destSt->st_ino) {
        return base::Fail(Exists);  // already in that folder
      }
      auto existing = LstatAt(dest->fd.get(), source.Name, source.Name);
      if (existing) return base::Fail(Exists);
      // Only ENOENT proves the name free; another failure leaves that open and ends the batch.
      if (ErrnoOf(existing.error()) != ENOENT) return base::Fail(existing.error());
      return source;
    }();
    if (!checked) return failed({}, checked.error());
    plan.push_back(std::move(*checked));
  }

  std::vector<std::string> done;
  for (const base::RootEntry& source : plan) {
    // A cancel or a failed rename does not undo the earlier moves; done tells the caller which
    // items are already in the new place.
    if (auto err = ctx.Err()) return failed(std::move(done), err);
    if (auto err = RenameEntry(source.Dir.get(), source.Name, dest->fd.get(), source.Name, true,
                               source.Path)) {
      return failed(std::move(done), err);
    }
    done.push_back(JoinRel(dest->rel, source.Name));
  }
  return {std::move(done), nullptr};
}

}  // namespace larkspire::files
