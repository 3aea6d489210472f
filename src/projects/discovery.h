#pragma once

// Repository discovery: a bounded breadth-first walk below root folders that
// recognises repositories by their ".git" entry, the reading of each one's
// branch and origin from the files of its Git folder (running git only when
// they cannot be read), the merge of a fresh scan into the known catalogue,
// the default roots and the search for the first repository below a folder.
// Synchronous code without state of its own.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "projects/index.h"

namespace larkspire::projects {

// Repositories taken from one root.
inline constexpr int kMaxReposPerRoot = 2000;
// Folders examined below one root, repositories included.
inline constexpr int kMaxFoldersPerRoot = 8000;
// Deepest level whose folder is listed (the root is level 0), so repositories
// are found down to level kMaxListDepth + 1.
inline constexpr int kMaxListDepth = 5;
// Entries of a merged scan or catalogue.
inline constexpr std::size_t kMaxCatalog = 5000;
// Folders examined by FirstRepo.
inline constexpr int kFirstRepoMaxFolders = 2000;
// Time allowed to the git probes of one repository, and to GitToplevel.
inline constexpr std::chrono::seconds kProbeTimeout{2};
// Most bytes read from a repository's "config", and from its other files
// (".git", "HEAD", "commondir").
inline constexpr std::size_t kMaxConfigBytes = 1 << 20;
inline constexpr std::size_t kMaxMetaBytes = 64 << 10;

// What a scan found, and the context's error when it was cancelled (the
// repositories found until then are kept).
struct ScanResult {
  std::vector<Repo> Repos;
  base::Err Err;
};

// Walks every root concurrently and merges the findings in root order, each
// repository once, at most kMaxCatalog.
ScanResult Scan(const base::Context& ctx, const std::vector<std::string>& roots);

// The repositories below one root, in walk order.
std::vector<Repo> walkRoot(const base::Context& ctx, std::string_view root);

// The first repository at or below path (path itself first); the normalised
// path when there is none within the limits; "" for a blank path.
std::string FirstRepo(std::string_view path);

// True when dir holds a ".git" that is a folder or a regular file (not a
// symbolic link).
bool isGitRepo(std::string_view dir);

// The catalogue entry of the repository at dir; fields that cannot be read
// stay empty.
Repo inspect(std::string_view dir);

// Branch and origin read from the files of a repository's Git folder.
struct GitMeta {
  std::string Branch;
  std::string Remote;
  bool Ok = false;
};
GitMeta readGitMeta(std::string_view dir);

// The url of the remote "origin" in the text of a Git configuration file.
std::string originURL(std::string_view configText);

// Runs "git" from the search path in dir with args, without prompting, and
// returns its standard output.
base::Result<std::string> gitProbe(const base::Context& ctx, std::string_view dir,
                                   const std::vector<std::string>& args);

// The top-level folder of the repository holding dir; "" on any failure.
std::string GitToplevel(std::string_view dir);

// A fresh scan merged into the known catalogue: the fresh entries first, then
// the known ones whose folder still exists (Pinned counts them).
struct MergeResult {
  std::vector<Repo> Merged;
  int Pinned = 0;
};
MergeResult mergeCatalog(const std::vector<Repo>& old, const std::vector<Repo>& fresh);

// The usual project folders below home (the user's home folder when empty)
// that exist.
std::vector<std::string> DefaultRoots(std::string_view home);

}  // namespace larkspire::projects
