// The Git folder state of an aborted operation, saved with its snapshot and
// put back by the restore.

#include "service/recovery/operation_state.h"

#include <errno.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "git/operation.h"
#include "model/json_codec.h"
#include "service/core/validate.h"
#include "service/recovery/snapshot_pin.h"
#include "service/recovery/worktree_fs.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using apperr::codes::GitRestore;
using apperr::codes::GitSnapshot;

constexpr const char* kOperationOp = "git.restore.operation";

// What git keeps of an operation in progress. ORIG_HEAD is written by the
// abort itself, so it is put back without being compared.
constexpr std::array<const char*, 10> kStateNames = {
    "MERGE_HEAD",  "MERGE_MSG",   "MERGE_MODE", "AUTO_MERGE",   "CHERRY_PICK_HEAD",
    "REVERT_HEAD", "REBASE_HEAD", "sequencer",  "rebase-merge", "rebase-apply"};
// Kept out of kStateNames because operationStateFits walks that array alone and would otherwise
// refuse over it; saving and putting back append it themselves.
constexpr const char* kOrigHead = "ORIG_HEAD";

// Files whose content names commits the operation goes on from.
constexpr std::array<const char*, 10> kCommitFiles = {"MERGE_HEAD",
                                                      "CHERRY_PICK_HEAD",
                                                      "REVERT_HEAD",
                                                      "REBASE_HEAD",
                                                      "ORIG_HEAD",
                                                      "rebase-merge/onto",
                                                      "rebase-merge/orig-head",
                                                      "rebase-apply/onto",
                                                      "rebase-apply/orig-head",
                                                      "sequencer/head"};

// lstat does not follow links, so a dangling symlink counts as present. Any failure of lstat
// counts as absent.
bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the entries at a and b hold the same: the same kind and content, a
// folder the same entries.
bool sameEntry(const std::string& a, const std::string& b) {
  // An entry missing on either side makes the two differ, which is how putOperationStateBack comes
  // to copy a file the Git folder lacks.
  struct stat sa, sb;
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
  if (S_ISDIR(sa.st_mode) != S_ISDIR(sb.st_mode)) return false;
  if (!S_ISDIR(sa.st_mode)) {
    auto ca = base::ReadFile(a);
    auto cb = base::ReadFile(b);
    return ca && cb && *ca == *cb;
  }
  std::error_code ec;
  // The first loop proves that each entry of a has an equal in b, the second that b has no more.
  // With x and y in a and x, y and z in b, count rises to 2 and is then lowered three times; being
  // unsigned it wraps round to a huge value, not 0, so the folders differ.
  size_t count = 0;
  for (fs::directory_iterator it(a, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!sameEntry(a + "/" + name, b + "/" + name)) return false;
    ++count;
  }
  // A folder that could not be read to its end counts as different, never as equal.
  if (ec) return false;
  for (fs::directory_iterator it(b, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    --count;
  }
  return !ec && count == 0;
}

// AbsoluteGitDir reports failure as an empty string. It becomes an error here, since a path built
// on it, such as "/MERGE_HEAD", would point at the root of the file system.
base::Result<std::string> gitDirOf(const base::Context& ctx, const git::Runner& runner) {
  const std::string dir = git::AbsoluteGitDir(runner, ctx);
  if (dir.empty()) return base::Fail(base::New("the Git folder cannot be found"));
  return dir;
}

}  // namespace

bool operationStateSaved(std::string_view kind) {
  return kind == "merge" || kind == "cherry-pick" || kind == "revert" || kind == "rebase" ||
         kind == "am";
}

base::Err saveOperationState(const base::Context& ctx, const git::Runner& runner,
                             const std::string& folder, const std::string& id,
                             const std::string& kind, const headPosition& head) {
  const std::string gitDir = TRY(gitDirOf(ctx, runner));
  const std::string saved = folder + "/" + kOperationFolderName;
  TRY(base::MkdirAll(saved, 0700));
  std::vector<std::string> names(kStateNames.begin(), kStateNames.end());
  names.push_back(kOrigHead);
  for (const std::string& name : names) {
    // An operation leaves only some of these names behind, so a missing one is normal and is not
    // recorded.
    if (!present(gitDir + "/" + name)) continue;
    TRY(copyEntryInto(gitDir + "/" + name, saved + "/" + name));
  }
  // A file may name several commits, as MERGE_HEAD does with one per line for a merge of more than
  // two branches, so each whitespace-separated word is taken. Files that cannot be read add
  // nothing.
  std::vector<std::string> commits = {head.commit};
  for (const char* rel : kCommitFiles) {
    auto text = base::ReadFile(gitDir + "/" + rel);
    if (!text) continue;
    for (std::string& f : base::Fields(*text)) commits.push_back(std::move(f));
  }
  TRY(pinSnapshotCommits(ctx, runner, id, commits));
  // Written last, after the copies and the pin: readSavedOperation takes a folder without this
  // record as one holding files only, so a save that failed halfway is not mistaken for a whole
  // operation.
  const model::Json record = {{"kind", kind}, {"ref", head.ref}, {"commit", head.commit}};
  return base::WriteFileAtomic(folder + "/" + kOperationRecordName, model::Dump(record), 0600);
}

base::Result<std::optional<savedOperation>> readSavedOperation(const std::string& folder) {
  const std::string path = folder + "/" + kOperationRecordName;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // Only a missing record means that no operation was saved; other failures are reported, or the
    // restore would quietly leave the operation out.
    if (errno == ENOENT) return std::optional<savedOperation>{};
    return base::Fail(base::SystemError(errno, "stat", path));
  }
  // As lstat does not follow links, a symlink is refused here as well. The size limit is checked
  // before the file is read into memory.
  if (!S_ISREG(st.st_mode) || st.st_size > 4096) {
    return base::Fail(base::Errorf("{} is not an operation record", path));
  }
  const std::string text = TRY(base::ReadFile(path));
  savedOperation op;
  // parse throws on malformed text, at on a missing key and get on a value that is no string; all
  // become an error naming the path.
  try {
    const model::Json j = model::Json::parse(text);
    op.kind = j.at("kind").get<std::string>();
    op.head.ref = j.at("ref").get<std::string>();
    op.head.commit = j.at("commit").get<std::string>();
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("decode {}: {}", path, e.what()));
  }
  // The ref may be empty or a branch: "refs/heads/main" passes, "refs/tags/v1" does not.
  if (!operationStateSaved(op.kind) || !ObjectName(op.head.commit) ||
      (!op.head.ref.empty() && !op.head.ref.starts_with("refs/heads/"))) {
    return base::Fail(base::Errorf("{} names no operation", path));
  }
  return std::optional<savedOperation>(std::move(op));
}

base::Err operationStateFits(const base::Context& ctx, const git::Runner& runner,
                             const std::string& folder) {
  auto gitDir = gitDirOf(ctx, runner);
  if (!gitDir) return apperr::Wrap(GitRestore, kOperationOp, gitDir.error());
  const std::string saved = folder + "/" + kOperationFolderName;
  for (const char* name : kStateNames) {
    const std::string there = *gitDir + "/" + name;
    // Only a name present on both sides can conflict. One that stands in the Git folder but was
    // not saved is not looked at.
    if (!present(saved + "/" + name) || !present(there)) continue;
    if (!sameEntry(saved + "/" + name, there)) {
      return apperr::New(GitRestore, kOperationOp,
                         "another operation is in progress since the abort");
    }
  }
  return nullptr;
}

base::Err putOperationStateBack(const base::Context& ctx, const git::Runner& runner,
                                const std::string& folder) {
  auto gitDir = gitDirOf(ctx, runner);
  if (!gitDir) return apperr::Wrap(GitRestore, kOperationOp, gitDir.error());
  const std::string saved = folder + "/" + kOperationFolderName;
  std::vector<std::string> names(kStateNames.begin(), kStateNames.end());
  names.push_back(kOrigHead);
  for (const std::string& name : names) {
    const std::string from = saved + "/" + name;
    const std::string there = *gitDir + "/" + name;
    // Entries already as saved are skipped, so a restore that was interrupted can be run again and
    // goes on with the rest.
    if (!present(from) || sameEntry(from, there)) continue;
    // Only ORIG_HEAD can stand here (operationStateFits): the abort wrote it.
    std::error_code ec;
    // Removing a path that does not exist is no error, so this also serves names the Git folder
    // lacks. A run that stops between the removal and the copy leaves the name absent, which
    // operationStateFits accepts next time.
    fs::remove_all(there, ec);
    if (ec)
      return apperr::Wrap(GitSnapshot, kOperationOp,
                          base::SystemError(ec.value(), "remove", there));
    auto copied = copyEntryInto(from, there);
    if (!copied) return apperr::Wrap(GitSnapshot, kOperationOp, copied.error());
  }
  return nullptr;
}

}  // namespace larkspire::service
