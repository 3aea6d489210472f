/*
 * Carries out file work inside a repository's folder: listing, previews, searches, the quick-open
 * list and changes on disk. An operation that needs a repository first checks its context, then
 * gets a files::Root together with the repository's state from workRoot or topRoot, and lets that
 * root do the work. Failures come back as coded errors that carry the operation's name. The
 * changing operations hold write_ while they touch the disk, and the quick-open cache has its own
 * lock, quickMu_, so reads of that cache never wait for a write.
 */
#include "service/files/files.h"

#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "files/paths.h"
#include "highlight/highlight.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

namespace codes = apperr::codes;

// How long a quick-open list answers for its repository.
constexpr auto kQuickFilesFor = std::chrono::seconds(3);
// Lines of a preview asked for at a line, and from the start.
constexpr int64_t kPreviewAtLine = 600;
constexpr int64_t kPreviewFromStart = files::kMaxPreviewLines;

// A passed deadline counts the same as a cancellation, so both reach the caller as
// codes::Cancelled.
bool ended(const base::Err& err) {
  return base::Is(err, base::Canceled) || base::Is(err, base::DeadlineExceeded);
}

// A failure of the file root as a coded error of op; one that already
// carries a code passes as it is.
base::Err filesError(std::string op, const base::Err& err) {
  // A null err comes back as null, so callers can pass a result through without testing it first.
  // An error coded deeper down keeps its first code and operation name: a failure from workRoot
  // stays "files.root" even when it surfaces in another operation.
  if (!err || apperr::AsError(err)) return err;
  // Stays in place when none of the branches below matches.
  apperr::Code code = codes::Files;
  if (ended(err)) {
    code = codes::Cancelled;
  } else if (base::Is(err, files::Outside) || base::Is(err, files::InsideGit)) {
    // A path outside the root and one inside the Git folder share this code; only the wrapped
    // error tells them apart.
    code = codes::FilesOutside;
  } else if (base::Is(err, files::Exists)) {
    code = codes::FilesExists;
  } else if (base::Is(err, files::NotFound) || base::IsNotExist(err)) {
    code = codes::NotFound;
  } else if (base::Is(err, files::PayloadTooLarge)) {
    code = codes::FilesTooLarge;
  } else if (base::Is(err, files::InvalidPath)) {
    code = codes::Validation;
  }
  return apperr::Wrap(code, std::move(op), err);
}

// A value passes through untouched; only the error is rewritten, which lets a call to the root be
// wrapped directly inside TRY.
template <class T>
base::Result<T> mapped(const std::string& op, base::Result<T> r) {
  if (!r) return base::Fail(filesError(op, r.error()));
  return r;
}

// Replaces Err alone. Any Paths the root returned stay beside the error, so the caller still sees
// them after a failure.
model::PlacedFiles placed(const std::string& op, model::PlacedFiles r) {
  r.Err = filesError(op, r.Err);
  return r;
}

}  // namespace

Files::Files(std::shared_ptr<Registry> repos, logging::SLogger logger)
    : repos_(std::move(repos)), logger_(std::move(logger)) {}

// Opens the state's filesDir(), whereas topRoot opens repo.Root; a relative path therefore has to
// go to the operation that uses the matching root.
base::Result<Files::opened> Files::workRoot(std::string_view repoID) const {
  std::shared_ptr<repoState> st = TRY(repos_->state(repoID));
  // Refused before a root is opened, since a bare repository has no work tree to show or change.
  if (st->repo.Bare)
    return base::Fail(apperr::New(codes::GitBare, "files.root", "bare repository"));
  // Takes no context from the caller, so opening the root is not cut short by a cancelled call;
  // the operations check their own context before they get here.
  files::Root root =
      TRY(mapped("files.root", files::Root::Open(base::Context::Background(), st->filesDir())));
  // The state travels with the root, so it stays alive for as long as the operation uses it.
  return opened{std::move(st), std::move(root)};
}

base::Result<Files::opened> Files::topRoot(const base::Context& ctx, std::string_view repoID,
                                           const std::string& op) const {
  std::shared_ptr<repoState> st = TRY(repos_->state(repoID));
  // The operation name picks this check: only "files.quick" insists on Git, while a preview also
  // works in a plain folder. The text must stay equal to the one in QuickFiles, or the check is
  // silently skipped. It comes before the bare test, so a folder without Git is reported as
  // codes::GitNotRepo.
  if (op == "files.quick" && !st->hasGit()) {
    return base::Fail(apperr::New(codes::GitNotRepo, op, "repository is not a Git work tree"));
  }
  if (st->repo.Bare) return base::Fail(apperr::New(codes::GitBare, op, "bare repository"));
  files::Root root = TRY(mapped(op, files::Root::Open(ctx, st->repo.Root)));
  return opened{std::move(st), std::move(root)};
}

// Works on a copy of the state's runner, so setting the path and dropping the two hooks leaves the
// runner used by other Git commands as it was.
base::Result<git::Runner> Files::searchRunner(const base::Context& ctx, const repoState& st) const {
  const git::Executable exe = TRY(repos_->binary(ctx));
  git::Runner runner = st.runner;
  // Uses the binary the registry resolves for this call rather than the path stored in the state's
  // runner.
  runner.Path = exe.Path;
  runner.Record = nullptr;
  runner.Progress = nullptr;
  return runner;
}

base::Result<model::FilePreview> Files::preview(const base::Context& ctx, const files::Root& root,
                                                std::string_view path, int64_t line,
                                                const std::string& op) const {
  // A line of 1200 asks for 600 lines; 0 or a negative line means no target and asks for
  // files::kMaxPreviewLines. The byte limit holds in both cases.
  const int64_t lines = line > 0 ? kPreviewAtLine : kPreviewFromStart;
  model::FilePreview p =
      TRY(mapped(op, root.Preview(ctx, path, line, lines, files::kMaxPreviewBytes)));
  // Judged by the path the root returned, not by the argument. A binary file gets no language set
  // here.
  if (!p.Binary) p.Language = highlight::Language(files::NameOf(p.Path));
  return p;
}

// ---- Reading ---------------------------------------------------------------

base::Result<model::FileListing> Files::List(const base::Context& ctx, std::string_view repoID,
                                             std::string_view dir) {
  const std::string op = "files.list";
  // Tested before the repository is looked up, so a cancelled call reports codes::Cancelled even
  // for an unknown id.
  if (auto err = ctx.Err()) return base::Fail(filesError(op, err));
  opened o = TRY(workRoot(repoID));
  return mapped(op, o.root.List(ctx, dir, files::kMaxListing));
}

base::Result<model::FilePreview> Files::Preview(const base::Context& ctx, std::string_view repoID,
                                                std::string_view path, int64_t line) {
  const std::string op = "files.preview";
  if (auto err = ctx.Err()) return base::Fail(filesError(op, err));
  opened o = TRY(workRoot(repoID));
  return preview(ctx, o.root, path, line, op);
}

base::Result<model::FilePreview> Files::RepoPreview(const base::Context& ctx,
                                                    std::string_view repoID, std::string_view path,
                                                    int64_t line) {
  const std::string op = "files.repo-preview";
  if (auto err = ctx.Err()) return base::Fail(filesError(op, err));
  opened o = TRY(topRoot(ctx, repoID, op));
  return preview(ctx, o.root, path, line, op);
}

model::HighlightedLines Files::Highlight(const base::Context& ctx, std::string_view path,
                                         const std::vector<std::string>& lines) {
  // Cancellation is no error here: the caller gets an empty result, the same as for no lines.
  if (ctx.Done() || lines.empty()) return {};
  return highlight::LineTokens(&ctx, files::NameOf(path), lines);
}

base::Result<model::FileSearchResult> Files::Search(const base::Context& ctx,
                                                    const model::FileSearchRequest& req) {
  const std::string op = "files.search";
  if (auto err = ctx.Err()) return base::Fail(filesError(op, err));
  opened o = TRY(workRoot(req.RepoID));
  const git::Runner runner = TRY(searchRunner(ctx, *o.state));
  auto found = o.root.Search(ctx, runner, req.Query, req.Content, req.Regex, req.CaseSensitive,
                             req.MaxResults);
  if (!found) {
    // Bypasses filesError on purpose of the code chosen: whatever stops the search, other than
    // cancellation or a deadline, is reported as codes::FilesSearch.
    const auto code = ended(found.error()) ? codes::Cancelled : codes::FilesSearch;
    return base::Fail(apperr::Wrap(code, op, found.error()));
  }
  logger_.Debug("file search", "content", req.Content, "results",
                static_cast<int64_t>(found->Matches.size()), "truncated", found->Truncated);
  return found;
}

// ---- The quick-open list -------------------------------------------------------

base::Result<std::shared_ptr<const std::vector<std::string>>> Files::QuickFiles(
    const base::Context& ctx, std::string_view rawID) {
  const std::string op = "files.quick";
  if (auto err = ctx.Err()) return base::Fail(apperr::Wrap(codes::Cancelled, op, err));
  // The trimmed id is the cache key, and InvalidateQuickFiles trims the same way, so " id " and
  // "id" meet in one entry.
  const std::string id(base::TrimSpace(rawID));
  if (id.empty()) return base::Fail(apperr::New(codes::Validation, op, "missing repository"));
  {
    // Held for the lookup only. Listing runs unlocked, so a slow repository does not block the
    // others; two calls that miss together both list, and the later one to finish is kept.
    std::lock_guard lock(quickMu_);
    auto it = quickCache_.find(id);
    // A list 2.9 seconds old is still returned, one exactly 3 seconds old is made anew. A hit
    // returns before the repository is looked up or Git is run.
    if (it != quickCache_.end() && Now() - it->second.at < kQuickFilesFor) return it->second.files;
  }
  opened o = TRY(topRoot(ctx, id, op));
  const git::Runner runner = TRY(searchRunner(ctx, *o.state));
  auto listed = o.root.QuickFiles(ctx, runner, files::kMaxQuickFiles);
  if (!listed) {
    const auto code = ended(listed.error()) ? codes::Cancelled : codes::QuickOpen;
    return base::Fail(apperr::Wrap(code, op, listed.error()));
  }
  // The list is const and shared, so a caller can go on reading it after its entry has been
  // replaced or erased.
  auto shared = std::make_shared<const std::vector<std::string>>(std::move(*listed));
  std::lock_guard lock(quickMu_);
  // The age counts from the end of the listing, so a slow one still answers for its full time.
  quickCache_[id] = quickFilesEntry{shared, Now()};
  return shared;
}

void Files::InvalidateQuickFiles(std::string_view rawID) {
  const std::string_view id = base::TrimSpace(rawID);
  std::lock_guard lock(quickMu_);
  // An empty or blank id drops the lists of all repositories; an id without an entry changes
  // nothing.
  if (id.empty()) {
    quickCache_.clear();
  } else if (auto it = quickCache_.find(id); it != quickCache_.end()) {
    quickCache_.erase(it);
  }
}

// ---- Changes -----------------------------------------------------------------------

base::Err Files::Create(const base::Context& ctx, std::string_view repoID, std::string_view path,
                        bool dir) {
  const std::string op = "files.create";
  if (auto err = ctx.Err()) return filesError(op, err);
  opened o = TRY(workRoot(repoID));
  // One mutex for the whole object: changes in different repositories also wait for each other. It
  // is taken after the root is open, so a failed lookup never waits.
  std::lock_guard lock(write_);
  TRY(filesError(op, o.root.Create(ctx, path, dir)));
  logger_.Info("file created", "path", path, "dir", dir);
  return nullptr;
}

base::Result<std::string> Files::Rename(const base::Context& ctx, std::string_view repoID,
                                        std::string_view from, std::string_view to) {
  const std::string op = "files.rename";
  if (auto err = ctx.Err()) return base::Fail(filesError(op, err));
  opened o = TRY(workRoot(repoID));
  std::lock_guard lock(write_);
  // The root's own answer is what gets logged and returned, not the requested name.
  std::string renamed = TRY(mapped(op, o.root.Rename(ctx, from, to)));
  logger_.Info("file renamed", "from", from, "to", renamed);
  return renamed;
}

model::PlacedFiles Files::Copy(const base::Context& ctx, std::string_view repoID,
                               const std::vector<std::string>& paths, std::string_view destDir) {
  const std::string op = "files.copy";
  if (auto err = ctx.Err()) return {{}, filesError(op, err)};
  auto o = workRoot(repoID);
  // PlacedFiles carries its error inside, so TRY cannot be used here. The error from workRoot is
  // already coded and passes unchanged.
  if (!o) return {{}, o.error()};
  std::lock_guard lock(write_);
  model::PlacedFiles r = placed(op, o->root.Copy(ctx, paths, destDir));
  // Only a copy without an error is logged; the result goes back either way.
  if (!r.Err) {
    logger_.Info("files copied", "count", static_cast<int64_t>(r.Paths.size()), "dest", destDir);
  }
  return r;
}

model::PlacedFiles Files::Import(const base::Context& ctx, std::string_view repoID,
                                 const std::vector<std::string>& sources,
                                 std::string_view destDir) {
  const std::string op = "files.import";
  if (auto err = ctx.Err()) return {{}, filesError(op, err)};
  auto o = workRoot(repoID);
  if (!o) return {{}, o.error()};
  std::lock_guard lock(write_);
  model::PlacedFiles r = placed(op, o->root.Import(ctx, sources, destDir));
  if (!r.Err) {
    logger_.Info("files imported", "count", static_cast<int64_t>(r.Paths.size()), "dest", destDir);
  }
  return r;
}

base::Result<std::string> Files::WriteFile(const base::Context& ctx, std::string_view repoID,
                                           std::string_view dir, std::string_view name,
                                           std::string_view bytes) {
  const std::string op = "files.write";
  if (auto err = ctx.Err()) return base::Fail(filesError(op, err));
  opened o = TRY(workRoot(repoID));
  std::lock_guard lock(write_);
  // Callers should use this returned path rather than join dir and name themselves.
  std::string written = TRY(mapped(op, o.root.WriteFile(ctx, dir, name, bytes)));
  logger_.Info("file written", "path", written, "bytes", static_cast<int64_t>(bytes.size()));
  return written;
}

model::PlacedFiles Files::Move(const base::Context& ctx, std::string_view repoID,
                               const std::vector<std::string>& paths, std::string_view destDir) {
  const std::string op = "files.move";
  if (auto err = ctx.Err()) return {{}, filesError(op, err)};
  auto o = workRoot(repoID);
  if (!o) return {{}, o.error()};
  std::lock_guard lock(write_);
  model::PlacedFiles r = placed(op, o->root.Move(ctx, paths, destDir));
  if (!r.Err) {
    logger_.Info("files moved", "count", static_cast<int64_t>(r.Paths.size()), "dest", destDir);
  }
  return r;
}

base::Err Files::Delete(const base::Context& ctx, std::string_view repoID,
                        const std::vector<std::string>& paths) {
  const std::string op = "files.delete";
  if (auto err = ctx.Err()) return filesError(op, err);
  opened o = TRY(workRoot(repoID));
  std::lock_guard lock(write_);
  TRY(filesError(op, o.root.Delete(ctx, paths)));
  // Counts the paths asked for, since Delete gives back one error for the whole list and no list
  // of its own.
  logger_.Info("files deleted", "count", static_cast<int64_t>(paths.size()));
  return nullptr;
}

}  // namespace larkspire::service
